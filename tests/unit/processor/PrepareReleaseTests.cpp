/*
 * These tests check what prepareToPlay and releaseResources do to a LiveMasterProcessor. Prepare
 * resets the stages, ramps, adaptive offsets, meter, detected hit and any running measurements,
 * and it keeps the last calibration, pending requests, parameters and published levels. The tests
 * also check how latency is reported across both calls. Each test builds its own processor, sets
 * parameters through setPlain, prepares it, runs noise or silence through processBlock and then
 * reads getters. LatencyRecorder is attached only around the calls under test, and
 * announcePendingChanges is called wherever a block may have stored a latency change, so that any
 * announcement is delivered before counting.
 */
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

using fixtures::raw;
using fixtures::setPlain;

namespace
{
    // Counts only the listener callbacks whose ChangeDetails flag a latency change. Parameter
    // changes and other processor changes are ignored, so a test can assert zero announcements or
    // exactly one.
    struct LatencyRecorder : juce::AudioProcessorListener
    {
        // Starts at zero, so a recorder attached after prepare counts only what follows its
        // attachment.
        int latencyAnnouncements = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyAnnouncements;
        }
    };
} // namespace

// Whatever audio a processor ran before, once prepared again it gives exactly what a twin with the
// same settings and the same life gives that ran other audio: every stage, the module ramps, the
// adaptive offsets, the meter and the detected hit start from the same state. The transient shaper's
// followers glide on across a prepare without a release, so it is switched off here.
TEST (Prepare, StartsFromADefinedState)
{
    // Runs the whole scenario twice, once preparing again directly and once releasing first, so
    // both paths must reset the same state.
    for (const bool releasedInBetween : { false, true })
    {
        SCOPED_TRACE (releasedInBetween ? "released in between" : "prepared twice");
        LiveMasterProcessor used, twin;
        juce::MidiBuffer midi;

        // Both processors get identical settings and an identical prepare. Adaptive hit, cupped
        // input, auto gain and the live PA target give the adaptive offsets and the meter
        // something to diverge on.
        for (auto* processor : { &used, &twin })
        {
            for (const auto& [parameterID, value] : { std::pair<const char*, float> { ids::engine::adaptiveHit, 1.0f },
                                                      { ids::input::cupped, 1.0f },
                                                      { ids::knobOn::punch, 0.0f },
                                                      { ids::output::autoGain, 1.0f },
                                                      { ids::output::target, plainValueOf (OutputTarget::livePa) } })
                setPlain (*processor, parameterID, value);

            processor->prepareToPlay (44100.0, 256);
        }

        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, 256);

        // The two lives differ on purpose. The used processor gets 0.9 bursts on blocks 0, 8, 16
        // and so on, with 0.05 noise otherwise, while the twin only ever gets 0.01 noise. This
        // runs for 300 blocks of 256 samples, about 1.74 s at 44.1 kHz.
        for (int block = 0; block < 300; ++block)
        {
            fixtures::fillNoise (buffer, random, block % 8 == 0 ? 0.9f : 0.05f);
            used.processBlock (buffer, midi);
            fixtures::fillNoise (buffer, random, 0.01f);
            twin.processBlock (buffer, midi);
        }

        // Guards the test: the meter must have published a reading above its -70 floor, or the
        // reset check below would prove nothing.
        ASSERT_GT (used.getMeasuredLoudness(), -70.0f);

        if (releasedInBetween)
        {
            used.releaseResources();
            twin.releaseResources();
        }

        // Both are re-prepared at a different rate and block size, so the reset must also hold
        // when buffers are resized.
        used.prepareToPlay (48000.0, 512);
        twin.prepareToPlay (48000.0, 512);
        EXPECT_EQ (used.getMeasuredLoudness(), -70.0f);
        EXPECT_EQ (used.detectedHitClass.load(), 0);

        // From here both get the same audio: b is copied from a before processing. Any state left
        // over from the differing histories would show as a sample mismatch in one of the 50
        // blocks.
        for (int block = 0; block < 50; ++block)
        {
            juce::AudioBuffer<float> a (2, 512);
            fixtures::fillNoise (a, random, block % 8 == 0 ? 0.9f : 0.05f);
            auto b = a;
            used.processBlock (a, midi);
            twin.processBlock (b, midi);
            ASSERT_TRUE (fixtures::sameSamples (a, b)) << "block " << block;
        }
    }
}

