#include "processor/dsp/DirectFir.h"
#include "processor/dsp/LinearPhaseEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr int numTaps = dsp::LinearPhaseEq::numTaps;
    constexpr int longestRun = 520;

    // Noise spread over many octaves, so that summing in any other order than tap by tap, or fusing a
    // multiply with its add, changes the last bits of many outputs.
    std::vector<float> spreadNoise (int length, int seed)
    {
        juce::Random random (seed);
        std::vector<float> values ((size_t) length);

        for (auto& value : values)
            value = std::ldexp (2.0f * random.nextFloat() - 1.0f, random.nextInt ({ -12, 12 }));

        return values;
    }

    // The definition, one output at a time and one tap after another.
    float plainSum (const std::vector<float>& taps, const float* input, int i)
    {
        auto sum = 0.0f;

        for (int k = 0; k < numTaps; ++k)
            sum += input[i - k] * taps[(size_t) k];

        return sum;
    }
} // namespace

TEST (DirectFir, EveryPathGivesThePlainLoopsBitsForAnyRunLength)
{
    std::vector<dsp::DirectFirFunction> paths { dsp::directFirBaseline };

    if (auto* wide = dsp::getWideDirectFir())
        paths.push_back (wide);

    const auto taps = spreadNoise (numTaps, 1);
    const auto history = spreadNoise (numTaps - 1 + longestRun, 2);
    const auto* input = history.data() + numTaps - 1;

    // Around every vector width and group of vectors the paths use, and lengths that need all of them.
    const int runLengths[] { 0,  1,  2,  3,  4,  5,   7,   8,   9,   15,  16,  17, 31,
                             32, 33, 63, 64, 65, 100, 127, 128, 129, 511, 512, 519 };

    for (size_t p = 0; p < paths.size(); ++p)
    {
        for (const auto numSamples : runLengths)
        {
            // A guard past the end shows any write beyond the run.
            std::vector<float> output ((size_t) numSamples + 8, std::numeric_limits<float>::quiet_NaN());
            paths[p](taps.data(), numTaps, input, output.data(), numSamples);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto expected = plainSum (taps, input, i);
                ASSERT_EQ (std::memcmp (&output[(size_t) i], &expected, sizeof (float)), 0)
                    << "path " << p << ", run of " << numSamples << ", output " << i << ": " << output[(size_t) i]
                    << " instead of " << expected;
            }

            for (size_t i = (size_t) numSamples; i < output.size(); ++i)
                ASSERT_TRUE (std::isnan (output[i])) << "path " << p << " wrote past a run of " << numSamples;
        }
    }
}
