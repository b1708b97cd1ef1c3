#pragma once

#include "processor/dsp/Dynamics.h"
#include "processor/dsp/OnChange.h"
#include "processor/dsp/TptFilters.h"
#include "processor/stages/BlockContext.h"

// The front of the chain outside the wildcard path: the anti-pop high-pass blended by its
// strength, the noise gate opened by the gate macro, and the input gain.
class InputConditioning
{
public:
    explicit InputConditioning (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

private:
    const ParameterRefs::Input& input;
    const ParameterRefs::Amounts& amount;

    // The framework's state-variable high-pass and noise gate, computed inline.
    dsp::StereoTptHighPass antiPopFilter;
    dsp::NoiseGate noiseGate;

    // The gain the last block ended on: a new value glides from it across the block. Below 0 until
    // the first block takes its gain at once.
    float appliedGain = -1.0f;

    // The input gain's pow, recomputed only when the gain changes.
    dsp::OnChange<> inputGain;
};
