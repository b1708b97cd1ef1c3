#include "Noise.h"
#include "processor/dsp/SaturatingBiquad.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    using dsp::makePeak;
    using dsp::SaturatingBiquad;

    std::vector<float> noise (int length, int seed)
    {
        return fixtures::noiseSamples (length, seed);
    }
} // namespace

TEST (SaturatingBiquad, PassesItsInputUnchangedAfterConstructionAndReset)
{
    const auto input = noise (512, 1);

    SaturatingBiquad stage;

    for (const auto x : input)
        ASSERT_EQ (stage.processSample (0, x), x);

    stage.setTarget (makePeak (48000.0, 1000.0f, 2.0f, 9.0f), 1.5, 1.0);

    for (const auto x : input)
        stage.processSample (1, x);

    stage.reset();

    for (const auto x : input)
    {
        ASSERT_EQ (stage.processSample (0, x), x);
        ASSERT_EQ (stage.processSample (1, x), x);
    }
}

TEST (SaturatingBiquad, ChannelIndexIsClampedToTheTwoChannels)
{
    struct Case
    {
        int given, used;
    };

    const auto first = noise (256, 2);
    const auto second = noise (256, 3);

    for (const auto c : { Case { 5, 1 }, Case { 2, 1 }, Case { -1, 0 }, Case { -7, 0 } })
    {
        SaturatingBiquad clamped, reference;

        for (auto* stage : { &clamped, &reference })
            stage->setTarget (makePeak (48000.0, 800.0f, 1.0f, 12.0f), 1.3, 1.0);

        // The state left by the out-of-range index must be the clamped channel's.
        for (size_t n = 0; n < first.size(); ++n)
            ASSERT_EQ (clamped.processSample (c.given, first[n]), reference.processSample (c.used, first[n]));

        for (size_t n = 0; n < second.size(); ++n)
        {
            ASSERT_EQ (clamped.processSample (c.used, second[n]), reference.processSample (c.used, second[n]));
            ASSERT_EQ (clamped.processSample (1 - c.used, second[n]), reference.processSample (1 - c.used, second[n]));
        }
    }
}

TEST (SaturatingBiquad, CoefficientsGlideBy016AndMixBy009PerSample)
{
    // A tiny input keeps tanh linear, so the output is x + mix * (b0 * x - x) with identity poles.
    constexpr float x = 1.0e-4f;
    SaturatingBiquad stage;
    stage.setTarget ({ 0.5, 0.0, 0.0, 0.0, 0.0 }, 1.0, 1.0);

    for (int n = 1; n <= 60; ++n)
    {
        const auto mix = 1.0 - std::pow (0.91, n);
        const auto b0 = 0.5 + 0.5 * std::pow (0.84, n);
        const auto expected = (double) x + mix * (b0 * (double) x - (double) x);
        ASSERT_NEAR ((double) stage.processSample (0, x), expected, 1.0e-6 * (double) x) << "sample " << n;
    }
}

TEST (SaturatingBiquad, MixReaches0991After50Samples)
{
    // Identity coefficients and unit drive: the output is x + mix * (tanh x - x).
    constexpr float x = 1.0f;
    SaturatingBiquad stage;
    stage.setTarget ({}, 1.0, 1.0);

    float output = 0.0f;

    for (int n = 0; n < 50; ++n)
        output = stage.processSample (0, x);

    const auto mix = ((double) output - 1.0) / (std::tanh (1.0) - 1.0);
    EXPECT_NEAR (mix, 1.0 - std::pow (0.91, 50), 1.0e-6);
    EXPECT_NEAR (mix, 0.991, 0.0005);
}

TEST (SaturatingBiquad, DriveHoldsLargeInputsNearOneOverDrive)
{
    SaturatingBiquad stage;
    stage.setTarget ({}, 1.1, 1.0);

    for (int n = 0; n < 400; ++n)
        stage.processSample (0, 0.0f);

    struct Case
    {
        float input;
        double expected, tolerance;
    };

    for (const auto c : { Case { 10.0f, 1.0 / 1.1, 1.0e-6 }, Case { -25.0f, -1.0 / 1.1, 1.0e-6 },
                          Case { 3.0f, std::tanh (3.3) / 1.1, 1.0e-6 }, Case { 1.0e-3f, 1.0e-3, 1.0e-9 } })
        EXPECT_NEAR ((double) stage.processSample (0, c.input), c.expected, c.tolerance) << "input " << c.input;
}

