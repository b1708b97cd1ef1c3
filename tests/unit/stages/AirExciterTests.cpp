/*
 * Checks the air exciter in three ways. The shape function's q, amount and drive are checked at
 * fixed inputs. The stage is compared sample by sample with a reference built from a 9.8 kHz
 * high-pass, a smoothed band level and a tanh shaper. The stage must also leave blocks untouched
 * when it is switched off, when its macro is too low, or when the sample rate is too low for the
 * band. A fixture prepares one stage with the Air knob on and the air macro at 0.5.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/AirExciter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // The exciter alone, its Air knob on and the air macro at half.
    struct AirExciterTest : public ::testing::Test
    {
        fixtures::StageHarness h;
        AirExciter stage { h.refs() };
        juce::Random random { 17 };

        void SetUp() override
        {
            h.parameters.set (ids::knobOn::air, 1.0f);
            h.macros.air = 0.5f;
            stage.prepare (h.spec());
        }

        juce::AudioBuffer<float> noiseBlock (int channels = 2, float amplitude = 0.5f)
        {
            return fixtures::noiseBlock (random, channels, amplitude);
        }
    };
} // namespace

TEST (AirExciterShapeTest, ByVoicingAndDucker)
{
    // Only the third and fourth flags differ across these three calls, and each flag picks its own
    // q: 0.3456, 0.62, or 0.82 when both are false.
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, true, false, 0.0f).q, 0.3456f);
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, false, true, 0.0f).q, 0.62f);
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, false, false, 0.0f).q, 0.82f);

    const auto open = makeAirExciterShape (0.5f, 1.0f, false, false, 0.0f);
    // With the macro at 0.5, the EQ amount at 1 and no ducking, the amount is 0.125 times the open
    // q of 0.82.
    EXPECT_FLOAT_EQ (open.amount, 0.125f * 0.82f);
    EXPECT_FLOAT_EQ (open.drive, 4.05f);

    // A busy ducker shrinks the amount down to 55 %, the EQ amount scales it, and it never exceeds 0.3.
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, false, false, 0.5f).amount, 0.55f * open.amount);
    // A ducker envelope of 0.1 scales the amount by 0.76. The EQ amount of 0.5 halves it again.
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 0.5f, false, false, 0.1f).amount, 0.76f * 0.5f * open.amount);
    // A full macro with an EQ amount of 20 would go far past the limit, so the amount is clamped
    // to 0.3.
    EXPECT_FLOAT_EQ (makeAirExciterShape (1.0f, 20.0f, false, false, 0.0f).amount, 0.3f);
}

// The same stage sample by sample, with the framework's filter and the standard library; a
// one-channel block runs channel 0 alone.
TEST_F (AirExciterTest, AddsTheShapedBandAboveNineKilohertz)
{
    h.parameters.set (ids::module::eq, 1.0f);
    h.parameters.set (ids::amount::eq, 0.8f);
    const auto duckerEnvelope = 0.1f;
    const auto shape = makeAirExciterShape (h.macros.air, 0.8f, false, false, duckerEnvelope);
    // One-pole smoothing for a 26 ms time constant. At 48000 Hz that is 1248 samples, so the
    // coefficient is about 0.0008.
    const auto smoothing = (float) (1.0 - std::exp (-1.0 / (0.026 * h.rate)));

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        AirExciter exciter (h.refs());
        exciter.prepare (h.spec());
        // Each channel has its own filter and running mean square, so one channel's state never
        // leaks into the other.
        juce::dsp::IIR::Filter<float> bands[2];
        float meanSquares[2] {};

        for (auto& band : bands)
            band.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (h.rate, 9800.0f, 0.707f);

        for (int b = 0; b < 20; ++b)
        {
            auto block = noiseBlock (channels, 0.4f);
            // The reference is built from a copy taken before processing, so it starts from the
            // same dry input the stage saw.
            auto expected = block;
            exciter.process (block, h.context(), duckerEnvelope);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < h.blockSize; ++i)
                {
                    const auto x = expected.getSample (ch, i);
                    const auto band = bands[ch].processSample (x);
                    meanSquares[ch] += (band * band - meanSquares[ch]) * smoothing;
                    // The band's RMS scaled by 340 and held in [0.16, 1]. For example, an RMS of
                    // 0.001 gives a level of 0.34.
                    const auto level = juce::jlimit (0.16f, 1.0f, 340.0f * std::sqrt (meanSquares[ch]));
                    // The saturated band minus 0.94 of the linear band is added to the dry sample,
                    // scaled by the level and the shape's amount.
                    expected.setSample (ch, i,
                                        x + (std::tanh (shape.drive * band) - 0.94f * band) * level * shape.amount);
                }

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < h.blockSize; ++i)
                    ASSERT_NEAR (block.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f) << b << ", " << i;
        }

        // After 20 blocks, the mean square the stage reports for the last channel must match the
        // reference's running value.
        EXPECT_NEAR (exciter.getMeanSquare ((size_t) channels - 1), meanSquares[channels - 1], 1.0e-6f);
    }
}

TEST_F (AirExciterTest, VoiceModeKeepsTheAir)
{
    h.flags.voice = true;
    auto block = noiseBlock();
    const auto input = block;
    stage.process (block, h.context(), 0.0f);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
}

TEST_F (AirExciterTest, StaysOffOnTheWildcardPathWithItsKnobOffAndBelowItsMacroThreshold)
{
    // Each case changes one setting from a harness that would otherwise excite. A fresh harness is
    // built per case, so the changes never stack.
    const std::pair<const char*, std::function<void (fixtures::StageHarness&)>> cases[] {
        { "wildcard", [] (fixtures::StageHarness& s) { s.flags.wildcard = true; } },
        { "air knob off", [] (fixtures::StageHarness& s) { s.parameters.set (ids::knobOn::air, 0.0f); } },
        { "air at 0.001", [] (fixtures::StageHarness& s) { s.macros.air = 0.001f; } },
    };

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        fixtures::StageHarness off;
        off.parameters.set (ids::knobOn::air, 1.0f);
        off.macros.air = 0.5f;
        change (off);
        AirExciter exciter (off.refs());
        exciter.prepare (off.spec());

        for (int b = 0; b < 4; ++b)
        {
            auto block = noiseBlock();
            const auto input = block;
            exciter.process (block, off.context(), 0.0f);
            ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
        }

        // The level measure must also stay at zero, not only the audio.
        EXPECT_EQ (exciter.getMeanSquare (0), 0.0f);
    }
}

// At a rate whose Nyquist frequency lies at or below the band's 9.8 kHz there is no air to excite:
// the block passes untouched instead of through a high-pass designed past Nyquist. Just above it the
// exciter works and stays finite and near the input.
TEST_F (AirExciterTest, AddsNothingAtRatesThatCarryNoAirBand)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 19000.0, 19600.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        AirExciter exciter (h.refs());
        exciter.prepare (h.spec (rate));
        // 19600 Hz is exactly twice 9800 Hz, so the rate must be strictly above it to carry the
        // band.
        const auto carriesTheBand = rate > 19600.0;
        auto changed = false;

        for (int b = 0; b < 40; ++b)
        {
            auto block = noiseBlock (2, 0.4f);
            const auto input = block;
            exciter.process (block, h.context(), 0.0f);
            changed = changed || ! fixtures::sameSamples (block, input);

            for (int ch = 0; ch < 2; ++ch)
            {
                // The input peaks at 0.4, so a magnitude of 1 or more would mean the filter ran
                // away.
                ASSERT_LT (block.getMagnitude (ch, 0, block.getNumSamples()), 1.0f) << b;

                if (! carriesTheBand)
                {
                    ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
                }
            }
        }

        // At 22050 Hz the block must change at least once. At every lower rate it must never
        // change.
        EXPECT_EQ (changed, carriesTheBand);
    }
}
