/*
 * Checks the Width stage in two ways: widthFactor against a table of voice flag, mix mode and
 * macro width, and the stage's output against a sample-by-sample reference built from JUCE filters
 * that carries its own state across blocks. A second test shows that with the module not running,
 * or with a zero width amount, the block comes out exactly as it went in.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/dsp/Math.h"
#include "processor/stages/Width.h"

#include <gtest/gtest.h>

#include <array>

using fixtures::noiseBlock;

// Each row pairs a voice flag, mix mode and macro width with the expected factor. The last row
// shows width 0 giving a factor of 1, which in the reference leaves the side exactly as it was,
// since sideLow + (side − sideLow) × 1 = side.
TEST (WidthFactor, ByBeastModeAndVoiceMode)
{
    struct Case
    {
        bool voice;
        MixMode mixMode;
        float width, factor;
    };

    const Case cases[] { { false, MixMode::transparent, 1.0f, 3.25f },
                         { false, MixMode::smallBeast, 1.0f, 3.7f },
                         { false, MixMode::totalBeast, 0.5f, 2.6f },
                         { true, MixMode::totalBeast, 1.0f, 1.75f },
                         { false, MixMode::smallBeast, 0.0f, 1.0f } };

    // The streamed values name the failing row, with the mix mode shown as its index.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (widthFactor (c.voice, c.mixMode, c.width), c.factor)
            << c.voice << ", " << toIndex (c.mixMode) << ", " << c.width;
}

// The same stage sample by sample with the framework's filters: the side above 540 Hz scaled around
// its own low-passed part, quiet side content decorrelated by two all-passes, the result blended
// by the width amount and the module's ramp. A one-channel block is both sides of itself.
TEST (WidthStage, FollowsItsFormulaWithTheFrameworkFilters)
{
    juce::Random random (17);

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        fixtures::StageHarness h;
        // Total-beast mode and a 0.7 width amount match the mode and amount the reference below
        // assumes, so the parameters and the formula must change together.
        h.parameters.set (ids::engine::mixMode, plainValueOf (MixMode::totalBeast));
        h.parameters.set (ids::amount::width, 0.7f);
        h.flags.widthRun = true;
        h.macros.width = 0.6f;
        h.moduleRamps[widthRamp] = 0.5f;
        Width stage (h.refs());
        stage.prepare (h.spec());

        // The reference takes the factor with voice off and the same mix mode and macro width the
        // harness was given.
        const auto f = widthFactor (false, MixMode::totalBeast, h.macros.width);
        // The dry/wet blend is the width amount times the module ramp, 0.7 × 0.5 = 0.35, so each
        // expected sample is 0.65 of the dry input plus 0.35 of the wet value.
        const auto blend = 0.7f * 0.5f;
        const auto sideCoefficient = dsp::onePoleCoefficient (h.rate, 235.0f);
        // Each side gets its own splitter and all-pass, each prepared for one channel, so left and
        // right keep separate filter state. The two all-passes use different cutoffs, so their
        // outputs differ even for equal inputs.
        std::array<juce::dsp::LinkwitzRileyFilter<float>, 2> split;
        std::array<juce::dsp::FirstOrderTPTFilter<float>, 2> allpass;
        const juce::dsp::ProcessSpec mono { h.rate, (juce::uint32) h.blockSize, 1 };

        for (size_t c = 0; c < 2; ++c)
        {
            split[c].prepare (mono);
            split[c].setCutoffFrequency (540.0f);
            allpass[c].prepare (mono);
            allpass[c].setType (juce::dsp::FirstOrderTPTFilterType::allpass);
            allpass[c].setCutoffFrequency (c == 0 ? 2920.0f : 6550.0f);
        }

        // The low-passed side lives outside the block loop, as the stage's own state must, so
        // every block continues from where the previous one left it.
        float sideLow = 0.0f;

        // Thirteen blocks: the last one starts from the side state the twelfth left.
        for (int b = 0; b < 13; ++b)
        {
            // Quiet enough that the decorrelation term stays in.
            auto block = noiseBlock (random, channels, b < 6 ? 0.02f : 0.5f);
            // A copy taken before processing, because process overwrites the block in place and
            // the expected value needs the dry input.
            const auto input = block;
            stage.process (block, h.context());

            for (int i = 0; i < h.blockSize; ++i)
            {
                // With one channel, channels − 1 is 0, so both sides read the same sample. The
                // identical splitters then give equal bands and a side of 0, but the all-pass
                // difference is still not zero.
                const auto xL = input.getSample (0, i), xR = input.getSample (channels - 1, i);
                // Filled by processSample through its out-parameters: the low band and the high
                // band of each side.
                float lowL, highL, lowR, highR;
                split[0].processSample (0, xL, lowL, highL);
                split[1].processSample (0, xR, lowR, highR);
                const auto side = (highL - highR) / 2.0f;
                sideLow += (side - sideLow) * sideCoefficient;
                const auto scaled = sideLow + (side - sideLow) * f;
                const auto apL = allpass[0].processSample (0, highL), apR = allpass[1].processSample (0, highR);
                // For example, |side| = 0.01 gives 1 − 0.26 = 0.74. At |side| of 1/26 (about
                // 0.038) or more the fade clamps to 0 and the decorrelation term drops out, which
                // is why most samples in the louder 0.5 blocks lose it.
                const auto fade = dsp::clamp01 (1.0f - 26.0f * std::abs (side));
                const auto S = scaled + 0.92f * h.macros.width * fade * (apL - apR) / 2.0f;
                const auto mid = (lowL + lowR) / 2.0f + (highL + highR) / 2.0f;
                const float wet[] { mid + S, mid - S };

                // For a one-channel block only wet[0] is compared, since only channel 0 exists.
                for (int c = 0; c < channels; ++c)
                    ASSERT_NEAR (block.getSample (c, i), (1.0f - blend) * input.getSample (c, i) + blend * wet[c],
                                 1.0e-6f)
                        << b << ", " << i;
            }
        }
    }
}

// Off, or with no width amount (fully blended back to the dry copy), the block passes unchanged.
TEST (WidthStage, NotRunningOrWithNoAmountPassesTheBlock)
{
    struct Case
    {
        const char* name;
        bool run;
        float amount;
    };

    // One case switches the module off with full amount, the other runs it with zero amount, so
    // each condition is shown to pass the block on its own.
    const Case cases[] { { "module at rest", false, 1.0f }, { "no width amount", true, 0.0f } };
    juce::Random random (9);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fixtures::StageHarness h;
        h.parameters.set (ids::amount::width, c.amount);
        h.flags.widthRun = c.run;
        h.macros.width = 0.6f;
        Width stage (h.refs());
        stage.prepare (h.spec());

        // Four blocks, so the block has to stay unchanged after the first call too, not just on
        // it.
        for (int b = 0; b < 4; ++b)
        {
            auto block = noiseBlock (random, 2, 0.3f);
            const auto input = block;
            stage.process (block, h.context());
            // sameSamples asks for identical samples, with no tolerance.
            ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
        }
    }
}
