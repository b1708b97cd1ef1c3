#pragma once

#include "Noise.h"
#include "ParameterHost.h"
#include "processor/stages/BlockContext.h"

namespace fixtures
{
    // Everything a stage receives besides its audio, with the defaults of a fresh plug-in: default
    // parameters, every module ramp at 1, no flags set, all macros at their neutral values. Tests
    // change the members and call context() for each block.
    struct StageHarness
    {
        static constexpr double rate = 48000.0;
        static constexpr int blockSize = 128;

        ParameterHost parameters;
        BlockFlags flags;
        MacroValues macros;
        float moduleRamps[numModuleRamps] { 1.0f, 1.0f, 1.0f, 1.0f };
        DryBuffer dryBuffer;

        StageHarness() { dryBuffer.prepare (spec()); }

        static juce::dsp::ProcessSpec spec (double sampleRate = rate, int maximumBlockSize = blockSize)
        {
            return { sampleRate, (juce::uint32) maximumBlockSize, 2 };
        }

        const ParameterRefs& refs() const noexcept { return parameters.refs; }

        BlockContext context() { return { parameters.refs, flags, macros, moduleRamps, dryBuffer }; }
    };

    // One block of the harness's length.
    inline juce::AudioBuffer<float> noiseBlock (juce::Random& random, int channels, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> block (channels, StageHarness::blockSize);
        fillNoise (block, random, amplitude);
        return block;
    }
} // namespace fixtures
