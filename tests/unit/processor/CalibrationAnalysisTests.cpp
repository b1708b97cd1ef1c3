#include "DemoPattern.h"
#include "ProcessorFixtures.h"

#include "processor/measurement/CalibrationAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

using fixtures::raw;
using fixtures::setPlain;

namespace
{
    // The sample of a channel at a frame counted from the first processed block.
    using Signal = std::function<float (juce::int64 frame, int channel)>;

    float silence (juce::int64, int)
    {
        return 0.0f;
    }

    // A square wave (alternating signs) of this magnitude on both channels.
    Signal square (float magnitude)
    {
        return [magnitude] (juce::int64 frame, int) { return frame % 2 == 0 ? magnitude : -magnitude; };
    }

    // A processor prepared at a rate and block size, fed block by block from a signal.
    struct Rig
    {
        Rig (double rate, int blockSize, int channels = 2)
            : block (blockSize)
        {
            processor.prepareToPlay (rate, blockSize);
            buffer.setSize (channels, blockSize);
        }

        void process (const Signal& signal, int numSamples)
        {
            buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (c, i, signal (frame + i, c));

            processor.processBlock (buffer, midi);
            frame += numSamples;
        }

        void process (const Signal& signal) { process (signal, block); }

        void requestBoth()
        {
            processor.requestCalibration();
            processor.requestAnalysis();
        }

        bool measuring() const { return processor.isCalibrating() || processor.isAnalyzing(); }

        // Whole blocks until neither run is under way.
        void runToEnd (const Signal& signal)
        {
            for (int guard = 0; measuring() || guard == 0; ++guard)
            {
                ASSERT_LT (guard, 100000);
                process (signal);
            }
        }

        LiveMasterProcessor processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::int64 frame = 0;
        int block;
    };

    struct CalibrationExpectation
    {
        float gate, loudness, smart, noiseFloorDb, peakDb;
    };

    void expectCalibration (LiveMasterProcessor& processor, const CalibrationExpectation& e)
    {
        const auto& result = processor.getCalibrationResult();
        EXPECT_TRUE (result.valid.load());
        EXPECT_NEAR (result.gate.load(), e.gate, 1.0e-5f);
        EXPECT_NEAR (result.loudness.load(), e.loudness, 1.0e-5f);
        EXPECT_NEAR (result.smart.load(), e.smart, 1.0e-5f);
        EXPECT_NEAR (result.noiseFloorDb.load(), e.noiseFloorDb, 1.0e-3f);
        EXPECT_NEAR (result.peakDb.load(), e.peakDb, 1.0e-3f);

        // The parameters hold the same values in the block in which the run ended.
        EXPECT_EQ (raw (processor, ids::macro::gate), result.gate.load());
        EXPECT_EQ (raw (processor, ids::macro::loudness), result.loudness.load());
        EXPECT_EQ (raw (processor, ids::macro::smart), result.smart.load());
    }

    // Sets the parameters that the runs write away from every value they can write.
    void moveWrittenParametersAway (LiveMasterProcessor& processor)
    {
        setPlain (processor, ids::macro::gate, 0.9f);
        setPlain (processor, ids::macro::loudness, 0.95f);
        setPlain (processor, ids::macro::smart, 0.1f);
        setPlain (processor, ids::output::limiterCeiling, -6.0f);
        setPlain (processor, ids::macro::transientAttack, 0.05f);
        setPlain (processor, ids::macro::transientSustain, 0.05f);
        setPlain (processor, ids::knobOn::punch, 0.0f);
        setPlain (processor, ids::module::limiter, 0.0f);
        setPlain (processor, ids::output::target, plainValueOf (OutputTarget::custom));
    }

    // Counts the changes a parameter announces to its listeners, the host among them.
    struct AnnouncementCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}

        int count = 0;
    };

    constexpr float minusTwelveDb = 0.251188643f; // 10^(-12/20)
    constexpr float minusOneDb = 0.891250938f;    // 10^(-1/20)
} // namespace

