#include "processor/StereoFilters.h"
#include "processor/TptFilters.h"

#include <gtest/gtest.h>

// The inline filters compute, sample for sample, what the framework's classes compute.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int numSamples = 4096;

    std::vector<float> noise (int seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) numSamples);

        for (auto& x : samples)
            x = 0.8f * (2.0f * random.nextFloat() - 1.0f);

        return samples;
    }

    const juce::dsp::ProcessSpec monoSpec { rate, 512, 1 };
} // namespace

TEST (InlineFilters, FirstOrderTptMatchesTheFrameworkLowPassAndAllPass)
{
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

        FirstOrderTpt<float> ours[2];

        for (auto& f : ours)
        {
            f.prepare (rate);
            f.setCutoffFrequency (cutoff);
        }

        for (const auto x : noise (3))
        {
            ASSERT_EQ (ours[0].lowPass (x), lowPass.processSample (0, x));
            ASSERT_EQ (ours[1].allPass (x), allPass.processSample (0, x));
        }
    }
}

TEST (InlineFilters, LinkwitzRileySplitMatchesTheFrameworkCrossover)
{
    for (const auto cutoff : { 60.0f, 540.0f, 9000.0f })
    {
        SCOPED_TRACE (cutoff);
        juce::dsp::LinkwitzRileyFilter<float> theirs;
        theirs.prepare (monoSpec);
        theirs.setCutoffFrequency (cutoff);

        LinkwitzRileySplit<float> ours;
        ours.prepare (rate);
        ours.setCutoffFrequency (cutoff);

        for (const auto x : noise (4))
        {
            float lowTheirs, highTheirs, lowOurs, highOurs;
            theirs.processSample (0, x, lowTheirs, highTheirs);
            ours.split (x, lowOurs, highOurs);
            ASSERT_EQ (lowOurs, lowTheirs);
            ASSERT_EQ (highOurs, highTheirs);
        }
    }
}

TEST (InlineFilters, StereoBiquadMatchesAPairOfFrameworkFilters)
{
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 9800.0, 0.707);
    juce::dsp::IIR::Filter<float> theirs[2] { juce::dsp::IIR::Filter<float> (coefficients),
                                              juce::dsp::IIR::Filter<float> (coefficients) };
    StereoBiquad<float> ours;
    ours.setCoefficients (*coefficients);
    const auto left = noise (5), right = noise (6);

    for (size_t i = 0; i < left.size(); ++i)
    {
        float frame[2] { left[i], right[i] };
        ours.processFrame (frame);
        ASSERT_EQ (frame[0], theirs[0].processSample (left[i]));
        ASSERT_EQ (frame[1], theirs[1].processSample (right[i]));
    }
}

TEST (InlineFilters, CutoffsAtOrAboveNyquistStayStable)
{
    FirstOrderTpt<float> onePole;
    onePole.prepare (8000.0);
    onePole.setCutoffFrequency (6550.0f);
    LinkwitzRileySplit<float> split;
    split.prepare (8000.0);
    split.setCutoffFrequency (5000.0f);

    for (const auto x : noise (7))
    {
        float low, high;
        split.split (x, low, high);
        ASSERT_TRUE (std::isfinite (onePole.allPass (x)));
        ASSERT_TRUE (std::isfinite (low) && std::isfinite (high));
    }
}
