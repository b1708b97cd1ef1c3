#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

using fixtures::setPlain;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    // A chain whose voice stages pass the signal through unless a test turns one on: no gate, anti-pop
    // fully blended out, unity input gain, no cupped mix and no notches. The stages after the
    // equaliser are off or pass it through, so the block leaves as the equaliser left it.
    class VoiceEqStage : public ::testing::Test
    {
    protected:
        LiveMasterProcessor processor;
        juce::MidiBuffer midi;
        juce::Random random { 5 };

        void SetUp() override
        {
            setPlain (processor, "gateknobon", 0.0f);
            setPlain (processor, "antipoppct", 0.0f);
            setPlain (processor, "inputgain", 0.0f);
            setPlain (processor, "saturationon", 0.0f);
            setPlain (processor, "punchknobon", 0.0f);
            setPlain (processor, "dynamicson", 0.0f);
            fixtures::passLaterStagesThrough (processor);
            processor.prepareToPlay (rate, blockSize);
        }

        juce::AudioBuffer<float> noiseBlock (int channels = 2, float amplitude = 0.3f)
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            fixtures::fillNoise (buffer, random, amplitude);
            return buffer;
        }

        // Processes consecutive noise blocks and returns input and output streams, channel 0.
        std::pair<std::vector<float>, std::vector<float>> run (int numBlocks, int channels = 2)
        {
            std::vector<float> in, out;

            for (int b = 0; b < numBlocks; ++b)
            {
                auto buffer = noiseBlock (channels);
                in.insert (in.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                processor.processBlock (buffer, midi);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            return { in, out };
        }
    };
} // namespace

