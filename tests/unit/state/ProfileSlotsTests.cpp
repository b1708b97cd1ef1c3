#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using stateFixtures::awkwardProfiles;
using stateFixtures::defaultOf;
using stateFixtures::parameterIds;
using stateFixtures::raw;
using stateFixtures::sameProfiles;
using stateFixtures::setPlain;
using stateFixtures::snapped;

namespace
{
    // Records the host notifications the processor sends, by parameter index.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changed.push_back (index);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<int> changed;
    };

    int indexOf (LiveMasterProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getParameter (id)->getParameterIndex();
    }

    // Moves every parameter away from its default.
    void moveEveryParameter (LiveMasterProcessor& processor)
    {
        for (const auto& id : parameterIds (processor))
        {
            auto* parameter = processor.parameters.getParameter (id);
            const auto defaultValue = parameter->getDefaultValue();
            parameter->setValueNotifyingHost (defaultValue > 0.5f ? 0.0f : 1.0f);
        }
    }

    LearnedHitProfiles learnedOf (LiveMasterProcessor& processor)
    {
        return processor.adaptiveHitEngine->exportLearnedProfiles();
    }

    LearnedHitProfiles oneKick()
    {
        LearnedHitProfiles profiles;
        profiles.transient[0] = 0.8f;
        profiles.lowRatio[0] = 0.6f;
        profiles.count[0] = 1;
        return profiles;
    }

    // The built-in preset: identifier and plain value, in the order it is applied.
    const std::vector<std::pair<const char*, float>> presetValues {
        { "gate", 0.045f },          { "smack", 0.46f },           { "kickpunch", 0.58f },
        { "transientattack", 0.6f }, { "transientsustain", 0.47f }, { "beast", 0.24f },
        { "sub", 0.43f },            { "detail", 0.62f },          { "loudness", 0.32f },
        { "width", 0.22f },          { "air", 0.23f },             { "smart", 0.74f },
        { "live", 0.035f },          { "flavour", 0.02f },         { "inputgain", -3.0f },
        { "eqpct", 0.88f },          { "dynpct", 0.66f },          { "satpct", 0.26f },
        { "revpct", 0.12f },         { "widpct", 0.55f },          { "limpct", 1.0f },
        { "antipoppct", 0.78f },     { "makeuppct", 0.55f },       { "subharmpct", 0.16f },
        { "eqlow", -1.4f },          { "eqmid", 1.5f },            { "eqhigh", 0.25f },
        { "outputgain", -3.0f },     { "limiterceiling", -1.0f },  { "lookahead", 1.0f },
        { "outputtarget", 1.0f },    { "responseprofile", 1.0f },  { "autogain", 0.0f },
        { "adaptivehit", 1.0f },     { "adaptmix", 0.42f },        { "lineareq", 0.0f },
        { "mixmode", 0.0f },         { "venue", 0.0f },            { "mic", 0.0f },
        { "popfilter", 1.0f },       { "antifeedback", 1.0f },     { "speaker", 0.0f },
        { "output", 1.0f },          { "revlivedecay", 1.05f },    { "revlivepredelay", 0.0f },
        { "revlivedamping", 9000.0f }, { "revlivelowcut", 190.0f }, { "revlivewidth", 0.52f },
        { "revflavourdecay", 1.9f }, { "revflavourpredelay", 0.0f }, { "revflavourdamping", 6200.0f },
        { "revflavourlowcut", 230.0f }, { "revflavourwidth", 0.6f }, { "revducklive", 1.0f },
        { "revduckflavour", 1.0f },
    };
} // namespace

