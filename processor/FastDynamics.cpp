/*
 * Peak compression, and a two-stage limiter built on it. FastCompressor follows each channel's
 * rectified level with a one-pole envelope. The envelope is fast while rising and slow while
 * falling, and once it passes the threshold the sample is scaled by a power law. FastLimiter runs
 * a fixed 4:1 stage at -10 dB ahead of a very high-ratio stage at the chosen threshold, then
 * applies a smoothed makeup gain and hard-clips to ±1. Setters may be called before or after
 * prepare, which recomputes the coefficients for the real sample rate and clears the envelopes.
 */
#include "processor/FastDynamics.h"

namespace
{
    constexpr float firstStageThresholdDb = -10.0f, firstStageRatio = 4.0f;
    constexpr float firstStageAttackMs = 2.0f, firstStageReleaseMs = 200.0f;
    constexpr float secondStageRatio = 1000.0f, secondStageAttackMs = 0.001f;
    constexpr double outputVolumeRampSeconds = 0.001;
} // namespace

FastCompressor::FastCompressor() noexcept
{
    attackCoefficient = timeConstant (attackMs);
    releaseCoefficient = timeConstant (releaseMs);
}

float FastCompressor::timeConstant (float timeMs) const noexcept
{
    // The coefficient is exp(-2π·1000 / (sampleRate·ms)). For example, 200 ms at 48 kHz gives
    // exp(-0.000654) ≈ 0.99935. Times under 0.001 ms give 0, so the envelope jumps straight to the
    // input.
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
}

void FastCompressor::setThreshold (float newThresholdDb) noexcept
{
    // Equal values skip the recomputation, so calling every setter on each update costs little.
    if (newThresholdDb == thresholdDb)
        return;

    thresholdDb = newThresholdDb;
    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
}

void FastCompressor::setRatio (float newRatio) noexcept
{
    jassert (newRatio >= 1.0f);

    if (newRatio == ratio)
        return;

    ratio = newRatio;
    ratioInverse = 1.0f / ratio;
}

void FastCompressor::setAttack (float newAttackMs) noexcept
{
    if (newAttackMs == attackMs)
        return;

    attackMs = newAttackMs;
    attackCoefficient = timeConstant (attackMs);
}

void FastCompressor::setRelease (float newReleaseMs) noexcept
{
    if (newReleaseMs == releaseMs)
        return;

    releaseMs = newReleaseMs;
    releaseCoefficient = timeConstant (releaseMs);
}

void FastCompressor::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    jassert (spec.sampleRate > 0.0);
    jassert (spec.numChannels > 0 && spec.numChannels <= (juce::uint32) maxChannels);

    sampleRate = spec.sampleRate;
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    attackCoefficient = timeConstant (attackMs);
    releaseCoefficient = timeConstant (releaseMs);
    reset();
}

void FastCompressor::reset() noexcept
{
    envelopes.fill (0.0f);
}

float FastCompressor::processSample (int channel, float x) noexcept
{
    auto& envelope = envelopes[(size_t) channel];
    const auto input = std::abs (x);
    const auto cte = input > envelope ? attackCoefficient : releaseCoefficient;
    // One-pole smoothing toward |x|: the closer the coefficient is to 1, the slower the envelope
    // moves, and a coefficient of 0 makes it equal the input.
    envelope = input + cte * (envelope - input);

    // Above the threshold the gain is (env/threshold)^(1/ratio - 1). At ratio 4 with the envelope
    // at twice the threshold, that is 2^-0.75 ≈ 0.59, so 6 dB over the threshold becomes 1.5 dB.
    const auto gain = envelope < threshold ? 1.0f : fastPow (envelope * thresholdInverse, ratioInverse - 1.0f);
    return gain * x;
}

void FastCompressor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    // Channels past maxChannels are left as they are.
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), maxChannels);
    float* channels[maxChannels] {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    processSideBySide<1> ({ this }, { channels }, numChannels, (int) block.getNumSamples());
}

//==============================================================================
void FastLimiter::setThreshold (float newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    // Each setter rebuilds both stages' settings and the makeup target.
    update();
}

void FastLimiter::setRelease (float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    update();
}

void FastLimiter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    firstStage.prepare (spec);
    secondStage.prepare (spec);
    // update() sets the makeup target before reset() snaps the smoothed gain to it, so playback
    // starts at full makeup with no ramp.
    update();
    reset();
}

void FastLimiter::reset() noexcept
{
    firstStage.reset();
    secondStage.reset();
    // Later threshold changes glide to the new makeup gain over 1 ms.
    outputVolume.reset (sampleRate, outputVolumeRampSeconds);
}

void FastLimiter::update() noexcept
{
    firstStage.setThreshold (firstStageThresholdDb);
    firstStage.setRatio (firstStageRatio);
    firstStage.setAttack (firstStageAttackMs);
    firstStage.setRelease (firstStageReleaseMs);

    secondStage.setThreshold (thresholdDb);
    secondStage.setRatio (secondStageRatio);
    secondStage.setAttack (secondStageAttackMs);
    secondStage.setRelease (releaseMs);

    // The makeup restores the first stage's reduction at full scale and lifts the ceiling to 0 dBFS.
    const auto ratioInverse = 1.0f / firstStageRatio;
    // At ratio 4 this factor is 10^(7.5/40) ≈ 1.54, and a -3 dB threshold multiplies it by about
    // 1.41 more.
    auto gain = (float) std::pow (10.0, 10.0 * (1.0 - ratioInverse) / 40.0);
    gain *= juce::Decibels::decibelsToGain (-thresholdDb, -100.0f);
    outputVolume.setTargetValue (gain);
}

void FastLimiter::applyOutputVolume (float* const* channels, int numChannels, int numSamples) noexcept
{
    // With no ramp running, each channel gets one vectorised multiply. During a ramp, each sample
    // takes the next gain, shared by all channels.
    if (! outputVolume.isSmoothing())
    {
        const auto gain = outputVolume.getTargetValue();

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = outputVolume.getNextValue();

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= gain;
        }
    }

    // The final clip holds every sample within ±1, whatever the two stages let through.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clip (channels[c], channels[c], -1.0f, 1.0f, numSamples);
}

void FastLimiter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), FastCompressor::maxChannels);
    float* channels[FastCompressor::maxChannels] {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    processSideBySide<1> ({ this }, { channels }, numChannels, (int) block.getNumSamples());
}
