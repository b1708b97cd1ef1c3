#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/dsp/StereoBiquad.h"

#include <atomic>

namespace dsp
{
    // Gated programme loudness of the finished output in LUFS: K-weighted channels, consecutive 400 ms
    // blocks running on across the host's buffers, a ring of the last 600 blocks (four minutes), and an
    // absolute (-70 LUFS) and relative (-10 LU) gate over that ring. The two channels are averaged, not
    // summed, so a signal present in both reads as it does in one.
    class LoudnessMeter
    {
    public:
        static constexpr int historySize = 600;
        static constexpr float noReadingLufs = -70.0f;

        void prepare (const juce::dsp::ProcessSpec& spec);

        // Reads channel 0, and channel 1 when there is one (else channel 0 stands for both). Stores a new
        // reading into loudnessOut each time a 400 ms block completes, and leaves it untouched otherwise.
        void process (const juce::AudioBuffer<float>& buffer, std::atomic<float>& loudnessOut) noexcept;

        // The gated average over the stored blocks, -70 when none passes the absolute gate.
        float getGatedLoudness() const noexcept;

        int getBlockSamples() const noexcept { return blockSamples; }
        int getHistoryCount() const noexcept { return historyCount; }

    private:
        void completeBlock (std::atomic<float>& loudnessOut) noexcept;

        double sampleRate = 44100.0;
        juce::int32 blockSamples = 1;
        double blockSum = 0.0;
        juce::int32 blockCount = 0;
        float history[historySize] {};
        // Each stored block's mean square, 10^((L + 0.691) / 10), worked out once when the block is stored
        // so that gating the whole ring costs additions only.
        double historyPower[historySize] {};
        juce::int32 historyWriteIndex = 0;
        juce::int32 historyCount = 0;
        // The two K-weighting stages, both channels of a frame side by side.
        StereoBiquad<float> highPass;
        StereoBiquad<float> shelf;
    };
} // namespace dsp
