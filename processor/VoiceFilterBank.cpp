/*
 * Designs Audio EQ Cookbook biquads in double precision and runs them through two-lane saturating
 * sections whose coefficients, drive and wet mix glide toward targets. This lets stages be retuned
 * from block to block without jumps. VoiceFilterBank groups these sections into a four-stage mic
 * EQ, a three-stage cupped-mic colour, a band-pass detector and three feedback notches, each run
 * in array order either per sample or over stereo blocks. prepare sets the sample rate and resets
 * every section; setMicEq and setNotches design at that rate, so they need prepare first. In the
 * block path, a settled section at zero mix leaves its input unchanged while its filter state
 * keeps running.
 */
#include "processor/VoiceFilterBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    // Every design frequency is clamped between 18 Hz and 48% of the sample rate, e.g. 23040 Hz at
    // 48 kHz.
    constexpr double lowestDesignHz = 18.0;
    constexpr double highestDesignFraction = 0.48; // of the sample rate
    // Floors for Q and shelf slope keep alpha finite for any input.
    constexpr float minimumQ = 0.2f;
    constexpr float minimumSlope = 0.1f;
    // Smallest magnitude of a0 that normaliseBiquad will divide by.
    constexpr double smallestA0 = 1.0e-9;

    // Per-step fractions of the remaining distance: coefficients close 16% of it each step, drive
    // and mix 9%.
    constexpr double coefficientGlide = 0.16;
    constexpr double driveAndMixGlide = 0.09;
    constexpr double arrivalDistance = 1.0e-12;

    // A fixed stage of the cupped colour: frequency, Q or shelf slope, gain in dB, and the drive
    // fed into the saturator.
    struct StageDesign
    {
        float frequencyHz, qOrSlope, gainDb;
        double drive;
    };

    // A cut around 350 Hz, a lift near 2800 Hz and a 5 kHz shelf, each driven slightly above
    // unity.
    constexpr StageDesign cuppedPeakLow { 350.0f, 1.1f, -6.0f, 1.07 };
    constexpr StageDesign cuppedPeakHigh { 2800.0f, 0.9f, 3.0f, 1.08 };
    constexpr StageDesign cuppedShelf { 5000.0f, 0.72f, 5.0f, 1.1 };

    // Centre of the ducker's detector band-pass, limited to 48% of the rate in prepare.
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

    // Lowest notch design frequency; a notch set to 0 Hz is designed here and faded out.
    constexpr float lowestNotchHz = 30.0f;
    constexpr double notchDrive = 1.02;

    // The notch shape prepare uses before any outside setNotches call.
    constexpr float initialNotchQ = 16.0f;
    constexpr float initialNotchGainDb = -8.0f;

    constexpr double fullMix = 1.0;

    // 0 Hz becomes 18 Hz, and 30 kHz at a 48 kHz rate becomes 23040 Hz; every design maker below
    // takes its frequency through here.
    double designFrequency (double sampleRate, float frequency) noexcept
    {
        if (frequency < (float) lowestDesignHz)
            return lowestDesignHz;

        return std::min ((double) frequency, highestDesignFraction * sampleRate);
    }

    // Radians per sample of the clamped frequency, 2π f / fs.
    double designAngle (double sampleRate, float frequency) noexcept
    {
        return juce::MathConstants<double>::twoPi * designFrequency (sampleRate, frequency) / sampleRate;
    }

    // The Audio EQ Cookbook's amplitude A for peaking and shelving designs.
    double cookbookAmplitude (float gainDb) noexcept
    {
        // 10^(dB/40): +6 dB gives about 1.413, the square root of the linear gain.
        return std::pow (10.0, (double) gainDb / 40.0);
    }
} // namespace

// Divides through by a0 so that a0 becomes an implied 1. An a0 smaller than 1e-9 in size is
// replaced with 1e-9 of its sign, with 0 taken as positive.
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
    // Q below 0.2 is raised to 0.2; 0.707 gives a flat Butterworth pass band.
    const auto alpha = std::sin (w) / (2.0 * (double) std::max (q, minimumQ));

    return normaliseBiquad ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                            1.0 - alpha);
}

