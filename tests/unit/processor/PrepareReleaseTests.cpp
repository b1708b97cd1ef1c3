#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

using fixtures::raw;
using fixtures::setPlain;

namespace
{
    struct LatencyRecorder : juce::AudioProcessorListener
    {
        int latencyAnnouncements = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyAnnouncements;
        }
    };
} // namespace

TEST (Prepare, SizesBuffersAndStartsFromADefinedState)
{
    LiveMasterProcessor processor;
    setPlain (processor, "antifeedback", 0.0f);
    processor.calibrationResult.valid.store (true);
    processor.calibrationResult.gate.store (0.3f);
    processor.analysisResult.valid.store (true);
    processor.analysisResult.rmsDb.store (-20.0f);
    processor.measuredLoudness.store (-14.0f);
    processor.outputLevelLeft.store (0.5f);
    processor.cuppedMix = 0.4f;
    processor.autoLevelGain = 2.0f;
    processor.adaptiveOffsets[2] = 0.1f;
    processor.detectedHitClass.store (2);

    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.linearPhaseDryRing.getNumChannels(), 2);
    EXPECT_EQ (processor.linearPhaseDryRing.getNumSamples(), 768);
    EXPECT_EQ (processor.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ (processor.dryBuffer.getNumSamples(), 512);
    EXPECT_EQ (raw (processor, "antifeedback"), 1.0f);
    EXPECT_EQ (processor.measuredLoudness.load(), -70.0f);
    EXPECT_FALSE (processor.analysisResult.valid.load());
    EXPECT_EQ (processor.analysisResult.rmsDb.load(), -20.0f);
    EXPECT_TRUE (processor.calibrationResult.valid.load());
    EXPECT_EQ (processor.calibrationResult.gate.load(), 0.3f);
    EXPECT_EQ (processor.outputLevelLeft.load(), 0.5f);
    EXPECT_EQ (processor.cuppedMix, 0.0f);
    EXPECT_EQ (processor.autoLevelGain, 1.0f);
    EXPECT_EQ (processor.autoLevelInput, 0.08f);
    EXPECT_EQ (processor.adaptiveOffsets[2], 0.0f);
    EXPECT_EQ (processor.detectedHitClass.load(), 0);
    EXPECT_NEAR (processor.widthSideCoeff, onePoleCoefficient (48000.0, 235.0f), 1.0e-9f);
    EXPECT_NEAR (processor.transientAttackCoeff, 1.0 - std::exp (-1.0 / (0.0008 * 48000.0)), 1.0e-7);
    ASSERT_NE (processor.saturationOversampler, nullptr);
    ASSERT_NE (processor.clipperOversampler, nullptr);
}