// Prepare ends a running analysis and drops its result, switches the anti-feedback filter back on,
// and leaves the last calibration, the published output levels and the parameters as they were.
TEST (Prepare, KeepsTheCalibrationAndEndsTheAnalysis)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.requestCalibration();
    processor.requestAnalysis();

    juce::MidiBuffer midi;
    juce::Random random (4);
    juce::AudioBuffer<float> buffer (2, 512);

    // The loop has no block limit; it relies on both measurements finishing, and on no calibration
    // request staying pending, with steady 0.5 noise.
    while (processor.isCalibrating() || processor.isAnalyzing() || processor.isCalibrationRequested())
    {
        fixtures::fillNoise (buffer, random, 0.5f);
        processor.processBlock (buffer, midi);
    }

    ASSERT_TRUE (processor.getAnalysisResult().valid.load());
    // These snapshots are taken after both runs end, to be compared with the values after the next
    // prepare.
    const auto calibratedGate = processor.getCalibrationResult().gate.load();
    const auto analysedRms = processor.getAnalysisResult().rmsDb.load();
    const auto level = processor.outputLevelLeft.load();
    // Anti-feedback is switched off here so the check after prepare shows that prepare switches it
    // back on.
    setPlain (processor, ids::input::antiFeedback, 0.0f);

    // Same rate and block size. The expectations show the analysis is invalidated (valid cleared)
    // while rmsDb keeps its number, and the calibration stays valid.
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (raw (processor, ids::input::antiFeedback), 1.0f);
    EXPECT_FALSE (processor.getAnalysisResult().valid.load());
    EXPECT_EQ (processor.getAnalysisResult().rmsDb.load(), analysedRms);
    EXPECT_TRUE (processor.getCalibrationResult().valid.load());
    EXPECT_EQ (processor.getCalibrationResult().gate.load(), calibratedGate);
    EXPECT_EQ (processor.outputLevelLeft.load(), level);
}

TEST (Prepare, TheBlockSizeIsAtLeastOneAndAnyBlockRuns)
{
    // Non-positive block sizes count as 1.
    const std::pair<int, int> cases[] { { 64, 64 }, { 512, 512 }, { 4096, 4096 }, { 1, 1 }, { 0, 1 }, { -8, 1 } };

    // Each block size gets a fresh processor with linear phase on; 0 and -8 must be stored as 1.
    for (const auto& [blockSize, prepared] : cases)
    {
        SCOPED_TRACE (blockSize);
        LiveMasterProcessor processor;
        setPlain (processor, ids::tone::linearPhase, 1.0f);
        processor.prepareToPlay (44100.0, blockSize);
        EXPECT_EQ (processor.getPreparedBlockSize(), prepared);

        // 700 samples is more than most prepared sizes in the table but less than 4096, so
        // processBlock must handle blocks both above and below the prepared maximum.
        juce::AudioBuffer<float> buffer (2, 700);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (fixtures::countBadSamples (buffer), 0);
    }
}

TEST (Prepare, KeepsPendingRequestsAndEndsRunningMeasurements)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.requestCalibration();
    processor.requestAnalysis();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // 100 silent blocks of 256 at 48 kHz, about 0.53 s, leave both measurements running with
    // nonzero progress, as the asserts check.
    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    ASSERT_TRUE (processor.isCalibrating());
    ASSERT_GT (processor.getCalibrationProgress(), 0.0f);
    ASSERT_GT (processor.getAnalysisProgress(), 0.0f);
    // New requests made while runs are in progress. The prepare below must keep these requests,
    // stop both runs and zero their progress.
    processor.requestCalibration();
    processor.requestAnalysis();

    processor.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (processor.isCalibrationRequested());
    EXPECT_TRUE (processor.isAnalysisRequested());
    EXPECT_FALSE (processor.isCalibrating());
    EXPECT_EQ (processor.getCalibrationProgress(), 0.0f);
    EXPECT_FALSE (processor.isAnalyzing());
    EXPECT_EQ (processor.getAnalysisProgress(), 0.0f);
}

// Modules switched off before prepare start with their ramp at 0 rather than ramping down from 1;
// dynamics and reverb, left untouched, start at 1.
TEST (Prepare, ModulesStartAtTheirSwitchedState)
{
    LiveMasterProcessor processor;
    setPlain (processor, ids::module::saturation, 0.0f);
    setPlain (processor, ids::module::width, 0.0f);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getModuleRamp (dynamicsRamp), 1.0f);
    EXPECT_EQ (processor.getModuleRamp (saturationRamp), 0.0f);
    EXPECT_EQ (processor.getModuleRamp (reverbRamp), 1.0f);
    EXPECT_EQ (processor.getModuleRamp (widthRamp), 0.0f);
}

