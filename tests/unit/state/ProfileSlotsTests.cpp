/*
 * Tests LiveMasterProcessor's user profile slots, its reset to defaults and its factory preset.
 * Names are trimmed, cut to 30 characters and clamped to a slot. Saving stores every parameter
 * together with the learned hit profiles, and loading restores them, leaves the stored tree alone
 * and, when a slot has no learned hits, asks the engine to forget on its next block. The venue
 * parameter has a listener that rewrites loudness, so several tests depend on the order in which
 * reset and preset set values. HostRecorder captures the resulting host notifications by parameter
 * index, so that order can be checked against the parameter layout.
 */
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
        // Appends each parameter index in the order the processor notifies, duplicates included,
        // so tests can compare whole sequences.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changed.push_back (index);
        }

        // Required by the listener interface; whole-processor changes are not recorded.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<int> changed;
    };

    int indexOf (LiveMasterProcessor& processor, const juce::String& id)
    {
        // The parameter's position in the processor's host parameter list, the same index the
        // recorder receives.
        return processor.parameters.getParameter (id)->getParameterIndex();
    }

    // Moves every parameter away from its default.
    void moveEveryParameter (LiveMasterProcessor& processor)
    {
        for (const auto& id : parameterIds (processor))
        {
            auto* parameter = processor.parameters.getParameter (id);
            // Normalised values: a default above 0.5 goes to 0 and any other to 1, so each
            // parameter ends up away from its default. Because it goes through
            // setValueNotifyingHost, listeners such as the venue one fire too.
            const auto defaultValue = parameter->getDefaultValue();
            parameter->setValueNotifyingHost (defaultValue > 0.5f ? 0.0f : 1.0f);
        }
    }

    LearnedHitProfiles learnedOf (LiveMasterProcessor& processor)
    {
        // The learned statistics currently held by the processor's adaptive hit engine.
        return processor.getAdaptiveHitEngine().exportLearnedProfiles();
    }

    LearnedHitProfiles oneKick()
    {
        // Only the first class, index 0, holds anything: one learned hit with a transient and a
        // low ratio.
        LearnedHitProfiles profiles;
        profiles.transient[0] = 0.8f;
        profiles.lowRatio[0] = 0.6f;
        profiles.count[0] = 1;
        return profiles;
    }

    // The built-in preset: identifier and plain value, in the order it is applied.
    const std::vector<std::pair<const char*, float>> presetValues {
        { ids::macro::gate, 0.045f },
        { ids::macro::smack, 0.46f },
        { ids::macro::kickPunch, 0.58f },
        { ids::macro::transientAttack, 0.6f },
        { ids::macro::transientSustain, 0.47f },
        { ids::macro::beast, 0.24f },
        { ids::macro::sub, 0.43f },
        { ids::macro::detail, 0.62f },
        { ids::macro::loudness, 0.32f },
        { ids::macro::width, 0.22f },
        { ids::macro::air, 0.23f },
        { ids::macro::smart, 0.74f },
        { ids::macro::live, 0.035f },
        { ids::macro::flavour, 0.02f },
        { ids::input::gain, -3.0f },
        { ids::amount::eq, 0.88f },
        { ids::amount::dynamics, 0.66f },
        { ids::amount::saturation, 0.26f },
        { ids::amount::reverb, 0.12f },
        { ids::amount::width, 0.55f },
        { ids::amount::limiter, 1.0f },
        { ids::amount::antiPop, 0.78f },
        { ids::amount::makeup, 0.55f },
        { ids::amount::subHarmonics, 0.16f },
        { ids::tone::low, -1.4f },
        { ids::tone::mid, 1.5f },
        { ids::tone::high, 0.25f },
        { ids::output::gain, -3.0f },
        { ids::output::limiterCeiling, -1.0f },
        { ids::output::limiterSpeed, plainValueOf (LimiterSpeed::balanced) },
        { ids::output::target, plainValueOf (OutputTarget::livePa) },
        { ids::engine::responseProfile, plainValueOf (ResponseProfile::balanced) },
        { ids::output::autoGain, 0.0f },
        { ids::engine::adaptiveHit, 1.0f },
        { ids::engine::adaptMix, 0.42f },
        { ids::tone::linearPhase, 0.0f },
        { ids::engine::mixMode, plainValueOf (MixMode::transparent) },
        { ids::input::venue, plainValueOf (Venue::stage) },
        { ids::input::mic, plainValueOf (Microphone::flat) },
        { ids::input::popFilter, 1.0f },
        { ids::input::antiFeedback, 1.0f },
        { ids::output::speaker, plainValueOf (Speaker::off) },
        { ids::output::pad, plainValueOf (OutputPad::minus3Db) },
        { ids::reverb::liveDecay, 1.05f },
        { ids::reverb::livePreDelay, 0.0f },
        { ids::reverb::liveDamping, 9000.0f },
        { ids::reverb::liveLowCut, 190.0f },
        { ids::reverb::liveWidth, 0.52f },
        { ids::reverb::flavourDecay, 1.9f },
        { ids::reverb::flavourPreDelay, 0.0f },
        { ids::reverb::flavourDamping, 6200.0f },
        { ids::reverb::flavourLowCut, 230.0f },
        { ids::reverb::flavourWidth, 0.6f },
        { ids::reverb::duckLive, 1.0f },
        { ids::reverb::duckFlavour, 1.0f },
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
    const auto accented = juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xc3\xbc"
                                                  "ber \xc3\xa9t\xc3\xa9 \xc3\xbc"
                                                  "ber \xc3\xa9t\xc3\xa9 \xc3\xbc"
                                                  "ber \xc3\xa9t\xc3\xa9 \xc3\xbc"
                                                  "ber abcd");
    ASSERT_EQ (accented.length(), 40);

    // Each row gives the slot asked for, the name, the slot it must land in and the name read
    // back. Slot 7 clamps to 4 and −2 to 0. Names that are empty or only white space read back as
    // "Profile N", where N is the slot plus 1.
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

        // Every other slot must keep its default name, so a name is stored in exactly one slot.
        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
            if (slot != c.storedIn)
            {
                EXPECT_EQ (processor.getProfileName (slot), "Profile " + juce::String (slot + 1));
            }
    }

    // A cut at 30 characters still leaves more than 30 bytes, so the limit counts characters, not
    // bytes.
    LiveMasterProcessor processor;
    processor.setProfileName (1, accented);
    EXPECT_EQ (processor.getProfileName (1).length(), 30);
    EXPECT_GT (processor.getProfileName (1).getNumBytesAsUTF8(), (size_t) 30);

    processor.setProfileName (0, "First");
    processor.setProfileName (4, "Last");
    // Reading also clamps: −1 reads slot 0 and 9 reads slot 4.
    EXPECT_EQ (processor.getProfileName (-1), "First");
    EXPECT_EQ (processor.getProfileName (9), "Last");
}

