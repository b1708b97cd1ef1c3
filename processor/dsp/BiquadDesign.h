#pragma once

#include <complex>

namespace dsp
{
    // Designs hold their frequencies below this share of the sample rate.
    constexpr double highestDesignFraction = 0.48;

    // Normalised biquad: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    struct BiquadCoefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    BiquadCoefficients normaliseBiquad (double b0, double b1, double b2, double a0, double a1, double a2) noexcept;
    BiquadCoefficients makeHighPass (double sampleRate, float frequency, float q) noexcept;
    BiquadCoefficients makePeak (double sampleRate, float frequency, float q, float gainDb) noexcept;
    BiquadCoefficients makeHighShelf (double sampleRate, float frequency, float slope, float gainDb) noexcept;
    std::complex<double> biquadResponse (const BiquadCoefficients& coefficients, double angle) noexcept;
} // namespace dsp