TEST (ProfileNames, AreTrimmedCutToThirtyCharactersAndClampedToASlot)
{
    struct Case
    {
        int slot;
        juce::String name;
        int storedIn;
        juce::String expected;
    };

    // 40 characters, 52 bytes in UTF-8: the cut counts characters.
    const auto accented = juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xc3\xbc" "ber \xc3\xa9t\xc3\xa9 \xc3\xbc"
                                                  "ber \xc3\xa9t\xc3\xa9 \xc3\xbc" "ber \xc3\xa9t\xc3\xa9 \xc3\xbc"
                                                  "ber abcd");
    ASSERT_EQ (accented.length(), 40);

    const Case cases[] = {
        { 7, "  Kit  ", 4, "Kit" },
        { 0, "     ", 0, "Profile 1" },
        { 2, "", 2, "Profile 3" },
        { -2, "\tLoud\n", 0, "Loud" },
        { 1, accented, 1, accented.substring (0, 30) },
        // A cut that ends in white space leaves it stored; the name read back is trimmed.
        { 3, juce::String::repeatedString ("a", 29) + "  tail", 3, juce::String::repeatedString ("a", 29) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveMasterProcessor processor;
        processor.setProfileName (c.slot, c.name);

        EXPECT_EQ (processor.getProfileName (c.storedIn), c.expected);

        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
            if (slot != c.storedIn)
            {
                EXPECT_EQ (processor.getProfileName (slot), "Profile " + juce::String (slot + 1));
            }
    }

    LiveMasterProcessor processor;
    processor.setProfileName (1, accented);
    EXPECT_EQ (processor.getProfileName (1).length(), 30);
    EXPECT_GT (processor.getProfileName (1).getNumBytesAsUTF8(), (size_t) 30);

    processor.setProfileName (0, "First");
    processor.setProfileName (4, "Last");
    EXPECT_EQ (processor.getProfileName (-1), "First");
    EXPECT_EQ (processor.getProfileName (9), "Last");
}

TEST (ProfileSlots, SavingAndNamingLeaveEachOtherAlone)
{
    LiveMasterProcessor processor;
    processor.setProfileName (2, "Battle");
    setPlain (processor, "gate", 0.5f);
    processor.saveProfile (2);

    EXPECT_EQ (processor.getProfileName (2), "Battle");
    EXPECT_TRUE (processor.isProfileUsed (2));

    processor.setProfileName (2, "Renamed");
    setPlain (processor, "gate", 0.1f);
    ASSERT_TRUE (processor.loadProfile (2));
    EXPECT_FLOAT_EQ (raw (processor, "gate"), 0.5f);
    EXPECT_EQ (processor.getProfileName (2), "Renamed");
}

TEST (ProfileSlots, SaveOutOfRangeGoesToTheClampedSlot)
{
    LiveMasterProcessor processor;
    processor.saveProfile (11);
    processor.saveProfile (-3);

    EXPECT_TRUE (processor.isProfileUsed (4));
    EXPECT_TRUE (processor.isProfileUsed (0));
    EXPECT_FALSE (processor.isProfileUsed (1));
    EXPECT_TRUE (processor.isProfileUsed (-1));
    EXPECT_TRUE (processor.isProfileUsed (99));
}

TEST (ProfileSlots, SavingOverAUsedSlotReplacesItsParametersAndLearnedHitsAndKeepsItsName)
{
    LiveMasterProcessor processor;
    processor.setProfileName (1, "Set A");
    setPlain (processor, "smack", 0.9f);
    processor.adaptiveHitEngine->importLearnedProfiles (oneKick());
    processor.saveProfile (1);

    setPlain (processor, "smack", 0.2f);
    processor.adaptiveHitEngine->importLearnedProfiles (awkwardProfiles());
    processor.saveProfile (1);

    setPlain (processor, "smack", 0.6f);
    processor.adaptiveHitEngine->importLearnedProfiles ({});
    ASSERT_TRUE (processor.loadProfile (1));

    EXPECT_FLOAT_EQ (raw (processor, "smack"), 0.2f);
    EXPECT_TRUE (sameProfiles (learnedOf (processor), awkwardProfiles()));
    EXPECT_EQ (processor.getProfileName (1), "Set A");
}

TEST (ProfileSlots, LoadingAnEmptySlotReturnsFalseAndChangesNothing)
{
    LiveMasterProcessor processor;
    setPlain (processor, "width", 0.9f);
    setPlain (processor, "venue", 0.0f);
    processor.adaptiveHitEngine->importLearnedProfiles (oneKick());
    const auto before = stateFixtures::stateOf (processor);

    for (const int slot : { 0, 3, -5, 12 })
        EXPECT_FALSE (processor.loadProfile (slot)) << slot;

    EXPECT_FALSE (processor.adaptiveHitEngine->clearRequested.load());
    EXPECT_EQ (stateFixtures::stateOf (processor), before);
}