// Each run lasts its own number of frames at the host's rate, whatever the block size; the last
// frame falls inside a block, and that block writes the results.
TEST (CalibrationAnalysis, RunsLastTheirLengthAndEndInsideABlock)
{
    struct Case
    {
        double rate;
        bool calibration;
        juce::int32 frames;
    };

    const Case cases[] = { { 44100.0, true, 176400 },
                           { 44100.0, false, 220500 },
                           { 48000.0, true, 192000 },
                           { 48000.0, false, 240000 } };
    constexpr int blockSize = 333;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.calibration ? " Hz calibration" : " Hz analysis"));
        Rig rig (c.rate, blockSize);
        moveWrittenParametersAway (rig.processor);
        auto& p = rig.processor;
        if (c.calibration)
            p.requestCalibration();
        else
            p.requestAnalysis();

        const auto running = [&] { return c.calibration ? p.isCalibrating() : p.isAnalyzing(); };
        const auto progress = [&] { return c.calibration ? p.getCalibrationProgress() : p.getAnalysisProgress(); };
        const char* const writtenID = c.calibration ? ids::macro::gate : ids::output::target;
        const auto before = raw (p, writtenID);

        while (rig.frame + blockSize < c.frames)
        {
            rig.process (square (0.3f));
            ASSERT_TRUE (running());
            // The frames left of the run, over its length.
            ASSERT_FLOAT_EQ (progress(), 1.0f - (float) (c.frames - rig.frame) / (float) c.frames);
            ASSERT_EQ (raw (p, writtenID), before);
        }

        ASSERT_GT (c.frames - rig.frame, 0);
        ASSERT_LT (c.frames - rig.frame, blockSize);
        rig.process (square (0.3f));

        EXPECT_FALSE (running());
        EXPECT_EQ (progress(), 1.0f);
        EXPECT_TRUE ((c.calibration ? p.getCalibrationResult().valid : p.getAnalysisResult().valid).load());
        EXPECT_NE (raw (p, writtenID), before);
    }
}

