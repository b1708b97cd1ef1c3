/*
 * Feeds the finished output to the loudness meter unless the target is "Custom". In that case the
 * stored reading is reset to no reading instead. prepare clears it too.
 */
#include "processor/stages/LoudnessMetering.h"

LoudnessMetering::LoudnessMetering (const ParameterRefs& parameters) noexcept
    : output (parameters.output)
{
}

void LoudnessMetering::prepare (const juce::dsp::ProcessSpec& spec)
{
    loudnessMeter.prepare (spec);
    measuredLoudness.store (dsp::LoudnessMeter::noReadingLufs);
}

void LoudnessMetering::process (const juce::AudioBuffer<float>& block) noexcept
{
    if (output.target.get() != OutputTarget::custom)
        loudnessMeter.process (block, measuredLoudness);
    else
        measuredLoudness.store (dsp::LoudnessMeter::noReadingLufs);
}
