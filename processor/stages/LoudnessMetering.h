#pragma once

#include "processor/dsp/LoudnessMeter.h"
#include "processor/stages/BlockContext.h"

#include <atomic>

// Measures the gated programme loudness of the finished output while an output target other than
// "Custom" is chosen; the output gain turns the level down by it.
class LoudnessMetering
{
public:
    explicit LoudnessMetering (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::AudioBuffer<float>& block) noexcept;

    // In LUFS; -70 when there is none (none yet, or the target is "Custom").
    float getMeasuredLoudness() const noexcept { return measuredLoudness.load(); }
    const dsp::LoudnessMeter& getMeter() const noexcept { return loudnessMeter; }

private:
    const ParameterRefs::Output& output;

    dsp::LoudnessMeter loudnessMeter;
    std::atomic<float> measuredLoudness { dsp::LoudnessMeter::noReadingLufs };
};
