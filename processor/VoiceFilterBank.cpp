#include "processor/VoiceFilterBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    constexpr double lowestDesignHz = 18.0;
    constexpr double highestDesignFraction = 0.48; // of the sample rate
    constexpr float minimumQ = 0.2f;
    constexpr float minimumSlope = 0.1f;
    constexpr double smallestA0 = 1.0e-9;

    constexpr double coefficientGlide = 0.16;
    constexpr double driveAndMixGlide = 0.09;

    struct StageDesign
    {
        float frequencyHz, qOrSlope, gainDb;
        double drive;
    };

    constexpr StageDesign cuppedPeakLow { 350.0f, 1.1f, -6.0f, 1.07 };
    constexpr StageDesign cuppedPeakHigh { 2800.0f, 0.9f, 3.0f, 1.08 };
    constexpr StageDesign cuppedShelf { 5000.0f, 0.72f, 5.0f, 1.1 };

    constexpr double detectorCentreHz = 6200.0;
    constexpr float detectorQ = 0.85f;
    constexpr double detectorDrive = 1.0;

    constexpr float micHighPassQ = 0.707f;
    constexpr double micHighPassDrive = 1.1;
    constexpr float micLowMidHz = 320.0f;
    constexpr float micLowMidQ = 1.0f;
    constexpr double micLowMidDrive = 1.05;
    constexpr double micPresenceDrive = 1.09;
    constexpr float micShelfSlope = 0.72f;
    constexpr double micShelfDrive = 1.06;

    constexpr float lowestNotchHz = 30.0f;
    constexpr double notchDrive = 1.02;

    constexpr float initialNotchQ = 16.0f;
    constexpr float initialNotchGainDb = -8.0f;

    constexpr double fullMix = 1.0;

    double designFrequency (double sampleRate, float frequency) noexcept
    {
        if (frequency < (float) lowestDesignHz)
            return lowestDesignHz;

        return std::min ((double) frequency, highestDesignFraction * sampleRate);
    }

    double designAngle (double sampleRate, float frequency) noexcept
    {
        return juce::MathConstants<double>::twoPi * designFrequency (sampleRate, frequency) / sampleRate;
    }

    // The Audio EQ Cookbook's amplitude A for peaking and shelving designs.
    double cookbookAmplitude (float gainDb) noexcept
    {
        return std::pow (10.0, (double) gainDb / 40.0);
    }
} // namespace

