#pragma once

#include "processor/dsp/FastMath.h"

#if LIVEMASTER_SSE2

namespace dsp::lanes
{
    // Both channels of a stereo frame in one vector, the left in lane 0 and the right in lane 1 (a
    // float vector carries two unused lanes more). Each lane goes through exactly the operations a
    // channel's scalar code does, so a recursion run this way gives the same samples in half the
    // instructions.
    using Floats = __m128;
    using Doubles = __m128d;

    LIVEMASTER_FAST_INLINE Floats splat (float x) noexcept
    {
        return _mm_set1_ps (x);
    }
    LIVEMASTER_FAST_INLINE Doubles splat (double x) noexcept
    {
        return _mm_set1_pd (x);
    }

    LIVEMASTER_FAST_INLINE Floats pair (float left, float right) noexcept
    {
        return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right));
    }

    LIVEMASTER_FAST_INLINE Floats loadPair (const float* frame) noexcept
    {
        return pair (frame[0], frame[1]);
    }

    LIVEMASTER_FAST_INLINE Doubles loadPair (const double* frame) noexcept
    {
        return _mm_loadu_pd (frame);
    }

    LIVEMASTER_FAST_INLINE void storePair (float* frame, Floats x) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (frame), x);
    }

    LIVEMASTER_FAST_INLINE void storePair (double* frame, Doubles x) noexcept
    {
        _mm_storeu_pd (frame, x);
    }

    LIVEMASTER_FAST_INLINE float left (Floats x) noexcept
    {
        return _mm_cvtss_f32 (x);
    }
    LIVEMASTER_FAST_INLINE float right (Floats x) noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (x, x, 1));
    }

    LIVEMASTER_FAST_INLINE Floats add (Floats a, Floats b) noexcept
    {
        return _mm_add_ps (a, b);
    }
    LIVEMASTER_FAST_INLINE Floats sub (Floats a, Floats b) noexcept
    {
        return _mm_sub_ps (a, b);
    }
    LIVEMASTER_FAST_INLINE Floats mul (Floats a, Floats b) noexcept
    {
        return _mm_mul_ps (a, b);
    }
    LIVEMASTER_FAST_INLINE Floats div (Floats a, Floats b) noexcept
    {
        return _mm_div_ps (a, b);
    }
    LIVEMASTER_FAST_INLINE Doubles add (Doubles a, Doubles b) noexcept
    {
        return _mm_add_pd (a, b);
    }
    LIVEMASTER_FAST_INLINE Doubles sub (Doubles a, Doubles b) noexcept
    {
        return _mm_sub_pd (a, b);
    }
    LIVEMASTER_FAST_INLINE Doubles mul (Doubles a, Doubles b) noexcept
    {
        return _mm_mul_pd (a, b);
    }

    // std::max (a, b) and std::min (a, b) lane by lane, with their answers for NaN and signed zeros:
    // each returns a unless b is strictly beyond it.
    LIVEMASTER_FAST_INLINE Floats stdMax (Floats a, Floats b) noexcept
    {
        return _mm_max_ps (b, a);
    }
    LIVEMASTER_FAST_INLINE Floats stdMin (Floats a, Floats b) noexcept
    {
        return _mm_min_ps (b, a);
    }

    LIVEMASTER_FAST_INLINE Floats abs (Floats x) noexcept
    {
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    }

    // condition ? a : b, lane by lane, for a condition from a comparison.
    LIVEMASTER_FAST_INLINE Floats select (Floats condition, Floats a, Floats b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (condition, a), _mm_andnot_ps (condition, b));
    }

    LIVEMASTER_FAST_INLINE Floats toFloats (Doubles x) noexcept
    {
        return _mm_cvtpd_ps (x);
    }
    LIVEMASTER_FAST_INLINE Doubles toDoubles (Floats x) noexcept
    {
        return _mm_cvtps_pd (x);
    }
} // namespace dsp::lanes

#endif