TEST (Prepare, RingAndBufferSizesFollowTheBlockSize)
{
    struct Case
    {
        int blockSize;
        int ring;
        int dry;
    };

    // Non-positive block sizes count as 1 everywhere.
    const Case cases[] { { 64, 512, 64 }, { 512, 768, 512 }, { 4096, 4352, 4096 }, { 1, 512, 1 }, { 0, 512, 1 }, { -8, 512, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        LiveMasterProcessor processor;
        processor.prepareToPlay (44100.0, c.blockSize);
        EXPECT_EQ (processor.linearPhaseDryRing.getNumSamples(), c.ring);
        EXPECT_EQ (processor.dryBuffer.getNumSamples(), c.dry);
        EXPECT_EQ (processor.getPreparedBlockSize(), c.dry);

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
    processor.calibrateRequested.store (true);
    processor.analyzeRequested.store (true);
    processor.calibrating.store (true);
    processor.calibrationProgress.store (0.4f);
    processor.analyzing.store (true);
    processor.analysisProgress.store (0.6f);

    processor.prepareToPlay (48000.0, 256);

    EXPECT_TRUE (processor.calibrateRequested.load());
    EXPECT_TRUE (processor.analyzeRequested.load());
    EXPECT_FALSE (processor.calibrating.load());
    EXPECT_EQ (processor.calibrationProgress.load(), 0.0f);
    EXPECT_FALSE (processor.analyzing.load());
    EXPECT_EQ (processor.analysisProgress.load(), 0.0f);
}

TEST (Prepare, ModulesStartAtTheirSwitchedState)
{
    LiveMasterProcessor processor;
    setPlain (processor, "saturationon", 0.0f);
    setPlain (processor, "widthon", 0.0f);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.moduleRamps[0], 1.0f);
    EXPECT_EQ (processor.moduleRamps[1], 0.0f);
    EXPECT_EQ (processor.moduleRamps[2], 1.0f);
    EXPECT_EQ (processor.moduleRamps[3], 0.0f);
}

TEST (Prepare, TwiceInARowAnnouncesNoLatencyChange)
{
    LiveMasterProcessor processor;
    LatencyRecorder recorder;
    processor.addListener (&recorder);
    processor.prepareToPlay (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    processor.removeListener (&recorder);
    EXPECT_EQ (recorder.latencyAnnouncements, 0);
    EXPECT_EQ (processor.linearPhaseDryRing.getNumSamples(), 512);
}

TEST (Prepare, ReportsTheLatencyTheFirstBlockWill)
{
    struct Case
    {
        bool eqOn, linear, wildcard, hybrid;
    };

    const Case cases[] { { true, true, false, false },
                         { true, false, false, false },
                         { false, true, false, false },
                         { true, true, true, false },
                         { true, true, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.eqOn << c.linear << c.wildcard << c.hybrid);
        LiveMasterProcessor processor;
        setPlain (processor, "eqon", c.eqOn ? 1.0f : 0.0f);
        setPlain (processor, "lineareq", c.linear ? 1.0f : 0.0f);
        setPlain (processor, "wildcardmode", c.wildcard ? 1.0f : 0.0f);
        setPlain (processor, "wildcardhybridfx", c.hybrid ? 1.0f : 0.0f);

        processor.prepareToPlay (48000.0, 256);
        const auto atPrepare = processor.getLatencySamples();

        LatencyRecorder recorder;
        processor.addListener (&recorder);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.removeListener (&recorder);

        EXPECT_EQ (processor.getLatencySamples(), atPrepare);
        EXPECT_EQ (recorder.latencyAnnouncements, 0);
    }
}

// A host that re-activates a plug-in whenever its latency changes must see no change from
// activating it again with the linear-phase path on.
TEST (Prepare, ReleaseAndPrepareAgainKeepTheLinearPhaseLatency)
{
    LiveMasterProcessor processor;
    setPlain (processor, "lineareq", 1.0f);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 128);

    LatencyRecorder recorder;
    processor.addListener (&recorder);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int round = 0; round < 3; ++round)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.getLatencySamples(), 128);
        processor.releaseResources();
        EXPECT_EQ (processor.getLatencySamples(), 128);
        processor.prepareToPlay (48000.0, 256);
        EXPECT_EQ (processor.getLatencySamples(), 128);
    }

    EXPECT_EQ (recorder.latencyAnnouncements, 0);

    // Switched off while released: the next activation reports the change, once.
    processor.releaseResources();
    setPlain (processor, "lineareq", 0.0f);
    processor.prepareToPlay (48000.0, 256);
    processor.processBlock (buffer, midi);
    processor.removeListener (&recorder);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (recorder.latencyAnnouncements, 1);
}

TEST (Prepare, ANewRateWithoutReleaseResizesAndKeepsRunning)
{
    LiveMasterProcessor processor;
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (const auto& [rate, block] : { std::pair { 44100.0, 128 }, { 96000.0, 1024 }, { 22050.0, 32 } })
    {
        processor.prepareToPlay (rate, block);
        EXPECT_EQ (processor.sampleRate, rate);
        juce::AudioBuffer<float> buffer (2, block);
        fixtures::fillNoise (buffer, random, 0.8f);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (fixtures::countBadSamples (buffer), 0);
    }
}

TEST (Release, FreesBuffersEndsAnalysisButNotCalibration)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.analyzing.store (true);
    processor.analysisProgress.store (0.5f);
    processor.calibrating.store (true);
    processor.adaptiveOffsets[0] = 0.2f;
    processor.detectedHitClass.store (1);
    processor.subLowState[1] = 0.3f;
    processor.cuppedMix = 0.5f;

    processor.releaseResources();

    EXPECT_EQ (processor.dryBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.dryBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.linearPhaseDryRing.getNumSamples(), 0);
    EXPECT_FALSE (processor.analyzing.load());
    EXPECT_EQ (processor.analysisProgress.load(), 0.0f);
    EXPECT_TRUE (processor.calibrating.load());
    EXPECT_EQ (processor.adaptiveOffsets[0], 0.0f);
    EXPECT_EQ (processor.detectedHitClass.load(), 0);
    EXPECT_EQ (processor.subLowState[1], 0.0f);
    EXPECT_EQ (processor.cuppedMix, 0.5f);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (processor.calibrating.load());
}