TEST (ProfileSlots, SavingAndNamingLeaveEachOtherAlone)
{
    LiveMasterProcessor processor;
    // The name is set before the save, to show that saving keeps a name set earlier.
    processor.setProfileName (2, "Battle");
    setPlain (processor, ids::macro::gate, 0.5f);
    processor.saveProfile (2);

    EXPECT_EQ (processor.getProfileName (2), "Battle");
    EXPECT_TRUE (processor.isProfileUsed (2));

    // Renaming after the save and then loading shows the two stay apart: gate comes back as 0.5
    // from the save, and the name stays the newer one.
    processor.setProfileName (2, "Renamed");
    setPlain (processor, ids::macro::gate, 0.1f);
    ASSERT_TRUE (processor.loadProfile (2));
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), 0.5f);
    EXPECT_EQ (processor.getProfileName (2), "Renamed");
}

TEST (ProfileSlots, SaveOutOfRangeGoesToTheClampedSlot)
{
    LiveMasterProcessor processor;
    // 11 clamps to slot 4 and −3 to slot 0, so both ends get used while slot 1 stays empty.
    processor.saveProfile (11);
    processor.saveProfile (-3);

    EXPECT_TRUE (processor.isProfileUsed (4));
    EXPECT_TRUE (processor.isProfileUsed (0));
    EXPECT_FALSE (processor.isProfileUsed (1));
    // isProfileUsed clamps the same way, so −1 and 99 report slots 0 and 4.
    EXPECT_TRUE (processor.isProfileUsed (-1));
    EXPECT_TRUE (processor.isProfileUsed (99));
}

