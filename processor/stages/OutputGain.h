#pragma once

#include "processor/dsp/OnChange.h"
#include "processor/stages/BlockContext.h"

// The loudness an output target steers toward, in LUFS ("Custom" and values outside the choices: -14).
float targetLoudnessLufs (OutputTarget target) noexcept;

// The fixed gain offset of an output target, in dB (0 for "Custom" and values outside the choices).
float targetGainOffsetDb (OutputTarget target) noexcept;

// The ceiling an output target asks for, in dBFS (0 for "Custom" and values outside the choices).
float targetCeilingDb (OutputTarget target) noexcept;

// The pad of an "output" choice: 0, -3 or -6 dB.
float outputTrimDb (OutputPad pad) noexcept;

// The ceiling of the block: the target's, or "limiterceiling" when that is lower.
float outputCeilingDb (OutputTarget target, float limiterCeilingDb) noexcept;

// The gain the measured programme loudness takes off an output target other than "Custom": 35 % of
// how far it is above the target, at most 6 dB; never a boost, so no reading (-70) gives 0.
float loudnessCorrectionDb (OutputTarget target, float measuredLufs) noexcept;

// The output gain, the pad and the output target's gain offset, which glides toward the target's
// own offset plus the correction the measured programme loudness asks for; with the limiter on, a
// ceiling below the target's lowers the level by the difference. A change of the gain, the pad or
// that level moves across the block sample by sample.
class OutputGain
{
public:
    explicit OutputGain (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    // measuredLoudness is the meter's reading from the blocks before, in LUFS; resuming (the chain fades in
    // after it stood still) makes the target's offset glide across blocks until it has caught up.
    void process (juce::AudioBuffer<float>& block, float measuredLoudness, bool resuming = false) noexcept;

    float getTargetOffsetDb() const noexcept { return outputTargetOffsetDb; }

private:
    const ParameterRefs::Output& output;
    const ParameterRefs::Modules& module;

    float outputTargetOffsetDb = 0.0f;
    // The output gain with the pad, and the ceiling's level, that the last block ended on: new
    // values glide from them across the block. Below 0 until the first block takes them at once.
    float appliedLevel = -1.0f, appliedPad = 1.0f;
    // After a change of target or a resume the offset's steps toward its goal glide across each
    // block, from the offset the last block with samples ended on, until the offset has reached the
    // goal; otherwise the offset moves by block as it always has. appliedOffset is the offset's gain
    // the last block with samples ended on.
    int lastTargetIndex = -1;
    bool offsetGlides = false;
    float appliedOffset = 1.0f;

    // The dB-to-gain conversions, each recomputed only when its decibels change.
    dsp::OnChange<> padGain, trimGain, outputGain, offsetGain;
};
