#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/dsp/LoudnessMeter.h"
#include "processor/stages/OutputGain.h"

#include <gtest/gtest.h>

namespace
{
    float dB (float decibels)
    {
        return std::pow (10.0f, decibels / 20.0f);
    }

    // The output gain stage alone; a test changes parameters through the harness.
    struct OutputGainTest : public ::testing::Test
    {
        fixtures::StageHarness h;
        OutputGain stage { h.refs() };
        juce::Random random { 17 };

        void SetUp() override { stage.prepare (h.spec()); }

        // The gain the stage applies to a block of `channels` once the target's offset has settled
        // under a steady loudness reading.
        float settledGain (float measuredLoudness = dsp::LoudnessMeter::noReadingLufs, int channels = 2)
        {
            for (int b = 0; b < 400; ++b)
            {
                juce::AudioBuffer<float> block (2, h.blockSize);
                fixtures::fillNoise (block, random, 0.5f);
                stage.process (block, measuredLoudness);
            }

            juce::AudioBuffer<float> ones (channels, h.blockSize);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, h.blockSize);

            stage.process (ones, measuredLoudness);
            return ones.getSample (channels - 1, 5);
        }
    };
} // namespace

TEST (OutputTables, TargetsTrimsAndCeilings)
{
    struct Target
    {
        OutputTarget target;
        float lufs, offsetDb, ceilingDb;
    };

    const Target targets[] { { OutputTarget::custom, -14.0f, 0.0f, 0.0f },
                             { OutputTarget::livePa, -12.0f, -1.0f, -0.8f },
                             { OutputTarget::youTube, -14.0f, -2.2f, -1.0f },
                             { OutputTarget::streamingSafe, -16.0f, -3.5f, -1.2f },
                             { OutputTarget::broadcast, -23.0f, -8.5f, -2.0f } };

    for (const auto& t : targets)
    {
        EXPECT_EQ (targetLoudnessLufs (t.target), t.lufs) << toIndex (t.target);
        EXPECT_EQ (targetGainOffsetDb (t.target), t.offsetDb) << toIndex (t.target);
        EXPECT_EQ (targetCeilingDb (t.target), t.ceilingDb) << toIndex (t.target);
    }

    EXPECT_EQ (outputTrimDb (OutputPad::zeroDb), 0.0f);
    EXPECT_EQ (outputTrimDb (OutputPad::minus3Db), -3.0f);
    EXPECT_EQ (outputTrimDb (OutputPad::minus6Db), -6.0f);

    // A value outside the choices reads as "Custom" and no pad, never past a table.
    for (const auto outside : { -1, numChoices<OutputTarget> })
    {
        const auto target = static_cast<OutputTarget> (outside);
        EXPECT_EQ (targetLoudnessLufs (target), -14.0f) << outside;
        EXPECT_EQ (targetGainOffsetDb (target), 0.0f) << outside;
        EXPECT_EQ (targetCeilingDb (target), 0.0f) << outside;
    }

    EXPECT_EQ (outputTrimDb (static_cast<OutputPad> (numChoices<OutputPad>)), 0.0f);

    EXPECT_EQ (outputCeilingDb (OutputTarget::youTube, -1.0f), -1.0f);
    EXPECT_EQ (outputCeilingDb (OutputTarget::broadcast, -1.0f), -2.0f);
    EXPECT_EQ (outputCeilingDb (OutputTarget::livePa, -6.0f), -6.0f);
}

TEST (OutputTables, LoudnessCorrectionOnlyLowersTheGain)
{
    EXPECT_NEAR (loudnessCorrectionDb (OutputTarget::youTube, -10.0f), -1.4f, 1.0e-5f); // 4 dB over a -14 target
    EXPECT_EQ (loudnessCorrectionDb (OutputTarget::youTube, -70.0f), 0.0f);             // no reading
    EXPECT_EQ (loudnessCorrectionDb (OutputTarget::youTube, -20.0f), 0.0f);             // quieter than the target
    EXPECT_EQ (loudnessCorrectionDb (OutputTarget::broadcast, 0.0f), -6.0f);            // at most 6 dB
    EXPECT_EQ (loudnessCorrectionDb (OutputTarget::custom, -5.0f), 0.0f);               // "Custom" follows no reading
}

