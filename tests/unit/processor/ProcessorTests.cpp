/*
 * These tests cover the processor's fixed answers to a host (name, programs, buses, tail,
 * latency), its measurement values before anything is measured, and hit-class naming. They also
 * cover the venue listener that rewrites loudness, and how hit-learning requests reach the
 * adaptive hit engine. The venue tests run the change on a second std::thread and join it before
 * checking. They then call announcePendingChanges from the test's own thread to show that host
 * notification happens only there. makeState builds PARAMS trees of PARAM children so that state
 * restore can be driven with a chosen parameter order.
 */
#include "ProcessorFixtures.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using fixtures::raw;
using fixtures::setPlain;

namespace
{
    // A state tree holding the given PARAM entries in the given order.
    juce::ValueTree makeState (std::initializer_list<std::pair<const char*, float>> values)
    {
        // The root type, the child type and the id and value property names are what
        // setStateInformation reads. Children are appended in argument order, so a test controls
        // which parameter is restored first.
        juce::ValueTree state ("PARAMS");

        for (const auto& [id, value] : values)
        {
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", id, nullptr);
            param.setProperty ("value", value, nullptr);
            state.appendChild (param, nullptr);
        }

        return state;
    }
} // namespace

// These are fixed answers that hold before any prepare: one unnamed program, no tail, no MIDI, an
// editor and zero latency.
TEST (Processor, AnswersAsAnEffectWithTwoStereoBuses)
{
    LiveMasterProcessor processor;
    EXPECT_EQ (processor.getName(), "ORVEN Stage Strip");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // The counts are asserted first because the lines below call getBus(…, 0) and dereference the
    // result.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());

    // No layout restriction of its own: mono and mixed layouts are accepted.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (mono));
}

// Selecting program 3, which does not exist, and renaming program 0 both leave the single unnamed
// program 0.
TEST (Processor, ChangingProgramsChangesNothing)
{
    LiveMasterProcessor processor;
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Anything");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
}

// Values before any prepare or measurement: a -90 dB noise floor, -70 loudness and 0.42 transient
// attack. Profile names count from 1, so index 0 gives "Profile 1".
TEST (Processor, StartsWithNothingMeasured)
{
    LiveMasterProcessor processor;
    EXPECT_FALSE (processor.getCalibrationResult().valid.load());
    EXPECT_FALSE (processor.getAnalysisResult().valid.load());
    EXPECT_FLOAT_EQ (processor.getCalibrationResult().noiseFloorDb.load(), -90.0f);
    EXPECT_FLOAT_EQ (processor.getAnalysisResult().programLoudness.load(), -70.0f);
    EXPECT_FLOAT_EQ (processor.getAnalysisResult().transientAttack.load(), 0.42f);
    EXPECT_FLOAT_EQ (processor.getMeasuredLoudness(), -70.0f);
    EXPECT_EQ (processor.getProfileName (0), "Profile 1");
    EXPECT_EQ (processor.getProfileName (4), "Profile 5");
}

TEST (Processor, NamesHitClasses)
{
    // Values outside 1 to 4, such as 5 and -1, fall back to "None", just as 0 does.
    const std::pair<int, const char*> cases[] { { 0, "None" },     { 1, "Kick" }, { 2, "Snare" }, { 3, "Hi-hat" },
                                                { 4, "Inward K" }, { 5, "None" }, { -1, "None" } };

    LiveMasterProcessor processor;

    for (const auto& [hitClass, name] : cases)
    {
        EXPECT_EQ (LiveMasterProcessor::hitClassName (hitClass), name);
        // Storing into the atomic directly shows that getDetectedHitName uses the same mapping as
        // the static hitClassName.
        processor.detectedHitClass.store (hitClass);
        EXPECT_EQ (processor.getDetectedHitName(), name);
    }
}

// Each venue change overwrites loudness whatever it held before: stage gives 0.09 and home gives
// 0.28. Changing mic or smack afterwards leaves the 0.61 set just before them.
TEST (VenueListener, EveryChangeOfVenueSetsLoudness)
{
    LiveMasterProcessor processor;

    setPlain (processor, ids::macro::loudness, 0.5f);
    setPlain (processor, ids::input::venue, plainValueOf (Venue::stage));
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.09f);

    setPlain (processor, ids::macro::loudness, 0.7f);
    setPlain (processor, ids::input::venue, plainValueOf (Venue::home));
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.28f);

    setPlain (processor, ids::macro::loudness, 0.61f);
    setPlain (processor, ids::input::mic, plainValueOf (Microphone::shureSm58));
    setPlain (processor, ids::macro::smack, 0.2f);
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.61f);
}

