/*
 * Conditions the input outside the wildcard path in three steps. First comes the anti-pop
 * high-pass, blended with the dry copy by its strength. Next is a noise gate whose threshold rises
 * with the gate macro. Last is the input gain, which glides from the last block's value.
 */
#include "processor/stages/InputConditioning.h"

#include "processor/dsp/Math.h"

namespace
{
    constexpr float antiPopCutoffHz = 35.0f;
    constexpr float gateAttackMs = 1.0f, gateReleaseMs = 55.0f, gateRatio = 8.0f;
} // namespace

InputConditioning::InputConditioning (const ParameterRefs& parameters) noexcept
    : input (parameters.input)
    , amount (parameters.amount)
{
}

void InputConditioning::prepare (const juce::dsp::ProcessSpec& spec)
{
    antiPopFilter.prepare (spec);
    antiPopFilter.setCutoffFrequency (antiPopCutoffHz);
    antiPopFilter.reset();

    noiseGate.prepare (spec);
    noiseGate.setAttack (gateAttackMs);
    noiseGate.setRelease (gateReleaseMs);
    noiseGate.setRatio (gateRatio);

    appliedGain = -1.0f;
}

void InputConditioning::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;

    // The wildcard path applies no gain: a return to the full path glides up from unity.
    if (flags.wildcard)
    {
        appliedGain = 1.0f;
        return;
    }

    // The framework's filters expect at least one sample.
    if (block.getNumSamples() == 0)
        return;

    // The cutoff is 35 Hz by default, 55 Hz with stage, 70 Hz with pop and 90 Hz with both.
    antiPopFilter.setCutoffFrequency (
        juce::jlimit (35.0f, 110.0f, (flags.pop ? 70.0f : 35.0f) + (flags.stage ? 20.0f : 0.0f)));

    juce::dsp::AudioBlock<float> audio (block);
    const juce::dsp::ProcessContextReplacing<float> replacing (audio);
    const auto strength = dsp::clamp01 (amount.antiPop.get());

    if (strength < 0.999f)
    {
        context.dryBuffer.copyToDryBuffer (block);
        antiPopFilter.process (replacing);
        context.dryBuffer.blendWithDry (block, strength);
    }
    else
    {
        antiPopFilter.process (replacing);
    }

    if (context.macros.gate > 0.01f)
    {
        // Gate 0.5 gives -53 dB and gate 1 gives -26 dB; at 0.01 or below the gate does not run at
        // all.
        noiseGate.setThreshold (-80.0f + 54.0f * context.macros.gate);
        noiseGate.process (replacing);
    }

    const auto gain = inputGain (input.gainDb.get(), dsp::decibelsToGain);
    // Example: a change of gain from 1 to 2 ramps across this block; the next block at 2 applies 2
    // flat, and a steady unity gain is skipped.
    const auto startGain = appliedGain < 0.0f ? gain : appliedGain;
    appliedGain = gain;

    if (startGain != gain)
        block.applyGainRamp (0, block.getNumSamples(), startGain, gain);
    else if (std::abs (gain - 1.0f) > 0.00001f)
        block.applyGain (gain);
}