TEST (CalibrationAnalysis, CalibrationConcludesFromPeakRmsAndNoiseFloor)
{
    constexpr double rate = 44100.0;
    constexpr juce::int64 runFrames = 176400;

    // Loud frames of magnitude 0.5, then a quiet stretch of 0.01 in which the noise floor settles;
    // their shares make the RMS over the run 0.2.
    const auto loudFrames = (juce::int64) std::llround (runFrames * (0.04 - 0.0001) / (0.25 - 0.0001));
    const Signal loudThenQuiet = [loudFrames] (juce::int64 frame, int)
    {
        const auto magnitude = frame < loudFrames ? 0.5f : 0.01f;
        return frame % 2 == 0 ? magnitude : -magnitude;
    };

    struct Case
    {
        const char* name;
        Signal signal;
        CalibrationExpectation expected;
    };

    const Case cases[] = {
        { "digital silence", silence, { 0.02f, 0.4485f, 0.54f, -100.0f, -80.0f } },
        { "peak 0.5, RMS 0.2, floor 0.01", loudThenQuiet, { 0.032f, 0.1585f, 0.637856f, -40.0f, -6.0206f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (rate, 512);
        moveWrittenParametersAway (rig.processor);
        rig.processor.requestCalibration();
        rig.runToEnd (c.signal);
        expectCalibration (rig.processor, c.expected);
    }
}

TEST (CalibrationAnalysis, AnalysisConcludesFromMidRmsAndPeak)
{
    constexpr double rate = 48000.0;
    constexpr juce::int64 runFrames = 240000;

    // One frame at -1 dBFS; the others at the magnitude that makes the RMS over the run -12 dBFS.
    const auto rest = std::sqrt ((runFrames * (double) minusTwelveDb * minusTwelveDb - (double) minusOneDb * minusOneDb)
                                 / (double) (runFrames - 1));
    const Signal levelAndPeak = [rest] (juce::int64 frame, int)
    { return frame == 1000 ? minusOneDb : (float) (frame % 2 == 0 ? rest : -rest); };

    // The two sides cancel in the mid signal, which the RMS is taken of, but not in the peak.
    const Signal opposite = [] (juce::int64 frame, int channel)
    { return (frame % 2 == 0) == (channel == 0) ? 0.5f : -0.5f; };

    struct Case
    {
        const char* name;
        Signal signal;
        float rmsDb, peakDb, loudness, ceiling, attack, sustain, ceilingParameter;
    };

    const Case cases[] = {
        { "digital silence", silence, -100.0f, -100.0f, -100.691f, -1.1f, 0.70f, 0.66f, -1.1f },
        { "RMS -12 dBFS, peak -1 dBFS", levelAndPeak, -12.0f, -1.0f, -12.691f, -1.81995f, 0.5741850f, 0.636438f,
          -1.82f },
        { "opposite sides", opposite, -100.0f, -6.0206f, -100.691f, -1.1f, 0.16f, 0.66f, -1.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (rate, 480);
        auto& p = rig.processor;
        moveWrittenParametersAway (p);
        auto* target = p.parameters.getParameter (ids::output::target);
        AnnouncementCounter announcements;
        target->addListener (&announcements);
        p.requestAnalysis();
        rig.runToEnd (c.signal);
        target->removeListener (&announcements);

        const auto& result = p.getAnalysisResult();
        EXPECT_TRUE (result.valid.load());
        EXPECT_NEAR (result.rmsDb.load(), c.rmsDb, 1.0e-3f);
        EXPECT_NEAR (result.peakDb.load(), c.peakDb, 1.0e-3f);
        EXPECT_NEAR (result.programLoudness.load(), c.loudness, 1.0e-3f);
        EXPECT_NEAR (result.limiterCeilingDb.load(), c.ceiling, 1.0e-4f);
        EXPECT_NEAR (result.transientAttack.load(), c.attack, 1.0e-5f);
        EXPECT_NEAR (result.transientSustain.load(), c.sustain, 1.0e-5f);

        // The ceiling parameter keeps its own 0.01 dB steps.
        EXPECT_NEAR (raw (p, ids::output::limiterCeiling), c.ceilingParameter, 1.0e-5f);
        EXPECT_EQ (raw (p, ids::macro::transientAttack), result.transientAttack.load());
        EXPECT_EQ (raw (p, ids::macro::transientSustain), result.transientSustain.load());
        EXPECT_EQ (raw (p, ids::knobOn::punch), 1.0f);
        EXPECT_EQ (raw (p, ids::module::limiter), 1.0f);
        EXPECT_EQ (announcements.count, 0) << "announced to the host and listeners from the message thread only";
        EXPECT_EQ (target->getValue(), target->convertTo0to1 (plainValueOf (measurement::analysisOutputTarget)));
        EXPECT_EQ (raw (p, ids::output::target), plainValueOf (measurement::analysisOutputTarget));
    }
}

// A one-channel block stands for both sides: the same measurements as a stereo block with the
// channel on both sides.
TEST (CalibrationAnalysis, AOneChannelBlockIsMeasuredAsBothSides)
{
    const auto pattern = demo::makeBeatboxPattern (48000.0, 6.0, 1);
    const Signal fromPattern = [&pattern] (juce::int64 frame, int)
    { return pattern.getSample (0, (int) (frame % pattern.getNumSamples())); };

    Rig mono (48000.0, 256, 1), stereo (48000.0, 256, 2);

    for (auto* rig : { &mono, &stereo })
    {
        rig->requestBoth();
        rig->runToEnd (fromPattern);
    }

    const auto& a = mono.processor;
    const auto& b = stereo.processor;
    EXPECT_GT (a.getCalibrationResult().peakDb.load(), -4.0f);
    EXPECT_EQ (a.getCalibrationResult().gate.load(), b.getCalibrationResult().gate.load());
    EXPECT_EQ (a.getCalibrationResult().loudness.load(), b.getCalibrationResult().loudness.load());
    EXPECT_EQ (a.getCalibrationResult().smart.load(), b.getCalibrationResult().smart.load());
    EXPECT_EQ (a.getCalibrationResult().noiseFloorDb.load(), b.getCalibrationResult().noiseFloorDb.load());
    EXPECT_EQ (a.getCalibrationResult().peakDb.load(), b.getCalibrationResult().peakDb.load());
    EXPECT_EQ (a.getAnalysisResult().rmsDb.load(), b.getAnalysisResult().rmsDb.load());
    EXPECT_EQ (a.getAnalysisResult().peakDb.load(), b.getAnalysisResult().peakDb.load());
    EXPECT_EQ (a.getAnalysisResult().transientAttack.load(), b.getAnalysisResult().transientAttack.load());
}

// Bypassed blocks never reach the measurements: a request waits, a run pauses.
TEST (CalibrationAnalysis, BypassHoldsRequestsAndPausesRuns)
{
    Rig rig (48000.0, 500);
    auto& p = rig.processor;
    const auto bypassed = [&] (bool on) { setPlain (p, ids::engine::bypass, on ? 1.0f : 0.0f); };

    bypassed (true);
    rig.requestBoth();

    for (int i = 0; i < 20; ++i)
        rig.process (square (0.5f));

    EXPECT_TRUE (p.isCalibrationRequested());
    EXPECT_TRUE (p.isAnalysisRequested());
    EXPECT_FALSE (p.isCalibrating());
    EXPECT_FALSE (p.isAnalyzing());

    bypassed (false);
    rig.process (square (0.5f));
    EXPECT_FALSE (p.isCalibrationRequested());
    EXPECT_TRUE (p.isCalibrating());
    EXPECT_TRUE (p.isAnalyzing());

    juce::int64 measuredFrames = 500;

    for (int i = 0; i < 100; ++i)
        rig.process (square (0.5f));

    measuredFrames += 100 * 500;
    const auto calibrationBefore = p.getCalibrationProgress();
    const auto progressBefore = p.getAnalysisProgress();
    bypassed (true);

    // Loud enough to move every result, had these frames been measured.
    for (int i = 0; i < 300; ++i)
        rig.process (square (1.0f));

    EXPECT_EQ (p.getCalibrationProgress(), calibrationBefore);
    EXPECT_EQ (p.getAnalysisProgress(), progressBefore);
    EXPECT_TRUE (p.isCalibrating());

    bypassed (false);

    while (rig.measuring())
    {
        rig.process (square (0.5f));
        measuredFrames += 500;
    }

    // The analysis ended after exactly its length of frames that were not bypassed.
    EXPECT_EQ (measuredFrames, 240000);
    EXPECT_NEAR (p.getCalibrationResult().peakDb.load(), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (p.getAnalysisResult().peakDb.load(), -6.0206f, 1.0e-3f);
}

// A request taken while its run is under way starts that run again from zero; the last results stay
// shown until the new run ends, except for the analysis's valid flag, which falls at once.
TEST (CalibrationAnalysis, ARequestDuringARunRestartsIt)
{
    Rig rig (48000.0, 512);
    auto& p = rig.processor;
    rig.requestBoth();
    rig.runToEnd (silence);
    ASSERT_EQ (p.getCalibrationResult().gate.load(), 0.02f);
    ASSERT_EQ (p.getAnalysisResult().rmsDb.load(), -100.0f);

    rig.requestBoth();

    for (int i = 0; i < 200; ++i)
        rig.process (square (0.5f));

    rig.requestBoth();
    rig.process (square (0.5f));

    // Both runs count from the block that took the new request.
    EXPECT_EQ (p.getCalibrationProgress(), 1.0f - (192000.0f - 512.0f) / 192000.0f);
    EXPECT_EQ (p.getAnalysisProgress(), 1.0f - (240000.0f - 512.0f) / 240000.0f);
    const auto restartedAt = rig.frame - 512;
    EXPECT_TRUE (p.getCalibrationResult().valid.load());
    EXPECT_EQ (p.getCalibrationResult().gate.load(), 0.02f);
    EXPECT_FALSE (p.getAnalysisResult().valid.load());
    EXPECT_EQ (p.getAnalysisResult().rmsDb.load(), -100.0f);

    juce::int64 calibrationEnd = 0;

    while (rig.measuring())
    {
        rig.process (square (0.5f));

        if (calibrationEnd == 0 && ! p.isCalibrating())
            calibrationEnd = rig.frame;
    }

    EXPECT_EQ (calibrationEnd - restartedAt, 192000);
    EXPECT_NEAR (p.getCalibrationResult().peakDb.load(), -6.0206f, 1.0e-3f);
    EXPECT_TRUE (p.getAnalysisResult().valid.load());
    EXPECT_NEAR (p.getAnalysisResult().rmsDb.load(), -6.0206f, 1.0e-3f);
}

// Both requested in one block start together and end on their own counts, the calibration first.
TEST (CalibrationAnalysis, BothRunsAtOnce)
{
    Rig rig (48000.0, 480);
    auto& p = rig.processor;
    rig.requestBoth();
    rig.process (square (0.25f));
    EXPECT_TRUE (p.isCalibrating());
    EXPECT_TRUE (p.isAnalyzing());

    juce::int64 calibrationEnd = 0, analysisEnd = 0;

    while (rig.measuring())
    {
        rig.process (square (0.25f));

        if (calibrationEnd == 0 && ! p.isCalibrating())
            calibrationEnd = rig.frame;

        if (analysisEnd == 0 && ! p.isAnalyzing())
            analysisEnd = rig.frame;
    }

    EXPECT_EQ (calibrationEnd, 192000);
    EXPECT_EQ (analysisEnd, 240000);
    EXPECT_TRUE (p.getCalibrationResult().valid.load());
    EXPECT_TRUE (p.getAnalysisResult().valid.load());
}

// Prepare ends both runs without results and keeps pending requests; release ends only the
// analysis.
TEST (CalibrationAnalysis, PrepareAndReleaseEndRuns)
{
    Rig rig (48000.0, 512);
    auto& p = rig.processor;
    rig.requestBoth();

    for (int i = 0; i < 100; ++i)
        rig.process (square (0.5f));

    p.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (p.isCalibrating());
    EXPECT_FALSE (p.isAnalyzing());

    // Nothing is left to measure: no result appears however long the input runs.
    for (int i = 0; i < 600; ++i)
        rig.process (square (0.5f));

    EXPECT_FALSE (p.getCalibrationResult().valid.load());
    EXPECT_FALSE (p.getAnalysisResult().valid.load());
    EXPECT_EQ (p.getCalibrationProgress(), 0.0f);

    // A request made while processing is stopped starts with the first block after prepare.
    p.releaseResources();
    rig.requestBoth();
    p.prepareToPlay (44100.0, 512);
    rig.process (square (0.5f));
    EXPECT_TRUE (p.isCalibrating());
    EXPECT_TRUE (p.isAnalyzing());
    EXPECT_EQ (p.getCalibrationProgress(), 1.0f - (176400.0f - 512.0f) / 176400.0f);

    p.releaseResources();
    EXPECT_TRUE (p.isCalibrating());
    EXPECT_FALSE (p.isAnalyzing());
    EXPECT_EQ (p.getAnalysisProgress(), 0.0f);
}

// A restore ends both runs without results at the next block and drops the requests made before it;
// a request made after it starts its run afresh.
TEST (CalibrationAnalysis, ARestoreEndsRunsAndDropsEarlierRequests)
{
    Rig rig (48000.0, 512);
    auto& p = rig.processor;
    juce::MemoryBlock state;
    p.getStateInformation (state);

    rig.requestBoth();

    for (int i = 0; i < 100; ++i)
        rig.process (square (0.5f));

    p.requestCalibration();
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (p.isCalibrationRequested());
    rig.process (square (0.5f));

    EXPECT_FALSE (p.isCalibrating());
    EXPECT_FALSE (p.isAnalyzing());
    EXPECT_EQ (p.getCalibrationProgress(), 0.0f);
    EXPECT_EQ (p.getAnalysisProgress(), 0.0f);

    for (int i = 0; i < 600; ++i)
        rig.process (square (0.5f));

    EXPECT_FALSE (p.getCalibrationResult().valid.load());
    EXPECT_FALSE (p.getAnalysisResult().valid.load());

    p.setStateInformation (state.getData(), (int) state.getSize());
    rig.requestBoth();
    rig.process (square (0.5f));
    EXPECT_EQ (p.getCalibrationProgress(), 1.0f - (192000.0f - 512.0f) / 192000.0f);
    EXPECT_EQ (p.getAnalysisProgress(), 1.0f - (240000.0f - 512.0f) / 240000.0f);

    rig.runToEnd (square (0.5f));
    EXPECT_TRUE (p.getCalibrationResult().valid.load());
    EXPECT_TRUE (p.getAnalysisResult().valid.load());
}

// Samples that are not numbers count as silence, so a run still ends with finite results.
TEST (CalibrationAnalysis, NonFiniteInputCountsAsSilence)
{
    const Signal hostile = [] (juce::int64 frame, int)
    {
        switch (frame % 4)
        {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -std::numeric_limits<float>::infinity();
            default: return 0.0f;
        }
    };

    Rig rig (48000.0, 512);
    auto& p = rig.processor;
    rig.requestBoth();
    rig.runToEnd (hostile);
    expectCalibration (p, { 0.02f, 0.4485f, 0.54f, -100.0f, -80.0f });
    EXPECT_EQ (p.getAnalysisResult().rmsDb.load(), -100.0f);
    EXPECT_EQ (p.getAnalysisResult().peakDb.load(), -100.0f);
}

// A finite sample louder than the chain accepts is measured as the chain takes it, limited to
// +48 dBFS, so that even the largest float gives the figures of that limit and never an infinity.
TEST (CalibrationAnalysis, HugeFiniteInputIsMeasuredAsTheChainTakesIt)
{
    constexpr auto largest = std::numeric_limits<float>::max();
    constexpr auto limit = 256.0f;

    // Each side at its own magnitude, the sign alternating from frame to frame.
    const auto sides = [] (float left, float right) -> Signal
    {
        return [left, right] (juce::int64 frame, int channel)
        { return (frame % 2 == 0 ? 1.0f : -1.0f) * (channel == 0 ? left : right); };
    };

    struct Case
    {
        const char* name;
        Signal signal, asTheChainTakesIt;
    };

    const Case cases[] = {
        { "the largest float on both sides", square (largest), square (limit) },
        { "the largest float, the sides opposite", sides (largest, -largest), sides (limit, -limit) },
        { "1e30 on one side, -6 dBFS on the other", sides (1.0e30f, 0.5f), sides (limit, 0.5f) },
        { "just above the limit", square (300.0f), square (limit) },
        { "one huge frame in a quiet take",
          [] (juce::int64 frame, int) { return frame == 5000 ? -largest : (frame % 2 == 0 ? 0.01f : -0.01f); },
          [] (juce::int64 frame, int) { return frame == 5000 ? -limit : (frame % 2 == 0 ? 0.01f : -0.01f); } },
    };

    const auto limitDb = juce::Decibels::gainToDecibels (limit);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig huge (48000.0, 512), reference (48000.0, 512);

        for (auto* rig : { &huge, &reference })
        {
            rig->requestBoth();
            rig->runToEnd (rig == &huge ? c.signal : c.asTheChainTakesIt);
        }

        const auto& calibration = huge.processor.getCalibrationResult();
        const auto& analysis = huge.processor.getAnalysisResult();
        const float figures[] { calibration.gate,         calibration.loudness,     calibration.smart,
                                calibration.noiseFloorDb, calibration.peakDb,       analysis.rmsDb,
                                analysis.peakDb,          analysis.programLoudness, analysis.limiterCeilingDb,
                                analysis.transientAttack, analysis.transientSustain };

        for (auto figure : figures)
            EXPECT_TRUE (std::isfinite (figure)) << figure;

        EXPECT_LE (calibration.peakDb.load(), limitDb + 1.0e-3f);
        EXPECT_LE (analysis.peakDb.load(), limitDb + 1.0e-3f);
        EXPECT_LE (analysis.rmsDb.load(), limitDb + 1.0e-3f);

        const auto& calibrationThere = reference.processor.getCalibrationResult();
        const auto& analysisThere = reference.processor.getAnalysisResult();
        EXPECT_EQ (calibration.peakDb.load(), calibrationThere.peakDb.load());
        EXPECT_EQ (calibration.noiseFloorDb.load(), calibrationThere.noiseFloorDb.load());
        EXPECT_EQ (calibration.loudness.load(), calibrationThere.loudness.load());
        EXPECT_EQ (calibration.smart.load(), calibrationThere.smart.load());
        EXPECT_EQ (analysis.rmsDb.load(), analysisThere.rmsDb.load());
        EXPECT_EQ (analysis.peakDb.load(), analysisThere.peakDb.load());
        EXPECT_EQ (analysis.programLoudness.load(), analysisThere.programLoudness.load());
        EXPECT_EQ (analysis.transientAttack.load(), analysisThere.transientAttack.load());
    }
}

// The framework's notification path (locks, listener calls, messages to an editor) stays off the
// audio thread: listeners hear nothing while blocks are processed, but a state or a profile saved
// before the message thread has announced the values already holds them.
TEST (CalibrationAnalysis, WritesReachTheChainAtOnceAndTheSavedStateBeforeTheyAreAnnounced)
{
    struct Counter : juce::AudioProcessorValueTreeState::Listener, juce::AudioProcessorParameter::Listener
    {
        void parameterChanged (const juce::String&, float) override { ++calls; }
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
        int calls = 0;
    };

    Rig rig (48000.0, 512);
    auto& p = rig.processor;
    moveWrittenParametersAway (p);
    Counter counter;

    for (const auto* id : measurement::writtenParameterIDs)
    {
        p.parameters.addParameterListener (id, &counter);
        p.parameters.getParameter (id)->addListener (&counter);
    }

    rig.requestBoth();
    rig.runToEnd (square (0.2f));

    for (const auto* id : measurement::writtenParameterIDs)
    {
        p.parameters.removeParameterListener (id, &counter);
        p.parameters.getParameter (id)->removeListener (&counter);
    }

    EXPECT_EQ (counter.calls, 0);
    EXPECT_EQ (raw (p, ids::knobOn::punch), 1.0f);

    p.saveProfile (2);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    LiveMasterProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    // The saved state carries the profile slots: the profile, loaded after the parameters were moved
    // away again, brings the written values back.
    LiveMasterProcessor fromProfile;
    fromProfile.setStateInformation (saved.getData(), (int) saved.getSize());
    moveWrittenParametersAway (fromProfile);
    ASSERT_TRUE (fromProfile.loadProfile (2));

    for (const auto* id : measurement::writtenParameterIDs)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (raw (restored, id), raw (p, id));
        EXPECT_EQ (raw (fromProfile, id), raw (p, id));
    }
}
