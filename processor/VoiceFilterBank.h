#pragma once

#include "processor/FastMath.h"

#include <complex>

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

// A two-channel biquad whose coefficients, drive and mix glide toward their targets every sample,
// followed by a tanh drive blended in by the mix.
class SaturatingBiquad
{
public:
    SaturatingBiquad() noexcept { reset(); }

    void reset () noexcept;
    void setTarget (const BiquadCoefficients& coefficients, double drive, double mix) noexcept;

    float processSample (int channel, float x) noexcept
    {
        const auto lane = channel < 0 ? 0 : (channel > 1 ? 1 : channel);

        if (! settled[lane])
            glide (lane);

        const auto in = (double) x;
        const auto y = filter (lane, in);

        // At mix 0 the driven signal is weighed by nothing: the input comes out as it went in.
        return mix[lane] == 0.0 ? x : (float) saturate (lane, in, y);
    }

    // Both channels of a run of frames, in place; the same as processSample on channel 0 and then
    // on channel 1 for every frame. The frames' tanh calls do not wait for each other, so a run goes
    // much faster than one frame at a time through a chain of stages.
    void process (float* left, float* right, int numSamples) noexcept;

private:
    void glide (int lane) noexcept;

    double filter (int lane, double in) noexcept
    {
        const auto y = b0[lane] * in + s1[lane];
        s1[lane] = b1[lane] * in - a1[lane] * y + s2[lane];
        s2[lane] = b2[lane] * in - a2[lane] * y;
        return y;
    }

    double saturate (int lane, double in, double y) const noexcept
    {
        // Scaling by the reciprocal (rather than dividing) lets a run of frames divide once.
        return in + mix[lane] * (fastTanh (drive[lane] * y) * (1.0 / drive[lane]) - in);
    }

    // Every value is kept per channel, the two channels side by side, so that a frame runs as
    // two-lane vector operations. The current coefficients come first, then their targets.
    double b0[2], b1[2], b2[2], a1[2], a2[2];
    double targetB0[2], targetB1[2], targetB2[2], targetA1[2], targetA2[2];
    double s1[2], s2[2];
    double drive[2], targetDrive[2];
    double mix[2], targetMix[2];

    // Everything in use equals its target, so the glide has nothing left to move.
    bool settled[2];
};

class VoiceFilterBank
{
public:
    void prepare (double newSampleRate) noexcept;

    void setMicEq (float highPassHz, float lowMidDb, float presenceHz, float presenceQ, float presenceDb, float shelfHz,
                   float shelfDb) noexcept;
    void setNotches (float frequency1, float frequency2, float frequency3, float q, float gainDb,
                     bool enabled) noexcept;

    float processMicEq (int channel, float x) noexcept;
    float processCuppedMic (int channel, float x) noexcept;
    float processDetector (int channel, float x) noexcept;
    float processNotches (int channel, float x) noexcept;

    // The same chains for both channels of a run of frames, in place.
    void processMicEq (float* left, float* right, int numSamples) noexcept;
    void processCuppedMic (float* left, float* right, int numSamples) noexcept;
    void processDetector (float* left, float* right, int numSamples) noexcept;
    void processNotches (float* left, float* right, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    SaturatingBiquad micEqStages[4];
    SaturatingBiquad cuppedStages[3];
    SaturatingBiquad detectorStage;
    SaturatingBiquad notchStages[3];
};
