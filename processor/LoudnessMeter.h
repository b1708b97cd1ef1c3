#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Gated programme loudness of the finished output in LUFS: K-weighted channels, consecutive 400 ms
// blocks running on across the host's buffers, a ring of the last 600 blocks (four minutes), and an
// absolute (-70 LUFS) and relative (-10 LU) gate over that ring. The two channels are averaged, not
// summed, so a signal present in both reads as it does in one.
class LoudnessMeter
{
public:
    static constexpr int historySize = 600;
    static constexpr float noReadingLufs = -70.0f;

    void prepare (double newSampleRate);

    // Reads channel 0, and channel 1 when there is one (else channel 0 stands for both). Stores a new
    // reading into loudnessOut each time a 400 ms block completes, and leaves it untouched otherwise.
    void process (const juce::AudioBuffer<float>& buffer, std::atomic<float>& loudnessOut) noexcept;

    // The gated average over the stored blocks, -70 when none passes the absolute gate.
    float getGatedLoudness() const noexcept;

    int getBlockSamples() const noexcept { return blockSamples; }
    int getHistoryCount() const noexcept { return historyCount; }

private:
    // One stage of the K-weighting for both channels of a frame side by side: the framework's
    // transposed direct form II with its operation order, so it computes what a pair of
    // juce::dsp::IIR::Filter would, but inline, where a call per filter per sample would cost more
    // than the arithmetic.
    struct StereoBiquad
    {
        void setCoefficients (const juce::dsp::IIR::Coefficients<float>& designed) noexcept;
        void reset() noexcept;

        void process (float (&frame)[2]) noexcept
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const auto in = frame[c];
                const auto out = (b0 * in) + s1[c];
                s1[c] = (b1 * in) - (a1 * out) + s2[c];
                s2[c] = (b2 * in) - (a2 * out);
                frame[c] = out;
            }
        }

        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1[2] {}, s2[2] {};
    };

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
    StereoBiquad highPass;
    StereoBiquad shelf;
};
