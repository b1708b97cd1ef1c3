#include "processor/VoiceFilterBank.h"

#include "CookbookReference.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
    using cookbook::cookbookMagnitude;
    using cookbook::Shape;

    constexpr double pi = juce::MathConstants<double>::pi;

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
        return std::abs (biquadResponse (c, 2.0 * pi * frequencyHz / sampleRate));
    }

    const double probeFrequencies[] { 20.0, 90.0, 320.0, 1000.0, 2600.0, 6200.0, 11000.0, 19000.0 };

    // Steady-state gain of a per-sample process for a sine, from its correlation with the sine over a
    // whole second (a whole number of cycles for any integer frequency).
    double measureGain (const std::function<float (float)>& process, double sampleRate, double frequencyHz,
                        double amplitude)
    {
        const auto settleSamples = (int) sampleRate / 4;
        const auto measureSamples = (int) sampleRate;
        const auto step = 2.0 * pi * frequencyHz / sampleRate;

        for (int n = 0; n < settleSamples; ++n)
            process ((float) (amplitude * std::sin (step * n)));

        double inPhase = 0.0, quadrature = 0.0;

        for (int n = 0; n < measureSamples; ++n)
        {
            const auto phase = step * (settleSamples + n);
            const auto y = (double) process ((float) (amplitude * std::sin (phase)));
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }

        return 2.0 * std::hypot (inPhase, quadrature) / (measureSamples * amplitude);
    }

    std::vector<float> noise (int length, int seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length);

        for (auto& sample : samples)
            sample = random.nextFloat() * 2.0f - 1.0f;

        return samples;
    }
} // namespace

//==============================================================================
struct CookbookCase
{
    Shape shape;
    double sampleRate;
    float frequency, qOrSlope, gainDb;
};

TEST (BiquadDesign, MagnitudeFollowsTheCookbookPrototypes)
{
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
            EXPECT_NEAR (designedMagnitude (coefficients, c.sampleRate, f), expected, 1.0e-9 * expected)
                << "shape " << (int) c.shape << " at " << c.frequency << " Hz, probed at " << f << " Hz";
        }
    }
}

