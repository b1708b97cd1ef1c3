#pragma once

#include "processor/LiveMasterProcessor.h"

#include "SignalStats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
        for (const auto& [parameterID, value] :
             { std::pair<const char*, float> { "airknobon", 0.0f }, { "makeuppct", 0.0f }, { "subharmpct", 0.0f },
               { "widthon", 0.0f }, { "reverbon", 0.0f }, { "autogain", 0.0f }, { "output", 0.0f },
               { "outputgain", 0.0f }, { "outputtarget", 0.0f }, { "speaker", 0.0f }, { "limiteron", 1.0f },
               { "limiterceiling", 0.0f }, { "limpct", 0.0f } })
            setPlain (processor, parameterID, value);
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

    // A processor prepared at 48 kHz for 128-sample blocks, with one block's settings read from its
    // parameters, for tests that drive the block driver's steps one at a time. SetUp() again starts
    // a case afresh.
    class StageTest : public ::testing::Test
    {
    protected:
        static constexpr double rate = 48000.0;
        static constexpr int blockSize = 128;

        std::unique_ptr<LiveMasterProcessor> processor;
        BlockSettings settings;
        BlockFlags flags;
        MacroValues macros;
        juce::Random random { 17 };

        void SetUp() override
        {
            processor = std::make_unique<LiveMasterProcessor>();
            processor->prepareToPlay (rate, blockSize);
            settings = processor->readSettings();
            flags = {};
            macros = {};
        }

        juce::AudioBuffer<float> noiseBlock (int channels = 2, float amplitude = 0.5f)
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            fillNoise (buffer, random, amplitude);
            return buffer;
        }
    };
} // namespace fixtures