TEST (ProfileSlots, SavingOverAUsedSlotReplacesItsParametersAndLearnedHitsAndKeepsItsName)
{
    LiveMasterProcessor processor;
    processor.setProfileName (1, "Set A");
    setPlain (processor, ids::macro::smack, 0.9f);
    processor.getAdaptiveHitEngine().importLearnedProfiles (oneKick());
    processor.saveProfile (1);

    setPlain (processor, ids::macro::smack, 0.2f);
    processor.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());
    // The second save over slot 1 takes smack 0.2 and the awkward profiles.
    processor.saveProfile (1);

    setPlain (processor, ids::macro::smack, 0.6f);
    // The engine is cleared, so whatever the load brings back can only come from the slot.
    processor.getAdaptiveHitEngine().importLearnedProfiles ({});
    ASSERT_TRUE (processor.loadProfile (1));

    EXPECT_FLOAT_EQ (raw (processor, ids::macro::smack), 0.2f);
    EXPECT_TRUE (sameProfiles (learnedOf (processor), awkwardProfiles()));
    // The name given before the first save survives both saves.
    EXPECT_EQ (processor.getProfileName (1), "Set A");
}

TEST (ProfileSlots, LoadingAnEmptySlotReturnsFalseAndChangesNothing)
{
    LiveMasterProcessor processor;
    setPlain (processor, ids::macro::width, 0.9f);
    setPlain (processor, ids::input::venue, plainValueOf (Venue::stage));
    processor.getAdaptiveHitEngine().importLearnedProfiles (oneKick());
    const auto before = stateFixtures::stateOf (processor);

    // Each index, including the clamped ones, reaches an empty slot, because a fresh processor has
    // saved nothing.
    for (const int slot : { 0, 3, -5, 12 })
        EXPECT_FALSE (processor.loadProfile (slot)) << slot;

    // A failed load must not set the engine's clear request, and the full state must match the one
    // taken before.
    EXPECT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());
    EXPECT_EQ (stateFixtures::stateOf (processor), before);
}

TEST (ProfileSlots, LoadingRestoresEveryParameterAndEndsWithTheStoredLoudness)
{
    LiveMasterProcessor processor;
    moveEveryParameter (processor);
    // After the venue moved, so that its listener does not overwrite it.
    setPlain (processor, ids::macro::loudness, 0.77f);
    // Raw values of every parameter at save time, so the check after loading can be exact.
    std::map<juce::String, float> saved;

    for (const auto& id : parameterIds (processor))
        saved[id] = raw (processor, id);

    processor.saveProfile (0);
    processor.resetToDefaults();
    // Shows the reset really moved venue, so a correct venue after loading must come from the
    // slot.
    ASSERT_NE (raw (processor, ids::input::venue), saved[ids::input::venue]);

    ASSERT_TRUE (processor.loadProfile (0));

    // Exact equality, loudness included, even though venue is also restored and its listener
    // rewrites loudness.
    for (const auto& [id, value] : saved)
        EXPECT_EQ (raw (processor, id), value) << id;
}

