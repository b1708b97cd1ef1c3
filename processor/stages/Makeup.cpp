/*
 * Scales each block by one gain built from the voice and pop flags, the loudness and sub macros,
 * the microphone's makeup weight and the makeup amount.
 */
#include "processor/stages/Makeup.h"

#include "processor/dsp/Math.h"
#include "processor/stages/VoiceEq.h"

float makeupGain (bool voice, bool pop, float makeupWeight, float loudness, float sub, float makeupPct) noexcept
{
    const auto body = voice ? 1.04f + 0.18f * loudness : 1.02f + 0.2f * loudness + 0.08f * sub;
    const auto lift = voice ? 1.0f + 0.05f * makeupWeight - (pop ? 0.22f * 0.015f : 0.0f)
                            : 1.02f + 0.04f * juce::jmax (0.0f, makeupWeight) + 0.07f * sub + 0.05f * loudness;
    // The amount is clamped to 0..1, and 0 gives unity. For voice with loudness 0, weight 0 and no
    // pop: body 1.04 · lift 1.0 = 1.04, and a 0.5 amount gives 1.02.
    return 1.0f + dsp::clamp01 (makeupPct) * (body * lift - 1.0f);
}

Makeup::Makeup (const ParameterRefs& parameters) noexcept
    : input (parameters.input)
    , amount (parameters.amount)
{
}

void Makeup::process (juce::AudioBuffer<float>& block, const BlockContext& context) const noexcept
{
    const auto& flags = context.flags;
    const auto& macros = context.macros;
    block.applyGain (makeupGain (flags.voice, flags.pop, micMakeupWeight (input.mic.get()), macros.loudness, macros.sub,
                                 amount.makeup.get()));
}
