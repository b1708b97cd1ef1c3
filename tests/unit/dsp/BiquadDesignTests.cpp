/*
 * Checks the biquad designers against the cookbook reference magnitudes at fixed probe
 * frequencies. It also checks the response evaluator against a direct evaluation of the transfer
 * function, the clamping of the requested frequency, the floors on Q and slope, and how
 * normalisation treats a near-zero a0. The helper design picks a designer by shape, and
 * designedMagnitude turns a frequency in Hz into an angle on the unit circle before calling
 * biquadResponse.
 */
#include "processor/dsp/BiquadDesign.h"

#include "CookbookReference.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>

namespace
{
    using cookbook::cookbookMagnitude;
    using cookbook::Shape;
    using dsp::BiquadCoefficients;
    using dsp::biquadResponse;
    using dsp::makeHighPass;
    using dsp::makeHighShelf;
    using dsp::makePeak;
    using dsp::normaliseBiquad;

    constexpr double pi = juce::MathConstants<double>::pi;

    // Shape::bandPass has no designer here and yields default coefficients; no case below uses it.
    BiquadCoefficients design (Shape shape, double sampleRate, float frequency, float qOrSlope, float gainDb)
    {
        switch (shape)
        {
            case Shape::highPass: return makeHighPass (sampleRate, frequency, qOrSlope);
            case Shape::peak: return makePeak (sampleRate, frequency, qOrSlope, gainDb);
            case Shape::highShelf: return makeHighShelf (sampleRate, frequency, qOrSlope, gainDb);
            case Shape::bandPass: break;
        }

        return {};
    }

    double designedMagnitude (const BiquadCoefficients& c, double sampleRate, double frequencyHz)
    {
        // The probe is mapped to an angle 2πf/fs; for example, 1000 Hz at 48000 Hz gives about
        // 0.1309 rad.
        return std::abs (biquadResponse (c, 2.0 * pi * frequencyHz / sampleRate));
    }

    // Probes span 20 Hz to 19 kHz, all below the 22050 Hz Nyquist limit of the lowest rate used.
    const double probeFrequencies[] { 20.0, 90.0, 320.0, 1000.0, 2600.0, 6200.0, 11000.0, 19000.0 };
} // namespace

TEST (BiquadDesign, MagnitudeFollowsTheCookbookPrototypes)
{
    struct CookbookCase
    {
        Shape shape;
        double sampleRate;
        float frequency, qOrSlope, gainDb;
    };

    const CookbookCase cases[] {
        { Shape::highPass, 48000.0, 40.0f, 0.707f, 0.0f },   { Shape::highPass, 44100.0, 176.0f, 2.5f, 0.0f },
        { Shape::peak, 48000.0, 320.0f, 1.0f, -1.95f },      { Shape::peak, 96000.0, 2600.0f, 0.78f, 5.5f },
        { Shape::peak, 44100.0, 1000.0f, 16.0f, -8.0f },     { Shape::highShelf, 48000.0, 8000.0f, 0.72f, 4.2f },
        { Shape::highShelf, 44100.0, 5000.0f, 1.0f, -6.0f }, { Shape::highShelf, 96000.0, 12200.0f, 0.3f, 9.0f },
    };

    for (const auto& c : cases)
    {
        const auto coefficients = design (c.shape, c.sampleRate, c.frequency, c.qOrSlope, c.gainDb);

        for (const auto f : probeFrequencies)
        {
            const auto expected = cookbookMagnitude (c.shape, c.sampleRate, c.frequency, c.qOrSlope, c.gainDb, f);
            // The tolerance is relative: a billionth of the expected magnitude at each probe.
            EXPECT_NEAR (designedMagnitude (coefficients, c.sampleRate, f), expected, 1.0e-9 * expected)
                << "shape " << (int) c.shape << " at " << c.frequency << " Hz, probed at " << f << " Hz";
        }
    }
}

TEST (BiquadDesign, ResponseEvaluatesTheTransferFunctionOnTheUnitCircle)
{
    // a0 is implicitly 1; the denominator below therefore starts at 1.0.
    const BiquadCoefficients c { 0.4, -0.3, 0.2, -1.1, 0.45 };

    for (const auto angle : { 0.0, 0.01, 0.7, 1.9, 3.0, pi })
    {
        // This is z⁻¹ = e^(−jω), so expected is the transfer function written out term by term.
        const auto z1 = std::polar (1.0, -angle);
        const auto expected = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
        const auto actual = biquadResponse (c, angle);
        EXPECT_NEAR (actual.real(), expected.real(), 1.0e-12) << "angle " << angle;
        EXPECT_NEAR (actual.imag(), expected.imag(), 1.0e-12) << "angle " << angle;
    }
}

