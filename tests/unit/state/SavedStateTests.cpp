/*
 * Pins down the processor's saved state: the exact bytes a fresh processor writes, byte-exact
 * round trips, and how a restore reads parameter trees, profile slots and learned hits from
 * well-formed, odd and damaged documents. Tests build documents as text with stateDocument and
 * parameterElement and pass them to restore. They then check results through parameter values,
 * slot names and use, the adaptive hit engine's learned profiles and its clearRequested flag.
 * Several tests run the same steps once through a restore and once through a profile load, since
 * both hand a parameter tree to the parameters. fillState gives the live state, slot 0 and slot 3
 * different contents, so a wrong source shows as a wrong value.
 */
#include "processor/state/StateXml.h"

#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using stateFixtures::awkwardProfiles;
using stateFixtures::defaultOf;
using stateFixtures::parameterElement;
using stateFixtures::parameterIds;
using stateFixtures::raw;
using stateFixtures::restore;
using stateFixtures::sameProfiles;
using stateFixtures::setPlain;
using stateFixtures::snapped;
using stateFixtures::stateOf;
using stateFixtures::textOf;
using stateFixtures::wrap;

namespace
{
    // The parameter tree of a fresh processor as the framework writes it: its own order (by
    // identifier) and its own number texts for the 32-bit defaults.
    const std::pair<const char*, const char*> freshParameterTexts[] = {
        { ids::engine::adaptiveHit, "0.0" },
        { ids::engine::adaptMix, "0.5799999833106995" },
        { ids::macro::air, "0.300000011920929" },
        { ids::knobOn::air, "1.0" },
        { ids::input::antiFeedback, "1.0" },
        { ids::amount::antiPop, "1.0" },
        { ids::output::autoGain, "0.0" },
        { ids::macro::beast, "0.3600000143051147" },
        { ids::knobOn::beast, "1.0" },
        { ids::engine::bypass, "0.0" },
        { ids::input::cupped, "0.0" },
        { ids::macro::detail, "0.6399999856948853" },
        { ids::knobOn::detail, "1.0" },
        { ids::module::dynamics, "1.0" },
        { ids::amount::dynamics, "0.6200000047683716" },
        { ids::tone::high, "0.0" },
        { ids::tone::low, "0.0" },
        { ids::tone::mid, "0.0" },
        { ids::module::eq, "1.0" },
        { ids::amount::eq, "0.8199999928474426" },
        { ids::input::feedbackFrequency1, "0.0" },
        { ids::input::feedbackFrequency2, "0.0" },
        { ids::input::feedbackFrequency3, "0.0" },
        { ids::macro::flavour, "0.1000000014901161" },
        { ids::knobOn::flavour, "1.0" },
        { ids::macro::gate, "0.03999999910593033" },
        { ids::knobOn::gate, "1.0" },
        { ids::input::gain, "0.0" },
        { ids::macro::kickPunch, "0.4199999868869781" },
        { ids::output::limiterCeiling, "-1.0" },
        { ids::module::limiter, "1.0" },
        { ids::amount::limiter, "1.0" },
        { ids::tone::linearPhase, "0.0" },
        { ids::macro::live, "0.119999997317791" },
        { ids::knobOn::live, "1.0" },
        { ids::output::limiterSpeed, "1.0" },
        { ids::knobOn::loud, "1.0" },
        { ids::macro::loudness, "0.4199999868869781" },
        { ids::output::loudnessMeter, "1.0" },
        { ids::amount::makeup, "1.0" },
        { ids::input::mic, "0.0" },
        { ids::engine::mixMode, "0.0" },
        { ids::output::pad, "1.0" },
        { ids::output::gain, "-3.0" },
        { ids::output::target, "2.0" },
        { ids::input::popFilter, "0.0" },
        { ids::knobOn::punch, "1.0" },
        { ids::engine::responseProfile, "1.0" },
        { ids::reverb::damping, "6800.0" },
        { ids::reverb::decay, "2.099999904632568" },
        { ids::reverb::duckFlavour, "1.0" },
        { ids::reverb::duckLive, "1.0" },
        { ids::module::reverb, "1.0" },
        { ids::reverb::flavourDamping, "5400.0" },
        { ids::reverb::flavourDecay, "3.599999904632568" },
        { ids::reverb::flavourLowCut, "130.0" },
        { ids::reverb::flavourPreDelay, "0.0" },
        { ids::reverb::flavourWidth, "0.8199999928474426" },
        { ids::reverb::liveDamping, "7600.0" },
        { ids::reverb::liveDecay, "1.599999904632568" },
        { ids::reverb::liveLowCut, "105.0" },
        { ids::reverb::livePreDelay, "0.0" },
        { ids::reverb::liveWidth, "0.7400000095367432" },
        { ids::reverb::lowCut, "95.0" },
        { ids::amount::reverb, "1.0" },
        { ids::reverb::preDelay, "0.0" },
        { ids::amount::saturation, "0.5199999809265137" },
        { ids::module::saturation, "1.0" },
        { ids::macro::smack, "0.4799999892711639" },
        { ids::knobOn::smack, "1.0" },
        { ids::macro::smart, "0.7599999904632568" },
        { ids::knobOn::smart, "1.0" },
        { ids::output::speaker, "0.0" },
        { ids::macro::sub, "0.5199999809265137" },
        { ids::amount::subHarmonics, "1.0" },
        { ids::knobOn::sub, "1.0" },
        { ids::macro::transientAttack, "0.3799999952316284" },
        { ids::macro::transientSustain, "0.6600000262260437" },
        { ids::input::venue, "1.0" },
        { ids::input::voiceMode, "0.0" },
        { ids::amount::width, "1.0" },
        { ids::macro::width, "0.2800000011920929" },
        { ids::knobOn::width, "1.0" },
        { ids::module::width, "1.0" },
        { ids::engine::wildcardHybridFx, "0.0" },
        { ids::engine::wildcardMode, "0.0" },
    };

