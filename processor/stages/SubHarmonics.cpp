/*
 * Adds a driven copy of each channel's lows: a one-pole low-pass near 155 Hz feeds tanh, and the
 * difference between the driven and the plain low band, scaled by a small mix, is added to the
 * signal. The filter states carry across blocks in subLowState, and prepare() must set the
 * coefficient before the first block. The stage does nothing in the wildcard path, in voice mode,
 * or while the sub macro is at most 0.03.
 */
#include "processor/stages/SubHarmonics.h"

#include "processor/dsp/FastMath.h"
#include "processor/dsp/Math.h"

namespace
{
    constexpr float subLowHz = 155.0f;
    constexpr float subRunThreshold = 0.03f;

    // The recursion of a run alone, the per-sample math after it in loops that vectorise.
    constexpr int runLength = 64;
} // namespace

SubHarmonics::SubHarmonics (const ParameterRefs& parameters) noexcept
    : amount (parameters.amount)
{
}

void SubHarmonics::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    subLowCoeff = dsp::onePoleCoefficient (spec.sampleRate, subLowHz);
    reset();
}

void SubHarmonics::reset() noexcept
{
    subLowState[0] = subLowState[1] = 0.0f;
}

void SubHarmonics::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;
    const auto& macros = context.macros;

    if (flags.wildcard || flags.voice || macros.sub <= subRunThreshold)
        return;

    // With sub at 1 the drive is 4.58 and the mix 0.055 times the amount.
    const auto drive = 1.18f + 3.4f * macros.sub;
    const auto mix = (0.01f + 0.045f * macros.sub) * dsp::clamp01 (amount.subHarmonics.get());
    const auto n = block.getNumSamples();
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);

    if (numChannels == 0)
        return;

    // A one-channel block feeds channel 0 to both states and writes channel 0 only.
    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : left;
    // The null in slot 1 keeps a mono block, whose right pointer aliases left, from being written
    // twice.
    float* const outputs[2] { left, numChannels > 1 ? right : nullptr };
    auto lowL = subLowState[0], lowR = subLowState[1];
    float low[2][runLength];

    for (int start = 0; start < n; start += runLength)
    {
        // The last run of a block that is not a multiple of 64 frames is shorter.
        const auto length = juce::jmin (runLength, n - start);

        for (int i = 0; i < length; ++i)
        {
            lowL += (left[start + i] - lowL) * subLowCoeff;
            lowR += (right[start + i] - lowR) * subLowCoeff;
            low[0][i] = lowL;
            low[1][i] = lowR;
        }

        // With the amount at 0 the filters still run, so their states stay current for when the
        // mix returns.
        if (mix > 0.0f)
            for (size_t c = 0; c < 2; ++c)
                if (auto* x = outputs[c])
                    for (int i = 0; i < length; ++i)
                        x[start + i] += (dsp::fastTanh (drive * low[c][i]) - low[c][i]) * mix;
    }

    // Both states are stored even for a mono block, where they have followed the same channel.
    subLowState[0] = lowL;
    subLowState[1] = lowR;
}
