/*
 * Holds four banks of saturating biquad stages and designs them from settings. prepare records the
 * sample rate, clears every stage, designs the fixed cupped-mic and detector stages and the
 * starting notches, and marks the microphone equaliser and notches undesigned so that the first
 * setMicEq and setNotches after it always design. Those two setters compare the incoming settings
 * with the last designed ones field by field and return early on an exact match. Each chain has a
 * per-sample form that takes a channel index and a run form that works on left and right in place;
 * both pass the signal through the stages in array order. prepare must come before the setters,
 * because their designs use the stored sample rate.
 */
#include "processor/stages/VoiceFilterBank.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    // Fixed design of one cupped-mic stage: the second value goes to the peaks as their Q and to
    // the shelf in the slope position of makeHighShelf.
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

    constexpr double micHighPassDrive = 1.1;
    constexpr double micLowMidDrive = 1.05;
    constexpr double micPresenceDrive = 1.09;
    constexpr double micShelfDrive = 1.06;

    constexpr float lowestNotchHz = 30.0f;
    constexpr double notchDrive = 1.02;

    // Starting notches for prepare: disabled, with every frequency 0, so each stage is designed at
    // 30 Hz and given a mix of 0.
    constexpr VoiceFilterBank::NotchSettings initialNotches { { 0.0f, 0.0f, 0.0f }, 16.0f, -8.0f, false };

    constexpr double fullMix = 1.0;

    // Exact float comparison: any change in any field, however small, leads to a full redesign of
    // all four stages.
    bool sameCurve (const dsp::MicEqCurve& a, const dsp::MicEqCurve& b) noexcept
    {
        return a.highPassHz == b.highPassHz && a.lowMidDb == b.lowMidDb && a.presenceHz == b.presenceHz
               && a.presenceQ == b.presenceQ && a.presenceDb == b.presenceDb && a.shelfHz == b.shelfHz
               && a.shelfDb == b.shelfDb;
    }

    bool sameNotches (const VoiceFilterBank::NotchSettings& a, const VoiceFilterBank::NotchSettings& b) noexcept
    {
        return std::equal (std::begin (a.frequenciesHz), std::end (a.frequenciesHz), std::begin (b.frequenciesHz))
               && a.q == b.q && a.gainDb == b.gainDb && a.enabled == b.enabled;
    }
} // namespace

void VoiceFilterBank::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    // Cleared so that the setNotches call at the end of prepare, and the next setMicEq, design at
    // the new rate instead of matching settings designed at the old one.
    micEqDesigned = notchesDesigned = false;

    for (auto& stage : micEqStages)
        stage.reset();

    for (auto& stage : cuppedStages)
        stage.reset();

    detectorStage.reset();

    for (auto& stage : notchStages)
        stage.reset();

    using namespace dsp;
    // Designed once per prepare from the constants above, at full mix; no setter changes them
    // afterwards.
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
    const auto centreHz = std::min (dsp::highestDesignFraction * sampleRate, detectorCentreHz);
    // Worked example at 44100 Hz, if the centre stays at 6200 Hz: w ≈ 0.883 rad and sin w ≈ 0.773,
    // so alpha ≈ 0.773 / 1.7 ≈ 0.455.
    const auto w = juce::MathConstants<double>::twoPi * centreHz / sampleRate;
    const auto alpha = std::sin (w) / (2.0 * (double) detectorQ);
    // With a numerator of alpha, 0, -alpha the response is zero at DC and at Nyquist, leaving a
    // band around the centre.
    detectorStage.setTarget (normaliseBiquad (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha),
                             detectorDrive, fullMix);

    setNotches (initialNotches);
}

void VoiceFilterBank::setMicEq (const dsp::MicEqCurve& curve) noexcept
{
    // On a match the stages keep their current targets, and setTarget is not called again.
    if (micEqDesigned && sameCurve (curve, designedMicEq))
        return;

    designedMicEq = curve;
    micEqDesigned = true;

    using namespace dsp;
    // The curve supplies the frequencies and gains; the high-pass Q, the low-mid centre and Q, and
    // the shelf slope are fixed micEqShape values.
    micEqStages[0].setTarget (makeHighPass (sampleRate, curve.highPassHz, micEqShape::highPassQ), micHighPassDrive,
                              fullMix);
    micEqStages[1].setTarget (makePeak (sampleRate, micEqShape::lowMidHz, micEqShape::lowMidQ, curve.lowMidDb),
                              micLowMidDrive, fullMix);
    micEqStages[2].setTarget (makePeak (sampleRate, curve.presenceHz, curve.presenceQ, curve.presenceDb),
                              micPresenceDrive, fullMix);
    micEqStages[3].setTarget (makeHighShelf (sampleRate, curve.shelfHz, micEqShape::shelfSlope, curve.shelfDb),
                              micShelfDrive, fullMix);
}

void VoiceFilterBank::setNotches (const NotchSettings& notches) noexcept
{
    if (notchesDesigned && sameNotches (notches, designedNotches))
        return;

    designedNotches = notches;
    notchesDesigned = true;

    for (size_t i = 0; i < std::size (notches.frequenciesHz); ++i)
    {
        // A frequency of 0 means no notch; its stage still gets a valid design and fades out.
        const auto frequency = notches.frequenciesHz[i];
        // A disabled set leaves every stage at mix 0, whatever its frequencies.
        const auto active = notches.enabled && frequency > 0.0f;
        // The 30 Hz floor means a slot at 0 Hz, or any lower value, is still designed at 30 Hz.
        notchStages[i].setTarget (
            dsp::makePeak (sampleRate, std::max (lowestNotchHz, frequency), notches.q, notches.gainDb), notchDrive,
            active ? fullMix : 0.0);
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

void VoiceFilterBank::processMicEq (float* left, float* right, int numSamples) noexcept
{
    // The run form hands the whole array and its length to processChain; the detector below is
    // passed as a chain of one.
    dsp::SaturatingBiquad::processChain (micEqStages, (int) std::size (micEqStages), left, right, numSamples);
}

void VoiceFilterBank::processCuppedMic (float* left, float* right, int numSamples) noexcept
{
    dsp::SaturatingBiquad::processChain (cuppedStages, (int) std::size (cuppedStages), left, right, numSamples);
}

void VoiceFilterBank::processDetector (float* left, float* right, int numSamples) noexcept
{
    dsp::SaturatingBiquad::processChain (&detectorStage, 1, left, right, numSamples);
}

void VoiceFilterBank::processNotches (float* left, float* right, int numSamples) noexcept
{
    dsp::SaturatingBiquad::processChain (notchStages, (int) std::size (notchStages), left, right, numSamples);
}