    // The learned-hits element written when nothing is learned: classes 1 to 3 with every count
    // and statistic zero. HIT classes are 1-based while the LearnedHitProfiles arrays are 0-based,
    // so class 2 is index 1.
    const std::string noLearnedHits =
        "<ADAPTIVE_HIT_LEARN>"
        "<HIT class=\"1\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
        "<HIT class=\"2\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
        "<HIT class=\"3\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
        "</ADAPTIVE_HIT_LEARN>";

    LearnedHitProfiles learnedOf (LiveMasterProcessor& processor)
    {
        return processor.getAdaptiveHitEngine().exportLearnedProfiles();
    }

    // Only index 1, written as HIT class 2, is learned: highRatio 0.45 from a count of 3.
    LearnedHitProfiles oneSnare()
    {
        LearnedHitProfiles profiles;
        profiles.highRatio[1] = 0.45f;
        profiles.count[1] = 3;
        return profiles;
    }

    // Parses with JUCE's own parser rather than StateXml, so what was written is inspected apart
    // from the reader under test.
    std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
    {
        return juce::parseXML (juce::String::fromUTF8 (textOf (block).c_str()));
    }

    // A processor with something in every part of its state.
    void fillState (LiveMasterProcessor& processor)
    {
        // The order of steps matters. Slot 0 is saved with oneSnare and the first six values. Gate
        // and the learned hits then change before slot 3 is saved, slot 1 is only named, and width
        // changes after the last save. The live state, slot 0 and slot 3 therefore all differ, and
        // the live learned hits end as awkwardProfiles. Slot 0's name holds non-ASCII text and
        // markup characters that must survive escaping.
        setPlain (processor, ids::input::venue, plainValueOf (Venue::stage));
        setPlain (processor, ids::macro::loudness, 0.77f);
        setPlain (processor, ids::reverb::liveDamping, 12345.0f);
        setPlain (processor, ids::input::mic, plainValueOf (Microphone::shureBeta58));
        setPlain (processor, ids::module::eq, 0.0f);
        setPlain (processor, ids::macro::transientAttack, 1.0f / 3.0f);

        processor.getAdaptiveHitEngine().importLearnedProfiles (oneSnare());
        processor.setProfileName (0, juce::String::fromUTF8 ("Caf\xc3\xa9 <&> \"quoted\" 'x'"));
        processor.saveProfile (0);

        setPlain (processor, ids::macro::gate, 0.61f);
        processor.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());
        processor.saveProfile (3);
        processor.setProfileName (1, "Only a name");
        setPlain (processor, ids::macro::width, 0.05f);
    }

    // Raw values keyed by id. Two maps compare equal only if every id and every value match
    // exactly, with no float tolerance.
    std::map<juce::String, float> parameterValues (LiveMasterProcessor& processor)
    {
        std::map<juce::String, float> values;

        for (const auto& id : parameterIds (processor))
            values[id] = raw (processor, id);

        return values;
    }

    // Opens depth PARAMS elements, each inside the last, then closes them all.
    std::string nestedParameterTrees (int depth)
    {
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += "<PARAMS>";

        for (int i = 0; i < depth; ++i)
            text += "</PARAMS>";

        return text;
    }

    // A parameter's element with as many attributes as the reader accepts, none of them "value".
    std::string crowdedParameterElement (const char* id)
    {
        // The loop adds maxAttributesPerElement - 1 extras, so together with id the element holds
        // exactly the maximum the reader accepts. A value attribute added on top would make one
        // more than that.
        std::string text = std::string ("<PARAM id=\"") + id + "\"";

        for (int i = 1; i < StateXml::maxAttributesPerElement; ++i)
            text += " extra" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

        return text + "/>";
    }

    // Records the values one parameter takes.
    struct ValueRecorder final : juce::AudioProcessorValueTreeState::Listener
    {
        // Called once for each change of the listened parameter, so an empty vector means the
        // parameter never moved.
        void parameterChanged (const juce::String&, float newValue) override { values.push_back (newValue); }

        std::vector<float> values;
    };

    // A whole-state document around the given parameter tree, profiles and learned hits.
    std::string stateDocument (const std::string& params, const std::string& profiles = {},
                               const std::string& learned = {})
    {
        // With the defaults, USER_PROFILES is empty and there is no ADAPTIVE_HIT_LEARN element at
        // all, which differs from passing noLearnedHits. The test on the forget request depends on
        // that difference.
        return "<KALDROV2_STATE>" + params + "<USER_PROFILES>" + profiles + "</USER_PROFILES>" + learned
               + "</KALDROV2_STATE>";
    }
} // namespace

TEST (SavedState, AFreshProcessorWritesExactlyItsDefaultsNoSlotsAndThreeUnlearnedHits)
{
    LiveMasterProcessor processor;
    const auto block = stateOf (processor);

    // More than 9 bytes: the 4-byte magic, the 4-byte length and the trailing zero, plus at least
    // one byte of text.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The declared length counts only the text, so it is the block size minus the 8 header bytes
    // and the 1 trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    std::string params;

    for (const auto& [id, value] : freshParameterTexts)
        params += std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";

    // The XML declaration and the root are joined by one space. A fresh processor writes an empty
    // USER_PROFILES and all three unlearned hits.
    EXPECT_EQ (textOf (block), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KALDROV2_STATE><PARAMS>" + params
                                   + "</PARAMS><USER_PROFILES/>" + noLearnedHits + "</KALDROV2_STATE>");

    // The table above holds every parameter once, at its default.
    ASSERT_EQ (std::size (freshParameterTexts), 86u);
    // Sorted lists compare equal only if the table names each parameter once and no others.
    // sort(false) does not ignore case.
    juce::StringArray written;

    for (const auto& [id, value] : freshParameterTexts)
    {
        written.add (id);
        // The text is parsed as a double and narrowed to float, which must equal the default
        // exactly; for example, "0.5799999833106995" narrows to 0.58f.
        EXPECT_EQ ((float) juce::String (value).getDoubleValue(), defaultOf (processor, id)) << id;
    }

    written.sort (false);
    auto layout = parameterIds (processor);
    layout.sort (false);
    EXPECT_EQ (written, layout);
}

