#pragma once

#include "processor/dsp/Dynamics.h"
#include "processor/stages/BlockContext.h"

// Settings of the bus compressor for one block, from the loudness and smart macros.
struct BusCompressorSettings
{
    float attackMs = 0.0f, releaseMs = 0.0f, ratio = 1.0f, thresholdDb = 0.0f;
};

BusCompressorSettings makeBusCompressorSettings (float loudness, float smart) noexcept;

// A gentle compressor over the whole block while the dynamics module runs: blended by the dynamics
// amount and the module's ramp, at 35 % beside a multiband that ran, and not at all beside one from a
// dynamics amount of 35 % on.
class BusCompressor
{
public:
    explicit BusCompressor (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    // Follows the block's macros whether or not it runs.
    void process (juce::AudioBuffer<float>& block, const BlockContext& context, bool multibandRan) noexcept;

    const dsp::Compressor& getCompressor() const noexcept { return busCompressor; }

private:
    const ParameterRefs::Amounts& amount;

    dsp::Compressor busCompressor;
};
