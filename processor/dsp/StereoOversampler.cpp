#include "processor/dsp/StereoOversampler.h"

#include "processor/dsp/FastMath.h"

namespace dsp
{
    namespace
    {
        // The framework's maximum-quality designs: transition widths and stop-band attenuations per 2x
        // stage, the first stage with half the width and each later one 10 dB less attenuation.
        constexpr float transitionWidthUp = 0.10f, transitionWidthDown = 0.12f;
        constexpr float stopbandDbUp = -90.0f, stopbandDbDown = -75.0f, stopbandDbStep = 10.0f;

        // One allpass section on one lane: output = a x + s, s = x - a output.
        inline void allpassLane (const float (&a)[4], float (&s)[4], float (&v)[4], int lane) noexcept
        {
            const auto out = a[lane] * v[lane] + s[lane];
            s[lane] = v[lane] - a[lane] * out;
            v[lane] = out;
        }

#if LIVEMASTER_SSE2
        // One stage's sections, their count known at compile time, on one vector of lanes: channel 0
        // direct, channel 1 direct, channel 0 delayed, channel 1 delayed. The arithmetic is
        // allpassLane's. Where two stages run in one loop their states alone fill the registers, and
        // the coefficients are read from memory instead: a state written to the stack and read back
        // would lengthen every sample's recursion.
        template <int shared, int extra, bool coefficientsInRegisters = true>
        struct Sections
        {
            static constexpr size_t count = (size_t) (shared + extra);
            const float (*alphas)[4] = nullptr;
            __m128 a[coefficientsInRegisters ? count : 1] {}, s[count];

            void load (const float (*stageAlphas)[4], const float (*states)[4]) noexcept
            {
                alphas = stageAlphas;

                for (size_t k = 0; k < count; ++k)
                {
                    if constexpr (coefficientsInRegisters)
                        a[k] = _mm_load_ps (alphas[k]);

                    s[k] = _mm_load_ps (states[k]);
                }
            }

            void store (float (*states)[4]) const noexcept
            {
                for (size_t k = 0; k < count; ++k)
                    _mm_store_ps (states[k], s[k]);
            }

            __m128 alpha (size_t k) const noexcept
            {
                if constexpr (coefficientsInRegisters)
                    return a[k];
                else
                    return _mm_load_ps (alphas[k]);
            }

            __m128 run (__m128 v) noexcept
            {
                for (size_t k = 0; k < (size_t) shared; ++k)
                {
                    const auto out = _mm_add_ps (_mm_mul_ps (alpha (k), v), s[k]);
                    s[k] = _mm_sub_ps (v, _mm_mul_ps (alpha (k), out));
                    v = out;
                }

                // The direct path's extra sections leave the delayed lanes as they were.
                for (size_t k = (size_t) shared; k < count; ++k)
                {
                    const auto out = _mm_add_ps (_mm_mul_ps (alpha (k), v), s[k]);
                    s[k] = _mm_shuffle_ps (_mm_sub_ps (v, _mm_mul_ps (alpha (k), out)), s[k], _MM_SHUFFLE (3, 2, 1, 0));
                    v = _mm_shuffle_ps (out, v, _MM_SHUFFLE (3, 2, 1, 0));
                }

                return v;
            }
        };

        // A whole stereo pass of one stage, so that every section's coefficients and states stay in
        // registers for the run.
        template <int shared, int extra, bool downward>
        void stereoPass (const float (*alphas)[4], float (*states)[4], float* delay, const float* in0, const float* in1,
                         float* out0, float* out1, int numSamples) noexcept
        {
            Sections<shared, extra> sections;
            sections.load (alphas, states);

            auto delay0 = delay[0], delay1 = delay[1];
            alignas (16) float lanes[4];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto v =
                    sections.run (downward ? _mm_setr_ps (in0[2 * i], in1[2 * i], in0[2 * i + 1], in1[2 * i + 1])
                                           : _mm_setr_ps (in0[i], in1[i], in0[i], in1[i]));
                _mm_store_ps (lanes, v);

                if (downward)
                {
                    out0[i] = (delay0 + lanes[0]) * 0.5f;
                    out1[i] = (delay1 + lanes[1]) * 0.5f;
                    delay0 = lanes[2];
                    delay1 = lanes[3];
                }
                else
                {
                    out0[2 * i] = lanes[0];
                    out1[2 * i] = lanes[1];
                    out0[2 * i + 1] = lanes[2];
                    out1[2 * i + 1] = lanes[3];
                }
            }

