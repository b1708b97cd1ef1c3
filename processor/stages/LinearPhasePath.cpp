/*
 * Runs the linear-phase equaliser in place of the minimum-phase equalisers. A ring buffer delays
 * the dry signal by latencySamples so that it lines up with the equaliser's output when the two
 * are mixed. advanceCrossfade must be called each block before process: it moves kernelShare
 * toward 1 or 0 and reports whether the path has to run. run stores the dry input in the ring,
 * updates and applies the kernel, and blends by the eq amount. While the share moves, run also
 * crossfades toward the VoiceEq equalisers, run on the same dry copy. prepare must come before the
 * first block; release frees the buffers.
 */
#include "processor/stages/LinearPhasePath.h"

#include "processor/dsp/Math.h"

namespace
{
    constexpr int minDryRingLength = 512;
    constexpr int dryRingHeadroom = 256;
    constexpr float crossfadeSeconds = 0.02f;
} // namespace

// C++ % keeps the sign of a, so -3 % 512 is -3 and adding b gives 509; b must be positive.
juce::int64 positiveModulo (juce::int64 a, int b) noexcept
{
    const auto r = a % b;
    return r < 0 ? r + b : r;
}

LinearPhasePath::LinearPhasePath (const ParameterRefs& parameters) noexcept
    : tone (parameters.tone)
    , amount (parameters.amount)
{
}

void LinearPhasePath::prepare (const juce::dsp::ProcessSpec& spec)
{
    linearPhaseEq.prepare (spec);
    prepareDryRing (spec);
}

void LinearPhasePath::prepare (const juce::dsp::ProcessSpec& spec, const dsp::MicEqCurve& micEq)
{
    linearPhaseEq.prepare (spec, { tone.lowDb.get(), tone.midDb.get(), tone.highDb.get(), micEq });
    prepareDryRing (spec);
}

void LinearPhasePath::prepareDryRing (const juce::dsp::ProcessSpec& spec)
{
    const auto maxBlock = (int) spec.maximumBlockSize;
    // The ring holds at least 512 samples, or the largest block plus 256. It must hold a block
    // plus latencySamples, so that this block's writes do not overwrite the delayed reads.
    // Example: a largest block of 1024 gives 1280.
    linearPhaseDryRing.setSize (2, juce::jmax (minDryRingLength, maxBlock + dryRingHeadroom), false, false, true);
    linearPhaseDryRing.clear();
    linearPhaseWritePos = 0;
    linearPhaseRingPrimed = false;

    sampleRate = spec.sampleRate;
    equalised.setSize (2, maxBlock, false, false, true);
    kernelShareSettled = false;
    kernelWarmSamples = 0;
}

void LinearPhasePath::release()
{
    linearPhaseEq.reset();

    if (linearPhaseDryRing.getNumChannels() > 0 || linearPhaseDryRing.getNumSamples() > 0)
        linearPhaseDryRing.setSize (0, 0);

    linearPhaseWritePos = 0;
    linearPhaseRingPrimed = false;

    if (equalised.getNumChannels() > 0 || equalised.getNumSamples() > 0)
        equalised.setSize (0, 0);

    kernelShareSettled = false;
    kernelWarmSamples = 0;
}

bool LinearPhasePath::advanceCrossfade (bool linearPhase, bool mayFade, int numSamples) noexcept
{
    kernelTarget = linearPhase ? 1.0f : 0.0f;
    kernelShareFrom = kernelShare;

    // Right after prepare, or when fading is not allowed, the share jumps straight to its target.
    if (! mayFade || ! kernelShareSettled)
    {
        kernelShareFrom = kernelShare = kernelTarget;
    }
    else if (kernelTarget < kernelShare || kernelWarmSamples >= dsp::LinearPhaseEq::numTaps)
    {
        // A kernel that starts from silence rings in over its length, and the dry ring fills over its
        // delay: the fade toward it waits until both hold the input.
        const auto step = (float) numSamples / juce::jmax (1.0f, crossfadeSeconds * (float) sampleRate);
        kernelShare = kernelTarget > kernelShare ? juce::jmin (kernelTarget, kernelShare + step)
                                                 : juce::jmax (kernelTarget, kernelShare - step);
    }

    kernelShareSettled = true;
    // The path must keep running while this is true, which includes a fade away from linear phase.
    return linearPhase || isCrossfading();
}

void LinearPhasePath::process (juce::AudioBuffer<float>& block, const BlockContext& context,
                               const dsp::MicEqCurve& micEq) noexcept
{
    run (block, context, micEq, nullptr);
}

void LinearPhasePath::process (juce::AudioBuffer<float>& block, const BlockContext& context,
                               VoiceEq& equalisers) noexcept
{
    run (block, context, equalisers.getMicEqCurve(), &equalisers);
}