TEST (ProfileSlots, ASlotSavedWithNothingLearnedLeavesTheEngineWithNothingLearnedAtOnce)
{
    LiveMasterProcessor processor;
    // Saved from a fresh processor, so nothing has been learned yet.
    processor.saveProfile (0);

    // The slot keeps a learned-hits element even with nothing learned, and the saved state shows it.
    const auto profile = stateFixtures::savedProfile (processor, 0);
    ASSERT_NE (profile, nullptr);
    const auto* stored = profile->getChildByName ("ADAPTIVE_HIT_LEARN");
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (stored->getNumChildElements(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (stored->getChildElement (i)->getTagName(), "HIT");
        EXPECT_EQ (stored->getChildElement (i)->getIntAttribute ("class"), i + 1);
        EXPECT_EQ (stored->getChildElement (i)->getIntAttribute ("count"), 0);
    }

    // The engine now holds learned hits, so a nonzero mask shows that the load below has something
    // to clear.
    processor.getAdaptiveHitEngine().importLearnedProfiles (awkwardProfiles());
    ASSERT_NE (processor.getLearnedHitMask(), 0);

    ASSERT_TRUE (processor.loadProfile (0));
    // Loading a slot that stores three zero-count hits clears the learned state at once, with no
    // deferred clear request.
    EXPECT_EQ (processor.getLearnedHitMask(), 0);
    EXPECT_TRUE (sameProfiles (learnedOf (processor), {}));
    EXPECT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());
}

TEST (ProfileSlots, ASlotWithoutLearnedHitsAsksTheEngineToForget)
{
    LiveMasterProcessor processor;
    // Prepared because this test later runs processBlock, where the deferred clear takes effect.
    processor.prepareToPlay (48000.0, 256);
    // The profile in slot 1 has parameters but no ADAPTIVE_HIT_LEARN child of its own.
    stateFixtures::restore (processor, "<KALDROV2_STATE><USER_PROFILES>"
                                       "<PROFILE slot=\"1\" name=\"Old\"><PARAMS/></PROFILE>"
                                       "</USER_PROFILES><ADAPTIVE_HIT_LEARN/></KALDROV2_STATE>");
    processor.getAdaptiveHitEngine().importLearnedProfiles (oneKick());
    ASSERT_FALSE (processor.getAdaptiveHitEngine().clearRequested.load());

    ASSERT_TRUE (processor.loadProfile (1));
    EXPECT_TRUE (processor.getAdaptiveHitEngine().clearRequested.load());
    // Until a block runs, the request is only pending and the learned hits are still there.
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
    // The stored slot holds a NaN for gate and 7 for smack. On load, gate falls back to its
    // default and smack is clamped to 1, while the stored text stays as it was.
    stateFixtures::restore (processor, "<KALDROV2_STATE><USER_PROFILES><PROFILE slot=\"0\" name=\"x\"><PARAMS>"
                                           + stateFixtures::parameterElement (ids::macro::gate, "nan")
                                           + stateFixtures::parameterElement (ids::macro::smack, "7")
                                           + "</PARAMS></PROFILE></USER_PROFILES></KALDROV2_STATE>");
    const auto storedBefore = stateFixtures::savedProfile (processor, 0);
    ASSERT_NE (storedBefore, nullptr);

    // Loading works on a sanitised copy; the next lines show the stored element is unchanged.
    ASSERT_TRUE (processor.loadProfile (0));
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::gate), defaultOf (processor, ids::macro::gate));
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::smack), 1.0f);
    EXPECT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor));

    // The live tree is a copy: moving a parameter does not reach into the slot.
    setPlain (processor, ids::macro::sub, 0.99f);
    const auto storedAfter = stateFixtures::savedProfile (processor, 0);
    ASSERT_NE (storedAfter, nullptr);
    EXPECT_TRUE (storedAfter->isEquivalentTo (storedBefore.get(), false));
}

