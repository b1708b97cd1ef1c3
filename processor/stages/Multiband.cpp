/*
 * Turns the macros into settings for the three-band dynamics and runs them, blended with a dry
 * copy. makeMultibandSettings is a pure function of its controls. Voice mode chooses its own
 * crossovers, attacks and band gains. The stage venue shortens the low and mid releases. The
 * limiter speed sets the per-band limiter ceilings. process skips the wildcard path and blocks
 * where the dynamics don't run, and reports whether it ran.
 */
#include "processor/stages/Multiband.h"

#include "processor/dsp/Math.h"

dsp::MultibandSettings makeMultibandSettings (const MultibandControls& controls) noexcept
{
    const auto loudness = controls.loudness, smart = controls.smart, beast = controls.beast, sub = controls.sub;
    const auto detail = controls.detail, smack = controls.smack, air = controls.air;
    const auto stageVenue = controls.stageVenue;
    const auto v = controls.voiceMode;
    // Beast counts 0.62 in voice mode and 1.1 otherwise; bm feeds only the low and mid ratios.
    const auto bm = beast * (v ? 0.62f : 1.1f);

    dsp::MultibandSettings s;
    s.lowCrossoverHz = v ? 180.0f : dsp::MultibandDynamics::defaultLowCrossoverHz;
    s.highCrossoverHz = v ? 3200.0f : dsp::MultibandDynamics::defaultHighCrossoverHz;

    // Each ratio is clamped to its own range: loudness 0.5 with no beast gives 1.34 + 0.46 = 1.80
    // for the low band.
    s.ratios[0] = juce::jlimit (1.18f, 3.6f, 1.34f + 0.92f * loudness + 0.38f * bm);
    s.ratios[1] = juce::jlimit (1.16f, 4.4f, 1.55f + 1.32f * loudness + 0.82f * smart + 0.48f * bm + 0.22f * smack);
    s.ratios[2] = juce::jlimit (1.2f, 5.4f, 1.6f + 1.6f * loudness + 1.3f * smart + 0.9f * detail);

    s.attackMs[0] = v ? 28.0f : 32.0f;
    // Outside voice mode smack shortens the mid attack: smack 1 gives 16 − 10.5 = 5.5 ms.
    s.attackMs[1] = v ? 12.0f : 16.0f - 10.5f * smack;
    s.attackMs[2] = v ? 4.2f : 2.4f;
    s.releaseMs[0] = stageVenue ? 128.0f : 156.0f;
    s.releaseMs[1] = stageVenue ? 92.0f : 110.0f;
    s.releaseMs[2] = 72.0f;
    s.thresholdsDb[0] = 7.2f * loudness - 24.0f;
    s.thresholdsDb[1] = 11.5f * loudness - 25.0f;
    s.thresholdsDb[2] = 12.0f * loudness - 24.0f;

    // Balanced gives −1.8 dB, clamp −2.8 dB, and any other speed −1.0 dB. The low band sits 0.8 dB
    // below that and the high band 0.4 dB below. Balanced gives −2.6, −1.8 and −2.2 dB.
    const auto ceiling = controls.limiterSpeed == LimiterSpeed::balanced
                             ? -1.8f
                             : (controls.limiterSpeed == LimiterSpeed::clamp ? -2.8f : -1.0f);
    s.limiterThresholdsDb[0] = ceiling - 0.8f;
    s.limiterThresholdsDb[1] = ceiling;
    s.limiterThresholdsDb[2] = ceiling - 0.4f;
    // Sub is clamped to 0..1, so the low limiter releases in 70..140 ms.
    s.limiterReleasesMs[0] = 70.0f + 70.0f * juce::jlimit (0.0f, 1.0f, sub);
    s.limiterReleasesMs[1] = 50.0f;
    s.limiterReleasesMs[2] = 45.0f;

    if (v)
    {
        s.bandGains[0] = 1.0f + 0.2f * sub;
        s.bandGains[1] = 1.0f + 0.18f * detail + 0.04f * beast;
        s.bandGains[2] = 1.0f + 0.16f * detail + 0.1f * air;
    }
    else
    {
        s.bandGains[0] = 1.0f + 0.46f * sub + 0.18f * beast;
        s.bandGains[1] = 1.0f + 0.34f * detail + 0.34f * smack + 0.1f * beast;
        s.bandGains[2] = 1.0f + 0.28f * detail + 0.16f * smart + 0.15f * air + 0.04f * beast;
    }

    return s;
}

Multiband::Multiband (const ParameterRefs& parameters) noexcept
    : output (parameters.output)
    , amount (parameters.amount)
{
}

void Multiband::prepare (const juce::dsp::ProcessSpec& spec)
{
    multibandDynamics.prepare (spec);
    multibandDynamics.reset();
}

void Multiband::reset() noexcept
{
    multibandDynamics.reset();
}

bool Multiband::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;

    if (flags.wildcard || ! flags.dynRun)
        return false;

    const auto& macros = context.macros;
    // The dry copy is taken before the dynamics so the blend mixes against the unprocessed block.
    context.dryBuffer.copyToDryBuffer (block);
    multibandDynamics.update (
        makeMultibandSettings ({ macros.loudness, macros.smart, macros.beast, macros.sub, macros.detail, macros.smack,
                                 macros.air, flags.voice, flags.stage, output.limiterSpeed.get() }));
    multibandDynamics.process (block);
    const auto share = dsp::clamp01 (amount.dynamics.get());
    // The amount, clamped to 0..1, is scaled by the module ramp at the block's start and end, so a
    // module switch fades the wet share across the block.
    context.dryBuffer.blendWithDry (block, share * context.moduleRampStart (dynamicsRamp),
                                    share * context.moduleRamps[dynamicsRamp]);
    return true;
}