            sections.store (states);
            delay[0] = delay0;
            delay[1] = delay1;
        }

        // Both 2x stages up in one loop, so that the first stage's recursions run beside the second's
        // instead of before them: each input sample goes through the first stage, and its two outputs
        // (also kept in the first stage's buffer) through the second at once.
        template <int shared0, int extra0, int shared1, int extra1>
        void stereoUp (float (*const states[2])[4], const float (*const alphas[2])[4], const float* in0,
                       const float* in1, float* mid0, float* mid1, float* out0, float* out1, int numSamples) noexcept
        {
            Sections<shared0, extra0, false> first;
            Sections<shared1, extra1, false> second;
            first.load (alphas[0], states[0]);
            second.load (alphas[1], states[1]);

            for (int i = 0; i < numSamples; ++i)
            {
                // Lanes: channel 0 and 1 at 2i, channel 0 and 1 at 2i + 1.
                const auto v = first.run (_mm_setr_ps (in0[i], in1[i], in0[i], in1[i]));
                const auto byChannel = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0));
                _mm_storel_pi (reinterpret_cast<__m64*> (mid0 + 2 * i), byChannel);
                _mm_storeh_pi (reinterpret_cast<__m64*> (mid1 + 2 * i), byChannel);

                const auto even = second.run (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 1, 0)));
                const auto odd = second.run (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 2, 3, 2)));
                _mm_storeu_ps (out0 + 4 * i, _mm_shuffle_ps (even, odd, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (out1 + 4 * i, _mm_shuffle_ps (even, odd, _MM_SHUFFLE (3, 1, 3, 1)));
            }

            first.store (states[0]);
            second.store (states[1]);
        }

        // Both 2x stages down in one loop, the second stage (at four times the rate) first: every four
        // oversampled samples give the first stage's two inputs (also kept in its buffer) and then one
        // output sample. Each stage's output is (previous delayed lane + direct lane) x 0.5.
        template <int shared1, int extra1, int shared0, int extra0>
        void stereoDown (float (*const states[2])[4], const float (*const alphas[2])[4], float* const delays[2],
                         const float* in0, const float* in1, float* mid0, float* mid1, float* out0, float* out1,
                         int numSamples) noexcept
        {
            Sections<shared1, extra1, false> second;
            Sections<shared0, extra0, false> first;
            second.load (alphas[1], states[1]);
            first.load (alphas[0], states[0]);

            const auto half = _mm_set1_ps (0.5f);
            auto secondDelayed = _mm_setr_ps (0.0f, 0.0f, delays[1][0], delays[1][1]);
            auto firstDelayed = _mm_setr_ps (0.0f, 0.0f, delays[0][0], delays[0][1]);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto* x0 = in0 + 4 * i;
                const auto* x1 = in1 + 4 * i;
                const auto a = second.run (_mm_setr_ps (x0[0], x1[0], x0[1], x1[1]));
                const auto b = second.run (_mm_setr_ps (x0[2], x1[2], x0[3], x1[3]));

                // Lanes: channel 0 and 1 at 2i, channel 0 and 1 at 2i + 1.
                const auto m = _mm_mul_ps (_mm_add_ps (_mm_shuffle_ps (secondDelayed, a, _MM_SHUFFLE (3, 2, 3, 2)),
                                                       _mm_shuffle_ps (a, b, _MM_SHUFFLE (1, 0, 1, 0))),
                                           half);
                secondDelayed = b;

                const auto byChannel = _mm_shuffle_ps (m, m, _MM_SHUFFLE (3, 1, 2, 0));
                _mm_storel_pi (reinterpret_cast<__m64*> (mid0 + 2 * i), byChannel);
                _mm_storeh_pi (reinterpret_cast<__m64*> (mid1 + 2 * i), byChannel);

                const auto c = first.run (m);
                const auto y = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (firstDelayed, firstDelayed), c), half);
                firstDelayed = c;
                out0[i] = _mm_cvtss_f32 (y);
                out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
            }

            second.store (states[1]);
            first.store (states[0]);

            alignas (16) float lanes[4];
            _mm_store_ps (lanes, secondDelayed);
            delays[1][0] = lanes[2];
            delays[1][1] = lanes[3];
            _mm_store_ps (lanes, firstDelayed);
            delays[0][0] = lanes[2];
            delays[0][1] = lanes[3];
        }

        using StereoPass = void (*) (const float (*)[4], float (*)[4], float*, const float*, const float*, float*,
                                     float*, int) noexcept;

        // The pass for a stage's section counts, or null where none is compiled.
        template <bool downward>
        StereoPass findStereoPass (int shared, int extra) noexcept
        {
            static constexpr StereoPass passes[4][2] {
                { stereoPass<1, 0, downward>, stereoPass<1, 1, downward> },
                { stereoPass<2, 0, downward>, stereoPass<2, 1, downward> },
                { stereoPass<3, 0, downward>, stereoPass<3, 1, downward> },
                { stereoPass<4, 0, downward>, stereoPass<4, 1, downward> },
            };

            return shared >= 1 && shared <= 4 && (extra == 0 || extra == 1) ? passes[shared - 1][extra] : nullptr;
        }
