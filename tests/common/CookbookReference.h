#pragma once

#include <cmath>
#include <complex>

// Reference magnitudes for the Audio EQ Cookbook designs, taken from their analog prototypes and the
// bilinear transform's frequency warping, so they share no formula with the digital coefficients.
namespace cookbook
{
    enum class Shape
    {
        highPass,
        peak,
        highShelf,
        bandPass
    };

    inline double cookbookMagnitude (Shape shape, double sampleRate, double centreHz, double qOrSlope, double gainDb,
                                     double frequencyHz)
    {
        constexpr double pi = 3.141592653589793238;
        const auto warped = std::tan (pi * frequencyHz / sampleRate) / std::tan (pi * centreHz / sampleRate);
        const std::complex<double> s { 0.0, warped };
        const auto a = std::pow (10.0, gainDb / 40.0);

        switch (shape)
        {
            case Shape::highPass: return std::abs (s * s / (s * s + s / qOrSlope + 1.0));
            case Shape::peak: return std::abs ((s * s + s * (a / qOrSlope) + 1.0) / (s * s + s / (a * qOrSlope) + 1.0));
            case Shape::highShelf:
            {
                const auto inverseQ = std::sqrt ((a + 1.0 / a) * (1.0 / qOrSlope - 1.0) + 2.0);
                const auto k = std::sqrt (a) * inverseQ;
                return std::abs (a * (a * s * s + k * s + 1.0) / (s * s + k * s + a));
            }
            case Shape::bandPass: return std::abs ((s / qOrSlope) / (s * s + s / qOrSlope + 1.0));
        }

        return 0.0;
    }
} // namespace cookbook