TEST (SavedState, WritesTheSlotsThatAreUsedOrNamedInSlotOrder)
{
    LiveMasterProcessor processor;
    // A slot's default name is "Profile " followed by slot + 1. Slot 4 is therefore written as
    // "Profile 5" though it was never named, and a slot whose only change is its name is written
    // as an empty PROFILE.
    processor.saveProfile (4);
    processor.setProfileName (3, "profile 4"); // differs from the default text in case
    processor.setProfileName (2, "Profile 3"); // its own default text: not written
    processor.setProfileName (1, "Drums");

    const auto document = documentOf (stateOf (processor));
    ASSERT_NE (document, nullptr);
    const auto* profiles = document->getChildByName ("USER_PROFILES");
    ASSERT_NE (profiles, nullptr);

    // The names are compared case-sensitively, so "profile 4" has to be kept apart from its
    // default.
    const auto text = profiles->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // Nothing moved since the save, so the slot holds the parameter tree the state writes first.
    const auto* parameterTree = document->getChildByName ("PARAMS");
    ASSERT_NE (parameterTree, nullptr);
    const auto slot4 = parameterTree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // A used slot holds its parameter tree followed by its learned hits, and slots appear in
    // ascending order.
    EXPECT_EQ (text, "<USER_PROFILES>"
                     "<PROFILE slot=\"1\" name=\"Drums\"/>"
                     "<PROFILE slot=\"3\" name=\"profile 4\"/>"
                     "<PROFILE slot=\"4\" name=\"Profile 5\">"
                         + slot4 + juce::String (noLearnedHits)
                         + "</PROFILE>"
                           "</USER_PROFILES>");
}

TEST (SavedState, RoundTripsByteForByteThroughAFreshProcessor)
{
    LiveMasterProcessor original;
    fillState (original);
    const auto written = stateOf (original);

    LiveMasterProcessor restored;
    restore (restored, written);
    // Comparing MemoryBlocks compares every byte, header and trailing zero included.
    EXPECT_EQ (stateOf (restored), written);

    // Restoring the same block again changes nothing either.
    restore (restored, written);
    EXPECT_EQ (stateOf (restored), written);
}

TEST (SavedState, RestoresParametersSlotsAndLearnedHitsAsTheyWere)
{
    LiveMasterProcessor original;
    fillState (original);
    const auto valuesAtSave = parameterValues (original);
    const auto written = stateOf (original);

    // Loading slot 3 on the original records its values as a load yields them; written was taken
    // before this and does not change.
    original.loadProfile (3);
    const auto slot3Values = parameterValues (original);

    LiveMasterProcessor restored;
    // Names slot 2 and uses slot 4 beforehand, although the written state has neither, so the
    // restore must clear both.
    restored.setProfileName (2, "Forgotten");
    restored.saveProfile (4);
    restore (restored, written);

    EXPECT_EQ (parameterValues (restored), valuesAtSave);
    EXPECT_FLOAT_EQ (raw (restored, ids::macro::loudness), 0.77f);
    EXPECT_TRUE (sameProfiles (learnedOf (restored), awkwardProfiles()));
    // A state that carries learned hits leaves no request pending to forget them.
    EXPECT_FALSE (restored.getAdaptiveHitEngine().clearRequested.load());

    for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
    {
        EXPECT_EQ (restored.getProfileName (slot), original.getProfileName (slot)) << slot;
        EXPECT_EQ (restored.isProfileUsed (slot), slot == 0 || slot == 3) << slot;
    }

    ASSERT_TRUE (restored.loadProfile (3));
    EXPECT_EQ (parameterValues (restored), slot3Values);
    EXPECT_TRUE (sameProfiles (learnedOf (restored), awkwardProfiles()));

    // Slot 0 was saved before awkwardProfiles were imported, so loading it brings oneSnare back,
    // and loudness is 0.77 in both slot 0 and the live state.
    ASSERT_TRUE (restored.loadProfile (0));
    EXPECT_TRUE (sameProfiles (learnedOf (restored), oneSnare()));
    EXPECT_FLOAT_EQ (raw (restored, ids::macro::loudness), 0.77f);
}

