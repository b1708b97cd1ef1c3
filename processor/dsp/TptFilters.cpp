#include "processor/dsp/TptFilters.h"

namespace dsp
{
    namespace
    {
        // The framework's default resonance, 1/sqrt(2) as a float.
        const float tptResonance = static_cast<float> (1.0 / std::sqrt (2.0));

    } // namespace

    StereoTptHighPass::StereoTptHighPass() noexcept
    {
        update();
    }

    void StereoTptHighPass::prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        reset();
        update();
    }

    void StereoTptHighPass::setCutoffFrequency (float newCutoffHz) noexcept
    {
        // Blocks mostly bring the cut-off they had: the coefficients (a tangent) are worked out only
        // when it moves.
        if (newCutoffHz == cutoffHz)
            return;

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

        // Both channels in one loop: each channel's recursion fills the other's waits.
        float* x[2] {};
        float ls1[2] { s1[0], s1[1] }, ls2[2] { s2[0], s2[1] };

        for (size_t c = 0; c < numChannels; ++c)
            x[c] = block.getChannelPointer (c);

        // Coefficients as locals: the block's stores could otherwise be them, read again every sample.
        const auto lg = g, lh = h, lr2 = r2;
        const auto step = [lg, lh, lr2] (float input, float& state1, float& state2) noexcept
        {
            const auto yHP = lh * (input - state1 * (lg + lr2) - state2);
            const auto yBP = yHP * lg + state1;
            state1 = yHP * lg + yBP;
            const auto yLP = yBP * lg + state2;
            state2 = yBP * lg + yLP;
            return yHP;
        };

        if (numChannels == 2)
        {
#if LIVEMASTER_SSE2
            // The two channels in the lanes of one vector, the same operations lane by lane.
            using namespace lanes;
            auto state1 = loadPair (ls1), state2 = loadPair (ls2);
            const auto gain = splat (lg), scale = splat (lh), feedback = add (splat (lg), splat (lr2));

            for (size_t i = 0; i < n; ++i)
            {
                const auto yHP = mul (scale, sub (sub (pair (x[0][i], x[1][i]), mul (state1, feedback)), state2));
                const auto yBP = add (mul (yHP, gain), state1);
                state1 = add (mul (yHP, gain), yBP);
                const auto yLP = add (mul (yBP, gain), state2);
                state2 = add (mul (yBP, gain), yLP);
                x[0][i] = lanes::left (yHP);
                x[1][i] = lanes::right (yHP);
            }

            storePair (ls1, state1);
            storePair (ls2, state2);
#else
            for (size_t i = 0; i < n; ++i)
            {
                x[0][i] = step (x[0][i], ls1[0], ls2[0]);
                x[1][i] = step (x[1][i], ls1[1], ls2[1]);
            }
#endif
        }
        else if (numChannels == 1)
        {
            for (size_t i = 0; i < n; ++i)
                x[0][i] = step (x[0][i], ls1[0], ls2[0]);
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            s1[c] = ls1[c];
            s2[c] = ls2[c];
        }

        for (auto* state : { s1, s2 })
            for (int c = 0; c < 2; ++c)
                juce::dsp::util::snapToZero (state[c]);
    }
} // namespace dsp