// "output" -3 dB, "outputgain" -3 dB and YouTube's -2.2 dB, no loudness reading yet; a one-channel
// block gets the same gain.
TEST_F (OutputGainTest, DefaultStaticGainIsMinus8Point2Decibels)
{
    EXPECT_NEAR (settledGain(), dB (-8.2f), 1.0e-5f);
    EXPECT_NEAR (settledGain (dsp::LoudnessMeter::noReadingLufs, 1), dB (-8.2f), 1.0e-5f);
}

TEST_F (OutputGainTest, ALowerLimiterCeilingPadsTheLevelBeforeTheClipper)
{
    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::livePa));
    h.parameters.set (ids::output::limiterCeiling, 0.0f);
    const auto atTargetCeiling = settledGain();
    EXPECT_NEAR (atTargetCeiling, dB (-3.0f - 3.0f - 1.0f), 1.0e-5f);

    h.parameters.set (ids::output::limiterCeiling, -6.0f);
    EXPECT_NEAR (settledGain(), dB (-3.0f - 3.0f - 1.0f - 5.2f), 1.0e-5f);

    // Without the limiter there is no pad.
    h.parameters.set (ids::module::limiter, 0.0f);
    EXPECT_NEAR (settledGain(), atTargetCeiling, 1.0e-5f);
}

TEST_F (OutputGainTest, TheMeasuredLoudnessLowersTheTargetOffsetStepByStep)
{
    juce::AudioBuffer<float> block (2, h.blockSize);
    fixtures::fillNoise (block, random, 0.5f);
    stage.process (block, -10.0f);
    EXPECT_NEAR (stage.getTargetOffsetDb(), 0.08f * (-2.2f - 1.4f), 1.0e-6f);

    EXPECT_NEAR (settledGain (-10.0f), dB (-3.0f - 3.0f - 2.2f - 1.4f), 1.0e-5f);

    // "Custom" follows no reading and has no offset; its ceiling is 0 dBFS, so the default -1 dB
    // limiter ceiling pads by 1 dB.
    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::custom));
    EXPECT_NEAR (settledGain (-10.0f), dB (-3.0f - 3.0f - 1.0f), 1.0e-5f);
}

// At unity output gain, no pad, "Custom" and a limiter ceiling at 0 dBFS the block passes unchanged.
TEST_F (OutputGainTest, UnityGainPassesTheBlock)
{
    h.parameters.set (ids::output::gain, 0.0f);
    h.parameters.set (ids::output::pad, plainValueOf (OutputPad::zeroDb));
    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::custom));
    h.parameters.set (ids::output::limiterCeiling, 0.0f);

    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> block (2, h.blockSize);
        fixtures::fillNoise (block, random, 0.5f);
        const auto input = block;
        stage.process (block, -10.0f);
        ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
    }
}

// From a resume, the target's offset may have far to go (here from 0 dB to -3.6 dB): it then glides
// across every block until it has caught up, where it would otherwise step at each block's start.
TEST_F (OutputGainTest, AfterAResumeTheTargetOffsetGlidesUntilItHasCaughtUp)
{
    const auto settled = dB (-3.0f - 3.0f - 2.2f - 1.4f);
    auto previous = 0.0f;
    auto largestStep = 0.0f;

    // A block of ones shows the gain at every sample.
    for (int b = 0; b < 200; ++b)
    {
        juce::AudioBuffer<float> ones (2, h.blockSize);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, h.blockSize);

        stage.process (ones, -10.0f, b == 0);

        for (int i = 0; i < h.blockSize; ++i)
        {
            if (b > 0 || i > 0)
                largestStep = std::max (largestStep, std::abs (ones.getSample (0, i) - previous));

            previous = ones.getSample (0, i);
        }
    }

    // Stepping, the second block alone would jump by 8 % of 3.3 dB, about 0.015 in gain.
    EXPECT_LT (largestStep, 0.0002f);
    EXPECT_NEAR (previous, settled, 1.0e-4f);
}
