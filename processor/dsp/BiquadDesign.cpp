/*
 * Turns a frequency, a Q or slope and a gain into normalised biquad coefficients by the cookbook
 * formulas, and evaluates a finished design's complex response at an angle. Each design first
 * clamps its frequency into a usable band and its Q or slope to a floor through the helpers below.
 * It then builds the six raw coefficients and hands them to normaliseBiquad, which divides by a0
 * so that only five are kept.
 */
#include "processor/dsp/BiquadDesign.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace dsp
{
    namespace
    {
        constexpr double lowestDesignHz = 18.0;
        constexpr float minimumQ = 0.2f;
        constexpr float minimumSlope = 0.1f;
        constexpr double smallestA0 = 1.0e-9;

        // Clamps the frequency to 18 Hz at the bottom and 0.48 of the sample rate at the top; at
        // 44.1 kHz a request of 22 kHz is designed at 21168 Hz, and one of 5 Hz at 18 Hz.
        double designFrequency (double sampleRate, float frequency) noexcept
        {
            if (frequency < (float) lowestDesignHz)
                return lowestDesignHz;

            return std::min ((double) frequency, highestDesignFraction * sampleRate);
        }

        double designAngle (double sampleRate, float frequency) noexcept
        {
            // The design angle w = 2π f / fs, so 1 kHz at 48 kHz gives about 0.1309 rad.
            return juce::MathConstants<double>::twoPi * designFrequency (sampleRate, frequency) / sampleRate;
        }

        // The Audio EQ Cookbook's amplitude A for peaking and shelving designs.
        double cookbookAmplitude (float gainDb) noexcept
        {
            // +6 dB gives A ≈ 1.413, and 0 dB gives A = 1, which makes makePeak's numerator and
            // denominator equal, so the peak then passes the signal unchanged.
            return std::pow (10.0, (double) gainDb / 40.0);
        }
    } // namespace

    BiquadCoefficients normaliseBiquad (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        // A denominator within 1e-9 of zero is pushed out to ±1e-9 with its sign kept, so an a0 of
        // exactly 0 becomes +1e-9 and the divisions below never divide by zero.
        if (std::abs (a0) < smallestA0)
            a0 = a0 < 0.0 ? -smallestA0 : smallestA0;

        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    BiquadCoefficients makeHighPass (double sampleRate, float frequency, float q) noexcept
    {
        const auto w = designAngle (sampleRate, frequency);
        const auto cosW = std::cos (w);
        // Q below 0.2 is raised to 0.2, which caps alpha at 2.5 sin w.
        const auto alpha = std::sin (w) / (2.0 * (double) std::max (q, minimumQ));

        return normaliseBiquad ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                                1.0 - alpha);
    }

    BiquadCoefficients makePeak (double sampleRate, float frequency, float q, float gainDb) noexcept
    {
        const auto w = designAngle (sampleRate, frequency);
        const auto cosW = std::cos (w);
        const auto a = cookbookAmplitude (gainDb);
        const auto alpha = std::sin (w) / (2.0 * (double) std::max (q, minimumQ));

        return normaliseBiquad (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW,
                                1.0 - alpha / a);
    }

    BiquadCoefficients makeHighShelf (double sampleRate, float frequency, float slope, float gainDb) noexcept
    {
        const auto w = designAngle (sampleRate, frequency);
        const auto cosW = std::cos (w);
        const auto a = cookbookAmplitude (gainDb);
        // The 0.1 floor keeps 1/s finite; at slope 1 the square root below is √2 whatever the
        // gain.
        const auto s = (double) std::max (slope, minimumSlope);
        const auto alpha = std::sin (w) / 2.0 * std::sqrt ((1.0 / s - 1.0) * (a + 1.0 / a) + 2.0);
        const auto beta = 2.0 * std::sqrt (a) * alpha;

        return normaliseBiquad (a * ((a + 1.0) + (a - 1.0) * cosW + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                                a * ((a + 1.0) + (a - 1.0) * cosW - beta), (a + 1.0) - (a - 1.0) * cosW + beta,
                                2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - (a - 1.0) * cosW - beta);
    }

    // Evaluates H at z = e^{jw}: e^{-jw} = cos w − j sin w gives the negative imaginary parts, and
    // cos 2w and sin 2w come from double-angle identities rather than two more trig calls. At
    // angle 0 the result is (b0 + b1 + b2) / (1 + a1 + a2), the gain at DC.
    std::complex<double> biquadResponse (const BiquadCoefficients& coefficients, double angle) noexcept
    {
        const auto c = std::cos (angle);
        const auto s = std::sin (angle);
        const auto cos2 = c * c - s * s;
        const auto sin2 = 2.0 * s * c;

        const std::complex<double> numerator { coefficients.b0 + coefficients.b1 * c + coefficients.b2 * cos2,
                                               -(coefficients.b1 * s + coefficients.b2 * sin2) };
        const std::complex<double> denominator { 1.0 + coefficients.a1 * c + coefficients.a2 * cos2,
                                                 -(coefficients.a1 * s + coefficients.a2 * sin2) };
        return numerator / denominator;
    }
} // namespace dsp
