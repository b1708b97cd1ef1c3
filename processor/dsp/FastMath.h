#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LIVEMASTER_SSE2 1
#else
#define LIVEMASTER_SSE2 0
#endif

// Per-sample math shared by every stage of the chain. The library functions cost tens of
// nanoseconds a call (double tanh goes through expm1), and the chain calls them tens of times per
// sample, so the audio path uses these branch-free approximations instead; loops calling them
// vectorise. Their errors, measured against the standard library over the whole range, are held by
// the tests: all of them are at the level of float rounding.
//
// Building with LIVEMASTER_EXACT_MATH=1 makes every function the standard library's own. That
// build is the reference the chain's output is compared with; it is never shipped.
#ifndef LIVEMASTER_EXACT_MATH
#define LIVEMASTER_EXACT_MATH 0
#endif

// Always inlined: in a large link-time-optimised build the compiler's inliner runs out of budget,
// and a call left in a per-sample loop would keep the loop from vectorising.
#if defined(__GNUC__)
#define LIVEMASTER_FAST_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
#define LIVEMASTER_FAST_INLINE __forceinline
#else
#define LIVEMASTER_FAST_INLINE inline
#endif

namespace dsp
{
    namespace detail
    {
        LIVEMASTER_FAST_INLINE float bitsToFloat (std::int32_t bits) noexcept
        {
            float f;
            std::memcpy (&f, &bits, sizeof (f));
            return f;
        }

        LIVEMASTER_FAST_INLINE std::int32_t floatToBits (float f) noexcept
        {
            std::int32_t bits;
            std::memcpy (&bits, &f, sizeof (bits));
            return bits;
        }

        // tanh(x) = x P(x^2) / Q(x^2) on 0..9, a relative minimax fit (6.6e-9 in exact arithmetic).
        // Beyond 9, tanh is 1 to within 3e-8, below half a float step.
        constexpr double tanhClamp = 9.0;
        constexpr double tanhP[] { 0.9999999933900812,     0.13084010032953466,    0.003103956023591739,
                                   1.1154302960957864e-05, -2.022518500528415e-08, 5.277919240807178e-11,
                                   -8.488614366421687e-14 };
        constexpr double tanhQ[] { 1.0, 0.464173371376489, 0.024495177958590686, 0.0002546144747296607 };

        template <typename Float>
        LIVEMASTER_FAST_INLINE Float rationalTanh (Float x) noexcept
        {
            // Comparisons by value (not std::min's references) let the compiler turn them into
            // vector min and max instructions.
            const auto c = (Float) tanhClamp;
            x = x > c ? c : x;
            x = x < -c ? -c : x;
            const auto s = x * x;
            const auto p =
                (Float) tanhP[0]
                + s
                      * ((Float) tanhP[1]
                         + s
                               * ((Float) tanhP[2]
                                  + s
                                        * ((Float) tanhP[3]
                                           + s * ((Float) tanhP[4] + s * ((Float) tanhP[5] + s * (Float) tanhP[6])))));
            const auto q = (Float) tanhQ[0] + s * ((Float) tanhQ[1] + s * ((Float) tanhQ[2] + s * (Float) tanhQ[3]));

            // Near the clamp the rational rounds a step above 1; a saturator must never pass its limit.
            auto y = x * p / q;
            y = y > (Float) 1 ? (Float) 1 : y;
            return y < (Float) -1 ? (Float) -1 : y;
        }

#if LIVEMASTER_SSE2
        // rationalTanh on four floats in one vector, operation for operation the same.
        LIVEMASTER_FAST_INLINE __m128 rationalTanhFour (__m128 x) noexcept
        {
            const auto k = [] (double value) { return _mm_set1_ps ((float) value); };
            x = _mm_max_ps (_mm_min_ps (x, k (tanhClamp)), k (-tanhClamp));
            const auto s = _mm_mul_ps (x, x);
            auto p = k (tanhP[6]);

            for (int i = 5; i >= 0; --i)
                p = _mm_add_ps (_mm_mul_ps (p, s), k (tanhP[i]));

            auto q = k (tanhQ[3]);

            for (int i = 2; i >= 0; --i)
                q = _mm_add_ps (_mm_mul_ps (q, s), k (tanhQ[i]));

            return _mm_max_ps (_mm_min_ps (_mm_div_ps (_mm_mul_ps (x, p), q), k (1.0)), k (-1.0));
        }
#endif

        // 2^f on -0.5..0.5, a relative minimax polynomial (1.9e-9 in exact arithmetic).
        constexpr float exp2Poly[] { 1.0000000005540832f,    0.6931472057320514f,   0.2402264689081267f,
                                     0.05550328788045941f,   0.009618488986351786f, 0.0013399926821680112f,
                                     0.00015345791738144432f };

        // 2/(k ln 2): the series log2(m) = (2/ln 2) atanh(z), z = (m - 1)/(m + 1).
        constexpr float log2Series[] { 2.8853900817779268f, 0.9617966939259756f, 0.5770780163555854f,
                                       0.41219858311113243f, 0.3205988979753252f };
    } // namespace detail

    // tanh for the whole real line: exact 0 at 0, odd, never beyond +-1, and within float rounding of
    // +-1 beyond +-9.
    LIVEMASTER_FAST_INLINE float fastTanh (float x) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return std::tanh (x);
#else
        return detail::rationalTanh (x);
#endif
    }

    LIVEMASTER_FAST_INLINE double fastTanh (double x) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return std::tanh (x);
