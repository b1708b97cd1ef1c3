/*
 * Tests the sub-harmonics stage through a stage harness. Each case sets the sub macro, the amount
 * parameter or the block flags, prepares a fresh stage and processes seeded noise blocks. It then
 * compares the output with a reference model or with the untouched input. The reference also
 * re-runs the one-pole low band per state and checks the low states the stage reports.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/dsp/Math.h"
#include "processor/stages/SubHarmonics.h"

#include <gtest/gtest.h>

#include <functional>

using fixtures::noiseBlock;

// The driven part of a one-pole low-pass at 155 Hz is added by the sub macro and the amount; a
// one-channel block feeds channel 0 to both states and writes channel 0 only.
TEST (SubHarmonicsStage, ShapesTheBandBelow155HzAndAOneChannelBlockFeedsBothStates)
{
    juce::Random random (17);

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        fixtures::StageHarness h;
        h.macros.sub = 0.6f;
        h.parameters.set (ids::amount::subHarmonics, 0.5f);
        SubHarmonics stage (h.refs());
        stage.prepare (h.spec());

        // Drive and amount are modelled on the sub macro scaled by the amount parameter: sub 0.6
        // gives drive 1.18 + 2.04 = 3.22 and amount (0.01 + 0.027) × 0.5 = 0.0185.
        const auto drive = 1.18f + 3.4f * h.macros.sub;
        const auto amount = (0.01f + 0.045f * h.macros.sub) * 0.5f;
        const auto lowCoefficient = dsp::onePoleCoefficient (h.rate, 155.0f);
        float states[2] {};

        for (int b = 0; b < 10; ++b)
        {
            auto block = noiseBlock (random, channels, 0.6f);
            const auto input = block;
            stage.process (block, h.context());

            for (int i = 0; i < h.blockSize; ++i)
                for (int s = 0; s < 2; ++s)
                {
                    // With one channel, jmin maps state 1 to channel 0, so both states follow the
                    // same input while only channel 0 is compared.
                    const auto x = input.getSample (juce::jmin (s, channels - 1), i);
                    states[s] += (x - states[s]) * lowCoefficient;

                    if (s < channels)
                    {
                        ASSERT_NEAR (block.getSample (s, i), x + (std::tanh (drive * states[s]) - states[s]) * amount,
                                     1.0e-6f)
                            << b << ", " << i;
                    }
                }
        }

        // Exact equality, not a tolerance: after ten blocks the reference states must match the
        // stage's bit for bit.
        EXPECT_EQ (stage.getLowState (0), states[0]);
        EXPECT_EQ (stage.getLowState (1), states[1]);
    }
}

// With no amount the block passes unchanged, while the band's state still follows the signal.
TEST (SubHarmonicsStage, NoAmountPassesTheBlockAndTheBandStillFollows)
{
    juce::Random random (3);
    fixtures::StageHarness h;
    h.macros.sub = 0.6f;
    h.parameters.set (ids::amount::subHarmonics, 0.0f);
    SubHarmonics stage (h.refs());
    stage.prepare (h.spec());

    auto block = noiseBlock (random, 2, 0.6f);
    const auto input = block;
    stage.process (block, h.context());

    EXPECT_TRUE (fixtures::sameSamples (block, input));
    // A nonzero low state shows the filter ran even though nothing was mixed in.
    EXPECT_NE (stage.getLowState (0), 0.0f);
}

// Each case disables the band from an otherwise active setup; the untouched block and a zero low
// state show the band never ran.
TEST (SubHarmonicsStage, StaysOffInVoiceModeOnTheWildcardPathAndBelowItsMacroThreshold)
{
    const std::pair<const char*, std::function<void (fixtures::StageHarness&)>> cases[] {
        { "voice mode", [] (fixtures::StageHarness& h) { h.flags.voice = true; } },
        { "wildcard", [] (fixtures::StageHarness& h) { h.flags.wildcard = true; } },
        { "sub at 0.03", [] (fixtures::StageHarness& h) { h.macros.sub = 0.03f; } },
        { "sub at 0", [] (fixtures::StageHarness& h) { h.macros.sub = 0.0f; } },
    };

    juce::Random random (5);

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        fixtures::StageHarness h;
        h.macros.sub = 0.6f;
        // The change runs after sub is set to 0.6, so the two sub cases override it.
        change (h);
        SubHarmonics stage (h.refs());
        stage.prepare (h.spec());

        for (int b = 0; b < 4; ++b)
        {
            auto block = noiseBlock (random, 2, 0.5f);
            const auto input = block;
            stage.process (block, h.context());
            ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
        }

        EXPECT_EQ (stage.getLowState (0), 0.0f);
    }
}
