/*
 * Follows the smoothed RMS level entering and leaving the chain, and glides a block gain toward a
 * correction worked out from their ratio. process feeds both sums through one-pole followers using
 * the slow level step. It turns input over output into dB, maps that through
 * autoLevelCorrectionDb, and moves the gain with the fall step when lowering and the rise step
 * when raising. stepsFor caches all four steps for one block length. prepare clears that cache and
 * restarts the followers and the gain, so it must run before the first block.
 */
#include "processor/stages/AutoLevel.h"

#include "processor/dsp/Math.h"

namespace
{
    constexpr float autoLevelStart = 0.08f;
    constexpr double autoLevelSeconds = 0.6, autoLevelFallSeconds = 0.08, autoLevelRiseSeconds = 0.12;
    constexpr double autoLevelReturnSeconds = 0.2;
    constexpr float autoLevelMinStep = 0.005f, autoLevelMinLevel = 0.005f;
    constexpr float autoLevelDeadBandDb = 1.0f, autoLevelBoostShare = 0.55f, autoLevelCutShare = 0.45f;
    constexpr float autoLevelMaxBoostDb = 3.0f, autoLevelMaxCutDb = -4.0f;
} // namespace

// Examples: a ratio of 5 dB gives 0.55 x 4 = 2.2 dB of boost; -3 dB gives 0.45 x -2 = -0.9 dB of
// cut; 10 dB gives 4.95 dB, which is clamped to 3 dB.
float autoLevelCorrectionDb (float ratioDb) noexcept
{
    if (std::abs (ratioDb) <= autoLevelDeadBandDb)
        return 0.0f;

    const auto correction = ratioDb > 0.0f ? autoLevelBoostShare * (ratioDb - autoLevelDeadBandDb)
                                           : autoLevelCutShare * (ratioDb + autoLevelDeadBandDb);
    return juce::jlimit (autoLevelMaxCutDb, autoLevelMaxBoostDb, correction);
}

AutoLevel::AutoLevel (const ParameterRefs& parameters) noexcept
    : output (parameters.output)
    , module (parameters.module)
{
}

void AutoLevel::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    // Resetting steps puts numSamples back to -1, so the next block recomputes every step at the
    // new rate.
    steps = {};
    autoLevelInput = autoLevelStart;
    autoLevelOutput = autoLevelStart;
    autoLevelGain = 1.0f;
}

const AutoLevel::Steps& AutoLevel::stepsFor (int numSamples) noexcept
{
    if (steps.numSamples != numSamples)
    {
        steps.numSamples = numSamples;
        // The level and return steps are held at 0.005 or more so that very short blocks still
        // move; the fall and rise steps have no such floor.
        steps.level =
            juce::jlimit (autoLevelMinStep, 1.0f, dsp::timeConstantStep (sampleRate, autoLevelSeconds, numSamples));
        steps.fall = dsp::timeConstantStep (sampleRate, autoLevelFallSeconds, numSamples);
        steps.rise = dsp::timeConstantStep (sampleRate, autoLevelRiseSeconds, numSamples);
        steps.back = juce::jlimit (autoLevelMinStep, 1.0f,
                                   dsp::timeConstantStep (sampleRate, autoLevelReturnSeconds, numSamples));
    }

    return steps;
}

void AutoLevel::process (juce::AudioBuffer<float>& block, const BlockContext& context, double inputSumOfSquares,
                         double outputSumOfSquares) noexcept
{
    const auto n = block.getNumSamples();

    if (! output.autoGain.get() || context.flags.wildcard || ! module.dynamics.get())
    {
        // Off, the gain returns to unity unheard, so that switching on again starts from it.
        if (autoLevelGain != 1.0f)
            autoLevelGain += (1.0f - autoLevelGain) * stepsFor (n).back;

        return;
    }

    // An empty block divides by one, and a negative sum counts as silence.
    const auto rms = [n] (double sumOfSquares)
    { return (float) std::sqrt (juce::jmax (0.0, sumOfSquares) / (double) juce::jmax (1, n)); };

    const auto& blockSteps = stepsFor (n);
    const auto step = blockSteps.level;
    autoLevelInput += (rms (inputSumOfSquares) - autoLevelInput) * step;
    autoLevelOutput += (rms (outputSumOfSquares) - autoLevelOutput) * step;

    auto correctionDb = 0.0f;

    // Both followers must be above 0.005, or the gain heads back to unity. Example: input 0.2 over
    // output 0.1 is about 6 dB, which gives 0.55 x 5 = 2.76 dB of boost, a gain of about 1.37.
    if (autoLevelInput > autoLevelMinLevel && autoLevelOutput > autoLevelMinLevel)
        correctionDb = autoLevelCorrectionDb (
            juce::Decibels::gainToDecibels (autoLevelInput / (autoLevelOutput + 0.0001f), -100.0f));

    // Inside the dead band the target is unity, exactly what the conversion gives for 0 dB.
    const auto target = correctionDb == 0.0f ? 1.0f : juce::Decibels::decibelsToGain (correctionDb, -100.0f);
    const auto glide = target < autoLevelGain ? blockSteps.fall : blockSteps.rise;
    autoLevelGain += (target - autoLevelGain) * glide;

    // The gain is constant across the block, so it changes only at block boundaries.
    block.applyGain (autoLevelGain);
}