TEST (ProfileSlots, LoadingRestoresEveryParameterAndEndsWithTheStoredLoudness)
{
    LiveMasterProcessor processor;
    moveEveryParameter (processor);
    setPlain (processor, "loudness", 0.77f); // after "venue" moved, so its listener does not overwrite it
    std::map<juce::String, float> saved;

    for (const auto& id : parameterIds (processor))
        saved[id] = raw (processor, id);

    processor.saveProfile (0);
    processor.resetToDefaults();
    ASSERT_NE (raw (processor, "venue"), saved["venue"]);

    ASSERT_TRUE (processor.loadProfile (0));

    for (const auto& [id, value] : saved)
        EXPECT_EQ (raw (processor, id), value) << id;
}

TEST (ProfileSlots, ASlotSavedWithNothingLearnedLeavesTheEngineWithNothingLearnedAtOnce)
{
    LiveMasterProcessor processor;
    processor.saveProfile (0);

    const auto stored = processor.profileLearnStates[0];
    ASSERT_TRUE (processor.profileHasLearn[0]);
    ASSERT_EQ (stored.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (stored.getChild (i).getType().toString(), "HIT");
        EXPECT_EQ ((int) stored.getChild (i).getProperty ("class"), i + 1);
        EXPECT_EQ ((int) stored.getChild (i).getProperty ("count"), 0);
    }

    processor.adaptiveHitEngine->importLearnedProfiles (awkwardProfiles());
    ASSERT_NE (processor.getLearnedHitMask(), 0);

    ASSERT_TRUE (processor.loadProfile (0));
    EXPECT_EQ (processor.getLearnedHitMask(), 0);
    EXPECT_TRUE (sameProfiles (learnedOf (processor), {}));
    EXPECT_FALSE (processor.adaptiveHitEngine->clearRequested.load());
}

TEST (ProfileSlots, ASlotWithoutLearnedHitsAsksTheEngineToForget)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    stateFixtures::restore (processor, "<KALDROV2_STATE><USER_PROFILES>"
                                       "<PROFILE slot=\"1\" name=\"Old\"><PARAMS/></PROFILE>"
                                       "</USER_PROFILES><ADAPTIVE_HIT_LEARN/></KALDROV2_STATE>");
    processor.adaptiveHitEngine->importLearnedProfiles (oneKick());
    ASSERT_FALSE (processor.adaptiveHitEngine->clearRequested.load());

    ASSERT_TRUE (processor.loadProfile (1));
    EXPECT_TRUE (processor.adaptiveHitEngine->clearRequested.load());
    EXPECT_NE (processor.getLearnedHitMask(), 0);

    // The engine forgets when it next classifies a block.
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.getLearnedHitMask(), 0);
    EXPECT_TRUE (sameProfiles (learnedOf (processor), {}));
}

TEST (ProfileSlots, LoadingASlotLeavesTheStoredTreeUntouched)
{
    LiveMasterProcessor processor;
    stateFixtures::restore (processor, "<KALDROV2_STATE><USER_PROFILES><PROFILE slot=\"0\" name=\"x\">"
                                       "<PARAMS><PARAM id=\"gate\" value=\"nan\"/><PARAM id=\"smack\" value=\"7\"/>"
                                       "</PARAMS></PROFILE></USER_PROFILES></KALDROV2_STATE>");
    const auto storedBefore = processor.profileStates[0].toXmlString();

    ASSERT_TRUE (processor.loadProfile (0));
    EXPECT_FLOAT_EQ (raw (processor, "gate"), defaultOf (processor, "gate"));
    EXPECT_FLOAT_EQ (raw (processor, "smack"), 1.0f);
    EXPECT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor));

    // The live tree is a copy: moving a parameter does not reach into the slot.
    setPlain (processor, "sub", 0.99f);
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    EXPECT_EQ (processor.profileStates[0].toXmlString(), storedBefore);
}

TEST (ResetToDefaults, SetsEveryParameterToItsDefaultAndLoudnessFollowsTheVenue)
{
    struct Case
    {
        float venue;
        float loudnessAfter;
    };

    // Loudness is reset before venue; only a change of venue (Stage to Home) moves it again.
    for (const auto& c : { Case { 0.0f, 0.28f }, Case { 1.0f, 0.42f } })
    {
        SCOPED_TRACE (c.venue);
        LiveMasterProcessor processor;
        moveEveryParameter (processor);
        setPlain (processor, "venue", c.venue);
        setPlain (processor, "loudness", 0.95f);
        processor.setProfileName (0, "Kept");
        processor.saveProfile (0);
        processor.adaptiveHitEngine->importLearnedProfiles (oneKick());

        processor.resetToDefaults();

        for (const auto& id : parameterIds (processor))
            if (id != "loudness")
            {
                EXPECT_EQ (raw (processor, id), defaultOf (processor, id)) << id;
            }

        EXPECT_FLOAT_EQ (raw (processor, "loudness"), c.loudnessAfter);
        EXPECT_EQ (processor.getProfileName (0), "Kept");
        EXPECT_TRUE (processor.isProfileUsed (0));
        EXPECT_TRUE (sameProfiles (learnedOf (processor), oneKick()));
    }
}

