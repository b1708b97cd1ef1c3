/*
 * Bounds the end of the chain in three steps: a soft clip run at the oversampler's higher rate,
 * then a hard clamp at the ceiling. With the limiter on below full amount, the result is then
 * blended with the block as it arrived. prepare must run first; until then softClipOversampled
 * does nothing and only the clamp acts.
 */
#include "processor/stages/Ceiling.h"

#include "processor/stages/OutputGain.h"

namespace
{
    constexpr float limitedThresholdShare = 0.78f, openThresholdShare = 0.94f;
    constexpr float minCeiling = 0.05f, minKnee = 0.0001f;
} // namespace

SoftClipShape makeSoftClipShape (bool limiterOn, float ceilingDb) noexcept
{
    SoftClipShape shape;
    // Example: limiter on at -1 dB gives ceiling 0.891, threshold 0.695 and knee 0.196; off, it
    // gives ceiling 1, threshold 0.94 and knee 0.06. The ceiling never drops below 0.05, and
    // minKnee keeps softClip's division by the knee away from zero.
    shape.ceiling =
        juce::jlimit (minCeiling, 1.0f, limiterOn ? juce::Decibels::decibelsToGain (ceilingDb, -100.0f) : 1.0f);
    shape.threshold = shape.ceiling * (limiterOn ? limitedThresholdShare : openThresholdShare);
    shape.knee = shape.ceiling - shape.threshold > minKnee ? shape.ceiling - shape.threshold : minKnee;
    return shape;
}

Ceiling::Ceiling (const ParameterRefs& parameters) noexcept
    : output (parameters.output)
    , module (parameters.module)
    , amount (parameters.amount)
{
}

void Ceiling::prepare (const juce::dsp::ProcessSpec& spec)
{
    clipperOversampler = std::make_unique<dsp::StereoOversampler>();
    clipperOversampler->prepare (spec);
    clipperOversampler->reset();
}

void Ceiling::reset() noexcept
{
    if (clipperOversampler != nullptr)
        clipperOversampler->reset();
}

void Ceiling::softClipOversampled (juce::AudioBuffer<float>& block, const SoftClipShape& shape) noexcept
{
    if (clipperOversampler == nullptr || block.getNumSamples() == 0)
        return;

    juce::dsp::AudioBlock<float> audio (block);
    auto oversampled = clipperOversampler->processSamplesUp (audio);

    for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
    {
        auto* samples = oversampled.getChannelPointer (channel);
        const auto numSamples = (int) oversampled.getNumSamples();
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);

        // Below the threshold the clipper passes every sample as it is.
        if (juce::jmax (-range.getStart(), range.getEnd()) <= shape.threshold)
            continue;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = softClip (shape, samples[i]);
    }

    // Down-sampling writes back into block through audio; the clamp below bounds whatever its
    // filter returns.
    clipperOversampler->processSamplesDown (audio);
}

void Ceiling::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto limiterOn = module.limiter.get();
    const auto mix = juce::jlimit (0.0f, 1.0f, amount.limiter.get());
    // With the limiter off, the clip is always applied in full and no dry copy is taken.
    const auto blend = limiterOn && mix < 0.999f;

    if (blend)
        context.dryBuffer.copyToDryBuffer (block);

    const auto ceilingDb = outputCeilingDb (output.target.get(), output.limiterCeilingDb.get());
    // Off, the shape needs no pow, because the ceiling is fixed at 1.
    const auto shape = limiterOn ? limitedShape (ceilingDb, [] (float dB) { return makeSoftClipShape (true, dB); })
                                 : makeSoftClipShape (false, ceilingDb);
    softClipOversampled (block, shape);

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getWritePointer (channel);
        juce::FloatVectorOperations::clip (samples, samples, -shape.ceiling, shape.ceiling, block.getNumSamples());
    }

    if (blend)
        context.dryBuffer.blendWithDry (block, mix);
}
