#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Small formulas that many stages share.
namespace dsp
{
    // An amount or a macro value limited to 0..1.
    inline float clamp01 (float x) noexcept
    {
        return std::clamp (x, 0.0f, 1.0f);
    }

    // 10^(dB/20); -100 dB and below is silence. The output stages use the framework's
    // juce::Decibels::decibelsToGain instead, which multiplies by 0.05 rather than dividing by 20:
    // the two differ in the last bit for about one input in two hundred, and each stage keeps the
    // one its output was tuned with.
    inline float decibelsToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }

    // The share of its way a one-pole glide with time constant `seconds` covers in numSamples
    // samples: 1 - exp(-n / (seconds x fs)). A time constant under one sample counts as one sample.
    inline float timeConstantStep (double sampleRate, double seconds, int numSamples = 1) noexcept
    {
        return (float) (1.0 - std::exp (-(double) numSamples / juce::jmax (1.0, seconds * sampleRate)));
    }

    // The per-sample coefficient of a glide with this time constant (at least 10 us).
    inline float smoothingCoefficient (double sampleRate, float seconds) noexcept
    {
        return timeConstantStep (sampleRate, (double) juce::jmax (seconds, 0.00001f));
    }

    // The coefficient of a one-pole low-pass with this cut-off, from the sampling period:
    // T / (T + 1 / (2 pi fc)); cut-offs below 1 Hz count as 1 Hz.
    inline float onePoleCoefficientForPeriod (float period, float cutoffHz) noexcept
    {
        return period / (1.0f / (juce::MathConstants<float>::twoPi * juce::jmax (1.0f, cutoffHz)) + period);
    }

    // The same for a sample rate, the period taken in single precision.
    inline float onePoleCoefficient (double sampleRate, float cutoffHz) noexcept
    {
        return onePoleCoefficientForPeriod (1.0f / (float) sampleRate, cutoffHz);
    }
} // namespace dsp
