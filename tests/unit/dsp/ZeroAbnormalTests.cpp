/*
 * Checks dsp::zeroAbnormal, which rewrites a run of floats in place: NaN, infinities, subnormals
 * and zeros of either sign become +0, and normal numbers are clamped to plus or minus the limit.
 * Comparisons go by bit pattern, so +0 and -0 differ and the result can never be a NaN that
 * compares unequal to itself.
 */
#include "processor/dsp/ZeroAbnormal.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <vector>

namespace
{
    // memcpy reads the float's bits without breaking aliasing rules; comparing floats directly
    // would count -0 as equal to +0.
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    struct Case
    {
        float input, expected;
    };

    using limits = std::numeric_limits<float>;
    constexpr float limit = 256.0f;

    // nextafter (min, 0) is the largest subnormal and goes to zero, while min, the smallest
    // normal, stays; nextafter (limit, 1000) is just above 256 and clamps to 256.
    const Case cases[] {
        { limits::quiet_NaN(), 0.0f },
        { -limits::quiet_NaN(), 0.0f },
        { limits::infinity(), 0.0f },
        { -limits::infinity(), 0.0f },
        { limits::denorm_min(), 0.0f },
        { -limits::denorm_min(), 0.0f },
        { std::nextafter (limits::min(), 0.0f), 0.0f },
        { -0.0f, 0.0f },
        { 0.0f, 0.0f },
        { limits::min(), limits::min() },
        { -limits::min(), -limits::min() },
        { 0.25f, 0.25f },
        { -0.75f, -0.75f },
        { limit, limit },
        { std::nextafter (limit, 1000.0f), limit },
        { -1.0e30f, -limit },
        { limits::max(), limit },
        { -limits::max(), -limit },
    };
} // namespace

// Each case at every position of runs of every length up to past two vectors, so that it meets
// both the four-at-a-time loop and the one for the rest; with subnormals flushed and without.
TEST (ZeroAbnormal, SilencesWhatIsNotANormalNumberAndLimitsTheRest)
{
    for (const auto flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;

        // ScopedNoDenormals switches the processor's flush mode for as long as it lives; the
        // pointer keeps it alive for the whole pass with flushDenormals set, and the expected
        // results are the same both ways.
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (const auto& c : cases)
            for (int length = 1; length <= 9; ++length)
                for (int position = 0; position < length; ++position)
                {
                    // The 0.5 neighbours must stay untouched, which shows a case affects only its
                    // own position.
                    std::vector<float> samples ((size_t) length, 0.5f);
                    samples[(size_t) position] = c.input;
                    dsp::zeroAbnormal (samples.data(), length, limit);

                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (bitsOf (samples[(size_t) i]), bitsOf (i == position ? c.expected : 0.5f))
                            << c.input << " at " << position << " of " << length << ", flushed " << flushDenormals;
                }
    }
}

TEST (ZeroAbnormal, LimitedToTheLargestFloatANormalSampleStaysAsItIs)
{
    // With the largest float as the limit, clamping never changes a normal number; 3.0e-38 lies
    // above the smallest normal and stays, and only the infinity becomes 0.
    std::vector<float> samples { limits::max(), -limits::max(), 3.0e-38f, -1.0f, limits::infinity() };
    dsp::zeroAbnormal (samples.data(), (int) samples.size(), limits::max());
    const std::vector<float> expected { limits::max(), -limits::max(), 3.0e-38f, -1.0f, 0.0f };

    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (bitsOf (samples[i]), bitsOf (expected[i])) << i;
}
