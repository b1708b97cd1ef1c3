/*
 * Checks dsp::FirstOrderTpt, dsp::LinkwitzRileySplit and dsp::StereoTptHighPass against the
 * framework's FirstOrderTPTFilter, LinkwitzRileyFilter and high-pass StateVariableTPTFilter,
 * demanding exactly equal floats sample by sample. Each filter under test gets the same spec and
 * cut-off as its reference before the same input runs through both. Another test checks that the
 * inline filters stay finite with cut-offs at or above Nyquist.
 */
#include "Noise.h"
#include "processor/dsp/TptFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The inline TPT filters compute, sample for sample, what the framework's classes compute.

namespace
{
    // At 48 kHz Nyquist is 24 kHz; every cut-off in the matching tests lies below it.
    constexpr double rate = 48000.0;
    constexpr int numSamples = 4096;

    std::vector<float> noise (int seed)
    {
        return fixtures::noiseSamples (numSamples, seed, 0.8f);
    }

    // One channel and blocks of up to 512; the per-sample tests use channel 0 only.
    const juce::dsp::ProcessSpec monoSpec { rate, 512, 1 };
} // namespace

TEST (TptFilters, FirstOrderTptMatchesTheFrameworkLowPassAndAllPass)
{
    // From 30 Hz up to 20 kHz, close to the 24 kHz Nyquist, where the prewarped coefficients
    // change fastest.
    for (const auto cutoff : { 30.0f, 2920.0f, 6550.0f, 20000.0f })
    {
        SCOPED_TRACE (cutoff);
        juce::dsp::FirstOrderTPTFilter<float> lowPass, allPass;

        for (auto* f : { &lowPass, &allPass })
        {
            f->prepare (monoSpec);
            f->setCutoffFrequency (cutoff);
        }

        lowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        allPass.setType (juce::dsp::FirstOrderTPTFilterType::allpass);

        // Two instances, because each keeps its own state: one serves only lowPass and the other
        // only allPass, matching the two framework filters.
        dsp::FirstOrderTpt<float> ours[2];

        for (auto& f : ours)
        {
            f.prepare (monoSpec);
            f.setCutoffFrequency (cutoff);
        }

        for (const auto x : noise (3))
        {
            ASSERT_EQ (ours[0].lowPass (x), lowPass.processSample (0, x));
            ASSERT_EQ (ours[1].allPass (x), allPass.processSample (0, x));
        }
    }
}

TEST (TptFilters, LinkwitzRileySplitMatchesTheFrameworkCrossover)
{
    for (const auto cutoff : { 60.0f, 540.0f, 9000.0f })
    {
        SCOPED_TRACE (cutoff);
        juce::dsp::LinkwitzRileyFilter<float> theirs;
        theirs.prepare (monoSpec);
        theirs.setCutoffFrequency (cutoff);

        dsp::LinkwitzRileySplit<float> ours;
        ours.prepare (monoSpec);
        ours.setCutoffFrequency (cutoff);

        for (const auto x : noise (4))
        {
            float lowTheirs, highTheirs, lowOurs, highOurs;
            // The framework writes the low and high band into the two references; split fills ours
            // the same way.
            theirs.processSample (0, x, lowTheirs, highTheirs);
            ours.split (x, lowOurs, highOurs);
            ASSERT_EQ (lowOurs, lowTheirs);
            ASSERT_EQ (highOurs, highTheirs);
        }
    }
}

TEST (TptFilters, CutoffsAtOrAboveNyquistStayStable)
{
    // At 8 kHz Nyquist is 4 kHz, so both the 6550 Hz and the 5000 Hz cut-off lie above it; only
    // finite output is asserted, no particular response.
    const juce::dsp::ProcessSpec lowRate { 8000.0, 512, 1 };
    dsp::FirstOrderTpt<float> onePole;
    onePole.prepare (lowRate);
    onePole.setCutoffFrequency (6550.0f);
    dsp::LinkwitzRileySplit<float> split;
    split.prepare (lowRate);
    split.setCutoffFrequency (5000.0f);

    for (const auto x : noise (7))
    {
        float low, high;
        split.split (x, low, high);
        ASSERT_TRUE (std::isfinite (onePole.allPass (x)));
        ASSERT_TRUE (std::isfinite (low) && std::isfinite (high));
    }
}

TEST (StereoTptHighPass, ComputesExactlyWhatTheFrameworksFilterComputes)
{
    constexpr int blockSize = 128;
    constexpr int numBlocks = 600;

    // Noise whose level jumps every few blocks, with the cut-off moving between blocks.
    constexpr float levels[] { 0.01f, 0.4f, 1.6f, 0.05f, 3.0f, 0.2f };

    // Once mono and once stereo, so that each channel's state is checked in the stereo path.
    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };

        dsp::StereoTptHighPass ours;
        juce::dsp::StateVariableTPTFilter<float> theirs;
        theirs.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        ours.prepare (spec);
        theirs.prepare (spec);

        juce::Random random (17);
        juce::AudioBuffer<float> ourBlock (numChannels, blockSize), theirBlock (numChannels, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            // The cut-off steps through 35, 50, 65, 80, 95 and 110 Hz, one value per block,
            // changing only between blocks.
            const auto cutoff = 35.0f + 15.0f * (float) (b % 6);
            ours.setCutoffFrequency (cutoff);
            theirs.setCutoffFrequency (cutoff);

            // The level changes every seven blocks and cycles through six values: block 14 gets
            // 1.6 and block 42 starts again at 0.01.
            const auto level = levels[(b / 7) % (int) std::size (levels)];

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ourBlock.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));

            // Both filters get identical input, since process writes in place.
            theirBlock.makeCopyOf (ourBlock);
            juce::dsp::AudioBlock<float> ourAudio (ourBlock), theirAudio (theirBlock);
            ours.process (juce::dsp::ProcessContextReplacing<float> (ourAudio));
            theirs.process (juce::dsp::ProcessContextReplacing<float> (theirAudio));

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (ourBlock.getSample (c, i), theirBlock.getSample (c, i))
                        << "block " << b << ", channel " << c << ", sample " << i;
        }
    }
}
