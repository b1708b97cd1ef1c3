#pragma once

#include "processor/dsp/FastMath.h"
#include "processor/dsp/StereoOversampler.h"
#include "processor/stages/BlockContext.h"

#include <memory>

// The "Beast" waveshaper: a tanh curve with part of the clean signal kept; past a drive of 3 less of
// the clean signal is kept.
inline float saturate (float drive, float x) noexcept
{
    return drive > 3.0f ? 0.9f * dsp::fastTanh (drive * x) + 0.1f * x : 0.82f * dsp::fastTanh (drive * x) + 0.18f * x;
}

// Drive of the waveshaper for a Beast mode other than "Transparent" and the block's beast, sub and
// punch macros.
float saturationDrive (MixMode mixMode, float beast, float sub, float punch) noexcept;

// The oversampled "Beast" saturation, blended by the saturation amount and the module's ramp; it
// runs in "Small Beast" and "Total Beast" outside voice mode and the wildcard path, and fades in
// and out when "mixmode" moves to or from "Transparent".
class Saturation
{
public:
    explicit Saturation (const ParameterRefs& parameters) noexcept;

    // Builds the oversampler anew; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

private:
    const ParameterRefs::Engine& engine;
    const ParameterRefs::Amounts& amount;

    double sampleRate = 44100.0;
    // How much of the saturation "mixmode" asks for: it glides like a module ramp, so that
    // switching to or from "Transparent" fades the stage in or out; below 0 until the first block
    // takes it from the setting at once.
    float modeFade = -1.0f;
    // The saturating mode the stage keeps while it fades out toward "Transparent".
    MixMode fadingMode = MixMode::smallBeast;
    // The mode whose drive the last block ran with, when the stage ran in it: a move between
    // "Small Beast" and "Total Beast" crossfades the two curves across the next block.
    MixMode lastDriveMode = MixMode::smallBeast;
    bool ranLastBlock = false;

    // The framework's 4x polyphase IIR oversampler, computed side by side for both channels.
    std::unique_ptr<dsp::StereoOversampler> saturationOversampler;
};
