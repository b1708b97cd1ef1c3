#pragma once

#include "processor/dsp/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <limits>

namespace dsp
{
    // The framework's compressor: a peak envelope with attack and release ballistics, and a hard-knee
    // gain above the threshold. Settings, envelope and gain follow the framework's formulas operation by
    // operation; only the per-sample power goes through fastPow, so that the output stays within float
    // rounding of juce::dsp::Compressor. Settings are recomputed only when they change, and several
    // compressors can run side by side so that their envelope recursions overlap instead of waiting on
    // each other.
    class Compressor
    {
    public:
        static constexpr int maxChannels = 2;

        Compressor() noexcept;

        void setThreshold (float newThresholdDb) noexcept;
        void setRatio (float newRatio) noexcept;
        void setAttack (float newAttackMs) noexcept;
        void setRelease (float newReleaseMs) noexcept;

        float getThreshold() const noexcept { return thresholdDb; }
        float getRatio() const noexcept { return ratio; }
        float getAttack() const noexcept { return attackMs; }
        float getRelease() const noexcept { return releaseMs; }

        // Up to maxChannels channels.
        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void reset() noexcept;

        float processSample (int channel, float x) noexcept;
        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

        // Runs each compressor in place over its own channels, with the result of running their
        // process() one after another.
        template <size_t count>
        static void processSideBySide (const std::array<Compressor*, count>& compressors,
                                       const std::array<float* const*, count>& channels, int numChannels,
                                       int numSamples) noexcept;

    private:
        template <size_t count, size_t numChannels>
        static void processChunks (const std::array<Compressor*, count>& compressors,
                                   const std::array<float* const*, count>& channels, int numSamples) noexcept;

        double sampleRate = 44100.0;
        float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
        float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
        float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
        std::array<float, maxChannels> envelopes {};
    };

    // The framework's limiter: a 4:1 compressor at -10 dB, a 1000:1 compressor at the threshold, a
    // makeup gain that glides over 1 ms, and a hard clip at 0 dBFS; built on Compressor.
    class Limiter
    {
    public:
        Limiter() = default;

        void setThreshold (float newThresholdDb) noexcept;
        void setRelease (float newReleaseMs) noexcept;

        float getThreshold() const noexcept { return thresholdDb; }
        float getRelease() const noexcept { return releaseMs; }

        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void reset() noexcept;

        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

        // Runs each limiter in place over its own channels, with the result of running their process()
        // one after another.
        template <size_t count>
        static void processSideBySide (const std::array<Limiter*, count>& limiters,
                                       const std::array<float* const*, count>& channels, int numChannels,
                                       int numSamples) noexcept;

    private:
        void update() noexcept;
        void applyOutputVolume (float* const* channels, int numChannels, int numSamples) noexcept;

        Compressor firstStage, secondStage;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
        double sampleRate = 44100.0;
        float thresholdDb = -10.0f, releaseMs = 100.0f;
    };

    // The framework's noise gate (juce::dsp::NoiseGate<float>): an RMS level with a 50 ms release,
    // a peak envelope with the gate's attack and release, and a downward expansion below the
    // threshold. The same formulas operation by operation; only the expansion's power goes through
    // fastPow, so the output stays within float rounding of the framework's gate.
    class NoiseGate
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void reset() noexcept;

        void setThreshold (float newThresholdDb) noexcept;
        void setRatio (float newRatio) noexcept;
        void setAttack (float newAttackMs) noexcept;
        void setRelease (float newReleaseMs) noexcept;

        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    private:
        void update() noexcept;