TEST (VoiceEqDesign, MicrophoneEqualiserFollowsMicVenueVoiceAndPopFilter)
{
    struct Case
    {
        int mic;
        bool stage, voice, pop;
        float highPassHz, cleanHighPassHz;
    };

    const Case cases[] {
        { 0, false, false, false, 40.0f, 40.0f },    // Flat at Home: 0.84 * 40 - 6 is clamped up to 40
        { 10, true, true, false, 176.0f, 125.0f },   // Audix OM7, voice mode at Stage
        { 14, true, true, false, 176.0f, 125.0f },   // AKG D7
        { 3, true, false, true, 70.0f, 52.8f },      // SM58 at Stage with the pop filter
        { 1, false, true, true, 134.0f, 106.56f },   // SM7B, voice mode, pop filter
    };

    for (const auto& c : cases)
    {
        const auto eq = makeVoiceEqSettings (c.mic, c.stage, c.voice, c.pop, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ (eq.highPassHz, c.highPassHz) << c.mic;
        EXPECT_NEAR (cleanHighPassHz (eq.highPassHz), c.cleanHighPassHz, 1.0e-4f) << c.mic;
    }
}

TEST (VoiceEqDesign, GainsAndFrequenciesFollowTheMacros)
{
    const float sm = 0.5f, de = 0.25f, sk = 0.75f, ai = 0.4f;

    // Full path, Shure SM7B (-0.4 low-mid, +1.6 presence, +2.2 air), no pop filter.
    const auto full = makeVoiceEqSettings (1, false, false, false, sm, de, sk, ai);
    EXPECT_NEAR (full.lowMidDb, -0.4f - (1.0f + 1.95f * sm + 0.72f * de), 1.0e-5f);
    EXPECT_NEAR (full.presenceDb, 0.8f + 2.75f * de + 1.62f * sk + 1.48f * sm + 1.6f, 1.0e-5f);
    EXPECT_NEAR (full.shelfDb, ai * (4.2f + 0.9f * sm) + 2.2f, 1.0e-5f);
    EXPECT_NEAR (full.shelfHz, 7950.0f + 3400.0f * ai, 1.0e-3f);
    EXPECT_EQ (full.presenceHz, 2600.0f);
    EXPECT_FLOAT_EQ (full.presenceQ, 0.78f);

    // Voice mode with the pop filter, Flat.
    const auto voice = makeVoiceEqSettings (0, false, true, true, sm, de, sk, ai);
    EXPECT_NEAR (voice.lowMidDb, -(0.6f + 0.58f * sm + 0.18f * de) - 0.5f, 1.0e-5f);
    EXPECT_NEAR (voice.presenceDb, 0.9f + 1.35f * de + 0.48f * sm + 0.9f, 1.0e-5f);
    EXPECT_NEAR (voice.shelfDb, ai * (2.05f + 0.46f * sm) + 0.6f + 0.15f * sm, 1.0e-5f);
    EXPECT_EQ (voice.presenceHz, 2200.0f);

    // The shelf frequency is kept between 7400 and 12200 Hz.
    EXPECT_EQ (makeVoiceEqSettings (0, false, false, false, 0, 0, 0, 1.5f).shelfHz, 12200.0f);
    EXPECT_EQ (makeVoiceEqSettings (0, false, false, false, 0, 0, 0, -0.5f).shelfHz, 7400.0f);
}

TEST (VoiceEqDesign, NotchTableAndRingIndexing)
{
    const std::pair<int, float> notches[] { { -1, 0.0f }, { 0, 0.0f }, { 1, 160.0f }, { 9, 1000.0f },
                                            { 17, 6300.0f }, { 18, 8000.0f }, { 40, 8000.0f } };

    for (const auto& [index, frequency] : notches)
        EXPECT_EQ (notchFrequencyHz (index), frequency) << index;

    EXPECT_EQ (positiveModulo (-1, 768), 767);
    EXPECT_EQ (positiveModulo (-768, 768), 0);
    EXPECT_EQ (positiveModulo (770, 768), 2);
}

TEST_F (VoiceEqStage, NoAmountOnTheMinimumPhasePathReturnsTheLoopInput)
{
    setPlain (processor, "eqpct", 0.0f);
    setPlain (processor, "cupped", 1.0f);
    setPlain (processor, "fbfreq1", 4.0f);
    setPlain (processor, "fbfreq2", 12.0f);

    const auto [in, out] = run (20);
    EXPECT_GT (processor.cuppedMix, 0.001f);
    EXPECT_EQ (in, out);
}

TEST_F (VoiceEqStage, NoAmountOnTheLinearPhasePathDelaysTheLoopOutputBy128Samples)
{
    // Voice mode keeps the ducker out, so the loop output is the input itself.
    setPlain (processor, "voicemode", 1.0f);
    setPlain (processor, "eqpct", 0.0f);
    const auto [offIn, offOut] = run (3);
    EXPECT_EQ (offIn, offOut);

    // Switched on mid-stream: the ring starts empty, so the first 128 samples are the undelayed dry
    // ones, and from then on every sample is the one from 128 samples before.
    setPlain (processor, "lineareq", 1.0f);
    const auto [in, out] = run (6);
    EXPECT_EQ (processor.getLatencySamples(), 128);

    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ (out[k], k < 128 ? in[k] : in[k - 128]) << k;
}

TEST_F (VoiceEqStage, FullAmountOnTheLinearPhasePathRunsTheKernelInPlaceOfTheDryDelay)
{
    setPlain (processor, "voicemode", 1.0f);
    setPlain (processor, "eqpct", 1.0f);
    setPlain (processor, "lineareq", 1.0f);

    // Until its first kernel is in, the path is a pure 128-sample delay (through the framework's
    // FFT convolution, so within float rounding); once in, it filters.
    const auto [in, out] = run (2);
    for (size_t k = 128; k < in.size(); ++k)
        ASSERT_NEAR (out[k], in[k - 128], 1.0e-5f) << k;

    // The kernel is designed and loaded on other threads, then crossfaded in over processed audio.
    double difference = 0.0;

    for (int attempt = 0; attempt < 400 && difference < 1.0; ++attempt)
    {
        juce::Thread::sleep (5);
        const auto [laterIn, laterOut] = run (4);
        difference = 0.0;
        for (size_t k = 128; k < laterIn.size(); ++k)
            difference += std::abs (laterOut[k] - laterIn[k - 128]);
    }

    EXPECT_GT (difference, 1.0);
}

TEST_F (VoiceEqStage, LatencyIsReportedOnlyOnTheLinearPhasePath)
{
    struct Case
    {
        bool eqOn, linear, wildcard, hybrid;
        int latency;
    };

    const Case cases[] { { true, true, false, false, 128 }, { true, false, false, false, 0 },
                         { false, true, false, false, 0 },  { true, true, true, false, 0 },
                         { true, true, true, true, 128 } };

    for (const auto& c : cases)
    {
        setPlain (processor, "eqon", c.eqOn ? 1.0f : 0.0f);
        setPlain (processor, "lineareq", c.linear ? 1.0f : 0.0f);
        setPlain (processor, "wildcardmode", c.wildcard ? 1.0f : 0.0f);
        setPlain (processor, "wildcardhybridfx", c.hybrid ? 1.0f : 0.0f);
        run (1);
        EXPECT_EQ (processor.getLatencySamples(), c.latency)
            << c.eqOn << c.linear << c.wildcard << c.hybrid;
    }
}

TEST_F (VoiceEqStage, AntiPopStrengthBlendsTheHighPass)
{
    setPlain (processor, "eqon", 0.0f);

    // Fully blended out, the filter leaves the block exactly as it was.
    const auto [in, out] = run (8);
    EXPECT_EQ (in, out);

    // At full strength a DC offset is taken away.
    setPlain (processor, "antipoppct", 1.0f);
    juce::AudioBuffer<float> dc (2, blockSize);
    for (int b = 0; b < 400; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, blockSize);
        processor.processBlock (dc, midi);
    }
    EXPECT_LT (std::abs (dc.getSample (0, blockSize - 1)), 0.01f);
}

