#include "Noise.h"
#include "processor/dsp/StereoBiquad.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<float> noise (int numSamples, int seed)
    {
        return fixtures::noiseSamples (numSamples, seed, 0.8f);
    }
} // namespace

TEST (StereoBiquad, MatchesAPairOfFrameworkFiltersFrameByFrameAndSampleBySample)
{
    constexpr double rate = 48000.0;
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 9800.0, 0.707);
    const auto left = noise (4096, 5), right = noise (4096, 6);

    juce::dsp::IIR::Filter<float> theirs[2] { juce::dsp::IIR::Filter<float> (coefficients),
                                              juce::dsp::IIR::Filter<float> (coefficients) };
    dsp::StereoBiquad<float> byFrame, bySample;
    byFrame.setCoefficients (*coefficients);
    bySample.setCoefficients (*coefficients);

    for (size_t i = 0; i < left.size(); ++i)
    {
        float frame[2] { left[i], right[i] };
        byFrame.processFrame (frame);
        const auto expectedLeft = theirs[0].processSample (left[i]);
        const auto expectedRight = theirs[1].processSample (right[i]);
        ASSERT_EQ (frame[0], expectedLeft) << i;
        ASSERT_EQ (frame[1], expectedRight) << i;
        ASSERT_EQ (bySample.processSample (0, left[i]), expectedLeft) << i;
        ASSERT_EQ (bySample.processSample (1, right[i]), expectedRight) << i;
    }
}