TEST (SavedState, RestoringEndsWithTheStoredLoudnessWhicheverOrderThePairComesIn)
{
    // A change of venue moves loudness through a listener, so a venue applied after loudness could
    // overwrite the stored 0.63. Both orders, and a fresh processor starting at the home venue,
    // must end at 0.63.
    const auto loudness = parameterElement (ids::macro::loudness, "0.63");
    const auto venue =
        parameterElement (ids::input::venue, juce::String (plainValueOf (Venue::stage), 1).toStdString());
    const auto loudnessFirst = "<PARAMS>" + loudness + venue + "</PARAMS>";
    const auto venueFirst = "<PARAMS>" + venue + loudness + "</PARAMS>";

    for (const auto& params : { loudnessFirst, venueFirst })
    {
        SCOPED_TRACE (params);

        LiveMasterProcessor processor;
        ASSERT_EQ (raw (processor, ids::input::venue), plainValueOf (Venue::home));
        restore (processor, stateDocument (params));
        EXPECT_EQ (raw (processor, ids::input::venue), plainValueOf (Venue::stage));
        EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.63f);

        // The same pair stored in a slot, loaded while the venue differs.
        LiveMasterProcessor slotted;
        restore (slotted, stateDocument ("", "<PROFILE slot=\"2\" name=\"s\">" + params + "</PROFILE>"));
        ASSERT_TRUE (slotted.loadProfile (2));
        EXPECT_EQ (raw (slotted, ids::input::venue), plainValueOf (Venue::stage));
        EXPECT_FLOAT_EQ (raw (slotted, ids::macro::loudness), 0.63f);

        // Afterwards the listener follows the venue again.
        setPlain (slotted, ids::input::venue, plainValueOf (Venue::home));
        // 0.28 is the loudness the listener gives the home venue.
        EXPECT_FLOAT_EQ (raw (slotted, ids::macro::loudness), 0.28f);
    }
}

// A host may give a switch any normalised value; the framework keeps it and saves the switch rounded.
// After a restore or a profile load every parameter reports exactly the normalised value of what was
// stored, whatever raw value it held before, and the host hears of every value that moved.
TEST (SavedState, ARestoreOrAProfileLoadLeavesEveryParameterAtItsStoredValueWhateverItsRawValueWas)
{
    struct Case
    {
        float savedRaw, laterRaw;
    };

    // Normalised values the host sets before saving and before restoring, on both sides of 0.5.
    const Case cases[] = { { 0.3f, 0.2f },  { 0.7f, 0.9f },  { 0.49f, 0.02f }, { 0.51f, 0.98f },
                           { 0.0f, 0.49f }, { 1.0f, 0.51f }, { 0.3f, 0.7f },   { 0.7f, 0.3f } };

    // Keeps only the last value announced for each parameter index, so the check sees where each
    // parameter ended.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            lastAnnounced[index] = value;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::map<int, float> lastAnnounced;
    };

    // Sets every parameter, switches and choices included, to the same normalised value, which may
    // lie between their steps.
    const auto setEveryParameter = [] (LiveMasterProcessor& processor, float normalised)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (normalised);
    };

    for (const auto fromSlot : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message()
                          << (fromSlot ? "profile load, " : "restore, ") << c.savedRaw << " then " << c.laterRaw);
            LiveMasterProcessor processor;
            setEveryParameter (processor, c.savedRaw);
            // The state and slot 1 are both taken at savedRaw, so either path should bring back
            // the same stored values.
            const auto saved = stateOf (processor);
            processor.saveProfile (1);

            std::map<juce::String, float> stored;

            // Expectations come from the values as written in the saved text, not from what the
            // processor held before saving.
            for (const auto& id : parameterIds (processor))
                stored[id] = stateFixtures::savedValue (saved, id);

            setEveryParameter (processor, c.laterRaw);
            Recorder recorder;
            processor.addListener (&recorder);
            std::vector<float> before;

            // Normalised values just before the command, indexed by parameter index, tell which
            // parameters must be announced.
            for (auto* parameter : processor.getParameters())
                before.push_back (parameter->getValue());

            if (fromSlot)
                ASSERT_TRUE (processor.loadProfile (1));
            else
                restore (processor, saved);

            processor.removeListener (&recorder);

            for (const auto& [id, value] : stored)
            {
                auto* parameter = processor.parameters.getParameter (id);
                // Both the normalised and the raw value must match exactly, with no tolerance.
                const auto expected = parameter->convertTo0to1 (value);
                EXPECT_EQ (parameter->getValue(), expected) << id;
                EXPECT_EQ (raw (processor, id), value) << id;

                const auto index = parameter->getParameterIndex();

                // Only a parameter whose normalised value moved must have been announced, and then
                // its last announcement must equal the final value.
                if (before[(size_t) index] != expected)
                {
                    ASSERT_EQ (recorder.lastAnnounced.count (index), 1u) << id;
                    EXPECT_EQ (recorder.lastAnnounced[index], expected) << id;
                }
            }
        }
    }
}

TEST (SavedState, ReadsProfileAttributesByTheirLeadingNumbersAndClampsTheSlot)
{
    struct Case
    {
        const char* attributes;
        int slot;
        const char* name;
    };

    // Slots are read from their leading number and clamped to 0 to 4. "7" and "99999999999999"
    // become 4, while "-2", "abc" and a missing slot become 0. "2xyz" becomes 2 and " 3" becomes
    // 3. Names are trimmed, and a blank or missing name falls back to "Profile " plus slot + 1, as
    // in "Profile 3" for slot 2.
    const Case cases[] = {
        { "slot=\"7\" name=\"Seven\"", 4, "Seven" },
        { "slot=\"-2\" name=\"Negative\"", 0, "Negative" },
        { "slot=\"abc\" name=\"Letters\"", 0, "Letters" },
        { "name=\"No slot\"", 0, "No slot" },
        { "slot=\"2xyz\"", 2, "Profile 3" },
        { "slot=\" 3\" name=\"   Padded   \"", 3, "Padded" },
        { "slot=\"1\" name=\"      \"", 1, "Profile 2" },
        { "slot=\"99999999999999\" name=\"Huge\"", 4, "Huge" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        LiveMasterProcessor processor;
        // Each profile carries gate 0.7, so loading the expected slot shows the tree landed there.
        const auto profile = std::string ("<PROFILE ") + c.attributes + "><PARAMS>"
                             + parameterElement (ids::macro::gate, "0.7") + "</PARAMS></PROFILE>";
        restore (processor, stateDocument ("", profile));

        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
            EXPECT_EQ (processor.isProfileUsed (slot), slot == c.slot) << slot;

        EXPECT_EQ (processor.getProfileName (c.slot), juce::String (c.name));
        ASSERT_TRUE (processor.loadProfile (c.slot));
        EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), 0.7f);
    }
}