TEST_F (VoiceEqStage, TheGateRunsOnlyAboveTheSmallestMacroValue)
{
    setPlain (processor, "eqon", 0.0f);
    setPlain (processor, "gateknobon", 1.0f);

    const auto quietLevel = [this] (float knob)
    {
        setPlain (processor, "gate", knob);
        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        float level = 0.0f;

        for (int b = 0; b < 40; ++b)
        {
            fixtures::fillNoise (buffer, random, 0.001f); // -60 dBFS
            processor.processBlock (buffer, midi);
            level = buffer.getRMSLevel (0, 0, blockSize);
        }

        return level;
    };

    // A knob this low maps to a gate macro below 0.01: no gating at all.
    EXPECT_NEAR (quietLevel (0.0001f), 0.001f / std::sqrt (3.0f), 0.0002f);

    // At full the threshold is -26 dB, far above the signal: the gate closes.
    EXPECT_LT (quietLevel (1.0f), 0.0002f);
}

TEST_F (VoiceEqStage, InputGainScalesTheBlockExceptOnTheWildcardPath)
{
    setPlain (processor, "eqon", 0.0f);
    setPlain (processor, "inputgain", 6.0f);

    auto buffer = noiseBlock();
    const auto input = buffer;
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (1, 10), input.getSample (1, 10) * std::pow (10.0f, 6.0f / 20.0f), 1.0e-6f);

    setPlain (processor, "wildcardmode", 1.0f);
    buffer = input;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (fixtures::sameSamples (buffer, input));
}

TEST_F (VoiceEqStage, CuppedMixMovesOnceABlockWhateverItsLength)
{
    setPlain (processor, "cupped", 1.0f);
    const auto step = smoothingCoefficient (rate, 0.01f);

    for (const int length : { 16, 256 })
    {
        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        processor.processBlock (buffer, midi);
        processor.processBlock (buffer, midi);
        EXPECT_NEAR (processor.cuppedMix, 1.0f - (1.0f - step) * (1.0f - step), 1.0e-6f) << length;
    }
}

TEST_F (VoiceEqStage, TheDuckerFollowsTheBandAroundSixKilohertz)
{
    const auto envelopeAfter = [this] (float frequency, bool voiceMode)
    {
        setPlain (processor, "voicemode", voiceMode ? 1.0f : 0.0f);
        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        double phase = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * frequency / rate)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (phase));
            processor.processBlock (buffer, midi);
        }

        return processor.duckerEnvelope;
    };

    EXPECT_GT (envelopeAfter (6200.0f, false), 0.08f);
    EXPECT_LT (envelopeAfter (200.0f, false), 0.05f);
    EXPECT_EQ (envelopeAfter (6200.0f, true), 0.0f);
}

TEST_F (VoiceEqStage, AOneChannelBlockRunsBothPathsOnChannelZero)
{
    for (const bool linear : { false, true })
    {
        setPlain (processor, "lineareq", linear ? 1.0f : 0.0f);
        setPlain (processor, "eqpct", 1.0f);
        const auto [in, out] = run (12, 1);
        EXPECT_NE (in, out);
        juce::AudioBuffer<float> check (1, (int) out.size());
        check.copyFrom (0, 0, out.data(), (int) out.size());
        EXPECT_EQ (fixtures::countBadSamples (check), 0);
    }
}
