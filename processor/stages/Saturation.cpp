/*
 * Drives the block through a tanh waveshaper at four times the rate, then blends the result over a
 * dry copy. process() first glides modeFade toward 1 or 0, depending on whether mixmode saturates.
 * It then either leaves the block untouched, or copies it to the dry buffer, upsamples it, shapes
 * every oversampled sample with a drive taken from the beast, sub and punch macros, and
 * downsamples it. A switch between the two saturating modes since the last run crossfades the two
 * curves across the block. prepare() must run first, since it builds the oversampler that
 * process() needs.
 */
#include "processor/stages/Saturation.h"

#include "processor/dsp/Math.h"

namespace
{
    // With all three macros at 1 the drive is 1 + 1.22 + 0.78 + 1.22 = 4.22 in Small Beast and 1 +
    // 2.05 + 1.18 + 2.08 = 6.31 in Total Beast, so both pass the 3 where saturate() keeps less of
    // the clean signal.
    constexpr float smallBeastWeights[3] { 1.22f, 0.78f, 1.22f }; // beast, sub, punch
    constexpr float totalBeastWeights[3] { 2.05f, 1.18f, 2.08f };
} // namespace

float saturationDrive (MixMode mixMode, float beast, float sub, float punch) noexcept
{
    // Every mode other than totalBeast takes the small weights, Transparent included.
    const auto& w = mixMode == MixMode::totalBeast ? totalBeastWeights : smallBeastWeights;
    return 1.0f + beast * w[0] + sub * w[1] + punch * w[2];
}

Saturation::Saturation (const ParameterRefs& parameters) noexcept
    : engine (parameters.engine)
    , amount (parameters.amount)
{
}

void Saturation::prepare (const juce::dsp::ProcessSpec& spec)
{
    saturationOversampler = std::make_unique<dsp::StereoOversampler>();
    saturationOversampler->prepare (spec);
    saturationOversampler->reset();
    sampleRate = spec.sampleRate;
    modeFade = -1.0f;
    // A fresh oversampler has no previous curve to crossfade from.
    ranLastBlock = false;
}

void Saturation::reset() noexcept
{
    if (saturationOversampler != nullptr)
        saturationOversampler->reset();
}

void Saturation::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;
    const auto chosenMode = engine.mixMode.get();
    const auto saturating = chosenMode != MixMode::transparent;
    const auto target = saturating ? 1.0f : 0.0f;

    if (modeFade < 0.0f)
        modeFade = target;

    // The dry blend ramps from the fade before this block's step to the fade after it.
    const auto fadeStart = modeFade;
    modeFade += (target - modeFade) * moduleRampStep (block.getNumSamples(), sampleRate);

    // While fading toward Transparent, the last saturating mode keeps shaping the fade-out.
    if (saturating)
        fadingMode = chosenMode;

    constexpr float fadeRunThreshold = 0.001f;

    // Skipping clears ranLastBlock, so the next run starts on its own curve with no crossfade.
    if (flags.wildcard || ! flags.satRun || (! saturating && modeFade <= fadeRunThreshold) || flags.voice
        || saturationOversampler == nullptr)
    {
        ranLastBlock = false;
        return;
    }

    const auto mixMode = fadingMode;

    context.dryBuffer.copyToDryBuffer (block);

    if (block.getNumSamples() > 0)
    {
        const auto& macros = context.macros;
        const auto drive = saturationDrive (mixMode, macros.beast, macros.sub, macros.punch);
        juce::dsp::AudioBlock<float> audio (block);
        auto oversampled = saturationOversampler->processSamplesUp (audio);
        const auto numOversampled = oversampled.getNumSamples();

        if (ranLastBlock && lastDriveMode != mixMode)
        {
            // From the last block's curve to this block's in equal steps, this block's alone on the
            // last sample: the curves differ by far more than a step of the drive would make them.
            const auto startDrive = saturationDrive (lastDriveMode, macros.beast, macros.sub, macros.punch);
            // With 4 oversampled samples the step is 0.25 and the new curve's share runs 0.25,
            // 0.5, 0.75, 1.
            const auto step = 1.0f / (float) numOversampled;

            for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
            {
                auto* samples = oversampled.getChannelPointer (channel);

                for (size_t i = 0; i < numOversampled; ++i)
                {
                    // The last share is set to exactly 1 rather than computed, because step times
                    // the count can round short of 1 in float.
                    const auto share = i + 1 == numOversampled ? 1.0f : step * (float) (i + 1);
                    samples[i] =
                        (1.0f - share) * saturate (startDrive, samples[i]) + share * saturate (drive, samples[i]);
                }
            }
        }
        else
        {
            for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
            {
                auto* samples = oversampled.getChannelPointer (channel);

                for (size_t i = 0; i < numOversampled; ++i)
                    samples[i] = saturate (drive, samples[i]);
            }
        }

        saturationOversampler->processSamplesDown (audio);
        lastDriveMode = mixMode;
        ranLastBlock = true;
    }

    // With amount 0.5, a ramp of 1 and a fade going from 0.5 to 0.75, the wet share goes from 0.25
    // to 0.375 across the block.
    const auto share = dsp::clamp01 (amount.saturation.get());
    context.dryBuffer.blendWithDry (block, share * context.moduleRampStart (saturationRamp) * fadeStart,
                                    share * context.moduleRamps[saturationRamp] * modeFade);
}
