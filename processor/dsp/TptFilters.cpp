#include "processor/dsp/TptFilters.h"

namespace dsp
{
    namespace
    {
        // The framework's default resonance, 1/sqrt(2) as a float.
        const float tptResonance = static_cast<float> (1.0 / std::sqrt (2.0));

    } // namespace

    void StereoTptHighPass::prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        reset();
        update();
    }

    void StereoTptHighPass::setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoffHz = newCutoffHz;
        update();
    }

    void StereoTptHighPass::reset() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    }

    void StereoTptHighPass::update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
        r2 = static_cast<float> (1.0 / tptResonance);
        h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
    }

    void StereoTptHighPass::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
        const auto n = block.getNumSamples();

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* x = block.getChannelPointer (c);
            auto ls1 = s1[c], ls2 = s2[c];

            for (size_t i = 0; i < n; ++i)
            {
                const auto yHP = h * (x[i] - ls1 * (g + r2) - ls2);
                const auto yBP = yHP * g + ls1;
                ls1 = yHP * g + yBP;
                const auto yLP = yBP * g + ls2;
                ls2 = yBP * g + yLP;
                x[i] = yHP;
            }

            s1[c] = ls1;
            s2[c] = ls2;
        }

        for (auto* state : { s1, s2 })
            for (int c = 0; c < 2; ++c)
                juce::dsp::util::snapToZero (state[c]);
    }
} // namespace dsp