TEST (SavedState, RestoresTheLearnedHitsByTheHitRule)
{
    LiveMasterProcessor processor;
    // Class 0 is clamped to the first class and class 5 to the third, the negative count becomes
    // 0, unlisted statistics stay 0, and NOTAHIT is skipped.
    restore (processor, stateDocument ("", "",
                                       "<ADAPTIVE_HIT_LEARN>"
                                       "<HIT class=\"0\" count=\"2\" transient=\"0.5\"/>"
                                       "<HIT class=\"5\" count=\"-3\" zcr=\"0.25\"/>"
                                       "<NOTAHIT class=\"2\" count=\"4\"/>"
                                       "</ADAPTIVE_HIT_LEARN>"));

    LearnedHitProfiles expected;
    expected.count[0] = 2;
    expected.transient[0] = 0.5f;
    expected.zcr[2] = 0.25f;
    EXPECT_TRUE (sameProfiles (learnedOf (processor), expected));
    // Mask 1: only the first class has a positive count. The third class has a statistic but a
    // count of 0.
    EXPECT_EQ (processor.getLearnedHitMask(), 1);
}

TEST (SavedState, NamedButUnusedSlotsComeBackNamedAndUnused)
{
    LiveMasterProcessor processor;
    // Slot 2 is used before the restore. The state only names it, so it ends named but unused, and
    // loading it fails.
    processor.saveProfile (2);
    restore (processor, stateDocument ("", "<PROFILE slot=\"2\" name=\"Named\"/>"));

    EXPECT_EQ (processor.getProfileName (2), "Named");
    EXPECT_FALSE (processor.isProfileUsed (2));
    EXPECT_FALSE (processor.loadProfile (2));
}

TEST (SavedState, TheFirstChildOfAProfileIsItsParameterTreeWhateverItsTag)
{
    struct Case
    {
        std::string children;
        bool used;
    };

    const auto gate = parameterElement (ids::macro::gate, "0.6");
    const Case cases[] = {
        { "<SOMETHING>" + gate + "</SOMETHING>", true },
        { "  <PARAMS>" + gate + "</PARAMS>  ", true },  // white space is no child
        { "text<PARAMS>" + gate + "</PARAMS>", false }, // a text is no tree
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children);
        LiveMasterProcessor processor;
        restore (processor,
                 stateDocument ("", std::string ("<PROFILE slot=\"1\" name=\"n\">") + c.children + "</PROFILE>"));

        // The name is kept whether or not a tree was found.
        EXPECT_EQ (processor.isProfileUsed (1), c.used);
        EXPECT_EQ (processor.getProfileName (1), "n");

        if (c.used)
        {
            ASSERT_TRUE (processor.loadProfile (1));
            EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), 0.6f);
        }
    }
}

TEST (SavedState, ALaterLearnedHitsElementInAProfileReplacesAnEarlierOne)
{
    LiveMasterProcessor processor;
    // The second learned-hits element, class 2 with highRatio 0.45 from 3 hits, replaces the
    // first, which makes it oneSnare. OTHER between them is skipped.
    restore (processor,
             stateDocument ("",
                            "<PROFILE slot=\"0\" name=\"p\"><PARAMS/>"
                            "<ADAPTIVE_HIT_LEARN><HIT class=\"1\" count=\"1\"/></ADAPTIVE_HIT_LEARN>"
                            "<OTHER/>"
                            "<ADAPTIVE_HIT_LEARN><HIT class=\"2\" count=\"3\" highRatio=\"0.45\"/></ADAPTIVE_HIT_LEARN>"
                            "</PROFILE>"));

    ASSERT_TRUE (processor.loadProfile (0));
    EXPECT_TRUE (sameProfiles (learnedOf (processor), oneSnare()));
}

TEST (SavedState, OfSeveralParameterTreesTheLastWins)
{
    LiveMasterProcessor processor;
    // OLDPARAMS comes after USER_PROFILES and still counts as a parameter tree, so its gate of 0.2
    // wins over PARAMS.
    restore (processor, "<KALDROV2_STATE><PARAMS>" + parameterElement (ids::macro::gate, "0.9")
                            + parameterElement (ids::macro::smack, "0.9") + "</PARAMS><USER_PROFILES/><OLDPARAMS>"
                            + parameterElement (ids::macro::gate, "0.2") + "</OLDPARAMS></KALDROV2_STATE>");

    EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), 0.2f);
    // The framework's replacement sets what the last tree lacks to its default.
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::smack), defaultOf (processor, ids::macro::smack));
}

TEST (SavedState, ComparesTagsWithoutRegardToCase)
{
    LiveMasterProcessor processor;
    restore (processor,
             "<kaldrov2_state><Params>" + parameterElement (ids::macro::gate, "0.33")
                 + "</Params>"
                   "<user_profiles><profile slot=\"1\" name=\"lower\"><params/>"
                   "<adaptive_hit_learn><hit class=\"2\" count=\"3\" highRatio=\"0.45\"/></adaptive_hit_learn>"
                   "</profile></user_profiles>"
                   "<Adaptive_Hit_Learn><Hit class=\"2\" count=\"3\" highRatio=\"0.45\"/></Adaptive_Hit_Learn>"
                   "</kaldrov2_state>");

    EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), 0.33f);
    // Learned hits come from the root's Adaptive_Hit_Learn despite its mixed-case tag.
    EXPECT_TRUE (sameProfiles (learnedOf (processor), oneSnare()));
    EXPECT_EQ (processor.getProfileName (1), "lower");

    // The live learned hits are emptied first, so only the load of slot 1 can bring oneSnare back.
    processor.getAdaptiveHitEngine().importLearnedProfiles ({});
    ASSERT_TRUE (processor.loadProfile (1));
    EXPECT_TRUE (sameProfiles (learnedOf (processor), oneSnare()));
}

