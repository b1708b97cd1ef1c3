#include "ProcessorFixtures.h"

#include "processor/dsp/Math.h"
#include "processor/dsp/ZeroAbnormal.h"

#include <gtest/gtest.h>

using fixtures::raw;
using fixtures::setPlain;

namespace
{
    class BlockDriver : public ::testing::Test
    {
    protected:
        static constexpr double rate = 48000.0;
        static constexpr int maxBlock = 512;

        LiveMasterProcessor processor;
        juce::MidiBuffer midi;
        juce::Random random { 1234 };

        void SetUp() override { processor.prepareToPlay (rate, maxBlock); }

        juce::AudioBuffer<float> noise (int channels, int samples, float amplitude = 0.5f)
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            fixtures::fillNoise (buffer, random, amplitude);
            return buffer;
        }
    };
} // namespace

// Either bypass, the plug-in's "Bypass" or the host's own (the host then calls processBlockBypassed).
// What passes through untouched may be anything a host sends; the window's level meter reads it as
// the chain takes its input, abnormal samples as silence and nothing above +48 dBFS, so that its
// smoothed level never becomes infinite or NaN.
TEST_F (BlockDriver, BypassReturnsTheInputBitExactAndOnlyMeasuresIt)
{
    constexpr auto largest = std::numeric_limits<float>::max();
    const float abnormalSamples[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                      -largest, largest };

    for (const bool byHost : { false, true })
    {
        for (const auto abnormal : abnormalSamples)
        {
            SCOPED_TRACE (testing::Message() << (byHost ? "the host's bypass, " : "Bypass, ") << abnormal);
            LiveMasterProcessor p;
            p.prepareToPlay (rate, maxBlock);
            setPlain (p, ids::engine::bypass, byHost ? 0.0f : 1.0f);
            p.requestCalibration();
            p.detectedHitClass.store (3);

            auto buffer = noise (2, 256);
            buffer.setSample (0, 17, abnormal);
            buffer.setSample (1, 40, 0.9f);
            const auto input = buffer;

            if (byHost)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            EXPECT_TRUE (fixtures::sameSamples (buffer, input)); // bit for bit, the abnormal sample included

            auto asTaken = input;
            asTaken.setSample (0, 17, dsp::zeroAbnormal (abnormal, dsp::maxInputMagnitude));
            EXPECT_FLOAT_EQ (p.outputLevelLeft.load(), asTaken.getMagnitude (0, 0, asTaken.getNumSamples()));
            EXPECT_FLOAT_EQ (p.outputLevelRight.load(), 0.9f);
            EXPECT_TRUE (p.isCalibrationRequested());
            EXPECT_EQ (p.detectedHitClass.load(), 3);
        }
    }
}

// The chain fades in from the input in the same way whichever bypass ends, after the linear-phase
// delay too, and whether the bypass began before the first block or while the chain ran.
TEST_F (BlockDriver, ReturningFromTheHostsBypassFadesInAsFromBypass)
{
    constexpr int blockSize = 100, numBlocks = 40, bypassFrom = 10, bypassUntil = 20;
    const auto input = noise (2, blockSize * numBlocks, 0.3f);

    const auto render = [&] (bool byHost, bool linearPhase, int firstBypassedBlock)
    {
        LiveMasterProcessor p;
        setPlain (p, ids::tone::linearPhase, linearPhase ? 1.0f : 0.0f);
        p.prepareToPlay (rate, maxBlock);
        auto output = input;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto bypassed = b >= firstBypassedBlock && b < bypassUntil;

            if (! byHost)
                setPlain (p, ids::engine::bypass, bypassed ? 1.0f : 0.0f);

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, b * blockSize, blockSize);

            if (byHost && bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        }

        return output;
    };

    for (const bool linearPhase : { false, true })
    {
        for (const int firstBypassedBlock : { 0, bypassFrom })
        {
            SCOPED_TRACE (testing::Message()
                          << (linearPhase ? "linear phase, " : "") << "bypassed from block " << firstBypassedBlock);
            const auto fromBypass = render (false, linearPhase, firstBypassedBlock);
            const auto fromHostBypass = render (true, linearPhase, firstBypassedBlock);
            EXPECT_TRUE (fixtures::sameSamples (fromHostBypass, fromBypass));

            // Both start from the input, not from the chain at once.
            const auto returned = bypassUntil * blockSize;
            EXPECT_NEAR (fromBypass.getSample (0, returned), input.getSample (0, returned), 1.0e-4f);
            EXPECT_NEAR (fromBypass.getSample (1, returned), input.getSample (1, returned), 1.0e-4f);
        }
    }
}

