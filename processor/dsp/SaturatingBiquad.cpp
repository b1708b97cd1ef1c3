#include "processor/dsp/SaturatingBiquad.h"

#include <cmath>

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

        // From here on nothing glides: the coefficients, drive and mix stay in registers.
        const double cb0[2] { b0[0], b0[1] }, cb1[2] { b1[0], b1[1] }, cb2[2] { b2[0], b2[1] };
        const double ca1[2] { a1[0], a1[1] }, ca2[2] { a2[0], a2[1] };
        const double d[2] { drive[0], drive[1] }, m[2] { mix[0], mix[1] };
        const double scale[2] { 1.0 / d[0], 1.0 / d[1] };
        double z1[2] { s1[0], s1[1] }, z2[2] { s2[0], s2[1] };

        for (; i < numSamples; ++i)
        {
            const double in[2] { (double) left[i], (double) right[i] };
            double y[2];

            for (int lane = 0; lane < 2; ++lane)
            {
                y[lane] = cb0[lane] * in[lane] + z1[lane];
                z1[lane] = cb1[lane] * in[lane] - ca1[lane] * y[lane] + z2[lane];
                z2[lane] = cb2[lane] * in[lane] - ca2[lane] * y[lane];
            }

            double driven[2] { d[0] * y[0], d[1] * y[1] };
            fastTanhPair (driven);

            left[i] = (float) (in[0] + m[0] * (driven[0] * scale[0] - in[0]));
            right[i] = (float) (in[1] + m[1] * (driven[1] * scale[1] - in[1]));
        }

        for (int lane = 0; lane < 2; ++lane)
        {
            s1[lane] = z1[lane];
            s2[lane] = z2[lane];
        }
    }
} // namespace dsp
