#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Uniform noise for tests: the same seed gives the same samples on every machine.
namespace fixtures
{
    inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    }

    inline std::vector<float> noiseSamples (int length, int seed, float amplitude = 1.0f)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length);

        for (auto& sample : samples)
            sample = amplitude * (2.0f * random.nextFloat() - 1.0f);

        return samples;
    }
} // namespace fixtures