void LinearPhasePath::crossfade (juce::AudioBuffer<float>& block, const DryBuffer& dryBuffer,
                                 VoiceEq& equalisers) noexcept
{
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const auto mix = dsp::clamp01 (amount.eq.get());

    // The equalisers run on both channels of their filters, as in the voice loop; a one-channel
    // block gives both the same samples.
    equalised.copyFrom (0, 0, dryBuffer.getReadPointer (0), n);
    equalised.copyFrom (1, 0, dryBuffer.getReadPointer (juce::jmin (1, numChannels - 1)), n);
    equalisers.runEqualisers (equalised.getWritePointer (0), equalised.getWritePointer (1), n);

    // The share moves from kernelShareFrom to kernelShare across the block, with the last sample
    // reaching kernelShare: from 1 to 0.75 over four samples it is 0.9375, 0.875, 0.8125, 0.75.
    const auto from = kernelShareFrom, change = kernelShare - kernelShareFrom;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* dry = dryBuffer.getReadPointer (juce::jmin (c, dryBuffer.getNumChannels() - 1));
        const auto* eq = equalised.getReadPointer (c);
        auto* out = block.getWritePointer (c);

        for (int k = 0; k < n; ++k)
        {
            const auto share = from + change * (float) (k + 1) / (float) n;
            // other is the minimum-phase result mixed with dry by the same eq amount as the
            // linear-phase mix; share then weights the linear-phase output already in block
            // against it.
            const auto other = dry[k] + (eq[k] - dry[k]) * mix;
            out[k] = other + (out[k] - other) * share;
        }
    }
}

void LinearPhasePath::run (juce::AudioBuffer<float>& block, const BlockContext& context, const dsp::MicEqCurve& micEq,
                           VoiceEq* equalisers) noexcept
{
    // Leaving the path clears the priming and the warm count, so a later run starts from a cleared
    // ring and waits a full kernel length before fading in.
    if (! context.flags.linearPhase)
    {
        linearPhaseRingPrimed = false;
        kernelWarmSamples = 0;
        return;
    }

    // A ring that held samples from an earlier run of this path would mix stale audio in.
    if (! linearPhaseRingPrimed)
    {
        linearPhaseDryRing.clear();
        linearPhaseWritePos = 0;
        linearPhaseRingPrimed = true;
    }

    auto& dryBuffer = context.dryBuffer;
    dryBuffer.copyToDryBuffer (block);

    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const auto ringLength = linearPhaseDryRing.getNumSamples();
    const auto dryChannels = dryBuffer.getNumChannels();

    // The ring positions step by one and wrap by a comparison: a division per sample would cost
    // more than the copy.
    if (ringLength > 0 && dryChannels > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* dry = dryBuffer.getReadPointer (juce::jmin (c, dryChannels - 1));
            auto* ring = linearPhaseDryRing.getWritePointer (c);
            auto position = (int) positiveModulo (linearPhaseWritePos, ringLength);

            for (int k = 0; k < n; ++k)
            {
                ring[position] = dry[k];
                position = position + 1 == ringLength ? 0 : position + 1;
            }
        }

    // Offline, a changed kernel is designed for this very block, so that a render does not depend on
    // when a designer thread finishes.
    linearPhaseEq.update ({ tone.lowDb.get(), tone.midDb.get(), tone.highDb.get(), micEq }, context.flags.offline);

    juce::dsp::AudioBlock<float> audio (block);
    linearPhaseEq.process (juce::dsp::ProcessContextReplacing<float> (audio));

    const auto mix = dsp::clamp01 (amount.eq.get());

    if (mix < 0.999f && ringLength > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* dry = dryBuffer.getReadPointer (juce::jmin (c, dryChannels - 1));
            const auto* ring = linearPhaseDryRing.getReadPointer (c);
            auto* out = block.getWritePointer (c);
            // Reading starts latencySamples behind this block's first written sample, so reads at
            // k of latencySamples or more fetch samples just written.
            auto position = (int) positiveModulo (linearPhaseWritePos - latencySamples, ringLength);

            for (int k = 0; k < n; ++k)
            {
                // Until the ring holds 128 samples of this run, the undelayed dry sample stands in.
                const auto delayed = linearPhaseWritePos + k < latencySamples ? dry[k] : ring[position];
                out[k] = (1.0f - mix) * delayed + mix * out[k];
                position = position + 1 == ringLength ? 0 : position + 1;
            }
        }

    if (ringLength > 0)
        linearPhaseWritePos += n;

    // The count is capped at numTaps, which is the level advanceCrossfade needs before it allows a
    // fade in.
    kernelWarmSamples = juce::jmin (kernelWarmSamples + n, dsp::LinearPhaseEq::numTaps);

    // Only the overload given the equalisers crossfades, and only when the block fits the
    // equalised buffer sized at prepare.
    if (equalisers != nullptr && isCrossfading() && dryChannels > 0 && n > 0 && equalised.getNumSamples() >= n)
        crossfade (block, dryBuffer, *equalisers);
}
