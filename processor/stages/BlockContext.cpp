/*
 * Holds the helpers the stages share: the module ramp step, the dry copy that blended stages mix
 * back, and per-channel sums of squares. A blended stage calls copyToDryBuffer on its input,
 * processes the block in place, then calls blendWithDry. The one buffer is reused by each stage in
 * turn, so each blend must follow its own stage's copy before the next stage copies.
 */
#include "processor/stages/BlockContext.h"

// Example at 48 kHz: the ramp time is 960 samples, so a block of 480 moves half way, a block of 8
// gives 0.008 and is raised to 0.02, and 1024 samples is capped at 1. A zero rate divides by one.
float moduleRampStep (int numSamples, double sampleRate) noexcept
{
    constexpr float rampTimeSeconds = 0.02f, minRampStep = 0.02f;
    return juce::jlimit (minRampStep, 1.0f,
                         (float) numSamples / juce::jmax (1.0f, rampTimeSeconds * (float) sampleRate));
}

void DryBuffer::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Keeps larger storage it already has.
    buffer.setSize (2, (int) spec.maximumBlockSize, false, false, true);
}

void DryBuffer::release()
{
    if (buffer.getNumChannels() > 0 || buffer.getNumSamples() > 0)
        buffer.setSize (0, 0);
}

// Grows, and so allocates, only when a block is larger than the storage; channels beyond the
// block's keep older samples.
void DryBuffer::copyToDryBuffer (const juce::AudioBuffer<float>& block)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (buffer.getNumChannels() < numChannels || buffer.getNumSamples() < numSamples)
        buffer.setSize (juce::jmax (numChannels, buffer.getNumChannels()),
                        juce::jmax (numSamples, buffer.getNumSamples()), false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, block, channel, 0, numSamples);
}

// Channels past the dry buffer's count reuse its last channel. The dry samples must come from a
// copy at least as long as this block. With empty storage the block stays as processed.
void DryBuffer::blendWithDry (juce::AudioBuffer<float>& block, float amount) const noexcept
{
    if (amount >= 0.999f || buffer.getNumChannels() == 0)
        return;

    const auto dryChannels = buffer.getNumChannels();

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* out = block.getWritePointer (channel);
        const auto* dry = buffer.getReadPointer (juce::jmin (channel, dryChannels - 1));

        for (int i = 0; i < block.getNumSamples(); ++i)
            out[i] = (1.0f - amount) * dry[i] + amount * out[i];
    }
}

void DryBuffer::blendWithDry (juce::AudioBuffer<float>& block, float startAmount, float endAmount) const noexcept
{
    const auto numSamples = block.getNumSamples();

    if (startAmount == endAmount || numSamples == 0)
    {
        blendWithDry (block, endAmount);
        return;
    }

    if (buffer.getNumChannels() == 0)
        return;

    const auto dryChannels = buffer.getNumChannels();
    const auto step = (endAmount - startAmount) / (float) numSamples;

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* out = block.getWritePointer (channel);
        const auto* dry = buffer.getReadPointer (juce::jmin (channel, dryChannels - 1));

        for (int i = 0; i < numSamples; ++i)
        {
            // The amount is already one step in at the first sample: from 0 to 1 over four samples
            // it is 0.25, 0.5, 0.75, 1.
            const auto amount = i + 1 == numSamples ? endAmount : startAmount + step * (float) (i + 1);
            out[i] = (1.0f - amount) * dry[i] + amount * out[i];
        }
    }
}

ChannelSquareSums sumOfSquares (const juce::AudioBuffer<float>& block) noexcept
{
    const auto n = block.getNumSamples();

    const auto sum = [n] (const float* x)
    {
        // Four partial sums, so that the additions do not wait on each other.
        double partial[4] {};
        int i = 0;

        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; ++k)
                partial[k] += (double) x[i + k] * (double) x[i + k];

        // When the length is not a multiple of four, the left-over samples go into the first
        // partial sum.
        for (; i < n; ++i)
            partial[0] += (double) x[i] * (double) x[i];

        return (partial[0] + partial[1]) + (partial[2] + partial[3]);
    };

    ChannelSquareSums sums;

    if (block.getNumChannels() > 0)
    {
        sums.left = sum (block.getReadPointer (0));
        sums.right = block.getNumChannels() > 1 ? sum (block.getReadPointer (1)) : sums.left;
    }

    return sums;
}