TEST (ResetToDefaults, NotifiesTheHostInLayoutOrderWithTheKnobSwitchesLast)
{
    LiveMasterProcessor processor;
    setPlain (processor, "venue", 0.0f);
    HostRecorder recorder;
    processor.addListener (&recorder);
    processor.resetToDefaults();
    processor.removeListener (&recorder);

    // Positions 1 to 69, then 82 to 86, then 70 to 81. The venue listener's loudness reaches the
    // host just before venue's own notification, from inside it.
    std::vector<int> expected;

    for (int index = 0; index < 69; ++index)
    {
        if (index == indexOf (processor, "venue"))
            expected.push_back (indexOf (processor, "loudness"));

        expected.push_back (index);
    }

    for (int index = 81; index < 86; ++index)
        expected.push_back (index);

    for (int index = 69; index < 81; ++index)
        expected.push_back (index);

    EXPECT_EQ (recorder.changed, expected);
    EXPECT_EQ (processor.getParameters()[69]->getName (100), "Gate Knob On");
    EXPECT_EQ (processor.getParameters()[81]->getName (100), "Feedback Freq 1");
}

TEST (FactoryPreset, SetsItsFiftyFiveValuesAndLeavesTheRestAtTheirDefaults)
{
    LiveMasterProcessor processor;
    moveEveryParameter (processor);
    HostRecorder recorder;
    processor.addListener (&recorder);
    processor.applyFactoryPreset();
    processor.removeListener (&recorder);

    ASSERT_EQ (presetValues.size(), 55u);
    juce::StringArray named;

    for (const auto& [id, value] : presetValues)
    {
        named.add (id);

        if (juce::String (id) != "loudness")
        {
            EXPECT_EQ (raw (processor, id), snapped (processor, id, value)) << id;
        }
    }

    // "venue" goes to Stage after "loudness" was set, so the listener has the last word.
    EXPECT_FLOAT_EQ (raw (processor, "loudness"), 0.09f);

    const auto* outputTarget = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("outputtarget"));
    const auto* venue = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("venue"));
    const auto* output = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("output"));
    EXPECT_EQ (outputTarget->getCurrentChoiceName(), "Live PA");
    EXPECT_EQ (venue->getCurrentChoiceName(), "Stage");
    EXPECT_EQ (output->getCurrentChoiceName(), "-3 dB");
    EXPECT_EQ (raw (processor, "adaptivehit"), 1.0f);

    const juce::StringArray untouched { "revdecay", "revpredelay", "revdamping", "wildcardmode", "wildcardhybridfx",
                                        "loudnessmeter", "eqon", "dynamicson", "saturationon", "reverbon",
                                        "widthon", "limiteron", "revlowcut", "bypass", "voicemode", "cupped",
                                        "fbfreq1", "fbfreq2", "fbfreq3", "gateknobon", "smackknobon",
                                        "punchknobon", "loudknobon", "widthknobon", "airknobon", "smartknobon",
                                        "liveknobon", "flavourknobon", "beastknobon", "subknobon", "detailknobon" };
    ASSERT_EQ (untouched.size(), 31);

    for (const auto& id : parameterIds (processor))
    {
        EXPECT_NE (named.contains (id), untouched.contains (id)) << id;

        if (untouched.contains (id))
        {
            EXPECT_EQ (raw (processor, id), defaultOf (processor, id)) << id;
        }
    }

    // After the reset's 87 notifications (86 and the listener's), the preset's own, in its order.
    std::vector<int> presetOrder;

    for (const auto& entry : presetValues)
    {
        if (juce::String (entry.first) == "venue")
            presetOrder.push_back (indexOf (processor, "loudness"));

        presetOrder.push_back (indexOf (processor, entry.first));
    }

    ASSERT_GE (recorder.changed.size(), presetOrder.size());
    EXPECT_EQ (std::vector<int> (recorder.changed.end() - (long) presetOrder.size(), recorder.changed.end()), presetOrder);
}