TEST (ResetToDefaults, SetsEveryParameterToItsDefaultAndLoudnessFollowsTheVenue)
{
    struct Case
    {
        Venue venue;
        float loudnessAfter;
    };

    // Loudness is reset before venue; only a change of venue (Stage to Home) moves it again.
    for (const auto& c : { Case { Venue::stage, 0.28f }, Case { Venue::home, 0.42f } })
    {
        SCOPED_TRACE (toIndex (c.venue));
        LiveMasterProcessor processor;
        moveEveryParameter (processor);
        setPlain (processor, ids::input::venue, plainValueOf (c.venue));
        setPlain (processor, ids::macro::loudness, 0.95f);
        // A name, a saved slot and learned hits are set before the reset, to show the reset leaves
        // all three alone.
        processor.setProfileName (0, "Kept");
        processor.saveProfile (0);
        processor.getAdaptiveHitEngine().importLearnedProfiles (oneKick());

        processor.resetToDefaults();

        // Loudness is left out, since the venue listener can move it after its own reset.
        for (const auto& id : parameterIds (processor))
            if (id != ids::macro::loudness)
            {
                EXPECT_EQ (raw (processor, id), defaultOf (processor, id)) << id;
            }

        // From Stage, the reset sets loudness to its default, then moves venue to Home, and the
        // listener sets 0.28. From Home, venue does not change and loudness stays at 0.42.
        EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), c.loudnessAfter);
        EXPECT_EQ (processor.getProfileName (0), "Kept");
        EXPECT_TRUE (processor.isProfileUsed (0));
        EXPECT_TRUE (sameProfiles (learnedOf (processor), oneKick()));
    }
}

