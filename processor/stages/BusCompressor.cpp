/*
 * Sets the bus compressor from the loudness and smart macros every block, then blends its output
 * with the dry copy by the dynamics amount and ramp. prepare gives fixed starting settings, which
 * the first process call replaces.
 */
#include "processor/stages/BusCompressor.h"

#include "processor/dsp/Math.h"

namespace
{
    // Until the first block sets its own.
    constexpr float initialAttackMs = 10.0f, initialReleaseMs = 140.0f;
    constexpr float initialRatio = 2.0f, initialThresholdDb = -12.0f;

    constexpr float busAttackMs = 22.0f, busReleaseMs = 132.0f;

    // Beside a multiband that ran, the bus compressor blends in at 35 %, and not at all from a
    // dynamics amount of 35 % on.
    constexpr float multibandBusShare = 0.35f;
} // namespace

BusCompressorSettings makeBusCompressorSettings (float loudness, float smart) noexcept
{
    BusCompressorSettings s;
    s.attackMs = busAttackMs;
    s.releaseMs = busReleaseMs;
    // Example: loudness 1 and smart 0 give ratio 2.1 and a threshold of -17.8 dB; loudness 0 gives
    // ratio 1.35 and -22 dB.
    s.ratio = 1.35f + 0.75f * loudness + 0.22f * smart;
    s.thresholdDb = 4.2f * loudness - 22.0f;
    return s;
}

BusCompressor::BusCompressor (const ParameterRefs& parameters) noexcept
    : amount (parameters.amount)
{
}

void BusCompressor::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    busCompressor.prepare (spec);
    busCompressor.setAttack (initialAttackMs);
    busCompressor.setRelease (initialReleaseMs);
    busCompressor.setRatio (initialRatio);
    busCompressor.setThreshold (initialThresholdDb);
}

void BusCompressor::process (juce::AudioBuffer<float>& block, const BlockContext& context, bool multibandRan) noexcept
{
    const auto s = makeBusCompressorSettings (context.macros.loudness, context.macros.smart);
    busCompressor.setAttack (s.attackMs);
    busCompressor.setRelease (s.releaseMs);
    busCompressor.setRatio (s.ratio);
    busCompressor.setThreshold (s.thresholdDb);

    const auto dynamicsAmount = amount.dynamics.get();

    if (! context.flags.dynRun || (multibandRan && dynamicsAmount >= multibandBusShare))
        return;

    context.dryBuffer.copyToDryBuffer (block);
    juce::dsp::AudioBlock<float> audio (block);
    busCompressor.process (juce::dsp::ProcessContextReplacing<float> (audio));
    // Example: beside a multiband at dynamics amount 0.2 with a settled ramp of 1, the blend is
    // 0.35 x 0.2 = 0.07. With no multiband and amount 1, the compressed block is kept whole.
    const auto share = multibandRan ? multibandBusShare : 1.0f;
    const auto amountShare = dsp::clamp01 (dynamicsAmount);
    context.dryBuffer.blendWithDry (block, share * context.moduleRampStart (dynamicsRamp) * amountShare,
                                    share * context.moduleRamps[dynamicsRamp] * amountShare);
}