TEST (BiquadDesign, FrequencyIsClampedBetween18HzAndJustBelowNyquist)
{
    struct Case
    {
        double sampleRate;
        float requested;
        double designed;
    };

    // The designed values show the clamp range: below 18 Hz, including negative values, becomes
    // 18, and the ceiling is 0.48 × rate, e.g. 30000 at 48000 becomes 23040 and 6200 at 12000
    // becomes 5760, while 23000 stays.
    const Case cases[] { { 48000.0, 10.0f, 18.0 },     { 48000.0, -50.0f, 18.0 }, { 48000.0, 30000.0f, 23040.0 },
                         { 12000.0, 6200.0f, 5760.0 }, { 48000.0, 18.0f, 18.0 },  { 48000.0, 23000.0f, 23000.0 } };

    for (const auto& c : cases)
    {
        for (const auto shape : { Shape::highPass, Shape::peak, Shape::highShelf })
        {
            const auto coefficients = design (shape, c.sampleRate, c.requested, 0.9f, 6.0f);

            // 12 Hz lies below the 18 Hz floor; the highest probe lies just below Nyquist.
            for (const auto f : { 12.0, 18.0, 100.0, 0.3 * c.sampleRate, 0.47 * c.sampleRate })
            {
                const auto expected = cookbookMagnitude (shape, c.sampleRate, c.designed, 0.9, 6.0, f);
                EXPECT_NEAR (designedMagnitude (coefficients, c.sampleRate, f), expected, 1.0e-7 * expected)
                    << "shape " << (int) shape << ", " << c.requested << " Hz requested at " << c.sampleRate;
            }
        }
    }
}

TEST (BiquadDesign, QAndSlopeHaveSinglePrecisionFloors)
{
    constexpr double sampleRate = 48000.0;
    constexpr float f0 = 1000.0f;

    // A cookbook high-pass has a gain of exactly Q at its corner frequency.
    for (const auto q : { 0.05f, 0.0f, -1.0f })
        EXPECT_NEAR (designedMagnitude (makeHighPass (sampleRate, f0, q), sampleRate, f0), (double) 0.2f, 1.0e-13);

    // The peak uses the same 0.2f floor: Q values of 0.05 and 0 design the same filter as Q =
    // 0.2f.
    for (const auto q : { 0.05f, 0.0f })
    {
        const auto coefficients = makePeak (sampleRate, f0, q, 9.0f);

        for (const auto f : { 300.0, 1500.0, 4000.0 })
            EXPECT_NEAR (designedMagnitude (coefficients, sampleRate, f),
                         cookbookMagnitude (Shape::peak, sampleRate, f0, (double) 0.2f, 9.0, f), 1.0e-12);
    }

    // The shelf slope's floor is 0.1f: 0, 0.05 and −2 all match a cookbook slope of 0.1f.
    for (const auto slope : { 0.0f, 0.05f, -2.0f })
    {
        const auto coefficients = makeHighShelf (sampleRate, f0, slope, 6.0f);

        for (const auto f : { 300.0, 1500.0, 4000.0 })
            EXPECT_NEAR (designedMagnitude (coefficients, sampleRate, f),
                         cookbookMagnitude (Shape::highShelf, sampleRate, f0, (double) 0.1f, 6.0, f), 1.0e-12);
    }
}

TEST (BiquadDesign, NormalisationReplacesANearZeroA0)
{
    struct Case
    {
        double a0, usedA0;
    };

    // A value of |a0| below 1e-9 is replaced by 1e-9 with a0's sign; both zeros become +1e-9, and
    // exactly 1e-9 is kept.
    const Case cases[] { { 2.0, 2.0 },          { -4.0, -4.0 },  { 1.0e-9, 1.0e-9 }, { 5.0e-10, 1.0e-9 },
                         { -5.0e-10, -1.0e-9 }, { 0.0, 1.0e-9 }, { -0.0, 1.0e-9 } };

    for (const auto& c : cases)
    {
        // Every coefficient is divided by the a0 actually used; for a0 = 5e-10, b0 = 1 / 1e-9 =
        // 1e9.
        const auto n = normaliseBiquad (1.0, 2.0, 3.0, c.a0, 4.0, 5.0);
        const double expected[] { 1.0 / c.usedA0, 2.0 / c.usedA0, 3.0 / c.usedA0, 4.0 / c.usedA0, 5.0 / c.usedA0 };
        const double actual[] { n.b0, n.b1, n.b2, n.a1, n.a2 };

        for (size_t i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ (actual[i], expected[i]) << "a0 " << c.a0 << ", coefficient " << i;
    }
}