TEST (SaturatingBiquad, ARunOfFramesIsTheSameAsSampleBySample)
{
    struct Run
    {
        int length;
        double gainDb, drive, mix;
    };

    // Settings move between runs, so that runs start gliding and settle part way; a mix of 0 leaves the
    // drive out altogether.
    const Run runs[] { { 1, 9.0, 1.5, 1.0 },   { 300, 9.0, 1.5, 1.0 }, { 7, -6.0, 2.2, 0.6 },   { 64, -6.0, 2.2, 0.6 },
                       { 500, 3.0, 1.1, 0.0 }, { 33, 12.0, 3.0, 1.0 }, { 1000, 12.0, 3.0, 1.0 } };

    SaturatingBiquad byRun, bySample;
    auto seed = 10;

    for (const auto& r : runs)
    {
        const auto target = makePeak (48000.0, 1200.0f, 1.4f, (float) r.gainDb);
        byRun.setTarget (target, r.drive, r.mix);
        bySample.setTarget (target, r.drive, r.mix);

        auto left = noise (r.length, seed++), right = noise (r.length, seed++);
        const auto inLeft = left, inRight = right;
        byRun.process (left.data(), right.data(), r.length);

        for (size_t n = 0; n < inLeft.size(); ++n)
        {
            ASSERT_EQ (left[n], bySample.processSample (0, inLeft[n])) << "run of " << r.length << ", frame " << n;
            ASSERT_EQ (right[n], bySample.processSample (1, inRight[n])) << "run of " << r.length << ", frame " << n;
        }
    }
}

TEST (SaturatingBiquad, ComesBackFromMixZeroAsFromSilence)
{
    // Settled at mix 0 the stage passes its input untouched; brought back, it filters as a stage that
    // heard only silence would, whatever it was given while out.
    const auto target = makePeak (48000.0, 900.0f, 1.2f, 10.0f);
    const auto loud = noise (600, 40), comeback = noise (300, 41);
    const std::vector<float> silence (loud.size(), 0.0f);

    for (const auto byRun : { false, true })
    {
        SaturatingBiquad heard, quiet;
        heard.setTarget (target, 1.4, 1.0);
        quiet.setTarget (target, 1.4, 1.0);

        const auto run = [byRun] (SaturatingBiquad& stage, std::vector<float> left)
        {
            auto right = left;

            if (byRun)
            {
                stage.process (left.data(), right.data(), (int) left.size());
            }
            else
            {
                for (size_t n = 0; n < left.size(); ++n)
                {
                    left[n] = stage.processSample (0, left[n]);
                    right[n] = stage.processSample (1, right[n]);
                }
            }

            EXPECT_EQ (left, right);
            return left;
        };

        run (heard, loud);
        run (quiet, silence);
        heard.setTarget (target, 1.4, 0.0);
        quiet.setTarget (target, 1.4, 0.0);
        const auto out = run (heard, loud);
        run (quiet, silence);

        // Past the glide the output is the input, bit for bit.
        for (size_t n = 400; n < loud.size(); ++n)
            ASSERT_EQ (out[n], loud[n]) << "frame " << n;

        heard.setTarget (target, 1.4, 1.0);
        quiet.setTarget (target, 1.4, 1.0);
        EXPECT_EQ (run (heard, comeback), run (quiet, comeback)) << (byRun ? "by run" : "by sample");
    }
}

TEST (SaturatingBiquad, StaysWithin1e6OfTheStageInDoublePrecision)
{
    // The stage as it is defined, every step in double precision with the library's tanh; the stage
    // itself evaluates its tanh in single precision.
    struct Reference
    {
        dsp::BiquadCoefficients c;
        double drive, s1 = 0.0, s2 = 0.0;

        float process (float x)
        {
            const auto in = (double) x;
            const auto y = c.b0 * in + s1;
            s1 = c.b1 * in - c.a1 * y + s2;
            s2 = c.b2 * in - c.a2 * y;
            return (float) (std::tanh (drive * y) / drive);
        }
    };

    struct Case
    {
        float frequencyHz, gainDb;
        double drive;
        float amplitude;
    };

    // Quiet and loud inputs, from the bank's own drives to strong ones, and a boost that pushes the
    // tanh past its clamp.
    const Case cases[] { { 320.0f, -1.95f, 1.05, 0.1f },
                         { 2600.0f, 6.0f, 1.09, 1.0f },
                         { 9000.0f, 12.0f, 1.1, 4.0f },
                         { 1000.0f, 24.0f, 3.0, 8.0f } };

    for (const auto& c : cases)
    {
        const auto design = makePeak (48000.0, c.frequencyHz, 2.0f, c.gainDb);
        SaturatingBiquad stage;
        stage.setTarget (design, c.drive, 1.0);

        // Past the glide, so that the stage runs its settled path.
        std::vector<float> warmUp (2000, 0.0f), warmUpRight = warmUp;
        stage.process (warmUp.data(), warmUpRight.data(), (int) warmUp.size());

        Reference left { design, c.drive }, right { design, c.drive };
        auto l = fixtures::noiseSamples (4096, 50, c.amplitude), r = fixtures::noiseSamples (4096, 51, c.amplitude);
        const auto inLeft = l, inRight = r;
        stage.process (l.data(), r.data(), (int) l.size());

        for (size_t n = 0; n < l.size(); ++n)
        {
            ASSERT_NEAR (l[n], left.process (inLeft[n]), 1.0e-6) << c.frequencyHz << " Hz, frame " << n;
            ASSERT_NEAR (r[n], right.process (inRight[n]), 1.0e-6) << c.frequencyHz << " Hz, frame " << n;
        }
    }
}

