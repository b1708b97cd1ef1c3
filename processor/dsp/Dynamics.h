#pragma once

#include "processor/dsp/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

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
    template <size_t count, size_t numChannels>
    void Compressor::processChunks (const std::array<Compressor*, count>& compressors,
                                    const std::array<float* const*, count>& channels, int numSamples) noexcept
    {
        // The envelopes of a chunk are found first, all compressors and channels in one loop so their
        // recursions run in parallel; the gains then follow in loops without recursion, which vectorise.
        constexpr int chunkLength = 32;
        float envelope[count][numChannels][chunkLength];
        float state[count][numChannels];

        // The ballistics as locals, so that the loop reads no member.
        float attack[count], release[count];

        for (size_t k = 0; k < count; ++k)
        {
            attack[k] = compressors[k]->attackCoefficient;
            release[k] = compressors[k]->releaseCoefficient;

            for (size_t c = 0; c < numChannels; ++c)
                state[k][c] = compressors[k]->envelopes[c];
        }

        for (int start = 0; start < numSamples; start += chunkLength)
        {
            const auto length = juce::jmin (chunkLength, numSamples - start);

            for (int i = 0; i < length; ++i)
                for (size_t k = 0; k < count; ++k)
                    for (size_t c = 0; c < numChannels; ++c)
                    {
                        const auto input = std::abs (channels[k][c][start + i]);
                        const auto previous = state[k][c];
                        const auto cte = input > previous ? attack[k] : release[k];
                        state[k][c] = input + cte * (previous - input);
                        envelope[k][c][i] = state[k][c];
                    }

            for (size_t k = 0; k < count; ++k)
            {
                const auto threshold = compressors[k]->threshold;
                const auto thresholdInverse = compressors[k]->thresholdInverse;
                const auto exponent = compressors[k]->ratioInverse - 1.0f;

                for (size_t c = 0; c < numChannels; ++c)
                {
                    const auto* env = envelope[k][c];
                    int reachesThreshold = 0;

                    for (int i = 0; i < length; ++i)
                        reachesThreshold |= env[i] >= threshold;

                    // Below the threshold the gain is exactly 1.
                    if (reachesThreshold == 0)
                        continue;

                    auto* x = channels[k][c] + start;

                    for (int i = 0; i < length; ++i)
                    {
                        const auto gain = env[i] < threshold ? 1.0f : fastPow (env[i] * thresholdInverse, exponent);
                        x[i] = gain * x[i];
                    }
                }
            }
        }

        for (size_t k = 0; k < count; ++k)
            for (size_t c = 0; c < numChannels; ++c)
                compressors[k]->envelopes[c] = state[k][c];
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
