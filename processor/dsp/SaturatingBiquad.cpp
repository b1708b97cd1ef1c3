#include "processor/dsp/SaturatingBiquad.h"

#include <cmath>
#include <type_traits>

namespace dsp
{
    namespace
    {
        constexpr double coefficientGlide = 0.16;
        constexpr double driveAndMixGlide = 0.09;
        constexpr double arrivalDistance = 1.0e-12;
    } // namespace

    void SaturatingBiquad::reset() noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            b0[lane] = targetB0[lane] = 1.0;
            b1[lane] = b2[lane] = a1[lane] = a2[lane] = 0.0;
            targetB1[lane] = targetB2[lane] = targetA1[lane] = targetA2[lane] = 0.0;
            s1[lane] = s2[lane] = 0.0;
            drive[lane] = targetDrive[lane] = 1.0;
            mix[lane] = targetMix[lane] = 0.0;
            settled[lane] = true;
            dormant[lane] = false;
        }
    }

    void SaturatingBiquad::setTarget (const BiquadCoefficients& coefficients, double newDrive, double newMix) noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto unchanged = targetB0[lane] == coefficients.b0 && targetB1[lane] == coefficients.b1
                                   && targetB2[lane] == coefficients.b2 && targetA1[lane] == coefficients.a1
                                   && targetA2[lane] == coefficients.a2 && targetDrive[lane] == newDrive
                                   && targetMix[lane] == newMix;

            targetB0[lane] = coefficients.b0;
            targetB1[lane] = coefficients.b1;
            targetB2[lane] = coefficients.b2;
            targetA1[lane] = coefficients.a1;
            targetA2[lane] = coefficients.a2;
            targetDrive[lane] = newDrive;
            targetMix[lane] = newMix;
            settled[lane] = settled[lane] && unchanged;

            if (dormant[lane] && newMix != 0.0)
            {
                s1[lane] = s2[lane] = 0.0;
                dormant[lane] = false;
            }
        }
    }

    void SaturatingBiquad::glide (int lane) noexcept
    {
        b0[lane] += (targetB0[lane] - b0[lane]) * coefficientGlide;
        b1[lane] += (targetB1[lane] - b1[lane]) * coefficientGlide;
        b2[lane] += (targetB2[lane] - b2[lane]) * coefficientGlide;
        a1[lane] += (targetA1[lane] - a1[lane]) * coefficientGlide;
        a2[lane] += (targetA2[lane] - a2[lane]) * coefficientGlide;
        drive[lane] += (targetDrive[lane] - drive[lane]) * driveAndMixGlide;
        mix[lane] += (targetMix[lane] - mix[lane]) * driveAndMixGlide;

        // A geometric glide never quite lands: in double precision it stalls a few steps short of its
        // target. Once every value is within 1e-12 of its target, far below what a float sample can
        // show, it lands and the glide stops.
        const auto near = [] (double value, double target) { return std::abs (target - value) <= arrivalDistance; };

        if (near (b0[lane], targetB0[lane]) && near (b1[lane], targetB1[lane]) && near (b2[lane], targetB2[lane])
            && near (a1[lane], targetA1[lane]) && near (a2[lane], targetA2[lane])
            && near (drive[lane], targetDrive[lane]) && near (mix[lane], targetMix[lane]))
        {
            b0[lane] = targetB0[lane];
            b1[lane] = targetB1[lane];
            b2[lane] = targetB2[lane];
            a1[lane] = targetA1[lane];
            a2[lane] = targetA2[lane];
            drive[lane] = targetDrive[lane];
            mix[lane] = targetMix[lane];
            settled[lane] = true;
        }
    }

    void SaturatingBiquad::process (float* left, float* right, int numSamples) noexcept
    {
        auto i = 0;

        for (; i < numSamples && ! (settled[0] && settled[1]); ++i)
        {
            left[i] = processSample (0, left[i]);
            right[i] = processSample (1, right[i]);
        }

        if (i == numSamples)
            return;

        if (mix[0] == 0.0 && mix[1] == 0.0)
        {
            // The rest of the run comes out as it went in.
            dormant[0] = dormant[1] = true;
            return;
        }

        if (mix[0] == 0.0 || mix[1] == 0.0)
        {
            // Only one channel is out of the signal: frame by frame, which leaves that one alone.
            for (; i < numSamples; ++i)
            {
                left[i] = processSample (0, left[i]);
                right[i] = processSample (1, right[i]);
            }

            return;
        }

        runSettled (left + i, right + i, numSamples - i);
    }

    void SaturatingBiquad::runSettled (float* left, float* right, int numSamples) noexcept
    {
        auto i = 0;

#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
        // Nothing glides: the coefficients, drive and mix stay in registers, the left channel in the
        // lower lane of each vector and the right in the upper, the states likewise.
        const auto pair = [] (const double (&value)[2]) { return _mm_loadu_pd (value); };
        const auto cb0 = pair (b0), cb1 = pair (b1), cb2 = pair (b2), ca1 = pair (a1), ca2 = pair (a2);
        const auto d = pair (drive), m = pair (mix);
        const auto scale = _mm_div_pd (_mm_set1_pd (1.0), d);
        auto z1 = pair (s1), z2 = pair (s2);

        const auto step = [&] (__m128d in)
        {
            const auto y = _mm_add_pd (_mm_mul_pd (cb0, in), z1);
            z1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (cb1, in), z2), _mm_mul_pd (ca1, y));
            z2 = _mm_sub_pd (_mm_mul_pd (cb2, in), _mm_mul_pd (ca2, y));
            return y;
        };

        const auto floatScale = _mm_movelh_ps (_mm_cvtpd_ps (scale), _mm_cvtpd_ps (scale));

        // Four frames at a time: the filters step through them one after the other, and the tanh takes
        // two frames in one vector. The drive does not feed back into the filter, so it overlaps with
        // the filter's next steps. The loop is compiled once for full mix and once for any other, so
        // that the full mix's loop keeps no input for a blend.
        const auto run = [&] (auto fullMix)
        {
            // The driven output of two frames from their filtered values and inputs.
            const auto shape = [&] (__m128d y0, __m128d y1, [[maybe_unused]] __m128 inputs)
            {
                const auto shaped = detail::rationalTanhFour (
                    _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (d, y0)), _mm_cvtpd_ps (_mm_mul_pd (d, y1))));

                if constexpr (decltype (fullMix)::value)
                {
                    return _mm_mul_ps (shaped, floatScale);
                }
                else
                {
                    const auto blend = [&] (__m128 tanhPair, __m128 inputPair)
                    {
                        const auto in = _mm_cvtps_pd (inputPair);
                        return _mm_cvtpd_ps (_mm_add_pd (
                            in, _mm_mul_pd (m, _mm_sub_pd (_mm_mul_pd (_mm_cvtps_pd (tanhPair), scale), in))));
                    };

                    return _mm_movelh_ps (blend (shaped, inputs),
                                          blend (_mm_movehl_ps (shaped, shaped), _mm_movehl_ps (inputs, inputs)));
                }
            };

            for (; i + 4 <= numSamples; i += 4)
            {
                const auto l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
                const auto frames01 = _mm_unpacklo_ps (l, r), frames23 = _mm_unpackhi_ps (l, r);
                const auto y0 = step (_mm_cvtps_pd (frames01));
                const auto y1 = step (_mm_cvtps_pd (_mm_movehl_ps (frames01, frames01)));
                const auto y2 = step (_mm_cvtps_pd (frames23));
                const auto y3 = step (_mm_cvtps_pd (_mm_movehl_ps (frames23, frames23)));
                const auto out01 = shape (y0, y1, frames01), out23 = shape (y2, y3, frames23);
                _mm_storeu_ps (left + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (right + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        };

        if (mix[0] == 1.0 && mix[1] == 1.0)
            run (std::true_type {});
        else
            run (std::false_type {});

        _mm_storeu_pd (s1, z1);
        _mm_storeu_pd (s2, z2);
#endif

        for (; i < numSamples; ++i)
        {
            left[i] = saturate (left[i], filter (0, (double) left[i]), drive[0], 1.0 / drive[0], mix[0]);
            right[i] = saturate (right[i], filter (1, (double) right[i]), drive[1], 1.0 / drive[1], mix[1]);
        }
    }
} // namespace dsp
