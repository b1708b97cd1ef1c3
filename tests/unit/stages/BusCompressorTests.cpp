/*
 * Tests the bus compressor's settings and its stage. The settings function maps the loudness and
 * smart macros to a ratio and threshold, while attack and release stay fixed. The stage is run
 * next to the framework's compressor set up the same way. Its output must equal a linear blend of
 * dry and compressed samples, weighted by the dynamics amount, the module ramp and whether a
 * multiband ran.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/BusCompressor.h"

#include <gtest/gtest.h>

TEST (BusCompressorSettingsTest, RatioAndThresholdSpanTheirRanges)
{
    const auto neutral = makeBusCompressorSettings (0.0f, 0.0f);
    const auto full = makeBusCompressorSettings (1.0f, 1.0f);

    // Attack and release are the same at both extremes; only the ratio and threshold move with the
    // macros.
    EXPECT_EQ (neutral.attackMs, 22.0f);
    EXPECT_EQ (neutral.releaseMs, 132.0f);
    EXPECT_FLOAT_EQ (neutral.ratio, 1.35f);
    EXPECT_FLOAT_EQ (neutral.thresholdDb, -22.0f);
    EXPECT_FLOAT_EQ (full.ratio, 2.32f);
    EXPECT_FLOAT_EQ (full.thresholdDb, -17.8f);
}

// The stage against the framework's compressor with the same settings, blended by the dynamics
// amount and the module's ramp; beside a multiband that ran it blends in at 35 %, and not at all
// from an amount of 35 % on. Whether it runs or not, it follows the block's macros. A one-channel
// block is compressed alone.
TEST (BusCompressorStage, StepsAsideForAMultibandAtLargeDynamicsAmounts)
{
    struct Case
    {
        bool multibandRan;
        // Each case's expected blend is the fraction of compressed signal in the output.
        float dynPct, ramp, blend; // blend < 0: the stage does not run
        int channels;
    };

    // With a multiband run, an amount of 0.34 blends at 0.35 × 0.34 = 0.119. At 0.35 the stage
    // steps aside entirely. Without a multiband, a ramp of 0.5 halves the 0.62 amount to 0.31.
    const Case cases[] { { true, 0.34f, 1.0f, 0.35f * 0.34f, 2 }, { true, 0.35f, 1.0f, -1.0f, 2 },
                         { false, 0.62f, 1.0f, 0.62f, 2 },        { false, 1.0f, 1.0f, 1.0f, 2 },
                         { false, 0.62f, 0.5f, 0.31f, 2 },        { false, 0.62f, 1.0f, 0.62f, 1 } };

    juce::Random random (17);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dynPct) + (c.multibandRan ? ", multiband ran" : "") + ", ramp "
                      + juce::String (c.ramp) + ", " + juce::String (c.channels) + " channel(s)");
        fixtures::StageHarness h;
        h.flags.dynRun = true;
        h.macros.loudness = 0.4f;
        h.macros.smart = 0.7f;
        h.parameters.set (ids::amount::dynamics, c.dynPct);
        h.moduleRamps[dynamicsRamp] = c.ramp;
        BusCompressor stage (h.refs());
        stage.prepare (h.spec());

        // The reference is built from the harness's macros, so it gets exactly the settings the
        // stage should derive.
        const auto s = makeBusCompressorSettings (h.macros.loudness, h.macros.smart);
        juce::dsp::Compressor<float> reference;
        reference.prepare (h.spec());
        reference.setAttack (s.attackMs);
        reference.setRelease (s.releaseMs);
        reference.setRatio (s.ratio);
        reference.setThreshold (s.thresholdDb);

        for (int b = 0; b < 20; ++b)
        {
            juce::AudioBuffer<float> block (c.channels, h.blockSize);
            fixtures::fillNoise (block, random, 0.7f);
            const auto input = block;
            auto compressed = block;
            stage.process (block, h.context(), c.multibandRan);
            juce::dsp::AudioBlock<float> audio (compressed);
            // The reference processes every block, including skipped ones, so its envelope state
            // follows the same input history as the stage's compressor.
            reference.process (juce::dsp::ProcessContextReplacing<float> (audio));

            if (c.blend < 0.0f)
            {
                ASSERT_TRUE (fixtures::sameSamples (block, input));
                continue;
            }

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < h.blockSize; ++i)
                    ASSERT_NEAR (block.getSample (ch, i),
                                 (1.0f - c.blend) * input.getSample (ch, i) + c.blend * compressed.getSample (ch, i),
                                 1.0e-5f)
                        << b << ", " << i;
        }

        // Even in the case where the stage never blends, its compressor must still carry the
        // settings derived from the block's macros.
        const auto& compressor = stage.getCompressor();
        EXPECT_EQ (compressor.getAttack(), s.attackMs);
        EXPECT_EQ (compressor.getRelease(), s.releaseMs);
        EXPECT_EQ (compressor.getRatio(), s.ratio);
        EXPECT_EQ (compressor.getThreshold(), s.thresholdDb);
    }
}

// With the dynamics module at rest the block passes unchanged.
TEST (BusCompressorStage, DynamicsAtRestPassesTheBlock)
{
    // Only loudness is set, while the dynamics run flag and amount keep the harness's values, so
    // the stage should leave each block unchanged.
    fixtures::StageHarness h;
    h.macros.loudness = 0.4f;
    BusCompressor stage (h.refs());
    stage.prepare (h.spec());
    juce::Random random (2);

    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> block (2, h.blockSize);
        fixtures::fillNoise (block, random, 0.7f);
        const auto input = block;
        stage.process (block, h.context(), false);
        ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
    }
}
