#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <iterator>

// A biquad for the two channels of a frame side by side: the framework's transposed direct form II
// with its operation order, so it computes what a pair of juce::dsp::IIR::Filter<float> would, but
// inline, where a call per filter per sample would cost more than the arithmetic, and with both
// channels' recursions in one loop, so that they overlap.
struct StereoBiquad
{
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& designed) noexcept
    {
        const auto* c = designed.getRawCoefficients();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    void reset() noexcept
    {
        std::fill (std::begin (s1), std::end (s1), 0.0f);
        std::fill (std::begin (s2), std::end (s2), 0.0f);
    }

    float process (size_t channel, float in) noexcept
    {
        const auto out = (b0 * in) + s1[channel];
        s1[channel] = (b1 * in) - (a1 * out) + s2[channel];
        s2[channel] = (b2 * in) - (a2 * out);
        return out;
    }

    void process (float (&frame)[2]) noexcept
    {
        for (size_t c = 0; c < 2; ++c)
            frame[c] = process (c, frame[c]);
    }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {}, s2[2] {};
};