TEST (SavedState, ABareParameterTreeRestoresTheParametersEmptiesTheSlotsAndForgetsTheLearnedHits)
{
    for (const auto* root : { "PARAMS", "params" })
    {
        SCOPED_TRACE (root);
        LiveMasterProcessor processor;
        fillState (processor);
        // fillState leaves learned hits in place, so no forget request is pending before the
        // restore.
        ASSERT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());

        // Only gate is in the tree, so width goes back to its default, every slot loses its tree
        // and name, and the learned hits are to be cleared.
        restore (processor,
                 std::string ("<") + root + ">" + parameterElement (ids::macro::gate, "0.3") + "</" + root + ">");

        EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), 0.3f);
        EXPECT_FLOAT_EQ (raw (processor, ids::macro::width), defaultOf (processor, ids::macro::width));
        EXPECT_TRUE (processor.getAdaptiveHitEngine().clearRequested.load());

        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
        {
            EXPECT_FALSE (processor.isProfileUsed (slot));
            // Default names run "Profile 1" for slot 0 up to "Profile 5" for slot 4.
            EXPECT_EQ (processor.getProfileName (slot), "Profile " + juce::String (slot + 1));
        }
    }
}

TEST (SavedState, ABareParameterTreeMustStillBeReadableOnceWrittenUnderTheStateRoot)
{
    LiveMasterProcessor processor;
    // A tree nested maxNestingDepth deep is refused and raises no forget request. One level less
    // is accepted, and the state written after it, which puts the tree under the state's root,
    // must still parse.
    restore (processor, nestedParameterTrees (StateXml::maxNestingDepth));
    EXPECT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());

    restore (processor, nestedParameterTrees (StateXml::maxNestingDepth - 1));
    EXPECT_TRUE (processor.getAdaptiveHitEngine().clearRequested.load());

    const auto written = stateOf (processor);
    EXPECT_NE (StateXml::parseBinaryXml (written.getData(), (int) written.getSize()), nullptr);
}

TEST (SavedState, OnlyAStateWithLearnedHitsWithdrawsTheForgetRequest)
{
    LiveMasterProcessor processor;
    // Without an ADAPTIVE_HIT_LEARN element the forget request is raised. noLearnedHits, though
    // every count in it is zero, withdraws it.
    restore (processor, stateDocument ("<PARAMS/>"));
    EXPECT_TRUE (processor.getAdaptiveHitEngine().clearRequested.load());

    restore (processor, stateDocument ("<PARAMS/>", "", noLearnedHits));
    EXPECT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());
}

TEST (SavedState, RestoredValuesOutsideTheRangesOrNotNumbersEndInsideTheRanges)
{
    struct Case
    {
        const char* id;
        const char* value;
        float expected;
    };

    // NaN and infinities, including "1e999" and "-1e9999999999", which overflow a double, fall
    // back to the default, as with gate 0.04, smack 0.48 and sub 0.52. Finite values outside the
    // range clamp to the nearest end: decay 100 becomes 8, damping -5 becomes 1200 and ceiling 3
    // becomes 0. "abc" reads as 0 and clamps to the low cut's floor of 20, while "  -2.5dB" keeps
    // its leading number.
    const Case cases[] = {
        { ids::macro::gate, "nan", 0.04f },
        { ids::macro::smack, "inf", 0.48f },
        { ids::macro::sub, "-inf", 0.52f },
        { ids::reverb::decay, "100", 8.0f },
        { ids::reverb::damping, "-5", 1200.0f },
        { ids::input::venue, "9", plainValueOf (Venue::home) },
        { ids::input::mic, "-1e300", plainValueOf (Microphone::flat) },
        { ids::output::target, "1e300", plainValueOf (OutputTarget::broadcast) },
        { ids::output::pad, "1e999", plainValueOf (OutputPad::minus3Db) },
        { ids::input::gain, "-1e9999999999", 0.0f }, // beyond a double: infinite
        { ids::output::limiterCeiling, "3", 0.0f },
        { ids::reverb::lowCut, "abc", 20.0f },
        { ids::tone::mid, "  -2.5dB", -2.5f },
    };

    std::string params = "<PARAMS>";

    for (const auto& c : cases)
        params += std::string ("<PARAM id=\"") + c.id + "\" value=\"" + c.value + "\"/>";

    LiveMasterProcessor processor;
    restore (processor, stateDocument (params + "</PARAMS>"));

    for (const auto& c : cases)
        EXPECT_EQ (raw (processor, c.id), snapped (processor, c.id, c.expected)) << c.id << " " << c.value;

    EXPECT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor));
}