#else
        return detail::rationalTanh (x);
#endif
    }

    // tanh of a double argument evaluated in single precision, for a result that ends in a float
    // sample: within 4e-7 of the exact value, and a vector holds four of them where it holds two
    // doubles. The exact build evaluates it in double precision.
    LIVEMASTER_FAST_INLINE double fastTanhInFloat (double x) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return std::tanh (x);
#else
        return (double) detail::rationalTanh ((float) x);
#endif
    }

    // tanh of two values at once, as one two-lane vector operation where the processor has one; the
    // same results as fastTanh on each.
    LIVEMASTER_FAST_INLINE void fastTanhPair (double (&x)[2]) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        x[0] = std::tanh (x[0]);
        x[1] = std::tanh (x[1]);
#elif LIVEMASTER_SSE2
        using namespace detail;
        const auto k = [] (double value) { return _mm_set1_pd (value); };
        auto v = _mm_loadu_pd (x);
        v = _mm_min_pd (_mm_max_pd (v, k (-tanhClamp)), k (tanhClamp));
        const auto s = _mm_mul_pd (v, v);
        auto p = k (tanhP[6]);

        for (int i = 5; i >= 0; --i)
            p = _mm_add_pd (_mm_mul_pd (p, s), k (tanhP[i]));

        auto q = k (tanhQ[3]);

        for (int i = 2; i >= 0; --i)
            q = _mm_add_pd (_mm_mul_pd (q, s), k (tanhQ[i]));

        _mm_storeu_pd (x, _mm_min_pd (_mm_max_pd (_mm_div_pd (_mm_mul_pd (v, p), q), k (-1.0)), k (1.0)));
#else
        x[0] = fastTanh (x[0]);
        x[1] = fastTanh (x[1]);
#endif
    }

    // tanh of four floats at once, as one four-lane vector operation where the processor has one; the
    // same results as fastTanh on each.
    LIVEMASTER_FAST_INLINE void fastTanhFour (float (&x)[4]) noexcept
    {
#if LIVEMASTER_EXACT_MATH || ! LIVEMASTER_SSE2
        for (auto& value : x)
            value = fastTanh (value);
#else
        _mm_storeu_ps (x, detail::rationalTanhFour (_mm_loadu_ps (x)));
#endif
    }

    // 2^x; the argument is limited to -126..126, so the result is always a normal float.
    LIVEMASTER_FAST_INLINE float fastExp2 (float x) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return std::exp2 (std::min (126.0f, std::max (-126.0f, x)));
#else
        using namespace detail;
        x = std::min (126.0f, std::max (-126.0f, x));

        // Adding and removing 1.5 * 2^23 rounds to the nearest integer without a library call.
        constexpr float roundingShift = 12582912.0f;
        const auto n = (x + roundingShift) - roundingShift;
        const auto f = x - n;
        const auto scale = bitsToFloat (((std::int32_t) n + 127) << 23);
        const auto p =
            exp2Poly[0]
            + f
                  * (exp2Poly[1]
                     + f * (exp2Poly[2] + f * (exp2Poly[3] + f * (exp2Poly[4] + f * (exp2Poly[5] + f * exp2Poly[6])))));
        return p * scale;
#endif
    }

    // log2 of a positive x; x at or below the smallest normal float counts as that (-126).
    LIVEMASTER_FAST_INLINE float fastLog2 (float x) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return std::log2 (std::max (x, 1.17549435e-38f));
#else
        using namespace detail;
        const auto bits = floatToBits (std::max (x, 1.17549435e-38f));
        auto exponent = (float) ((bits >> 23) - 127);
        auto m = bitsToFloat ((bits & 0x007fffff) | 0x3f800000);

        // Centre the mantissa on 1 (sqrt(1/2)..sqrt(2)), where the series converges fastest.
        const auto high = m > 1.41421356f;
        m = high ? m * 0.5f : m;
        exponent = high ? exponent + 1.0f : exponent;

        const auto z = (m - 1.0f) / (m + 1.0f);
        const auto z2 = z * z;
        return exponent
               + z
                     * (log2Series[0]
                        + z2 * (log2Series[1] + z2 * (log2Series[2] + z2 * (log2Series[3] + z2 * log2Series[4]))));
#endif
    }

    LIVEMASTER_FAST_INLINE float fastExp (float x) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return std::exp (std::min (87.0f, std::max (-87.0f, x)));
#else
        return fastExp2 (x * 1.4426950408889634f);
#endif
    }

    // base^exponent for base > 0; a base at or below 0 gives 0.
    LIVEMASTER_FAST_INLINE float fastPow (float base, float exponent) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return base > 0.0f ? std::pow (base, exponent) : 0.0f;
#else
        return base > 0.0f ? fastExp2 (exponent * fastLog2 (base)) : 0.0f;
#endif
    }

    // 10^(dB/20); -100 dB and below is silence.
    LIVEMASTER_FAST_INLINE float fastDecibelsToGain (float dB) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
#else
        return dB > -100.0f ? fastExp2 (dB * 0.16609640474436813f) : 0.0f;
#endif
    }

    // 20 log10(gain), floored at -100 dB.
    LIVEMASTER_FAST_INLINE float fastGainToDecibels (float gain) noexcept
    {
#if LIVEMASTER_EXACT_MATH
        return gain > 0.00001f ? 20.0f * std::log10 (gain) : -100.0f;
#else
        return gain > 0.00001f ? 6.020599913279624f * fastLog2 (gain) : -100.0f;
#endif
    }
} // namespace dsp