TEST (VenueListener, TellsTheHostAboutTheLoudnessChange)
{
    // Records the index of every parameter change reported to listeners.
    struct Recorder : juce::AudioProcessorListener
    {
        std::vector<int> changedIndices;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changedIndices.push_back (index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } recorder;

    LiveMasterProcessor processor;
    processor.addListener (&recorder);
    setPlain (processor, ids::input::venue, plainValueOf (Venue::stage));
    processor.removeListener (&recorder);

    // The test only requires that the loudness index appears at least once; notifications for
    // other parameters are allowed.
    const auto loudnessIndex = processor.parameters.getParameter (ids::macro::loudness)->getParameterIndex();
    EXPECT_NE (std::find (recorder.changedIndices.begin(), recorder.changedIndices.end(), loudnessIndex),
               recorder.changedIndices.end());
}

// A host may automate "venue" from its audio thread, where the host-notifying setter would take the
// framework's listener locks. The chain gets the new "loudness" at once; the host hears of it from
// the message thread only.
TEST (VenueListener, AChangeOnAnotherThreadIsAnnouncedFromTheMessageThread)
{
    // Records the thread of each loudness notification, ignoring all other parameters.
    struct Recorder : juce::AudioProcessorListener
    {
        int loudnessIndex = -1;
        std::vector<std::thread::id> announcingThreads;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index == loudnessIndex)
                announcingThreads.push_back (std::this_thread::get_id());
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } recorder;

    LiveMasterProcessor processor;
    auto* loudness = processor.parameters.getParameter (ids::macro::loudness);
    recorder.loudnessIndex = loudness->getParameterIndex();
    processor.addListener (&recorder);

    // The thread is joined before any check, so the raw value read next is already final.
    std::thread audioThread ([&processor] { setPlain (processor, ids::input::venue, plainValueOf (Venue::stage)); });
    audioThread.join();

    // The raw value has already changed, yet no listener has been called; the notification is
    // pending.
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.09f);
    EXPECT_TRUE (recorder.announcingThreads.empty());

    // Announcing from the test thread delivers exactly one loudness callback, on that thread, and
    // the parameter's normalised value now matches 0.09.
    processor.announcePendingChanges();
    processor.removeListener (&recorder);

    ASSERT_EQ (recorder.announcingThreads.size(), 1u);
    EXPECT_EQ (recorder.announcingThreads.front(), std::this_thread::get_id());
    EXPECT_NEAR (loudness->convertFrom0to1 (loudness->getValue()), 0.09f, 1.0e-6f);
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.09f);
}

// A change of "venue" on a host's audio thread leaves the new "loudness" waiting for the message
// thread. A host that then sets "loudness" itself, to the value it last knew, has the last word: in
// the value the next block captures, in a state saved before the announcement and after it. A VST3
// host's value reaches the parameter only when it differs from the value the parameter reports.
TEST (VenueListener, ALoudnessTheHostSetsAfterAChangeOfVenueOnAnotherThreadStands)
{
    // hostBefore is the loudness the host sets before the venue change, and hostAfter is the value
    // it sends afterwards.
    struct Case
    {
        float hostBefore, hostAfter;
    };

    // The host resends the value it knows, or the default it never changed, or sets a new one.
    const Case cases[] = { { 0.74f, 0.74f }, { 0.63f, 0.63f }, { 0.42f, 0.42f }, { 0.41f, 0.2f } };

    // Follows the rule in the comment above: the host's value is applied only when it differs from
    // getValue. Whether the later call goes through depends on what getValue reports after the
    // off-thread change, and the expectations must hold either way.
    const auto hostSets = [] (juce::AudioProcessorParameter& parameter, float normalised)
    {
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost (normalised);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostBefore << " then " << c.hostAfter);
        LiveMasterProcessor processor;
        auto& loudness = *processor.parameters.getParameter (ids::macro::loudness);
        hostSets (loudness, loudness.convertTo0to1 (c.hostBefore));

        std::thread audioThread ([&processor]
                                 { setPlain (processor, ids::input::venue, plainValueOf (Venue::stage)); });
        audioThread.join();
        ASSERT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.09f);

        // The host value must win in the raw value and in saved state, both before
        // announcePendingChanges and after it. The announcement must not bring back the pending
        // 0.09.
        hostSets (loudness, loudness.convertTo0to1 (c.hostAfter));
        EXPECT_EQ (raw (processor, ids::macro::loudness), c.hostAfter);
        EXPECT_EQ (stateFixtures::savedValue (processor, ids::macro::loudness), c.hostAfter);

        processor.announcePendingChanges();
        EXPECT_EQ (raw (processor, ids::macro::loudness), c.hostAfter);
        EXPECT_EQ (loudness.getValue(), loudness.convertTo0to1 (c.hostAfter));
        EXPECT_EQ (stateFixtures::savedValue (processor, ids::macro::loudness), c.hostAfter);
    }
}

