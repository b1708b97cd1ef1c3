/*
 * Feeds the block to two reverbs, a live room and a flavour room. Each is scaled by its macro, its
 * duck share, the reverb amount and the module ramp. Room settings combine each reverb's own
 * decay, damping and low cut with three global controls that act as ratios to their defaults.
 * Damping is then mapped into a range per reverb. process runs only while the reverb module runs,
 * outside the wildcard and voice paths. It skips a reverb whose macro is near zero.
 */
#include "processor/stages/ReverbSends.h"

#include "processor/dsp/Math.h"

namespace
{
    constexpr float sendRunThreshold = 0.0001f;
    constexpr float liveSendGain = 0.034f, flavourSendGain = 0.108f;
    constexpr float liveDuckScale = 1.0f, flavourDuckScale = 0.88f;
    constexpr float maxSendDuck = 0.995f, maxDuck = 0.96f, duckRmsScale = 6.0f;
    constexpr float sendWidthPower = 0.88f;

    // Width is clamped to 0..1 and raised to 0.88: 0.5 becomes about 0.543.
    float widthShare (float width) noexcept
    {
        return std::pow (dsp::clamp01 (width), sendWidthPower);
    }

    // Defaults of the three global reverb controls: each scales its reverbs' own setting by 1 there.
    constexpr float globalDecayDefault = 2.1f, globalDampingDefault = 6800.0f, globalLowCutDefault = 95.0f;
    constexpr float dampingControlLowHz = 1200.0f, dampingControlHighHz = 18000.0f;
    constexpr float liveDampingLowHz = 1500.0f, liveDampingHighHz = 12000.0f;
    constexpr float flavourDampingLowHz = 1200.0f, flavourDampingHighHz = 9800.0f;

    ReverbRoom reverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz, float lowCutHz,
                           float dampingLowHz, float dampingHighHz) noexcept
    {
        // Each global control is a ratio to its default: a global decay of 4.2 s doubles each
        // reverb's own decay before the clamp.
        const auto decayScale = global.decaySeconds / globalDecayDefault;
        const auto dampingScale = global.dampingHz / globalDampingDefault;
        const auto lowCutScale = global.lowCutHz / globalLowCutDefault;
        const auto damping = juce::jlimit (dampingControlLowHz, dampingControlHighHz, dampingScale * dampingHz);

        ReverbRoom room;
        room.decaySeconds =
            juce::jlimit (dsp::FdnReverb::minDecaySeconds, dsp::FdnReverb::maxDecaySeconds, decayScale * decaySeconds);
        // Scaled damping is clamped to 1200..18000 Hz, then mapped linearly into the reverb's
        // range. For the live reverb 6800 Hz lies a third of the way up and becomes 1500 + 3500 =
        // 5000 Hz.
        room.dampingHz = juce::jmap (damping, dampingControlLowHz, dampingControlHighHz, dampingLowHz, dampingHighHz);
        // The scaled low cut is held to 20..600 Hz.
        room.lowCutHz = juce::jlimit (20.0f, 600.0f, lowCutScale * lowCutHz);
        return room;
    }
} // namespace

ReverbRoom liveReverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz,
                           float lowCutHz) noexcept
{
    return reverbRoom (global, decaySeconds, dampingHz, lowCutHz, liveDampingLowHz, liveDampingHighHz);
}

ReverbRoom flavourReverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz,
                              float lowCutHz) noexcept
{
    return reverbRoom (global, decaySeconds, dampingHz, lowCutHz, flavourDampingLowHz, flavourDampingHighHz);
}

float sendDuckShare (float duckAmount, float duck, float duckScale) noexcept
{
    // The duck amount is clamped to 0..1, and the product is capped at 0.995, so the share never
    // drops below 0.005. Amount 1, duck 0.5 and scale 0.88 take 0.44 off, leaving 0.56.
    return 1.0f - juce::jlimit (0.0f, maxSendDuck, dsp::clamp01 (duckAmount) * duck * duckScale);
}

float flavourSendLevel (float knob) noexcept
{
    // Two power curves meet at knob 0.2 with level 0.08; knob 1 gives 1.0, knob 0.1 gives 0.08 ·
    // 0.5^2.2 ≈ 0.017.
    return knob < 0.2f ? 0.08f * std::pow (dsp::clamp01 (knob / 0.2f), 2.2f)
                       : 0.08f + 0.92f * std::pow (dsp::clamp01 ((knob - 0.2f) / 0.8f), 1.65f);
}

float duckLevel (double leftSumOfSquares, int numSamples) noexcept
{
    // The RMS of the sum of squares, treating zero or negative samples as one, times 6, capped at
    // 0.96: an RMS of 0.1 gives 0.6.
    const auto rms = std::sqrt (leftSumOfSquares / (double) juce::jmax (1, numSamples));
    return juce::jmin (maxDuck, duckRmsScale * (float) rms);
}

ReverbSends::ReverbSends (const ParameterRefs& parameters) noexcept
    : reverb (parameters.reverb)
    , amount (parameters.amount)
{
}

void ReverbSends::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Both reverbs are prepared and cleared, so a new spec starts without a tail.
    for (auto* fdn : { &liveReverb, &flavourReverb })
    {
        fdn->prepare (spec);
        fdn->reset();
    }
}

void ReverbSends::process (juce::AudioBuffer<float>& block, const BlockContext& context, float duck) noexcept
{
    const auto& flags = context.flags;
    const auto& macros = context.macros;

    // The block is left untouched on these paths.
    if (! flags.revRun || flags.wildcard || flags.voice)
        return;

    const GlobalReverbControls global { reverb.decay.get(), reverb.damping.get(), reverb.lowCut.get() };
    // One scale shared by both sends: the reverb module's ramp times the reverb amount clamped to
    // 0..1.
    const auto sendScale = context.moduleRamps[reverbRamp] * dsp::clamp01 (amount.reverb.get());
    const juce::dsp::AudioBlock<float> audio (block);

    // At or below the threshold this reverb is not run for the block.
    if (macros.live > sendRunThreshold)
    {
        const auto room =
            liveReverbRoom (global, reverb.liveDecay.get(), reverb.liveDamping.get(), reverb.liveLowCut.get());
        liveReverb.setParameters ({ room.decaySeconds, 0.0f, room.dampingHz, room.lowCutHz });
        // The live send is 0.034 times the live macro, reduced by its duck share.
        const auto wet = liveSendGain * macros.live * sendDuckShare (reverb.duckLive.get(), duck, liveDuckScale);
        liveReverb.process (audio, wet * sendScale, liveWidth (reverb.liveWidth.get(), widthShare));
    }

    if (macros.flavourTaper > sendRunThreshold)
    {
        const auto room = flavourReverbRoom (global, reverb.flavourDecay.get(), reverb.flavourDamping.get(),
                                             reverb.flavourLowCut.get());
        flavourReverb.setParameters ({ room.decaySeconds, 0.0f, room.dampingHz, room.lowCutHz });
        // The flavour reverb runs when the taper passes the threshold. Its level comes from the
        // flavour knob through the flavourSendLevel curve, times 0.108 and its own duck share.
        const auto wet = flavourSendGain * flavourLevel (macros.flavourKnob, flavourSendLevel)
                         * sendDuckShare (reverb.duckFlavour.get(), duck, flavourDuckScale);
        flavourReverb.process (audio, wet * sendScale, flavourWidth (reverb.flavourWidth.get(), widthShare));
    }
}