BiquadCoefficients makePeak (double sampleRate, float frequency, float q, float gainDb) noexcept
{
    const auto w = designAngle (sampleRate, frequency);
    const auto cosW = std::cos (w);
    // At 0 dB, a is 1, numerator and denominator match and the peak is flat.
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
    // For slopes up to 1 the term under the root is at least 2, since a + 1/a is at least 2; with
    // slope 1, alpha is sin(w)/2 * sqrt(2).
    const auto alpha = std::sin (w) / 2.0 * std::sqrt ((1.0 / s - 1.0) * (a + 1.0 / a) + 2.0);
    const auto beta = 2.0 * std::sqrt (a) * alpha;

    return normaliseBiquad (a * ((a + 1.0) + (a - 1.0) * cosW + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                            a * ((a + 1.0) + (a - 1.0) * cosW - beta), (a + 1.0) - (a - 1.0) * cosW + beta,
                            2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - (a - 1.0) * cosW - beta);
}

// Evaluates H at e^{j angle}, with angle in radians per sample, writing z^-1 and z^-2 as cosine
// minus j sine of the angle and of twice the angle; at angle 0 it gives (b0 + b1 + b2) / (1 + a1 +
// a2).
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
    // Returns each lane to an identity filter with zero state, unity drive, zero mix and nothing
    // gliding; a later setTarget with new values starts a glide from here.
    for (int lane = 0; lane < 2; ++lane)
    {
        b0[lane] = targetB0[lane] = 1.0;
        b1[lane] = b2[lane] = a1[lane] = a2[lane] = 0.0;
        targetB1[lane] = targetB2[lane] = targetA1[lane] = targetA2[lane] = 0.0;
        s1[lane] = s2[lane] = 0.0;
        drive[lane] = targetDrive[lane] = 1.0;
        mix[lane] = targetMix[lane] = 0.0;
        settled[lane] = true;
    }
}

void SaturatingBiquad::setTarget (const BiquadCoefficients& coefficients, double newDrive, double newMix) noexcept
{
    for (int lane = 0; lane < 2; ++lane)
    {
        // Exact comparison: a lane stays settled only when every target is identical to the
        // previous one, so resending the same design each block keeps the fast path.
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
        // Once cleared, settled is set again only by glide on arrival.
        settled[lane] = settled[lane] && unchanged;
    }
}

void SaturatingBiquad::glide (int lane) noexcept
{
    // Each call closes 16% of the coefficient gap: after 10 calls 0.84^10, about 17.5%, of it
    // remains.
    b0[lane] += (targetB0[lane] - b0[lane]) * coefficientGlide;
    b1[lane] += (targetB1[lane] - b1[lane]) * coefficientGlide;
    b2[lane] += (targetB2[lane] - b2[lane]) * coefficientGlide;
    a1[lane] += (targetA1[lane] - a1[lane]) * coefficientGlide;
    a2[lane] += (targetA2[lane] - a2[lane]) * coefficientGlide;
    // Drive and mix move more slowly, closing 9% of their gap per call.
    drive[lane] += (targetDrive[lane] - drive[lane]) * driveAndMixGlide;
    mix[lane] += (targetMix[lane] - mix[lane]) * driveAndMixGlide;

    // A geometric glide never quite lands: in double precision it stalls a few steps short of its
    // target. Once every value is within 1e-12 of its target, far below what a float sample can
    // show, it lands and the glide stops.
    const auto near = [] (double value, double target) { return std::abs (target - value) <= arrivalDistance; };

    // All seven values must be near before any of them snaps, so the lane's values land together.
    if (near (b0[lane], targetB0[lane]) && near (b1[lane], targetB1[lane]) && near (b2[lane], targetB2[lane])
        && near (a1[lane], targetA1[lane]) && near (a2[lane], targetA2[lane]) && near (drive[lane], targetDrive[lane])
        && near (mix[lane], targetMix[lane]))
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

// Runs both lanes over a block in place. While either lane glides, samples go one by one through
// processSample. Once both have settled, the rest of the block runs with fixed values held in
// locals, and the state is written back at the end.
void SaturatingBiquad::process (float* left, float* right, int numSamples) noexcept
{
    auto i = 0;

    for (; i < numSamples && ! (settled[0] && settled[1]); ++i)
    {
        left[i] = processSample (0, left[i]);
        right[i] = processSample (1, right[i]);
    }

    // The whole block went through processSample, so there is no local state to write back.
    if (i == numSamples)
        return;

    // From here on nothing glides: the coefficients, drive and mix stay in registers.
    const double cb0[2] { b0[0], b0[1] }, cb1[2] { b1[0], b1[1] }, cb2[2] { b2[0], b2[1] };
    const double ca1[2] { a1[0], a1[1] }, ca2[2] { a2[0], a2[1] };
    const double d[2] { drive[0], drive[1] }, m[2] { mix[0], mix[1] };
    const double scale[2] { 1.0 / d[0], 1.0 / d[1] };
    double z1[2] { s1[0], s1[1] }, z2[2] { s2[0], s2[1] };
    // With both mixes at 0 the recursion still runs, but the samples are left as they came in.
    const auto saturating = m[0] != 0.0 || m[1] != 0.0;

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

        if (! saturating)
            continue;

        double driven[2] { d[0] * y[0], d[1] * y[1] };
        fastTanhPair (driven);

        // Output is in + mix * (driven / drive - in), where driven is drive * y after
        // fastTanhPair: mix 1 gives the driven output scaled back by 1/drive, and mix 0 gives the
        // input unchanged.
        left[i] = (float) (in[0] + m[0] * (driven[0] * scale[0] - in[0]));
        right[i] = (float) (in[1] + m[1] * (driven[1] * scale[1] - in[1]));
    }

    // Saves the state so the next call continues the recursion.
    for (int lane = 0; lane < 2; ++lane)
    {
        s1[lane] = z1[lane];
        s2[lane] = z2[lane];
    }
}

