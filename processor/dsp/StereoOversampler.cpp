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
        // A whole stereo pass of one stage with its section count known at compile time, so that every
        // section's coefficients and states stay in registers for the run: lanes are channel 0 direct,
        // channel 1 direct, channel 0 delayed, channel 1 delayed. The arithmetic is allpassLane's.
        template <int shared, int extra, bool downward>
        void stereoPass (const float (*alphas)[4], float (*states)[4], float* delay, const float* in0, const float* in1,
                         float* out0, float* out1, int numSamples) noexcept
        {
            constexpr size_t count = (size_t) (shared + extra);
            __m128 a[count], s[count];

            for (size_t k = 0; k < count; ++k)
            {
                a[k] = _mm_load_ps (alphas[k]);
                s[k] = _mm_load_ps (states[k]);
            }

            auto delay0 = delay[0], delay1 = delay[1];
            alignas (16) float lanes[4];

            for (int i = 0; i < numSamples; ++i)
            {
                auto v = downward ? _mm_setr_ps (in0[2 * i], in1[2 * i], in0[2 * i + 1], in1[2 * i + 1])
                                  : _mm_setr_ps (in0[i], in1[i], in0[i], in1[i]);

                for (size_t k = 0; k < (size_t) shared; ++k)
                {
                    const auto out = _mm_add_ps (_mm_mul_ps (a[k], v), s[k]);
                    s[k] = _mm_sub_ps (v, _mm_mul_ps (a[k], out));
                    v = out;
                }

                // The direct path's extra sections leave the delayed lanes as they were.
                for (size_t k = (size_t) shared; k < count; ++k)
                {
                    const auto out = _mm_add_ps (_mm_mul_ps (a[k], v), s[k]);
                    s[k] = _mm_shuffle_ps (_mm_sub_ps (v, _mm_mul_ps (a[k], out)), s[k], _MM_SHUFFLE (3, 2, 1, 0));
                    v = _mm_shuffle_ps (out, v, _MM_SHUFFLE (3, 2, 1, 0));
                }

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

            for (size_t k = 0; k < count; ++k)
                _mm_store_ps (states[k], s[k]);

            delay[0] = delay0;
            delay[1] = delay1;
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

        // Like the framework, the first stage runs on the block's channels and the second on both
        // channels of the first stage's buffer, whatever the block held.
        runStage (up[0], false, input, buffers[0].getArrayOfWritePointers(), numChannels, numSamples);
        runStage (up[1], false, buffers[0].getArrayOfReadPointers(), buffers[1].getArrayOfWritePointers(), 2,
                  2 * numSamples);

        return juce::dsp::AudioBlock<float> (buffers[1]).getSubBlock (0, (size_t) factor * (size_t) numSamples);
    }

    void StereoOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numChannels = (int) juce::jmin ((size_t) 2, block.getNumChannels());
        const auto numSamples = (int) block.getNumSamples();
        float* output[2] { block.getChannelPointer (0), block.getChannelPointer (numChannels > 1 ? 1 : 0) };

        runStage (down[1], true, buffers[1].getArrayOfReadPointers(), buffers[0].getArrayOfWritePointers(), 2,
                  2 * numSamples);
        runStage (down[0], true, buffers[0].getArrayOfReadPointers(), output, numChannels, numSamples);
    }
} // namespace dsp