// On a fresh instance as after any other: a reset from Home leaves "loudness" at its default, one from
// Stage at 0.28 (the next press is one from Home), and the preset always ends at 0.09, however often
// the same command runs.
TEST (ResetToDefaults, EachCommandGivesTheSameLoudnessHoweverOftenItRuns)
{
    struct Case
    {
        const char* name;
        Venue venueBefore;
        bool factoryPreset;
        std::vector<float> loudnessAfterEachRun;
    };

    // Each vector lists the loudness after each of three runs in a row. "Reset from Stage" gives
    // 0.28 only the first time, because from then on venue is already Home.
    const Case cases[] = {
        { "reset from Home", Venue::home, false, { 0.42f, 0.42f, 0.42f } },
        { "reset from Stage", Venue::stage, false, { 0.28f, 0.42f, 0.42f } },
        { "factory preset from Home", Venue::home, true, { 0.09f, 0.09f, 0.09f } },
        { "factory preset from Stage", Venue::stage, true, { 0.09f, 0.09f, 0.09f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveMasterProcessor processor;

        // A fresh processor starts at Home, so only the Stage cases need to move venue.
        if (c.venueBefore != Venue::home)
            setPlain (processor, ids::input::venue, plainValueOf (c.venueBefore));

        for (const auto expected : c.loudnessAfterEachRun)
        {
            if (c.factoryPreset)
                processor.applyFactoryPreset();
            else
                processor.resetToDefaults();

            // The expected value is snapped to what the parameter can store, so the comparison can
            // be exact.
            EXPECT_EQ (raw (processor, ids::macro::loudness), snapped (processor, ids::macro::loudness, expected));
        }
    }
}

TEST (ResetToDefaults, NotifiesTheHostInLayoutOrderWithTheKnobSwitchesLast)
{
    LiveMasterProcessor processor;
    // Venue starts at Stage, so the reset changes venue and its listener sends one extra
    // notification, for loudness.
    setPlain (processor, ids::input::venue, plainValueOf (Venue::stage));
    HostRecorder recorder;
    processor.addListener (&recorder);
    processor.resetToDefaults();
    processor.removeListener (&recorder);

    // Positions 1 to 69, then 82 to 86, then 70 to 81. The venue listener's loudness reaches the
    // host just before venue's own notification, from inside it.
    std::vector<int> expected;

    // Builds the expected order: indices 0 to 68, with loudness's index placed just before
    // venue's.
    for (int index = 0; index < 69; ++index)
    {
        if (index == indexOf (processor, ids::input::venue))
            expected.push_back (indexOf (processor, ids::macro::loudness));

        expected.push_back (index);
    }

    // Indices 81 to 85 come next, before the block 69 to 80 left out of the first pass.
    for (int index = 81; index < 86; ++index)
        expected.push_back (index);

    for (int index = 69; index < 81; ++index)
        expected.push_back (index);

    EXPECT_EQ (recorder.changed, expected);
    // These two names fix what the index ranges mean in the layout: index 69 is the first knob
    // switch and 81 the first feedback frequency.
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

    // Adding these 55 entries to the 31 untouched parameters below gives the 86 parameters, so
    // every parameter falls in one list or the other.
    ASSERT_EQ (presetValues.size(), 55u);
    juce::StringArray named;

    for (const auto& [id, value] : presetValues)
    {
        named.add (id);

        // Loudness is checked on its own below, because the venue change after it overrides the
        // preset's 0.32.
        if (juce::String (id) != ids::macro::loudness)
        {
            EXPECT_EQ (raw (processor, id), snapped (processor, id, value)) << id;
        }
    }

    // The venue goes to Stage after the loudness was set, so the listener has the last word.
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.09f);

    // Looks up a choice parameter so its selected name can be checked as text.
    const auto choice = [&] (const char* id)
    { return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id)); };
    const auto* outputTarget = choice (ids::output::target);
    const auto* venue = choice (ids::input::venue);
    const auto* output = choice (ids::output::pad);
    EXPECT_EQ (outputTarget->getCurrentChoiceName(), "Live PA");
    EXPECT_EQ (venue->getCurrentChoiceName(), "Stage");
    EXPECT_EQ (output->getCurrentChoiceName(), "-3 dB");
    EXPECT_EQ (raw (processor, ids::engine::adaptiveHit), 1.0f);

    juce::StringArray untouched { ids::reverb::decay,
                                  ids::reverb::preDelay,
                                  ids::reverb::damping,
                                  ids::reverb::lowCut,
                                  ids::engine::wildcardMode,
                                  ids::engine::wildcardHybridFx,
                                  ids::engine::bypass,
                                  ids::output::loudnessMeter,
                                  ids::module::eq,
                                  ids::module::dynamics,
                                  ids::module::saturation,
                                  ids::module::reverb,
                                  ids::module::width,
                                  ids::module::limiter,
                                  ids::input::voiceMode,
                                  ids::input::cupped,
                                  ids::input::feedbackFrequency1,
                                  ids::input::feedbackFrequency2,
                                  ids::input::feedbackFrequency3 };

    // The knob switches join the untouched list, 12 of them going by the count of 31 below.
    for (const auto* knobSwitch : ids::knobOn::all)
        untouched.add (knobSwitch);

    ASSERT_EQ (untouched.size(), 31);

    for (const auto& id : parameterIds (processor))
    {
        // The two booleans must differ: each parameter is either named by the preset or left
        // untouched, never both and never neither.
        EXPECT_NE (named.contains (id), untouched.contains (id)) << id;

        if (untouched.contains (id))
        {
            EXPECT_EQ (raw (processor, id), defaultOf (processor, id)) << id;
        }
    }

    // After the reset's 87 notifications (86 and the listener's), the preset's own, in its order.
    std::vector<int> presetOrder;

    // Expected order of the preset's own notifications, with the listener's loudness just before
    // venue, as in the reset.
    for (const auto& entry : presetValues)
    {
        if (juce::String (entry.first) == ids::input::venue)
            presetOrder.push_back (indexOf (processor, ids::macro::loudness));

        presetOrder.push_back (indexOf (processor, entry.first));
    }

    ASSERT_GE (recorder.changed.size(), presetOrder.size());
    // Only the tail of the recording is compared, because the reset's notifications come first.
    // The cast to long allows the iterator arithmetic.
    EXPECT_EQ (std::vector<int> (recorder.changed.end() - (long) presetOrder.size(), recorder.changed.end()),
               presetOrder);
}
