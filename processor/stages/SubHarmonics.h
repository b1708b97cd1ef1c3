#pragma once

#include "processor/stages/BlockContext.h"

// Adds the driven part of the band below 155 Hz, by the sub macro and the sub-harmonics amount;
// outside voice mode and the wildcard path.
class SubHarmonics
{
public:
    explicit SubHarmonics (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

    float getLowState (size_t channel) const noexcept { return subLowState[channel]; }

private:
    const ParameterRefs::Amounts& amount;

    float subLowState[2] { 0.0f, 0.0f };
    float subLowCoeff = 0.0f;
};
