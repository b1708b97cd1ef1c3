#pragma once

#include "processor/dsp/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cstddef>

namespace dsp
{
    // A fixed chain of second-order sections for the two channels of a stereo signal, in place: what
    // the same number of StereoBiquad<float> run one after another compute, bit for bit (the
    // framework's transposed direct form II, its operation order). Each frame goes through every
    // section before the next frame, with both channels and both state updates of a section in one
    // four-lane vector, so that the sections' recursions overlap instead of running one after
    // another.
    template <size_t numSections>
    class StereoBiquadCascade
    {
    public:
        StereoBiquadCascade() noexcept
        {
            for (size_t k = 0; k < numSections; ++k)
                setCoefficients (k, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);

            reset();
        }

        // Takes the normalised coefficients of a framework design for one section; the states stay.
        void setCoefficients (size_t section, const juce::dsp::IIR::Coefficients<float>& designed) noexcept
        {
            const auto* c = designed.getRawCoefficients();
            setCoefficients (section, c[0], c[1], c[2], c[3], c[4]);
        }

        void reset() noexcept
        {
            for (auto& section : sections)
                std::fill (std::begin (section.state), std::end (section.state), 0.0f);
        }

        void process (float* left, float* right, int numSamples) noexcept
        {
#if LIVEMASTER_SSE2
            __m128 b0[numSections], b12[numSections], a12[numSections], s[numSections];

            for (size_t k = 0; k < numSections; ++k)
            {
                b0[k] = _mm_load_ps (sections[k].b0);
                b12[k] = _mm_load_ps (sections[k].b12);
                a12[k] = _mm_load_ps (sections[k].a12);
                s[k] = _mm_load_ps (sections[k].state);
            }

            // Adding -0 leaves every value as it is, -0 included.
            const auto negativeZero = _mm_set1_ps (-0.0f);

            for (int i = 0; i < numSamples; ++i)
            {
                // Lanes: left, right, left, right.
                const auto frame = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                auto v = _mm_movelh_ps (frame, frame);

                for (size_t k = 0; k < numSections; ++k)
                {
                    // out = b0 in + s1 in the first two lanes; then s1 = b1 in - a1 out + s2 in the
                    // first two and s2 = b2 in - a2 out in the last two.
                    const auto out = _mm_add_ps (_mm_mul_ps (b0[k], v), s[k]);
                    const auto outs = _mm_movelh_ps (out, out);
                    s[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b12[k], v), _mm_mul_ps (a12[k], outs)),
                                       _mm_movehl_ps (negativeZero, s[k]));
                    v = outs;
                }

                _mm_store_ss (left + i, v);
                _mm_store_ss (right + i, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
            }

            for (size_t k = 0; k < numSections; ++k)
                _mm_store_ps (sections[k].state, s[k]);
#else
            for (int i = 0; i < numSamples; ++i)
            {
                float frame[2] { left[i], right[i] };

                for (auto& section : sections)
                    for (int c = 0; c < 2; ++c)
                        frame[c] = section.processSample (c, frame[c]);

                left[i] = frame[0];
                right[i] = frame[1];
            }
#endif
        }

    private:
        void setCoefficients (size_t section, float b0, float b1, float b2, float a1, float a2) noexcept
        {
            auto& s = sections[section];
            std::fill (std::begin (s.b0), std::end (s.b0), b0);
            s.b12[0] = s.b12[1] = b1;
            s.b12[2] = s.b12[3] = b2;
            s.a12[0] = s.a12[1] = a1;
            s.a12[2] = s.a12[3] = a2;
        }

        // Per section, as vector lanes: the coefficients, and the states s1 left, s1 right, s2 left,
        // s2 right.
        struct Section
        {
            alignas (16) float b0[4];
            alignas (16) float b12[4];
            alignas (16) float a12[4];
            alignas (16) float state[4];

            float processSample (int c, float in) noexcept
            {
                const auto out = b0[0] * in + state[c];
                state[c] = b12[0] * in - a12[0] * out + state[c + 2];
                state[c + 2] = b12[2] * in - a12[2] * out;
                return out;
            }
        };

        Section sections[numSections];
    };
} // namespace dsp
