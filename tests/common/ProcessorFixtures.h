#pragma once

#include "processor/LiveMasterProcessor.h"

#include "Noise.h"
#include "SignalStats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

// Small helpers shared by the processor-level tests.
namespace fixtures
{
    inline void setPlain (LiveMasterProcessor& processor, const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Settings (made before prepare) under which every stage after the multiband hands the block on
    // unchanged: no air, makeup, sub harmonics, width, reverbs or automatic level, unity output
    // gain, no listening simulator, and a ceiling stage blended fully back to its input.
    inline void passLaterStagesThrough (LiveMasterProcessor& processor)
    {
        for (const auto& [parameterID, value] : { std::pair<const char*, float> { ids::knobOn::air, 0.0f },
                                                  { ids::amount::makeup, 0.0f },
                                                  { ids::amount::subHarmonics, 0.0f },
                                                  { ids::module::width, 0.0f },
                                                  { ids::module::reverb, 0.0f },
                                                  { ids::output::autoGain, 0.0f },
                                                  { ids::output::pad, plainValueOf (OutputPad::zeroDb) },
                                                  { ids::output::gain, 0.0f },
                                                  { ids::output::target, plainValueOf (OutputTarget::custom) },
                                                  { ids::output::speaker, plainValueOf (Speaker::off) },
                                                  { ids::module::limiter, 1.0f },
                                                  { ids::output::limiterCeiling, 0.0f },
                                                  { ids::amount::limiter, 0.0f } })
            setPlain (processor, parameterID, value);
    }

    inline float raw (LiveMasterProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // Counts samples that are NaN, infinite or subnormal.
    inline juce::int64 countBadSamples (const juce::AudioBuffer<float>& buffer)
    {
        SignalStats stats;
        stats.add (buffer, buffer.getNumChannels(), buffer.getNumSamples());
        return stats.getNumNaNs() + stats.getNumInfs() + stats.getNumSubnormals();
    }

    inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples())
                != 0)
                return false;

        return true;
    }
} // namespace fixtures