// Restoring a state that lists loudness before venue, or after it, must leave loudness at the
// stored 0.63 rather than the 0.09 that a change to stage would write.
TEST (VenueListener, ReplacingTheWholeTreeKeepsTheStoredLoudnessInEitherOrder)
{
    for (const bool loudnessFirst : { true, false })
    {
        SCOPED_TRACE (loudnessFirst ? "loudness before venue" : "venue before loudness");
        LiveMasterProcessor processor;
        // Precondition: the default venue is home, so the restored state really changes venue to
        // stage.
        ASSERT_EQ (raw (processor, ids::input::venue), plainValueOf (Venue::home));

        const std::pair<const char*, float> loudness { ids::macro::loudness, 0.63f };
        const std::pair<const char*, float> venue { ids::input::venue, plainValueOf (Venue::stage) };
        const auto state = loudnessFirst ? makeState ({ loudness, venue }) : makeState ({ venue, loudness });
        processor.setStateInformation (nullptr, 0); // ignored: an empty block changes nothing
        juce::MemoryBlock block;
        // copyXmlToBinary wraps the XML in JUCE's binary form, which is what setStateInformation
        // receives from a host.
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (raw (processor, ids::input::venue), plainValueOf (Venue::stage));
        EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.63f);

        // Afterwards the listener follows venue again.
        setPlain (processor, ids::input::venue, plainValueOf (Venue::home));
        // Home again gives 0.28, so the listener is active after the restore.
        EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.28f);
    }
}

TEST (Processor, LearningRequestsReachTheEngineWithTheClassClamped)
{
    // Requests below 1 become 1, and requests above 3 become 3.
    const std::pair<int, int> cases[] { { 0, 1 }, { -4, 1 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 3 }, { 9, 3 } };
    LiveMasterProcessor processor;

    for (const auto& [requested, expected] : cases)
    {
        // Each call overwrites learnRequest, so each expectation reads only the latest request.
        processor.startHitLearning (requested);
        EXPECT_EQ (processor.getAdaptiveHitEngine().learnRequest.load(), expected) << requested;
    }

    // Clearing only raises the engine's clearRequested flag; nothing is cleared before a block
    // runs.
    processor.clearLearnedHits();
    EXPECT_TRUE (processor.getAdaptiveHitEngine().clearRequested.load());
}

TEST (Processor, LearningProgressIsReadFromTheEngine)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.startHitLearning (2);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);

    EXPECT_EQ (processor.getHitLearningClass(), 2);
    // After one 512-sample block, progress is 512 / 55200, so a learning run lasts 55200 samples,
    // 1.15 s at 48 kHz.
    EXPECT_NEAR (processor.getHitLearnProgress(), 512.0f / 55200.0f, 1.0e-6f);
    EXPECT_EQ (processor.getLearnedHitMask(), 0);

    // 107 more blocks make 108 × 512 = 55296 samples, just past 55200. Learning has then ended
    // (class 0), and class 2 shows in the mask as 0b010.
    for (int block = 1; block < 108; ++block)
        processor.processBlock (silence, midi);

    EXPECT_EQ (processor.getHitLearningClass(), 0);
    EXPECT_EQ (processor.getLearnedHitMask(), 0b010);
}
