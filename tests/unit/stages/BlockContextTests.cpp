#include "StageHarness.h"

#include <gtest/gtest.h>

namespace
{
    juce::AudioBuffer<float> ramp (int channels, int numSamples, float scale)
    {
        juce::AudioBuffer<float> block (channels, numSamples);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (c, i, scale * (float) (i + 10 * c));

        return block;
    }
} // namespace

// The blend mixes each channel with its own dry copy; a block with more channels than the copy
// blends the extra ones against the last dry channel there is.
TEST (DryBufferTest, BlendsEachChannelWithItsDryCopy)
{
    struct Case
    {
        const char* name;
        int dryChannels, blockChannels;
    };

    const Case cases[] { { "stereo", 2, 2 }, { "one channel", 1, 1 }, { "stereo over a one-channel copy", 1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DryBuffer dry;
        const auto input = ramp (c.dryChannels, 8, 1.0f);
        dry.copyToDryBuffer (input);
        EXPECT_EQ (dry.getNumChannels(), c.dryChannels);

        auto block = ramp (c.blockChannels, 8, -2.0f);
        const auto wet = block;
        dry.blendWithDry (block, 0.25f);

        for (int ch = 0; ch < c.blockChannels; ++ch)
            for (int i = 0; i < 8; ++i)
                EXPECT_FLOAT_EQ (block.getSample (ch, i),
                                 0.75f * input.getSample (juce::jmin (ch, c.dryChannels - 1), i)
                                     + 0.25f * wet.getSample (ch, i))
                    << ch << ", " << i;
    }
}

// From an amount of 0.999 on the block is left as it is; at 0 it is the dry copy exactly.
TEST (DryBufferTest, FullAmountLeavesTheBlockAndNoAmountGivesTheCopy)
{
    fixtures::StageHarness h;
    DryBuffer dry;
    dry.prepare (h.spec());
    const auto input = ramp (2, h.blockSize, 0.01f);
    dry.copyToDryBuffer (input);

    for (const auto amount : { 0.999f, 1.0f })
    {
        auto block = ramp (2, h.blockSize, -0.02f);
        const auto before = block;
        dry.blendWithDry (block, amount);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < h.blockSize; ++i)
                ASSERT_EQ (block.getSample (ch, i), before.getSample (ch, i)) << amount;
    }

    auto block = ramp (2, h.blockSize, -0.02f);
    dry.blendWithDry (block, 0.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < h.blockSize; ++i)
            ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, i));
}

// Prepared, the copy holds two channels; released, it holds none and a blend leaves the block.
TEST (DryBufferTest, PrepareAndRelease)
{
    fixtures::StageHarness h;
    DryBuffer dry;
    dry.prepare (h.spec());
    EXPECT_EQ (dry.getNumChannels(), 2);

    dry.release();
    EXPECT_EQ (dry.getNumChannels(), 0);

    auto block = ramp (2, 8, 1.0f);
    const auto before = block;
    dry.blendWithDry (block, 0.5f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (block.getSample (ch, i), before.getSample (ch, i));
}

TEST (SumOfSquares, PerChannelAndTheirMean)
{
    // Lengths that are and are not a multiple of four.
    for (const int numSamples : { 8, 11 })
    {
        SCOPED_TRACE (numSamples);
        const auto stereo = ramp (2, numSamples, 0.1f);
        double left = 0.0, right = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            left += (double) stereo.getSample (0, i) * stereo.getSample (0, i);
            right += (double) stereo.getSample (1, i) * stereo.getSample (1, i);
        }

        const auto sums = sumOfSquares (stereo);
        EXPECT_NEAR (sums.left, left, 1.0e-12 * left);
        EXPECT_NEAR (sums.right, right, 1.0e-12 * right);
        EXPECT_NEAR (sums.mean(), 0.5 * (left + right), 1.0e-12 * right);

        // A one-channel block counts channel 0 for both sides.
        const auto mono = sumOfSquares (ramp (1, numSamples, 0.1f));
        EXPECT_EQ (mono.left, sums.left);
        EXPECT_EQ (mono.right, sums.left);
    }

    const auto none = sumOfSquares (juce::AudioBuffer<float>());
    EXPECT_EQ (none.left, 0.0);
    EXPECT_EQ (none.right, 0.0);
}