TEST (BiquadDesign, ResponseEvaluatesTheTransferFunctionOnTheUnitCircle)
{
    const BiquadCoefficients c { 0.4, -0.3, 0.2, -1.1, 0.45 };

    for (const auto angle : { 0.0, 0.01, 0.7, 1.9, 3.0, pi })
    {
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

    const Case cases[] { { 48000.0, 10.0f, 18.0 },     { 48000.0, -50.0f, 18.0 }, { 48000.0, 30000.0f, 23040.0 },
                         { 12000.0, 6200.0f, 5760.0 }, { 48000.0, 18.0f, 18.0 },  { 48000.0, 23000.0f, 23000.0 } };

    for (const auto& c : cases)
    {
        for (const auto shape : { Shape::highPass, Shape::peak, Shape::highShelf })
        {
            const auto coefficients = design (shape, c.sampleRate, c.requested, 0.9f, 6.0f);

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

    for (const auto q : { 0.05f, 0.0f })
    {
        const auto coefficients = makePeak (sampleRate, f0, q, 9.0f);

        for (const auto f : { 300.0, 1500.0, 4000.0 })
            EXPECT_NEAR (designedMagnitude (coefficients, sampleRate, f),
                         cookbookMagnitude (Shape::peak, sampleRate, f0, (double) 0.2f, 9.0, f), 1.0e-12);
    }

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

    const Case cases[] { { 2.0, 2.0 },          { -4.0, -4.0 },  { 1.0e-9, 1.0e-9 }, { 5.0e-10, 1.0e-9 },
                         { -5.0e-10, -1.0e-9 }, { 0.0, 1.0e-9 }, { -0.0, 1.0e-9 } };

    for (const auto& c : cases)
    {
        const auto n = normaliseBiquad (1.0, 2.0, 3.0, c.a0, 4.0, 5.0);
        const double expected[] { 1.0 / c.usedA0, 2.0 / c.usedA0, 3.0 / c.usedA0, 4.0 / c.usedA0, 5.0 / c.usedA0 };
        const double actual[] { n.b0, n.b1, n.b2, n.a1, n.a2 };

        for (size_t i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ (actual[i], expected[i]) << "a0 " << c.a0 << ", coefficient " << i;
    }
}

//==============================================================================
TEST (SaturatingBiquad, PassesItsInputUnchangedAfterConstructionAndReset)
{
    const auto input = noise (512, 1);

    SaturatingBiquad stage;

    for (const auto x : input)
        ASSERT_EQ (stage.processSample (0, x), x);

    stage.setTarget (makePeak (48000.0, 1000.0f, 2.0f, 9.0f), 1.5, 1.0);

    for (const auto x : input)
        stage.processSample (1, x);

    stage.reset();

    for (const auto x : input)
    {
        ASSERT_EQ (stage.processSample (0, x), x);
        ASSERT_EQ (stage.processSample (1, x), x);
    }
}

TEST (SaturatingBiquad, ChannelIndexIsClampedToTheTwoChannels)
{
    struct Case
    {
        int given, used;
    };

    const auto first = noise (256, 2);
    const auto second = noise (256, 3);

    for (const auto c : { Case { 5, 1 }, Case { 2, 1 }, Case { -1, 0 }, Case { -7, 0 } })
    {
        SaturatingBiquad clamped, reference;

        for (auto* stage : { &clamped, &reference })
            stage->setTarget (makePeak (48000.0, 800.0f, 1.0f, 12.0f), 1.3, 1.0);

        // The state left by the out-of-range index must be the clamped channel's.
        for (size_t n = 0; n < first.size(); ++n)
            ASSERT_EQ (clamped.processSample (c.given, first[n]), reference.processSample (c.used, first[n]));

        for (size_t n = 0; n < second.size(); ++n)
        {
            ASSERT_EQ (clamped.processSample (c.used, second[n]), reference.processSample (c.used, second[n]));
            ASSERT_EQ (clamped.processSample (1 - c.used, second[n]), reference.processSample (1 - c.used, second[n]));
        }
    }
}

TEST (SaturatingBiquad, CoefficientsGlideBy016AndMixBy009PerSample)
{
    // A tiny input keeps tanh linear, so the output is x + mix * (b0 * x - x) with identity poles.
    constexpr float x = 1.0e-4f;
    SaturatingBiquad stage;
    stage.setTarget ({ 0.5, 0.0, 0.0, 0.0, 0.0 }, 1.0, 1.0);

    for (int n = 1; n <= 60; ++n)
    {
        const auto mix = 1.0 - std::pow (0.91, n);
        const auto b0 = 0.5 + 0.5 * std::pow (0.84, n);
        const auto expected = (double) x + mix * (b0 * (double) x - (double) x);
        ASSERT_NEAR ((double) stage.processSample (0, x), expected, 1.0e-6 * (double) x) << "sample " << n;
    }
}

TEST (SaturatingBiquad, MixReaches0991After50Samples)
{
    // Identity coefficients and unit drive: the output is x + mix * (tanh x - x).
    constexpr float x = 1.0f;
    SaturatingBiquad stage;
    stage.setTarget ({}, 1.0, 1.0);

    float output = 0.0f;

    for (int n = 0; n < 50; ++n)
        output = stage.processSample (0, x);

    const auto mix = ((double) output - 1.0) / (std::tanh (1.0) - 1.0);
    EXPECT_NEAR (mix, 1.0 - std::pow (0.91, 50), 1.0e-6);
    EXPECT_NEAR (mix, 0.991, 0.0005);
}

TEST (SaturatingBiquad, DriveHoldsLargeInputsNearOneOverDrive)
{
    SaturatingBiquad stage;
    stage.setTarget ({}, 1.1, 1.0);

    for (int n = 0; n < 400; ++n)
        stage.processSample (0, 0.0f);

    struct Case
    {
        float input;
        double expected, tolerance;
    };

    for (const auto c : { Case { 10.0f, 1.0 / 1.1, 1.0e-6 }, Case { -25.0f, -1.0 / 1.1, 1.0e-6 },
                          Case { 3.0f, std::tanh (3.3) / 1.1, 1.0e-6 }, Case { 1.0e-3f, 1.0e-3, 1.0e-9 } })
        EXPECT_NEAR ((double) stage.processSample (0, c.input), c.expected, c.tolerance) << "input " << c.input;
}

//==============================================================================
TEST (VoiceFilterBank, NotchWithoutFrequencyIsDesignedAt30HzAndStaysUnmixed)
{
    constexpr double sampleRate = 48000.0;
    const auto input = noise (4096, 4);

    VoiceFilterBank bank;
    bank.prepare (sampleRate);
    bank.setNotches (0.0f, 0.0f, 0.0f, 16.0f, -8.0f, true);

    for (const auto x : input)
        ASSERT_EQ (bank.processNotches (0, x), x);

    // A nonzero frequency below 30 Hz does mix in, designed at 30 Hz.
    VoiceFilterBank low, at30;

    for (auto* b : { &low, &at30 })
        b->prepare (sampleRate);

    low.setNotches (10.0f, 0.0f, 0.0f, 4.0f, -8.0f, true);
    at30.setNotches (30.0f, 0.0f, 0.0f, 4.0f, -8.0f, true);

    for (const auto x : input)
        ASSERT_EQ (low.processNotches (1, x), at30.processNotches (1, x));

    const auto gain = measureGain ([&] (float x) { return low.processNotches (0, x); }, sampleRate, 30.0, 1.0e-3);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), -8.0, 0.01);
}

TEST (VoiceFilterBank, DisabledNotchesFadeToTheUntouchedInput)
{
    constexpr double sampleRate = 44100.0;
    const auto input = noise (4096, 5);

    VoiceFilterBank bank;
    bank.prepare (sampleRate);
    bank.setNotches (1000.0f, 2000.0f, 3000.0f, 2.0f, -8.0f, true);

    auto changed = 0;

    for (const auto x : input)
        changed += bank.processNotches (0, x) != x ? 1 : 0;

    EXPECT_GT (changed, 4000);

    bank.setNotches (1000.0f, 2000.0f, 3000.0f, 2.0f, -8.0f, false);

    // After the 0.09-per-sample fade the mix is far below the float resolution of the output.
    for (size_t n = 0; n < input.size(); ++n)
    {
        const auto y = bank.processNotches (0, input[n]);

        if (n >= 1000)
        {
            ASSERT_EQ (y, input[n]) << "sample " << n;
        }
    }
}

TEST (VoiceFilterBank, DetectorIsAUnitPeakBandPassAt6200HzOr048TimesTheRate)
{
    struct Case
    {
        double sampleRate, centreHz;
    };

    for (const auto c :
         { Case { 48000.0, 6200.0 }, Case { 44100.0, 6200.0 }, Case { 12000.0, 5760.0 }, Case { 8000.0, 3840.0 } })
    {
        for (const auto ratio : { 1.0, 0.5, 0.8, 0.92 })
        {
            const auto f = std::round (c.centreHz * ratio);
            VoiceFilterBank bank;
            bank.prepare (c.sampleRate);

            const auto gain =
                measureGain ([&] (float x) { return bank.processDetector (0, x); }, c.sampleRate, f, 1.0e-3);
            const auto expected = cookbookMagnitude (Shape::bandPass, c.sampleRate, c.centreHz, (double) 0.85f, 0.0, f);
            EXPECT_NEAR (gain, expected, 1.0e-4) << "rate " << c.sampleRate << ", " << f << " Hz";
        }
    }
}

TEST (VoiceFilterBank, ChainsFollowTheProductOfTheirDesigns)
{
    constexpr double sampleRate = 48000.0;
    constexpr double amplitude = 1.0e-3;

    struct Section
    {
        Shape shape;
        double frequency, qOrSlope, gainDb;
    };

    const auto product = [] (const std::vector<Section>& sections, double f)
    {
        auto gain = 1.0;

        for (const auto& s : sections)
            gain *= cookbookMagnitude (s.shape, sampleRate, s.frequency, s.qOrSlope, s.gainDb, f);

        return gain;
    };

    VoiceFilterBank bank;
    bank.prepare (sampleRate);
    bank.setMicEq (176.0f, -1.95f, 2200.0f, 0.78f, 3.3f, 9650.0f, 4.5f);
    bank.setNotches (1000.0f, 0.0f, 5000.0f, 14.0f, -6.5f, true);

    const std::vector<Section> micEq { { Shape::highPass, 176.0, (double) 0.707f, 0.0 },
                                       { Shape::peak, 320.0, 1.0, (double) -1.95f },
                                       { Shape::peak, 2200.0, (double) 0.78f, (double) 3.3f },
                                       { Shape::highShelf, 9650.0, (double) 0.72f, (double) 4.5f } };
    const std::vector<Section> cupped { { Shape::peak, 350.0, (double) 1.1f, -6.0 },
                                        { Shape::peak, 2800.0, (double) 0.9f, 3.0 },
                                        { Shape::highShelf, 5000.0, (double) 0.72f, 5.0 } };
    const std::vector<Section> notches { { Shape::peak, 1000.0, 14.0, (double) -6.5f },
                                         { Shape::peak, 5000.0, 14.0, (double) -6.5f } };

    for (const auto f : { 100.0, 320.0, 1000.0, 2200.0, 5000.0, 12000.0 })
    {
        for (const auto channel : { 0, 1 })
        {
            const auto mic =
                measureGain ([&] (float x) { return bank.processMicEq (channel, x); }, sampleRate, f, amplitude);
            const auto cup =
                measureGain ([&] (float x) { return bank.processCuppedMic (channel, x); }, sampleRate, f, amplitude);
            const auto notch =
                measureGain ([&] (float x) { return bank.processNotches (channel, x); }, sampleRate, f, amplitude);

            EXPECT_NEAR (mic / product (micEq, f), 1.0, 1.0e-4) << f << " Hz";
            EXPECT_NEAR (cup / product (cupped, f), 1.0, 1.0e-4) << f << " Hz";
            EXPECT_NEAR (notch / product (notches, f), 1.0, 1.0e-4) << f << " Hz";
        }
    }
}
