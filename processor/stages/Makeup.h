#pragma once

#include "processor/stages/BlockContext.h"

// The body and loudness makeup gain of one block for the microphone's makeup weight.
float makeupGain (bool voice, bool pop, float makeupWeight, float loudness, float sub, float makeupPct) noexcept;

// A gain that restores the body and loudness the microphone correction and the dynamics take, by the
// microphone's weight and the makeup amount.
class Makeup
{
public:
    explicit Makeup (const ParameterRefs& parameters) noexcept;

    void process (juce::AudioBuffer<float>& block, const BlockContext& context) const noexcept;

private:
    const ParameterRefs::Input& input;
    const ParameterRefs::Amounts& amount;
};