BiquadCoefficients normaliseBiquad (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    if (std::abs (a0) < smallestA0)
        a0 = a0 < 0.0 ? -smallestA0 : smallestA0;

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

BiquadCoefficients makeHighPass (double sampleRate, float frequency, float q) noexcept
{
    const auto w = designAngle (sampleRate, frequency);
    const auto cosW = std::cos (w);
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
    const auto s = (double) std::max (slope, minimumSlope);
    const auto alpha = std::sin (w) / 2.0 * std::sqrt ((1.0 / s - 1.0) * (a + 1.0 / a) + 2.0);
    const auto beta = 2.0 * std::sqrt (a) * alpha;

    return normaliseBiquad (a * ((a + 1.0) + (a - 1.0) * cosW + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                            a * ((a + 1.0) + (a - 1.0) * cosW - beta), (a + 1.0) - (a - 1.0) * cosW + beta,
                            2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - (a - 1.0) * cosW - beta);
}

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

//==============================================================================
void SaturatingBiquad::reset() noexcept
{
    for (auto& channel : channels)
        channel = Channel {};
}

void SaturatingBiquad::setTarget (const BiquadCoefficients& coefficients, double drive, double mix) noexcept
{
    for (auto& channel : channels)
    {
        channel.target = coefficients;
        channel.targetDrive = drive;
        channel.targetMix = mix;
    }
}

float SaturatingBiquad::processSample (int channel, float x) noexcept
{
    auto& state = channels[juce::jlimit (0, 1, channel)];
    auto& c = state.current;
    const auto& t = state.target;

    c.b0 += (t.b0 - c.b0) * coefficientGlide;
    c.b1 += (t.b1 - c.b1) * coefficientGlide;
    c.b2 += (t.b2 - c.b2) * coefficientGlide;
    c.a1 += (t.a1 - c.a1) * coefficientGlide;
    c.a2 += (t.a2 - c.a2) * coefficientGlide;
    state.drive += (state.targetDrive - state.drive) * driveAndMixGlide;
    state.mix += (state.targetMix - state.mix) * driveAndMixGlide;

    const auto in = (double) x;
    const auto y = c.b0 * in + state.s1;
    state.s1 = c.b1 * in - c.a1 * y + state.s2;
    state.s2 = c.b2 * in - c.a2 * y;

    const auto driven = std::tanh (state.drive * y) / state.drive;
    return (float) (in + state.mix * (driven - in));
}

//==============================================================================
void VoiceFilterBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    for (auto& stage : micEqStages)
        stage.reset();

    for (auto& stage : cuppedStages)
        stage.reset();

    detectorStage.reset();

    for (auto& stage : notchStages)
        stage.reset();

    cuppedStages[0].setTarget (
        makePeak (sampleRate, cuppedPeakLow.frequencyHz, cuppedPeakLow.qOrSlope, cuppedPeakLow.gainDb),
        cuppedPeakLow.drive, fullMix);
    cuppedStages[1].setTarget (
        makePeak (sampleRate, cuppedPeakHigh.frequencyHz, cuppedPeakHigh.qOrSlope, cuppedPeakHigh.gainDb),
        cuppedPeakHigh.drive, fullMix);
    cuppedStages[2].setTarget (
        makeHighShelf (sampleRate, cuppedShelf.frequencyHz, cuppedShelf.qOrSlope, cuppedShelf.gainDb),
        cuppedShelf.drive, fullMix);

    // The Audio EQ Cookbook band-pass with 0 dB peak gain; unlike the other designs its centre has
    // no lower bound.
    const auto centreHz = std::min (highestDesignFraction * sampleRate, detectorCentreHz);
    const auto w = juce::MathConstants<double>::twoPi * centreHz / sampleRate;
    const auto alpha = std::sin (w) / (2.0 * (double) detectorQ);
    detectorStage.setTarget (normaliseBiquad (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha),
                             detectorDrive, fullMix);

    setNotches (0.0f, 0.0f, 0.0f, initialNotchQ, initialNotchGainDb, false);
}

void VoiceFilterBank::setMicEq (float highPassHz, float lowMidDb, float presenceHz, float presenceQ, float presenceDb,
                                float shelfHz, float shelfDb) noexcept
{
    micEqStages[0].setTarget (makeHighPass (sampleRate, highPassHz, micHighPassQ), micHighPassDrive, fullMix);
    micEqStages[1].setTarget (makePeak (sampleRate, micLowMidHz, micLowMidQ, lowMidDb), micLowMidDrive, fullMix);
    micEqStages[2].setTarget (makePeak (sampleRate, presenceHz, presenceQ, presenceDb), micPresenceDrive, fullMix);
    micEqStages[3].setTarget (makeHighShelf (sampleRate, shelfHz, micShelfSlope, shelfDb), micShelfDrive, fullMix);
}

void VoiceFilterBank::setNotches (float frequency1, float frequency2, float frequency3, float q, float gainDb,
                                  bool enabled) noexcept
{
    const float frequencies[] { frequency1, frequency2, frequency3 };

    for (size_t i = 0; i < std::size (frequencies); ++i)
    {
        // A frequency of 0 means no notch; its stage still gets a valid design and fades out.
        const auto active = enabled && frequencies[i] > 0.0f;
        notchStages[i].setTarget (makePeak (sampleRate, std::max (lowestNotchHz, frequencies[i]), q, gainDb),
                                  notchDrive, active ? fullMix : 0.0);
    }
}

float VoiceFilterBank::processMicEq (int channel, float x) noexcept
{
    for (auto& stage : micEqStages)
        x = stage.processSample (channel, x);

    return x;
}

float VoiceFilterBank::processCuppedMic (int channel, float x) noexcept
{
    for (auto& stage : cuppedStages)
        x = stage.processSample (channel, x);

    return x;
}

float VoiceFilterBank::processDetector (int channel, float x) noexcept
{
    return detectorStage.processSample (channel, x);
}

float VoiceFilterBank::processNotches (int channel, float x) noexcept
{
    for (auto& stage : notchStages)
        x = stage.processSample (channel, x);

    return x;
}