// A second prepare with the same rate and block size must not fire any latencyChanged callback.
TEST (Prepare, TwiceInARowAnnouncesNoLatencyChange)
{
    LiveMasterProcessor processor;
    LatencyRecorder recorder;
    processor.addListener (&recorder);
    processor.prepareToPlay (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.removeListener (&recorder);
    EXPECT_EQ (recorder.latencyAnnouncements, 0);
}

TEST (Prepare, ReportsTheLatencyTheFirstBlockWill)
{
    // Each flag sets one parameter: the eq module, linear phase, wildcard mode and wildcard hybrid
    // fx.
    struct Case
    {
        bool eqOn, linear, wildcard, hybrid;
    };

    const Case cases[] { { true, true, false, false },
                         { true, false, false, false },
                         { false, true, false, false },
                         { true, true, true, false },
                         { true, true, true, true } };

    // For every combination, the latency reported right after prepare must already be what the
    // first block settles on. After one silent block and announcePendingChanges the value is
    // unchanged, and a recorder attached after prepare sees no callback.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.eqOn << c.linear << c.wildcard << c.hybrid);
        LiveMasterProcessor processor;
        setPlain (processor, ids::module::eq, c.eqOn ? 1.0f : 0.0f);
        setPlain (processor, ids::tone::linearPhase, c.linear ? 1.0f : 0.0f);
        setPlain (processor, ids::engine::wildcardMode, c.wildcard ? 1.0f : 0.0f);
        setPlain (processor, ids::engine::wildcardHybridFx, c.hybrid ? 1.0f : 0.0f);

        processor.prepareToPlay (48000.0, 256);
        const auto atPrepare = processor.getLatencySamples();

        LatencyRecorder recorder;
        processor.addListener (&recorder);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.announcePendingChanges();
        processor.removeListener (&recorder);

        EXPECT_EQ (processor.getLatencySamples(), atPrepare);
        EXPECT_EQ (recorder.latencyAnnouncements, 0);
    }
}

// A host that re-activates a plug-in whenever its latency changes must see no change from
// activating it again with the linear-phase path on.
TEST (Prepare, ReleaseAndPrepareAgainKeepTheLinearPhaseLatency)
{
    // With linear phase on, prepare reports 128 samples.
    LiveMasterProcessor processor;
    setPlain (processor, ids::tone::linearPhase, 1.0f);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 128);

    LatencyRecorder recorder;
    processor.addListener (&recorder);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Three rounds of process, announce, release and prepare. Release keeps 128 and prepare
    // reports it again, so no step may produce a latency callback.
    for (int round = 0; round < 3; ++round)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        processor.announcePendingChanges();
        EXPECT_EQ (processor.getLatencySamples(), 128);
        processor.releaseResources();
        EXPECT_EQ (processor.getLatencySamples(), 128);
        processor.prepareToPlay (48000.0, 256);
        EXPECT_EQ (processor.getLatencySamples(), 128);
    }

    EXPECT_EQ (recorder.latencyAnnouncements, 0);

    // Switched off while released: the next activation reports the change, once.
    processor.releaseResources();
    // The parameter is changed while released, so prepare and the first block settle on 0.
    // announcePendingChanges then yields exactly one callback.
    setPlain (processor, ids::tone::linearPhase, 0.0f);
    processor.prepareToPlay (48000.0, 256);
    processor.processBlock (buffer, midi);
    processor.announcePendingChanges();
    processor.removeListener (&recorder);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (recorder.latencyAnnouncements, 1);
}

TEST (Prepare, ANewRateWithoutReleaseResizesAndKeepsRunning)
{
    LiveMasterProcessor processor;
    juce::MidiBuffer midi;
    juce::Random random (7);

    // One processor is re-prepared at three rates and block sizes without any release. A
    // calibration is requested each time, and one block of 0.8 noise must come out free of bad
    // samples.
    for (const auto& [rate, block] : { std::pair { 44100.0, 128 }, { 96000.0, 1024 }, { 22050.0, 32 } })
    {
        processor.prepareToPlay (rate, block);
        processor.requestCalibration();
        juce::AudioBuffer<float> buffer (2, block);
        fixtures::fillNoise (buffer, random, 0.8f);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (fixtures::countBadSamples (buffer), 0);

        // The calibration runs its length in frames at the new rate.
        const auto runFrames = measurement::runLength (rate, measurement::calibrationSeconds);
        // After one block of n frames the expected progress is 1 - (runFrames - n) / runFrames,
        // which equals n / runFrames; a 1000-frame run with a 128-frame block would give 0.128.
        // Because runFrames is derived from each new rate, a calibration length kept from an
        // earlier prepare would fail the check.
        EXPECT_EQ (processor.getCalibrationProgress(), 1.0f - (float) (runFrames - block) / (float) runFrames);
    }
}

TEST (Release, EndsTheAnalysisButNotTheCalibration)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.requestCalibration();
    processor.requestAnalysis();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (6);

    // 50 blocks of 512 at 48 kHz, about 0.53 s of 0.5 noise, leave the analysis running and a hit
    // class detected, as the asserts require.
    for (int block = 0; block < 50; ++block)
    {
        fixtures::fillNoise (buffer, random, 0.5f);
        processor.processBlock (buffer, midi);
    }

    ASSERT_TRUE (processor.isAnalyzing());
    ASSERT_NE (processor.detectedHitClass.load(), 0);

    processor.releaseResources();

    // After release the prepared block size is 0, the analysis stops with zero progress, the
    // detected hit and the latency are cleared, and the calibration keeps running until the next
    // prepare ends it.
    EXPECT_EQ (processor.getPreparedBlockSize(), 0);
    EXPECT_FALSE (processor.isAnalyzing());
    EXPECT_EQ (processor.getAnalysisProgress(), 0.0f);
    EXPECT_TRUE (processor.isCalibrating());
    EXPECT_EQ (processor.detectedHitClass.load(), 0);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor.isCalibrating());
}