TEST (SavedState, ABlockThatIsRefusedChangesNothing)
{
    LiveMasterProcessor reference;
    fillState (reference);
    const auto good = stateOf (reference);

    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;

    // Prefixes of 0 to 8 bytes never go beyond the magic and the length.
    for (size_t size = 0; size <= 8; ++size)
        blocks.emplace_back ("first " + std::to_string (size) + " bytes", juce::MemoryBlock (good.getData(), size));

    const auto text = textOf (good);
    // Declared lengths of zero, near 2^32 and half the text, a wrong magic, text that is not a
    // finished document, a self-referencing entity, a processing instruction, nesting one past the
    // limit, and roots that are neither a state nor a parameter tree.
    blocks.emplace_back ("length 0", wrap (text, 0u));
    blocks.emplace_back ("negative length", wrap (text, 0xfffffff0u));
    blocks.emplace_back ("wrong magic", wrap (text, {}, 0x12345678u));
    blocks.emplace_back ("unterminated", wrap ("<KALDROV2_STATE><PARAMS>"));
    blocks.emplace_back ("not XML", wrap ("just some text"));
    blocks.emplace_back ("empty text", wrap ("   "));
    blocks.emplace_back ("cut short", wrap (text, (juce::uint32) text.size() / 2));
    blocks.emplace_back ("DOCTYPE",
                         wrap ("<!DOCTYPE KALDROV2_STATE [<!ENTITY e \"&e;\">]><KALDROV2_STATE>&e;</KALDROV2_STATE>"));
    blocks.emplace_back ("endless parse", wrap ("<KALDROV2_STATE><?pi?>x</KALDROV2_STATE>"));
    blocks.emplace_back ("too deep", wrap (nestedParameterTrees (StateXml::maxNestingDepth + 1)));
    blocks.emplace_back ("another program's state",
                         wrap ("<AnythingElse>" + parameterElement (ids::macro::gate, "0.3") + "</AnythingElse>"));
    blocks.emplace_back ("another program's state without parameters", wrap ("<PLUGIN_STATE version=\"2\"/>"));

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        LiveMasterProcessor processor;
        fillState (processor);
        const auto before = stateOf (processor);

        restore (processor, block);

        // Refused means the whole written state is byte-for-byte as before and no forget request
        // was raised.
        EXPECT_EQ (stateOf (processor), before);
        EXPECT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());
    }
}

TEST (SavedState, ASlotSavedWithoutLearnedHitsStillCarriesThreeUnlearnedHits)
{
    LiveMasterProcessor processor;
    // Slot 1 is saved while nothing is learned. The learned hits are imported only afterwards, so
    // they are in the live state but not in the slot.
    processor.saveProfile (1);
    processor.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());

    LiveMasterProcessor restored;
    restore (restored, stateOf (processor));
    ASSERT_NE (restored.getLearnedHitMask(), 0);

    const auto document = documentOf (stateOf (restored));
    ASSERT_NE (document, nullptr);
    const auto* profile = document->getChildByName ("USER_PROFILES")->getFirstChildElement();
    ASSERT_NE (profile, nullptr);
    // A profile's second child is its learned-hits element, after the parameter tree.
    const auto* learned = profile->getChildElement (1);
    ASSERT_NE (learned, nullptr);
    EXPECT_EQ (learned->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               juce::String (noLearnedHits));

    ASSERT_TRUE (restored.loadProfile (1));
    // Loading the slot replaces the live learned hits with empty ones, so the mask becomes 0.
    EXPECT_EQ (restored.getLearnedHitMask(), 0);
}

TEST (SavedState, AStateWithAParameterElementFullOfAttributesIsWrittenBackReadably)
{
    const auto crowded = crowdedParameterElement (ids::macro::gate);
    const auto document =
        stateDocument ("<PARAMS>" + crowded + parameterElement (ids::macro::smack, "0.9") + "</PARAMS>",
                       "<PROFILE slot=\"2\" name=\"crowded\"><PARAMS>" + crowded
                           + parameterElement (ids::macro::sub, "0.1") + "</PARAMS></PROFILE>",
                       noLearnedHits);

    // Through a restore, and through a profile load after it: either hands the crowded element to
    // the parameter tree, which gives it a "value".
    for (const auto loadTheSlot : { false, true })
    {
        SCOPED_TRACE (loadTheSlot ? "slot loaded" : "restored");
        LiveMasterProcessor processor;
        // Gate and the learned hits are changed first, so the restore has something to replace.
        setPlain (processor, ids::macro::gate, 0.61f);
        processor.getAdaptiveHitEngine().importLearnedProfiles (oneSnare());
        restore (processor, document);
        ASSERT_FLOAT_EQ (raw (processor, ids::macro::smack), 0.9f);

        if (loadTheSlot)
        {
            // Gate is moved again before the load, so the slot's tree, not the restore, settles
            // its value.
            setPlain (processor, ids::macro::gate, 0.61f);
            ASSERT_TRUE (processor.loadProfile (2));
            ASSERT_FLOAT_EQ (raw (processor, ids::macro::sub), 0.1f);
        }

        // Importing awkwardProfiles last gives the written state learned hits that the fresh
        // processor must bring back.
        processor.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());
        const auto saved = stateOf (processor);

        LiveMasterProcessor fresh;
        restore (fresh, saved);

        EXPECT_EQ (parameterValues (fresh), parameterValues (processor));
        EXPECT_TRUE (sameProfiles (learnedOf (fresh), awkwardProfiles()));

        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
        {
            EXPECT_EQ (fresh.isProfileUsed (slot), processor.isProfileUsed (slot)) << slot;
            EXPECT_EQ (fresh.getProfileName (slot), processor.getProfileName (slot)) << slot;
        }

        // The byte-exact comparison means the crowded element is written back so that the reader
        // still takes it.
        EXPECT_EQ (stateOf (fresh), saved);
    }
}