#endif
    } // namespace

    void StereoOversampler::Stage::design (float transitionWidth, float stopbandDb)
    {
        const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            transitionWidth, stopbandDb);

        // The framework lists the direct path's sections, then the delayed path's without its leading
        // pure delay, and splits that list again by count: the first half (rounded up) is direct.
        std::vector<float> all;
        all.reserve ((size_t) structure.directPath.size() + (size_t) structure.delayedPath.size());

        for (int i = 0; i < structure.directPath.size(); ++i)
            all.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

        for (int i = 1; i < structure.delayedPath.size(); ++i)
            all.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        numDelayed = (int) all.size() / 2;
        numDirect = (int) all.size() - numDelayed;
        jassert (numDirect <= maxAllpasses);

        coefficients.direct.assign (all.begin(), all.begin() + numDirect);
        coefficients.delayed.assign (all.begin() + numDirect, all.end());

        for (int n = 0; n < maxAllpasses; ++n)
        {
            const auto d = n < numDirect ? coefficients.direct[(size_t) n] : 0.0f;
            const auto e = n < numDelayed ? coefficients.delayed[(size_t) n] : 0.0f;
            alphas[n][0] = alphas[n][1] = d;
            alphas[n][2] = alphas[n][3] = e;
        }

        clear();
    }

    void StereoOversampler::Stage::clear() noexcept
    {
        for (auto& section : states)
            std::fill (std::begin (section), std::end (section), 0.0f);

        delay[0] = delay[1] = 0.0f;
    }

    void StereoOversampler::Stage::snapStatesToZero() noexcept
    {
        for (int n = 0; n < numDirect; ++n)
            for (auto& value : states[n])
                juce::dsp::util::snapToZero (value);
    }

    StereoOversampler::StereoOversampler()
    {
        for (int stage = 0; stage < numStages; ++stage)
        {
            // The first stage's filters run at the lowest rate and get the narrowest transition.
            const auto widthScale = stage == 0 ? 0.5f : 1.0f;
            up[stage].design (transitionWidthUp * widthScale, stopbandDbUp + stopbandDbStep * (float) stage);
            down[stage].design (transitionWidthDown * widthScale, stopbandDbDown + stopbandDbStep * (float) stage);
        }
    }

    void StereoOversampler::prepare (const juce::dsp::ProcessSpec& spec)
    {
        auto samples = (int) spec.maximumBlockSize;

        for (auto& buffer : buffers)
        {
            samples *= 2;
            buffer.setSize (2, samples, false, false, true);
        }

        reset();
    }

    void StereoOversampler::reset() noexcept
    {
        for (int stage = 0; stage < numStages; ++stage)
        {
            up[stage].clear();
            down[stage].clear();
            buffers[stage].clear();
        }
    }

    const StereoOversampler::PathCoefficients& StereoOversampler::getCoefficients (int stage,
                                                                                   bool upward) const noexcept
    {
        const auto index = juce::jlimit (0, numStages - 1, stage);
        return upward ? up[index].coefficients : down[index].coefficients;
    }

    void StereoOversampler::runStage (Stage& stage, bool downward, const float* const* input, float* const* output,
                                      int numChannels, int numSamples) noexcept
    {
        const auto shared = juce::jmin (stage.numDirect, stage.numDelayed);

#if LIVEMASTER_SSE2
        if (numChannels >= 2)
            if (auto* pass = downward ? findStereoPass<true> (shared, stage.numDirect - shared)
                                      : findStereoPass<false> (shared, stage.numDirect - shared))
            {
                pass (stage.alphas, stage.states, stage.delay, input[0], input[1], output[0], output[1], numSamples);
                stage.snapStatesToZero();
                return;
            }
#endif

        // Lane by lane: channel c's direct path is lane c, its delayed path lane c + 2.
        const auto channels = numChannels >= 2 ? 2 : 1;

        for (int i = 0; i < numSamples; ++i)
        {
            float v[4] {};

            for (int c = 0; c < channels; ++c)
            {
                v[c] = downward ? input[c][2 * i] : input[c][i];
                v[c + 2] = downward ? input[c][2 * i + 1] : input[c][i];
            }

            for (int n = 0; n < stage.numDirect; ++n)
                for (int c = 0; c < channels; ++c)
                {
                    allpassLane (stage.alphas[n], stage.states[n], v, c);

                    if (n < shared)
                        allpassLane (stage.alphas[n], stage.states[n], v, c + 2);
                }

            for (int c = 0; c < channels; ++c)
            {
                if (downward)
                {
                    output[c][i] = (stage.delay[c] + v[c]) * 0.5f;
                    stage.delay[c] = v[c + 2];
                }
                else
                {
                    output[c][2 * i] = v[c];
                    output[c][2 * i + 1] = v[c + 2];
                }
            }
        }

        stage.snapStatesToZero();
    }

    juce::dsp::AudioBlock<float>
    StereoOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept
    {
        const auto numChannels = (int) juce::jmin ((size_t) 2, block.getNumChannels());
        const auto numSamples = (int) block.getNumSamples();
        const float* input[2] { block.getChannelPointer (0), block.getChannelPointer (numChannels > 1 ? 1 : 0) };

        auto* const* mid = buffers[0].getArrayOfWritePointers();
        auto* const* out = buffers[1].getArrayOfWritePointers();

#if LIVEMASTER_SSE2
        // The maximum-quality designs' section counts.
        if (numChannels >= 2 && up[0].hasSections (3, 1) && up[1].hasSections (2, 1))
        {
            float (*const states[numStages])[4] { up[0].states, up[1].states };
            const float (*const alphas[numStages])[4] { up[0].alphas, up[1].alphas };
            stereoUp<3, 1, 2, 1> (states, alphas, input[0], input[1], mid[0], mid[1], out[0], out[1], numSamples);
            up[0].snapStatesToZero();
            up[1].snapStatesToZero();
        }
        else
#endif
        {
            // Like the framework, the first stage runs on the block's channels and the second on both
            // channels of the first stage's buffer, whatever the block held.
            runStage (up[0], false, input, mid, numChannels, numSamples);
            runStage (up[1], false, buffers[0].getArrayOfReadPointers(), out, 2, 2 * numSamples);
        }

        return juce::dsp::AudioBlock<float> (buffers[1]).getSubBlock (0, (size_t) factor * (size_t) numSamples);
    }

    void StereoOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numChannels = (int) juce::jmin ((size_t) 2, block.getNumChannels());
        const auto numSamples = (int) block.getNumSamples();
        float* output[2] { block.getChannelPointer (0), block.getChannelPointer (numChannels > 1 ? 1 : 0) };

        const auto* const* in = buffers[1].getArrayOfReadPointers();
        auto* const* mid = buffers[0].getArrayOfWritePointers();

#if LIVEMASTER_SSE2
        if (numChannels >= 2 && down[0].hasSections (3, 0) && down[1].hasSections (2, 0))
        {
            float (*const states[numStages])[4] { down[0].states, down[1].states };
            const float (*const alphas[numStages])[4] { down[0].alphas, down[1].alphas };
            float* const delays[numStages] { down[0].delay, down[1].delay };
            stereoDown<2, 0, 3, 0> (states, alphas, delays, in[0], in[1], mid[0], mid[1], output[0], output[1],
                                    numSamples);
            down[1].snapStatesToZero();
            down[0].snapStatesToZero();
            return;
        }
#endif

        runStage (down[1], true, in, mid, 2, 2 * numSamples);
        runStage (down[0], true, buffers[0].getArrayOfReadPointers(), output, numChannels, numSamples);
    }
} // namespace dsp