        double sampleRate = 44100.0;
        float thresholdDb = -100.0f, ratio = 10.0f, attackMs = 1.0f, releaseMs = 100.0f;
        float threshold = 0.0f, thresholdInverse = 0.0f;
        float rmsAttack = 0.0f, rmsRelease = 0.0f, envelopeAttack = 0.0f, envelopeRelease = 0.0f;
        float rmsState[2] {}, envelopeState[2] {};
    };

    //==============================================================================
    namespace detail
    {
        // One step of the peak envelope: the attack while the input rises above it, else the release.
        LIVEMASTER_FAST_INLINE float envelopeStep (float previous, float input, float attack, float release) noexcept
        {
            const auto cte = input > previous ? attack : release;
            return input + cte * (previous - input);
        }

#if LIVEMASTER_SSE2
        // envelopeStep on four envelopes at once, one per lane, operation for operation the same. The
        // coefficient is picked by bits: `attackFlips` is attack ^ release, which turns the release into
        // the attack where the input rises.
        LIVEMASTER_FAST_INLINE __m128 envelopeStepFour (__m128 previous, __m128 input, __m128 attackFlips,
                                                        __m128 release) noexcept
        {
            const auto rising = _mm_cmpgt_ps (input, previous);
            const auto cte = _mm_xor_ps (release, _mm_and_ps (rising, attackFlips));
            return _mm_add_ps (input, _mm_mul_ps (cte, _mm_sub_ps (previous, input)));
        }

        // The envelopes of four signals over a run of samples, the four recursions in the lanes of one
        // vector. Four samples of each signal are loaded and transposed, so that a vector holds one sample
        // of every signal, and the envelopes are transposed back before they are stored. `state`,
        // `attack`, `release` and `threshold` hold one value per signal; bit n of the result is set where
        // signal n's envelope reached its threshold.
        LIVEMASTER_FAST_INLINE int envelopesFour (const float* const* input, float* const* envelope, float* state,
                                                  const float* attack, const float* release, const float* threshold,
                                                  int length) noexcept
        {
            const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const auto releases = _mm_loadu_ps (release);
            const auto attackFlips = _mm_xor_ps (_mm_loadu_ps (attack), releases);
            auto s = _mm_loadu_ps (state);

            // The largest envelope of each lane; the maximum passes over a NaN as the comparison would.
            auto largest = _mm_set1_ps (-std::numeric_limits<float>::infinity());
            int i = 0;

            for (; i + 4 <= length; i += 4)
            {
                auto x0 = _mm_and_ps (_mm_loadu_ps (input[0] + i), magnitude);
                auto x1 = _mm_and_ps (_mm_loadu_ps (input[1] + i), magnitude);
                auto x2 = _mm_and_ps (_mm_loadu_ps (input[2] + i), magnitude);
                auto x3 = _mm_and_ps (_mm_loadu_ps (input[3] + i), magnitude);
                _MM_TRANSPOSE4_PS (x0, x1, x2, x3);

                auto e0 = s = envelopeStepFour (s, x0, attackFlips, releases);
                largest = _mm_max_ps (s, largest);
                auto e1 = s = envelopeStepFour (s, x1, attackFlips, releases);
                largest = _mm_max_ps (s, largest);
                auto e2 = s = envelopeStepFour (s, x2, attackFlips, releases);
                largest = _mm_max_ps (s, largest);
                auto e3 = s = envelopeStepFour (s, x3, attackFlips, releases);
                largest = _mm_max_ps (s, largest);
                _MM_TRANSPOSE4_PS (e0, e1, e2, e3);

                _mm_storeu_ps (envelope[0] + i, e0);
                _mm_storeu_ps (envelope[1] + i, e1);
                _mm_storeu_ps (envelope[2] + i, e2);
                _mm_storeu_ps (envelope[3] + i, e3);
            }

            _mm_storeu_ps (state, s);
            auto reachedLanes = _mm_movemask_ps (_mm_cmpge_ps (largest, _mm_loadu_ps (threshold)));

            for (; i < length; ++i)
                for (int lane = 0; lane < 4; ++lane)
                {
                    envelope[lane][i] = state[lane] =
                        envelopeStep (state[lane], std::abs (input[lane][i]), attack[lane], release[lane]);
                    reachedLanes |= (state[lane] >= threshold[lane] ? 1 : 0) << lane;
                }

            return reachedLanes;
        }
#endif
    } // namespace detail

    template <size_t count, size_t numChannels>
    void Compressor::processChunks (const std::array<Compressor*, count>& compressors,
                                    const std::array<float* const*, count>& channels, int numSamples) noexcept
    {
        // The envelopes of a chunk are found first, all compressors and channels together so their
        // recursions run in parallel (in the lanes of vectors where the processor has them); the gains
        // then follow in loops without recursion, which vectorise. Each signal is one lane, and the lanes
        // are padded to a multiple of four with silent signals whose envelopes stay 0.
        constexpr int chunkLength = 32;
        constexpr size_t numLanes = count * numChannels, paddedLanes = (numLanes + 3) / 4 * 4;
        float envelope[paddedLanes][chunkLength];
        float state[paddedLanes] {}, attack[paddedLanes] {}, release[paddedLanes] {}, threshold[paddedLanes] {};
        const float silence[chunkLength] {};

        for (size_t k = 0; k < count; ++k)
            for (size_t c = 0; c < numChannels; ++c)
            {
                attack[k * numChannels + c] = compressors[k]->attackCoefficient;
                release[k * numChannels + c] = compressors[k]->releaseCoefficient;
                threshold[k * numChannels + c] = compressors[k]->threshold;
                state[k * numChannels + c] = compressors[k]->envelopes[c];
            }

        for (int start = 0; start < numSamples; start += chunkLength)
        {
            const auto length = juce::jmin (chunkLength, numSamples - start);
            const float* input[paddedLanes];
            float* output[paddedLanes];

            for (size_t lane = 0; lane < paddedLanes; ++lane)
            {
                input[lane] = lane < numLanes ? channels[lane / numChannels][lane % numChannels] + start : silence;
                output[lane] = envelope[lane];
            }

            // Bit n is set where lane n's envelope reaches its threshold somewhere in the chunk.
            std::uint32_t reachesThreshold = 0;

#if LIVEMASTER_SSE2
            for (size_t lane = 0; lane < paddedLanes; lane += 4)
                reachesThreshold |=
                    (std::uint32_t) detail::envelopesFour (input + lane, output + lane, state + lane, attack + lane,
                                                           release + lane, threshold + lane, length)
                    << lane;
#else
            for (int i = 0; i < length; ++i)
                for (size_t lane = 0; lane < numLanes; ++lane)
                {
                    output[lane][i] = state[lane] =
                        detail::envelopeStep (state[lane], std::abs (input[lane][i]), attack[lane], release[lane]);
                    reachesThreshold |= (state[lane] >= threshold[lane] ? 1u : 0u) << lane;
                }
#endif

            for (size_t k = 0; k < count; ++k)
            {
                const auto compressorThreshold = compressors[k]->threshold;
                const auto thresholdInverse = compressors[k]->thresholdInverse;
                const auto exponent = compressors[k]->ratioInverse - 1.0f;

                for (size_t c = 0; c < numChannels; ++c)
                {
                    // Below the threshold the gain is exactly 1.
                    if ((reachesThreshold & (1u << (k * numChannels + c))) == 0)
                        continue;

                    const auto* env = envelope[k * numChannels + c];

                    auto* x = channels[k][c] + start;

                    for (int i = 0; i < length; ++i)
                    {
                        const auto gain =
                            env[i] < compressorThreshold ? 1.0f : fastPow (env[i] * thresholdInverse, exponent);
                        x[i] = gain * x[i];
                    }
                }
            }
        }

        for (size_t k = 0; k < count; ++k)
            for (size_t c = 0; c < numChannels; ++c)
                compressors[k]->envelopes[c] = state[k * numChannels + c];
    }

    template <size_t count>
    void Compressor::processSideBySide (const std::array<Compressor*, count>& compressors,
                                        const std::array<float* const*, count>& channels, int numChannels,
                                        int numSamples) noexcept
    {
        jassert (numChannels <= maxChannels);

        if (numChannels >= 2)
            processChunks<count, 2> (compressors, channels, numSamples);
        else if (numChannels == 1)
            processChunks<count, 1> (compressors, channels, numSamples);
    }

    template <size_t count>
    void Limiter::processSideBySide (const std::array<Limiter*, count>& limiters,
                                     const std::array<float* const*, count>& channels, int numChannels,
                                     int numSamples) noexcept
    {
        std::array<Compressor*, count> stages;

        for (size_t k = 0; k < count; ++k)
            stages[k] = &limiters[k]->firstStage;

        Compressor::processSideBySide (stages, channels, numChannels, numSamples);

        for (size_t k = 0; k < count; ++k)
            stages[k] = &limiters[k]->secondStage;

        Compressor::processSideBySide (stages, channels, numChannels, numSamples);

        for (size_t k = 0; k < count; ++k)
            limiters[k]->applyOutputVolume (channels[k], numChannels, numSamples);
    }
} // namespace dsp