TEST (SaturatingBiquad, AChainGivesTheBitsOfEachStageInTurnOnEveryPath)
{
    using Path = SaturatingBiquad::ChainPath;
    std::vector<Path> paths { Path::baseline };

    if (SaturatingBiquad::hasWideChainPath())
        paths.push_back (Path::fastest);

    struct Run
    {
        int length;
        float gainDb;
        double mix;
    };

    // Runs of every length around the groups of four frames; settings that move part way through, so
    // that runs start gliding and settle; a stage at mix 0 or part mix, which the chain leaves to the
    // stages themselves.
    const Run runs[] { { 0, 6.0f, 1.0 },  { 1, 6.0f, 1.0 },    { 300, 6.0f, 1.0 }, { 3, 6.0f, 1.0 },
                       { 4, 6.0f, 1.0 },  { 5, 6.0f, 1.0 },    { 7, 6.0f, 1.0 },   { 64, -9.0f, 1.0 },
                       { 65, 9.0f, 1.0 }, { 400, 9.0f, 0.0 },  { 129, 9.0f, 0.0 }, { 300, 9.0f, 0.6 },
                       { 37, 9.0f, 0.6 }, { 500, 12.0f, 1.0 }, { 511, 12.0f, 1.0 } };

    constexpr int longestChain = 6;

    for (const auto path : paths)
    {
        for (int numStages = 1; numStages <= longestChain; ++numStages)
        {
            SaturatingBiquad chained[longestChain], alone[longestChain];
            auto seed = 100;

            for (const auto& r : runs)
            {
                for (int s = 0; s < numStages; ++s)
                {
                    // Only the last stage takes the run's mix, so the others keep filtering.
                    const auto target = makePeak (48000.0, 300.0f + 900.0f * (float) s, 1.3f, r.gainDb);
                    const auto mix = s == numStages - 1 ? r.mix : 1.0;
                    chained[s].setTarget (target, 1.05 + 0.3 * (double) s, mix);
                    alone[s].setTarget (target, 1.05 + 0.3 * (double) s, mix);
                }

                auto left = fixtures::noiseSamples (r.length, seed++, 2.0f);
                auto right = fixtures::noiseSamples (r.length, seed++, 2.0f);
                auto expectedLeft = left, expectedRight = right;

                SaturatingBiquad::processChain (chained, numStages, left.data(), right.data(), r.length, path);

                for (int s = 0; s < numStages; ++s)
                    alone[s].process (expectedLeft.data(), expectedRight.data(), r.length);

                for (size_t n = 0; n < left.size(); ++n)
                {
                    ASSERT_EQ (std::memcmp (&left[n], &expectedLeft[n], sizeof (float)), 0)
                        << (path == Path::baseline ? "baseline, " : "fastest, ") << numStages << " stages, run of "
                        << r.length << ", frame " << n;
                    ASSERT_EQ (std::memcmp (&right[n], &expectedRight[n], sizeof (float)), 0)
                        << (path == Path::baseline ? "baseline, " : "fastest, ") << numStages << " stages, run of "
                        << r.length << ", frame " << n;
                }
            }
        }
    }
}

TEST (SaturatingBiquad, AChainOnOneBufferForBothChannelsIsEachStageInTurn)
{
    // A single buffer given as both channels goes through the stages one after the other, as each
    // stage's own run treats it.
    constexpr int numStages = 3;
    SaturatingBiquad chained[numStages], alone[numStages];

    for (int s = 0; s < numStages; ++s)
    {
        const auto target = makePeak (48000.0, 500.0f + 1500.0f * (float) s, 1.1f, 8.0f);
        chained[s].setTarget (target, 1.2, 1.0);
        alone[s].setTarget (target, 1.2, 1.0);
    }

    // Different histories leave the two channels' states apart, so that the order matters.
    for (auto* stages : { chained, alone })
    {
        auto left = fixtures::noiseSamples (300, 7, 1.5f), right = fixtures::noiseSamples (300, 8, 1.5f);

        for (int s = 0; s < numStages; ++s)
            stages[s].process (left.data(), right.data(), (int) left.size());
    }

    for (const auto length : { 400, 64, 37 })
    {
        auto samples = fixtures::noiseSamples (length, length, 1.5f);
        auto expected = samples;
        SaturatingBiquad::processChain (chained, numStages, samples.data(), samples.data(), length);

        for (auto& stage : alone)
            stage.process (expected.data(), expected.data(), length);

        ASSERT_EQ (samples, expected) << "run of " << length;
    }
}
