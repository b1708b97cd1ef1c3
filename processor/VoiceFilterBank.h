#pragma once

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
    void reset() noexcept;
    void setTarget (const BiquadCoefficients& coefficients, double drive, double mix) noexcept;
    float processSample (int channel, float x) noexcept;

private:
    struct Channel
    {
        BiquadCoefficients current;
        BiquadCoefficients target;
        double s1 = 0.0, s2 = 0.0;
        double drive = 1.0, targetDrive = 1.0;
        double mix = 0.0, targetMix = 0.0;
    };

    Channel channels[2];
};

class VoiceFilterBank
{
public:
    void prepare (double newSampleRate) noexcept;

    void setMicEq (float highPassHz, float lowMidDb, float presenceHz, float presenceQ, float presenceDb,
                   float shelfHz, float shelfDb) noexcept;
    void setNotches (float frequency1, float frequency2, float frequency3, float q, float gainDb,
                     bool enabled) noexcept;

    float processMicEq (int channel, float x) noexcept;
    float processCuppedMic (int channel, float x) noexcept;
    float processDetector (int channel, float x) noexcept;
    float processNotches (int channel, float x) noexcept;

private:
    double sampleRate = 44100.0;
    SaturatingBiquad micEqStages[4];
    SaturatingBiquad cuppedStages[3];
    SaturatingBiquad detectorStage;
    SaturatingBiquad notchStages[3];
};
