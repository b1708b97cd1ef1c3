#include "processor/stages/Saturation.h"

#include "processor/dsp/Math.h"

namespace
{
    constexpr float smallBeastWeights[3] { 1.22f, 0.78f, 1.22f }; // beast, sub, punch
    constexpr float totalBeastWeights[3] { 2.05f, 1.18f, 2.08f };
} // namespace

float saturationDrive (MixMode mixMode, float beast, float sub, float punch) noexcept
{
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
}

void Saturation::reset() noexcept
{
    if (saturationOversampler != nullptr)
        saturationOversampler->reset();
}

void Saturation::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;
    const auto mixMode = engine.mixMode.get();

    if (flags.wildcard || ! flags.satRun || mixMode == MixMode::transparent || flags.voice
        || saturationOversampler == nullptr)
        return;

    context.dryBuffer.copyToDryBuffer (block);

    if (block.getNumSamples() > 0)
    {
        const auto& macros = context.macros;
        const auto drive = saturationDrive (mixMode, macros.beast, macros.sub, macros.punch);
        juce::dsp::AudioBlock<float> audio (block);
        auto oversampled = saturationOversampler->processSamplesUp (audio);

        for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
        {
            auto* samples = oversampled.getChannelPointer (channel);

            for (size_t i = 0; i < oversampled.getNumSamples(); ++i)
                samples[i] = saturate (drive, samples[i]);
        }

        saturationOversampler->processSamplesDown (audio);
    }

    context.dryBuffer.blendWithDry (block,
                                    dsp::clamp01 (amount.saturation.get()) * context.moduleRamps[saturationRamp]);
}