TEST (SavedState, ARestoredLearnCountStaysWithinTheCapThroughALearnPass)
{
    LiveMasterProcessor processor;
    // 2147483647 is the largest int, and the reader caps it at maxLearnCount.
    restore (processor, stateDocument ("<PARAMS/>", "",
                                       "<ADAPTIVE_HIT_LEARN><HIT class=\"1\" count=\"2147483647\" transient=\"0.01\"/>"
                                       "</ADAPTIVE_HIT_LEARN>"));

    // The learned arrays are indexed by hit class minus one.
    const auto kick = (size_t) HitClass::kick - 1;
    EXPECT_EQ (learnedOf (processor).count[kick], AdaptiveHitEngine::maxLearnCount);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.startHitLearning (static_cast<int> (HitClass::kick));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    // Two seconds of noise: longer than a learn window.
    for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
    {
        // (2 × 48000) / 512 = 187 blocks, or 95744 samples.
        fixtures::fillNoise (block, random, 0.3f);
        processor.processBlock (block, midi);
    }

    // Class 0 means the learn pass is over, and the count stayed at the cap rather than growing
    // past it.
    EXPECT_EQ (processor.getHitLearningClass(), 0);
    EXPECT_EQ (learnedOf (processor).count[kick], AdaptiveHitEngine::maxLearnCount);
}

TEST (SavedState, OfManyParameterTreesOnlyTheLastReachesTheParameters)
{
    std::string trees;

    // Three P trees come before USER_PROFILES, one with gate 0.2 after it, and an empty P after
    // the learned hits; trailing text is no tree.
    for (const auto* value : { "0.9", "0.7", "0.5" })
        trees += "<P>" + parameterElement (ids::macro::gate, value) + "</P>";

    LiveMasterProcessor processor;
    ValueRecorder recorder;
    processor.parameters.addParameterListener (ids::macro::gate, &recorder);
    restore (processor, "<KALDROV2_STATE>" + trees + "<USER_PROFILES/><P>" + parameterElement (ids::macro::gate, "0.2")
                            + "</P>" + noLearnedHits + "<P/>text</KALDROV2_STATE>");
    processor.parameters.removeParameterListener (ids::macro::gate, &recorder);

    // The last tree (an empty one) sets every parameter to its default, and nothing in between.
    EXPECT_EQ (raw (processor, ids::macro::gate), defaultOf (processor, ids::macro::gate));
    // A fresh gate already sits at its default, so applying only the last tree leaves nothing to
    // record. Any of 0.9, 0.7, 0.5 or 0.2 reaching gate would have been recorded.
    EXPECT_TRUE (recorder.values.empty());
}

TEST (SavedState, ClearedLearnedHitsAreNotSavedEvenBeforeTheNextBlock)
{
    LiveMasterProcessor processor;
    processor.getAdaptiveHitEngine().importLearnedProfiles (oneSnare());
    // No processBlock runs between the clear and the saves, so the cleared hits must already be
    // what the slot and the state hold.
    processor.clearLearnedHits();
    processor.saveProfile (1);

    LiveMasterProcessor restored;
    restored.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());
    restore (restored, stateOf (processor));
    // The written state carries empty learned hits, and these replace awkwardProfiles.
    EXPECT_TRUE (sameProfiles (learnedOf (restored), {}));

    restored.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());
    ASSERT_TRUE (restored.loadProfile (1));
    EXPECT_TRUE (sameProfiles (learnedOf (restored), {}));
}

TEST (SavedState, AValueSetByARestoreOrAProfileCommandOutlastsACalibrationAndAnalysisInProgress)
{
    // Each command sets gate, directly or with every other parameter, while calibration and
    // analysis run. Slot 0 and the restore both set gate to 0.123.
    const std::pair<const char*, std::function<void (LiveMasterProcessor&)>> commands[] = {
        { "restore", [] (LiveMasterProcessor& p)
          { restore (p, stateDocument ("<PARAMS>" + parameterElement (ids::macro::gate, "0.123") + "</PARAMS>")); } },
        { "profile load", [] (LiveMasterProcessor& p) { EXPECT_TRUE (p.loadProfile (0)); } },
        { "reset to defaults", [] (LiveMasterProcessor& p) { p.resetToDefaults(); } },
        { "factory preset", [] (LiveMasterProcessor& p) { p.applyFactoryPreset(); } },
    };

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // Division rounds down and one block is added, so one second at 48 kHz gives 48000 / 512 = 93,
    // plus 1, = 94 blocks.
    const auto blocksFor = [] (float seconds) { return (int) (seconds * (float) sampleRate) / blockSize + 1; };

    for (const auto& [name, command] : commands)
    {
        SCOPED_TRACE (name);
        LiveMasterProcessor processor;
        setPlain (processor, ids::macro::gate, 0.123f);
        processor.saveProfile (0);
        setPlain (processor, ids::macro::gate, 0.6f);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (11);

        const auto run = [&] (int numBlocks)
        {
            for (int i = 0; i < numBlocks; ++i)
            {
                fixtures::fillNoise (block, random, 0.05f);
                processor.processBlock (block, midi);
            }
        };

        processor.requestCalibration();
        processor.requestAnalysis();
        run (blocksFor (1.0f));
        // Both must still be running after one second, so the command lands while they are in
        // progress.
        ASSERT_TRUE (processor.isCalibrating());
        ASSERT_TRUE (processor.isAnalyzing());

        command (processor);

        std::map<juce::String, float> set;

        // The values just after the command, for every parameter a measurement may write.
        for (const auto* id : measurement::writtenParameterIDs)
            set[id] = raw (processor, id);

        // Running past analysisSeconds plus one second lets both measurements finish, and neither
        // may overwrite the values the command set.
        run (blocksFor (measurement::analysisSeconds + 1.0f));

        EXPECT_FALSE (processor.isCalibrating());
        EXPECT_FALSE (processor.isAnalyzing());

        for (const auto* id : measurement::writtenParameterIDs)
            EXPECT_EQ (raw (processor, id), set[id]) << id;
    }
}
