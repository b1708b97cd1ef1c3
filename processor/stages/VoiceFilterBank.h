#pragma once

#include "processor/dsp/MicEqCurve.h"
#include "processor/dsp/SaturatingBiquad.h"

#include <juce_dsp/juce_dsp.h>

// The saturating filter stages of the voice equaliser: the microphone equaliser (four stages), the
// cupped-mic correction (three), the ducker's 6.2 kHz detector and the three feedback notches.
class VoiceFilterBank
{
public:
    // The three notches of one block: a frequency of 0 leaves its stage out.
    struct NotchSettings
    {
        float frequenciesHz[3] {};
        float q = 16.0f, gainDb = -8.0f;
        bool enabled = true;
    };

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    void setMicEq (const dsp::MicEqCurve& curve) noexcept;
    void setNotches (const NotchSettings& notches) noexcept;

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

    // The settings the stages were last designed from: a block that brings the same ones again
    // leaves the designs as they are, without their trigonometry.
    dsp::MicEqCurve designedMicEq;
    NotchSettings designedNotches;
    bool micEqDesigned = false, notchesDesigned = false;

    dsp::SaturatingBiquad micEqStages[4];
    dsp::SaturatingBiquad cuppedStages[3];
    dsp::SaturatingBiquad detectorStage;
    dsp::SaturatingBiquad notchStages[3];
};
