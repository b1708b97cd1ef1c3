#pragma once

#include "processor/dsp/FastMath.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace dsp
{
    // Loudest sample the chain accepts from a host, +48 dBFS: far above any real input, low enough
    // that no filter state can overflow.
    inline constexpr float maxInputMagnitude = 256.0f;

    // NaN, an infinity, a subnormal or zero becomes +0; any other sample is limited to +-limit.
    inline float zeroAbnormal (float x, float limit) noexcept
    {
        if (! std::isfinite (x) || std::abs (x) < std::numeric_limits<float>::min())
            return 0.0f;

        return juce::jlimit (-limit, limit, x);
    }

    // Every sample that is NaN, infinite, subnormal or zero becomes +0, and every other one is
    // limited to +-limit, in place. Four at a time where the instructions give the same: comparing
    // the magnitude with the smallest and the largest normal number is false for all of the first
    // kind, and for a normal number max and min pick what jlimit picks.
    inline void zeroAbnormal (float* samples, int numSamples, float limit) noexcept
    {
        int i = 0;

#if LIVEMASTER_SSE2
        const auto signBit = _mm_set1_ps (-0.0f);
        const auto smallest = _mm_set1_ps (std::numeric_limits<float>::min());
        const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
        const auto low = _mm_set1_ps (-limit), high = _mm_set1_ps (limit);

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (samples + i);
            const auto magnitude = _mm_andnot_ps (signBit, x);
            const auto normal = _mm_and_ps (_mm_cmpge_ps (magnitude, smallest), _mm_cmple_ps (magnitude, largest));
            _mm_storeu_ps (samples + i, _mm_and_ps (normal, _mm_min_ps (_mm_max_ps (x, low), high)));
        }
#endif

        for (; i < numSamples; ++i)
            samples[i] = zeroAbnormal (samples[i], limit);
    }
} // namespace dsp