//==============================================================================
void VoiceFilterBank::prepare (double newSampleRate) noexcept
{
    // Every later design uses this rate; targets are designed at call time, so a new rate needs
    // prepare again.
    sampleRate = newSampleRate;

    for (auto& stage : micEqStages)
        stage.reset();

    for (auto& stage : cuppedStages)
        stage.reset();

    detectorStage.reset();

    for (auto& stage : notchStages)
        stage.reset();

    // After the reset these targets differ from the identity, so each cupped stage glides from
    // pass-through at zero mix to its design at full mix over the first samples.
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
    // The centre is the lesser of 6200 Hz and 48% of the rate, e.g. 3840 Hz at 8 kHz.
    const auto w = juce::MathConstants<double>::twoPi * centreHz / sampleRate;
    const auto alpha = std::sin (w) / (2.0 * (double) detectorQ);
    // b1 is 0 and b2 is -b0, so the response is zero at DC and at Nyquist.
    detectorStage.setTarget (normaliseBiquad (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha),
                             detectorDrive, fullMix);

    // Starts with all three notches disabled, at mix 0.
    setNotches (0.0f, 0.0f, 0.0f, initialNotchQ, initialNotchGainDb, false);
}

// Needs prepare first for sampleRate. The low-mid peak sits at a fixed 320 Hz with Q 1, and only
// its gain follows lowMidDb; each stage runs at full mix with its own slight drive.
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
        // Inactive stages still receive the new design and glide toward it while their mix fades
        // to 0.
        notchStages[i].setTarget (makePeak (sampleRate, std::max (lowestNotchHz, frequencies[i]), q, gainDb),
                                  notchDrive, active ? fullMix : 0.0);
    }
}

// Per-sample counterpart of the block method, through the same stages in the same order.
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

// Each stage processes the whole block before the next one starts; every stage still sees its
// input in order, so the result matches running the chain sample by sample.
void VoiceFilterBank::processMicEq (float* left, float* right, int numSamples) noexcept
{
    for (auto& stage : micEqStages)
        stage.process (left, right, numSamples);
}

void VoiceFilterBank::processCuppedMic (float* left, float* right, int numSamples) noexcept
{
    for (auto& stage : cuppedStages)
        stage.process (left, right, numSamples);
}

void VoiceFilterBank::processDetector (float* left, float* right, int numSamples) noexcept
{
    detectorStage.process (left, right, numSamples);
}

// Notches run one after another, so two on the same frequency stack their cuts, about -16 dB for
// two stage notches.
void VoiceFilterBank::processNotches (float* left, float* right, int numSamples) noexcept
{
    for (auto& stage : notchStages)
        stage.process (left, right, numSamples);
}
