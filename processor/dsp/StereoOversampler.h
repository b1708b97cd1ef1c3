#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp
{
    // Four times oversampling for one or two channels, computing exactly what the framework's
    // juce::dsp::Oversampling<float> computes when built for two channels with two 2x stages of
    // half-band polyphase IIR filters at maximum quality and no integer-latency rounding: the same
    // filter designs, the same arithmetic in the same order, the same states snapped to zero after
    // every call. It differs only in speed: both channels and both polyphase paths of a stage run side
    // by side as one four-lane vector operation, where the framework runs one channel and one path
    // after another.
    class StereoOversampler
    {
    public:
        static constexpr int factor = 4;

        StereoOversampler();

        // Sizes the working buffers for blocks of up to the spec's maximum block size and clears the
        // states.
        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset() noexcept;

        // Up-samples channels 0 and (when present) 1 of the block into the oversampled buffer and
        // returns it: four times the block's length, and two channels whatever the block holds (as the
        // framework's second stage runs on both channels of the first stage's buffer).
        juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept;

        // Down-samples the oversampled buffer back into the block, which has the channels and length of
        // the last up-sampled one.
        void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

        // The allpass coefficients of the direct and the delayed path of each 2x stage, up and down, for
        // the tests that compare them with the framework's designs.
        struct PathCoefficients
        {
            std::vector<float> direct, delayed;
        };

        const PathCoefficients& getCoefficients (int stage, bool up) const noexcept;

    private:
        static constexpr int numStages = 2;
        static constexpr int maxAllpasses = 8;

        // One 2x stage in one direction: the two paths' allpass chains, their states for both channels
        // laid out as vector lanes (channel 0 direct, channel 1 direct, channel 0 delayed, channel 1
        // delayed), and the down stage's one-sample delay per channel.
        struct Stage
        {
            PathCoefficients coefficients;
            int numDirect = 0, numDelayed = 0;
            alignas (16) float alphas[maxAllpasses][4] {};
            alignas (16) float states[maxAllpasses][4] {};
            float delay[2] {};

            void design (float transitionWidth, float stopbandDb);
            void clear() noexcept;
            void snapStatesToZero() noexcept;

            // Whether both paths share `shared` sections and the direct path has `extra` more.
            bool hasSections (int shared, int extra) const noexcept
            {
                return numDelayed == shared && numDirect == shared + extra;
            }
        };

        void runStage (Stage& stage, bool downward, const float* const* input, float* const* output, int numChannels,
                       int numSamples) noexcept;

        Stage up[numStages], down[numStages];
        juce::AudioBuffer<float> buffers[numStages];
    };
} // namespace dsp
