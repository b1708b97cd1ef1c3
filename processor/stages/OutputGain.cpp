#include "processor/stages/OutputGain.h"

namespace
{
    // Per "outputtarget": "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS".
    struct OutputTargetRow
    {
        float loudnessLufs, gainOffsetDb, ceilingDb;
    };

    constexpr OutputTargetRow outputTargets[] {
        { -14.0f, 0.0f, 0.0f },   { -12.0f, -1.0f, -0.8f }, { -14.0f, -2.2f, -1.0f },
        { -16.0f, -3.5f, -1.2f }, { -23.0f, -8.5f, -2.0f },
    };

    static_assert (std::size (outputTargets) == numChoices<OutputTarget>);

    constexpr float outputTrims[] { 0.0f, -3.0f, -6.0f };

    static_assert (std::size (outputTrims) == numChoices<OutputPad>);

    constexpr float loudnessCorrectionShare = 0.35f, maxLoudnessCorrectionDb = 6.0f;
    constexpr float targetOffsetGlide = 0.08f;

    // A value outside the choices (a cast from a stored number, say) reads as the first row, never
    // past the table.
    template <typename Choice, typename Row, size_t size>
    const Row& rowOf (const Row (&table)[size], Choice choice) noexcept
    {
        const auto index = toIndex (choice);
        return table[index >= 0 && index < (int) size ? index : 0];
    }

    const OutputTargetRow& outputTarget (OutputTarget target) noexcept
    {
        return rowOf (outputTargets, target);
    }
} // namespace

float targetLoudnessLufs (OutputTarget target) noexcept
{
    return outputTarget (target).loudnessLufs;
}
float targetGainOffsetDb (OutputTarget target) noexcept
{
    return outputTarget (target).gainOffsetDb;
}
float targetCeilingDb (OutputTarget target) noexcept
{
    return outputTarget (target).ceilingDb;
}

float outputTrimDb (OutputPad pad) noexcept
{
    return rowOf (outputTrims, pad);
}

float outputCeilingDb (OutputTarget target, float limiterCeilingDb) noexcept
{
    return juce::jmin (targetCeilingDb (target), limiterCeilingDb);
}

float loudnessCorrectionDb (OutputTarget target, float measuredLufs) noexcept
{
    if (target == OutputTarget::custom)
        return 0.0f;

    return juce::jlimit (-maxLoudnessCorrectionDb, 0.0f,
                         loudnessCorrectionShare * (targetLoudnessLufs (target) - measuredLufs));
}

OutputGain::OutputGain (const ParameterRefs& parameters) noexcept
    : output (parameters.output)
    , module (parameters.module)
{
}

void OutputGain::prepare (const juce::dsp::ProcessSpec&) noexcept
{
    reset();
}

void OutputGain::reset() noexcept
{
    outputTargetOffsetDb = 0.0f;
    appliedLevel = -1.0f;
    appliedPad = 1.0f;
    lastTargetIndex = -1;
    offsetGlides = false;
    appliedOffset = 1.0f;
}

void OutputGain::process (juce::AudioBuffer<float>& block, float measuredLoudness, bool resuming) noexcept
{
    const auto target = output.target.get();
    const auto offsetGoal = targetGainOffsetDb (target) + loudnessCorrectionDb (target, measuredLoudness);
    outputTargetOffsetDb += (offsetGoal - outputTargetOffsetDb) * targetOffsetGlide;

    // A new target, or a chain resuming from where it stood still, may leave the offset far from
    // its goal: its steps then glide until it has caught up.
    if (resuming || (lastTargetIndex >= 0 && toIndex (target) != lastTargetIndex))
        offsetGlides = true;

    lastTargetIndex = toIndex (target);

    // With the limiter on, a ceiling below the target's lowers the level by the difference, so the
    // signal meets the clipper as high against its ceiling as it would at the target's.
    const auto toGain = [] (float dB) { return juce::Decibels::decibelsToGain (dB, -100.0f); };
    const auto pad =
        module.limiter.get() ? padGain (
            juce::jmin (0.0f, outputCeilingDb (target, output.limiterCeilingDb.get()) - targetCeilingDb (target)),
            toGain)
                             : 1.0f;
    const auto trim = outputTrimDb (output.pad.get());

    const auto level = trimGain (trim, toGain) * outputGain (output.gainDb.get(), toGain);
    const auto offset = offsetGain (outputTargetOffsetDb, toGain);
    const auto gain = level * offset * pad;

    // An empty block keeps the glide's start for the next.
    if (block.getNumSamples() == 0)
        return;

    // The gain, the pad and the ceiling's level glide from the last block's values; the target's
    // offset moves by block, as it always has, so that a render without changes stays as it was,
    // and glides only while it catches up after a new target or a resume.
    const auto startOffset = offsetGlides ? appliedOffset : offset;
    const auto startGain = appliedLevel < 0.0f ? gain : appliedLevel * startOffset * appliedPad;
    appliedLevel = level;
    appliedPad = pad;
    appliedOffset = offset;

    constexpr float offsetSettledDb = 0.001f;

    if (std::abs (offsetGoal - outputTargetOffsetDb) < offsetSettledDb)
        offsetGlides = false;

    if (startGain != gain)
        block.applyGainRamp (0, block.getNumSamples(), startGain, gain);
    else
        block.applyGain (gain);
}