TEST_F (BlockDriver, ModuleRampsGlideWithTheBlockLength)
{
    struct Case
    {
        int samples;
        float expectedRamp; // after one block, from 1 toward 0
    };

    // 20 ms of audio at 48 kHz is 960 samples; a block never moves a ramp by less than 2 %.
    const Case cases[] { { 0, 0.98f }, { 1, 0.98f }, { 240, 0.75f }, { 480, 0.5f }, { 960, 0.0f }, { 4000, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        setPlain (processor, ids::module::dynamics, 1.0f);
        processor.prepareToPlay (rate, 4096);
        setPlain (processor, ids::module::dynamics, 0.0f);

        auto buffer = noise (2, c.samples);
        processor.processBlock (buffer, midi);
        EXPECT_NEAR (processor.getModuleRamp (dynamicsRamp), c.expectedRamp, 1.0e-6f);
        EXPECT_FLOAT_EQ (processor.getModuleRamp (saturationRamp), 1.0f);
    }
}

TEST_F (BlockDriver, AnEmptyBlockPublishesSilentLevelsAndReportsLatency)
{
    processor.outputLevelLeft.store (0.7f);
    processor.outputLevelRight.store (0.7f);
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    processor.announcePendingChanges();
    EXPECT_EQ (processor.outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (processor.outputLevelRight.load(), 0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (BlockDriver, AOneChannelBlockPublishesItsLevelForBothSides)
{
    auto buffer = noise (1, 128);
    buffer.setSample (0, 5, -0.95f);
    processor.processBlock (buffer, midi);
    EXPECT_GT (processor.outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (processor.outputLevelRight.load(), processor.outputLevelLeft.load());
}

TEST_F (BlockDriver, ChannelsBeyondTheSecondPassThroughUntouched)
{
    auto buffer = noise (4, 300);
    const auto input = buffer;
    processor.processBlock (buffer, midi);

    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST_F (BlockDriver, BlocksLongerThanPreparedRunInChunksWithoutOverrun)
{
    // Each chunk moves the ramp once: 3 × 512 + 464 samples make four moves.
    processor.prepareToPlay (rate, 512);
    setPlain (processor, ids::module::reverb, 0.0f);
    auto buffer = noise (2, 2000);
    processor.processBlock (buffer, midi);

    auto expected = 1.0f;
    for (const int length : { 512, 512, 512, 464 })
        expected -= expected * juce::jlimit (0.02f, 1.0f, (float) length / 960.0f);

    EXPECT_NEAR (processor.getModuleRamp (reverbRamp), expected, 1.0e-6f);
    EXPECT_EQ (fixtures::countBadSamples (buffer), 0);
}

TEST_F (BlockDriver, HostileSamplesNeverLeaveTheChain)
{
    auto buffer = noise (2, 256);
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 4, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 5, -std::numeric_limits<float>::infinity());
    buffer.setSample (1, 6, 1.0e-41f);
    buffer.setSample (0, 7, 1.0e30f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (fixtures::countBadSamples (buffer), 0);
    EXPECT_TRUE (std::isfinite (processor.outputLevelLeft.load()));
}

TEST_F (BlockDriver, BeforePrepareAndAfterReleaseTheAudioPassesUntouched)
{
    for (const bool released : { false, true })
    {
        LiveMasterProcessor fresh;

        if (released)
        {
            fresh.prepareToPlay (rate, maxBlock);
            fresh.releaseResources();
        }

        auto buffer = noise (2, 64);
        const auto input = buffer;
        fresh.processBlock (buffer, midi);
        EXPECT_TRUE (fixtures::sameSamples (buffer, input));
        EXPECT_GT (fresh.outputLevelLeft.load(), 0.0f);
    }
}

TEST_F (BlockDriver, TheDetectedHitIsPublishedWhateverTheAdaptiveSwitch)
{
    setPlain (processor, ids::engine::adaptiveHit, 0.0f);
    processor.detectedHitClass.store (-7);
    auto buffer = noise (2, 128, 0.0f);
    processor.processBlock (buffer, midi);
    EXPECT_NE (processor.detectedHitClass.load(), -7);
}

TEST (BlockHelpers, ChoiceIndexIsRoundedClampedAndZeroForOtherParameters)
{
    LiveMasterProcessor processor;
    setPlain (processor, ids::engine::mixMode, plainValueOf (MixMode::totalBeast));
    EXPECT_EQ (getChoiceIndex (processor.parameters, ids::engine::mixMode, numChoices<MixMode> - 1),
               toIndex (MixMode::totalBeast));
    // Limited to the largest index asked for.
    EXPECT_EQ (getChoiceIndex (processor.parameters, ids::engine::mixMode, toIndex (MixMode::smallBeast)),
               toIndex (MixMode::smallBeast));
    EXPECT_EQ (getChoiceIndex (processor.parameters, ids::macro::gate, 5), 0);
    EXPECT_EQ (getChoiceIndex (processor.parameters, "nosuchparameter", 5), 0);

    EXPECT_EQ (choiceIndexFromRaw (1.49f, 4), 1);
    EXPECT_EQ (choiceIndexFromRaw (1.5f, 4), 2);
    EXPECT_EQ (choiceIndexFromRaw (-3.0f, 4), 0);
    EXPECT_EQ (choiceIndexFromRaw (40.0f, 18), 18);
}

TEST (BlockHelpers, SmoothingAndOnePoleCoefficients)
{
    EXPECT_NEAR (dsp::smoothingCoefficient (48000.0, 0.01f), 1.0 - std::exp (-1.0 / 480.0), 1.0e-7);
    // A time constant under one sample glides as one of one sample.
    EXPECT_NEAR (dsp::smoothingCoefficient (48000.0, 0.0f), 1.0 - std::exp (-1.0), 1.0e-6);

    const auto expected = [] (double fs, double f)
    { return (1.0 / fs) / (1.0 / (2.0 * juce::MathConstants<double>::pi * f) + 1.0 / fs); };
    EXPECT_NEAR (dsp::onePoleCoefficient (48000.0, 235.0f), expected (48000.0, 235.0), 1.0e-6);
    EXPECT_NEAR (dsp::onePoleCoefficient (44100.0, 0.0f), expected (44100.0, 1.0), 1.0e-7);
}

// A switch of the path (the wildcard path, voice mode, a knob's ON switch, the listening room)
// passes through silence: the old path fades out to it within 10 ms and the new one fades in from
// it, whatever size of blocks the host sends, longer than prepared too; the latency of the new path
// is reported from the block of the switch on.
TEST_F (BlockDriver, APathSwitchPassesThroughSilenceOnceWhateverTheBlockSize)
{
    constexpr int switchAt = 4800, numSamples = 9600;
    constexpr int fadeOutSamples = 480; // 10 ms

    struct Case
    {
        int blockSize;
        const char* parameterID;
        bool onBefore;
        int newLatency; // with the linear-phase EQ on
    };

    constexpr auto lp = LinearPhasePath::latencySamples;
    const Case cases[] { { 1, ids::engine::wildcardMode, false, 0 },
                         { 37, ids::engine::wildcardMode, true, lp },
                         { maxBlock, ids::engine::wildcardMode, false, 0 },
                         { 1500, ids::engine::wildcardMode, true, lp },
                         { 1, ids::input::voiceMode, false, lp },
                         { 37, ids::input::voiceMode, true, lp },
                         { 1500, ids::input::voiceMode, false, lp },
                         { 37, ids::knobOn::sub, true, lp },
                         { 1, ids::knobOn::punch, true, lp },
                         { maxBlock, ids::output::speaker, false, lp } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.parameterID << (c.onBefore ? " off" : " on") << " in blocks of "
                                         << c.blockSize);
        LiveMasterProcessor p;
        setPlain (p, ids::tone::linearPhase, 1.0f);
        setPlain (p, c.parameterID, c.onBefore ? 1.0f : 0.0f);
        p.prepareToPlay (rate, maxBlock);

        auto input = noise (2, numSamples, 0.3f);
        auto output = input;
        int switched = -1;

        for (int start = 0; start < numSamples; start += c.blockSize)
        {
            const auto length = juce::jmin (c.blockSize, numSamples - start);

            if (switched < 0 && start >= switchAt)
            {
                switched = start;
                setPlain (p, c.parameterID, c.onBefore ? 0.0f : 1.0f);
            }

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            p.processBlock (block, midi);

            if (switched == start)
            {
                p.announcePendingChanges();
                EXPECT_EQ (p.getLatencySamples(), c.newLatency);
            }
        }

        std::vector<int> silent;

        for (int i = 0; i < numSamples; ++i)
            if (output.getSample (0, i) == 0.0f && output.getSample (1, i) == 0.0f)
                silent.push_back (i);

        // One run of silence where the old path has faded out: a single sample, and as long again as
        // the new path's latency, which its fade-in waits out.
        ASSERT_FALSE (silent.empty());
        EXPECT_EQ (silent.back() - silent.front() + 1, (int) silent.size());
        EXPECT_GE ((int) silent.size(), c.newLatency);
        EXPECT_LE ((int) silent.size(), c.newLatency + 1);
        EXPECT_GE (silent.front(), switched);
        EXPECT_LE (silent.front(), switched + fadeOutSamples);
    }
}

// What is heard while the path switches has passed the output gain, the pad, the listening room and
// the ceiling as the steady output has, however far these sit below the input: no louder than the
// steady output on either side of the switch (1 dB of leeway), and with the limiter on never past
// its ceiling.
TEST_F (BlockDriver, APathSwitchIsNoLouderThanTheSteadyOutputsAroundIt)
{
    constexpr int blockSize = 256, switchAt = 188 * blockSize, numSamples = switchAt + 94 * blockSize;
    constexpr int steadyLength = 4800; // 100 ms before the switch, and from 200 ms after it
    constexpr int switchLength = 2400; // 50 ms: both fades, a linear-phase wait and what follows
    constexpr float ceilingDb = -6.0f;

    using Setting = std::pair<const char*, float>;

    struct PathSwitch
    {
        const char* parameterID;
        float before, after;
    };

    const PathSwitch switches[] { { ids::engine::wildcardMode, 0.0f, 1.0f },
                                  { ids::input::voiceMode, 0.0f, 1.0f },
                                  { ids::knobOn::sub, 1.0f, 0.0f },
                                  { ids::output::speaker, plainValueOf (Speaker::off),
                                    plainValueOf (Speaker::smallSpeaker) } };

    struct OutputSection
    {
        const char* name;
        std::vector<Setting> settings;
        float inputPeakDb;
        bool square, limited;
    };

    const std::vector<Setting> limiter { { ids::module::limiter, 1.0f },
                                         { ids::amount::limiter, 1.0f },
                                         { ids::output::limiterCeiling, ceilingDb } };
    const OutputSection sections[] {
        { "Output Gain -24 dB, a -6 dBFS hum", { { ids::output::gain, -24.0f } }, -6.0f, false, false },
        { "pad -6 dB, a -6 dBFS hum",
          { { ids::output::pad, plainValueOf (OutputPad::minus6Db) } },
          -6.0f,
          false,
          false },
        { "ceiling -6 dB, a -1 dBFS square", limiter, -1.0f, true, true },
        { "ceiling -6 dB, a +12 dBFS square", limiter, 12.0f, true, true },
    };

    const auto peakDb = [] (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        return juce::Decibels::gainToDecibels (
            juce::jmax (audio.getMagnitude (0, start, length), audio.getMagnitude (1, start, length)), -200.0f);
    };

    for (const auto& s : switches)
    {
        for (const auto& section : sections)
        {
            SCOPED_TRACE (testing::Message()
                          << s.parameterID << " " << s.before << " to " << s.after << ", " << section.name);
            LiveMasterProcessor p;

            for (const auto& [parameterID, value] : section.settings)
                setPlain (p, parameterID, value);

            setPlain (p, s.parameterID, s.before);
            p.prepareToPlay (rate, blockSize);

            // 110 Hz: a sine, or a square wave the ceiling has to cut down.
            juce::AudioBuffer<float> audio (2, numSamples);
            const auto amplitude = juce::Decibels::decibelsToGain (section.inputPeakDb);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto sine = std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate);
                const auto x = amplitude * (float) (section.square ? (sine >= 0.0 ? 1.0 : -1.0) : sine);
                audio.setSample (0, i, x);
                audio.setSample (1, i, x);
            }

            for (int start = 0; start < numSamples; start += blockSize)
            {
                if (start == switchAt)
                    setPlain (p, s.parameterID, s.after);

                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
                p.processBlock (block, midi);
            }

            const auto before = peakDb (audio, switchAt - steadyLength, steadyLength);
            const auto after = peakDb (audio, switchAt + 2 * steadyLength, steadyLength);
            const auto during = peakDb (audio, switchAt, switchLength);
            EXPECT_LE (during, juce::jmax (before, after) + 1.0f) << "before " << before << " dBFS, after " << after;

            if (section.limited)
            {
                EXPECT_LE (peakDb (audio, 0, numSamples), ceilingDb + 0.001f);
            }
        }
    }
}

// A switch of the path while the chain fades in from the input after bypass waits for that fade to
// end, so that what then fades out to silence is the chain's output alone and the input, far louder
// here than the chain, never drops out at once.
TEST_F (BlockDriver, APathSwitchDuringTheFadeFromBypassWaitsForItsEnd)
{
    constexpr int blockSize = 32, bypassFrom = 9600, returned = 14400, switchAt = returned + 256;
    constexpr int numSamples = returned + 4800, bypassFadeSamples = 960, pathFadeSamples = 480;

    LiveMasterProcessor p;
    setPlain (p, ids::output::gain, -24.0f);
    p.prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> audio (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i,
                             0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate));

    float largestInputStep = 0.0f;

    for (int i = 1; i < numSamples; ++i)
        largestInputStep =
            juce::jmax (largestInputStep, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));

    for (int start = 0; start < numSamples; start += blockSize)
    {
        setPlain (p, ids::engine::bypass, start >= bypassFrom && start < returned ? 1.0f : 0.0f);

        if (start == switchAt)
            setPlain (p, ids::input::voiceMode, 1.0f);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
        p.processBlock (block, midi);
    }

    std::vector<int> silent;

    for (int i = returned; i < numSamples; ++i)
        if (audio.getSample (0, i) == 0.0f && audio.getSample (1, i) == 0.0f)
            silent.push_back (i);

    ASSERT_FALSE (silent.empty());
    EXPECT_GE (silent.front(), returned + bypassFadeSamples + pathFadeSamples - 1);
    EXPECT_LE (silent.front(), returned + bypassFadeSamples + blockSize + pathFadeSamples);

    for (int i = returned; i < numSamples; ++i)
        ASSERT_LE (std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)), largestInputStep) << i;
}
