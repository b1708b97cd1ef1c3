#pragma once

#include "processor/LiveMasterProcessor.h"

#include "SignalStats.h"

#include <gtest/gtest.h>

#include <cstring>

// Small helpers shared by the processor-level tests.
namespace fixtures
{
    inline void setPlain (LiveMasterProcessor& processor, const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    inline float raw (LiveMasterProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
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
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
} // namespace fixtures
