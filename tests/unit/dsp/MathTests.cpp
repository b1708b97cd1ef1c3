/*
 * Checks the shared dsp helpers against closed forms in double precision: clamping, decibels to
 * gain with silence at -100 dB and below, one-pole glide steps and smoothing coefficients with a
 * one-sample (and, for smoothing, ten-microsecond) floor on the time constant, and one-pole
 * low-pass coefficients with cut-offs floored at 1 Hz. Tolerances scale with the expected value.
 */
#include "processor/dsp/Math.h"

#include <gtest/gtest.h>

#include <cmath>

// The shared formulas against their closed forms, evaluated in double precision; the helpers work in
// single precision, so they agree to float rounding.
namespace
{
    constexpr double twoPi = 2.0 * 3.141592653589793238;
    // A relative tolerance: multiplied by the expected value, so tiny results such as
    // 10^(-99.9/20) ≈ 1.01e-5 are still held to six significant digits.
    constexpr double floatRounding = 1.0e-6;
} // namespace

TEST (Math, Clamp01LimitsToTheUnitRange)
{
    struct Case
    {
        float x, expected;
    };

    for (const auto c :
         { Case { -0.5f, 0.0f }, Case { 0.0f, 0.0f }, Case { 0.3f, 0.3f }, Case { 1.0f, 1.0f }, Case { 1.7f, 1.0f } })
        EXPECT_EQ (dsp::clamp01 (c.x), c.expected) << c.x;
}

TEST (Math, DecibelsToGainIsTenToTheDbOver20AboveMinus100)
{
    for (const auto dB : { -99.9f, -60.0f, -6.0f, 0.0f, 4.2f, 24.0f })
    {
        const auto expected = std::pow (10.0, (double) dB / 20.0);
        EXPECT_NEAR (dsp::decibelsToGain (dB), expected, floatRounding * expected) << dB;
    }

    // At -100 dB and below the gain is exactly zero, not merely small.
    for (const auto silent : { -100.0f, -140.0f })
        EXPECT_EQ (dsp::decibelsToGain (silent), 0.0f) << silent;
}

// Expected 1 - exp(-n / max(1, seconds × rate)). At 48 kHz, 0.01 s and one sample this is 1 -
// exp(-1/480) ≈ 0.002081. 1 µs at 48 kHz is 0.048 samples, so the floor of 1 applies, as it does
// for zero and negative times.
TEST (Math, TimeConstantStepIsTheShareOfAOnePoleGlide)
{
    struct Case
    {
        double sampleRate, seconds;
        int numSamples;
        double samplesPerTimeConstant; // seconds x rate, at least one sample
    };

    const Case cases[] {
        { 48000.0, 0.01, 1, 480.0 }, { 44100.0, 0.05, 128, 2205.0 }, { 96000.0, 2.0, 512, 192000.0 },
        { 48000.0, 0.0, 1, 1.0 },    { 48000.0, 1.0e-6, 4, 1.0 },    { 8000.0, -1.0, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto expected = 1.0 - std::exp (-c.numSamples / c.samplesPerTimeConstant);
        EXPECT_NEAR (dsp::timeConstantStep (c.sampleRate, c.seconds, c.numSamples), expected, floatRounding * expected)
            << c.seconds << " s at " << c.sampleRate << " Hz over " << c.numSamples << " samples";
    }
}

TEST (Math, SmoothingCoefficientHoldsTheTimeConstantAtTenMicroseconds)
{
    struct Case
    {
        double sampleRate;
        float seconds;
        double samplesPerTimeConstant;
    };

    // At 192 kHz ten microseconds are 1.92 samples; at lower rates the one-sample floor binds first.
    const Case cases[] { { 48000.0, 0.01f, 480.0 },
                         { 192000.0, 0.0f, 1.92 },
                         { 192000.0, -3.0f, 1.92 },
                         { 44100.0, 0.0f, 1.0 } };

    for (const auto& c : cases)
    {
        const auto expected = 1.0 - std::exp (-1.0 / c.samplesPerTimeConstant);
        EXPECT_NEAR (dsp::smoothingCoefficient (c.sampleRate, c.seconds), expected, floatRounding * expected)
            << c.seconds << " s at " << c.sampleRate << " Hz";
    }
}

TEST (Math, OnePoleCoefficientIsThePeriodOverThePeriodPlusTheTimeConstant)
{
    struct Case
    {
        double sampleRate;
        float cutoffHz;
        double usedHz; // cut-offs below 1 Hz count as 1 Hz
    };

    const Case cases[] { { 48000.0, 1000.0f, 1000.0 },
                         { 44100.0, 85.0f, 85.0 },
                         { 96000.0, 18000.0f, 18000.0 },
                         { 48000.0, 0.2f, 1.0 },
                         { 48000.0, -50.0f, 1.0 } };

    for (const auto& c : cases)
    {
        // The period is rounded in float, as the helper does, before being widened. At 48 kHz and
        // 1000 Hz: 2.0833e-5 / (2.0833e-5 + 1.5915e-4) ≈ 0.1158.
        const auto period = (double) (1.0f / (float) c.sampleRate);
        const auto expected = period / (period + 1.0 / (twoPi * c.usedHz));
        EXPECT_NEAR (dsp::onePoleCoefficient (c.sampleRate, c.cutoffHz), expected, floatRounding * expected)
            << c.cutoffHz << " Hz at " << c.sampleRate;
        // The period-based form must match the rate-based one for the same float period.
        EXPECT_NEAR (dsp::onePoleCoefficientForPeriod ((float) period, c.cutoffHz), expected, floatRounding * expected)
            << c.cutoffHz << " Hz, period " << period;
    }
}
