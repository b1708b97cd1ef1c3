#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Plays an input, over and over, through a processing function at the pace of a live input, on a
// thread of its own, as a host's audio thread would while the plug-in's window is open. The input is
// read on that thread, a block at a time.
class LivePlayback
{
public:
    using Process = std::function<void (juce::AudioBuffer<float>&)>;
    // Writes the next block of input, played in a loop, into a cleared block.
    using Fill = std::function<void (juce::AudioBuffer<float>&)>;

    LivePlayback (double sampleRate, int blockSize, int numBufferChannels, Fill fillToCall, Process processToCall)
        : block (juce::jmax (1, numBufferChannels), blockSize)
        , period (std::chrono::duration<double> ((double) blockSize / sampleRate))
        , fill (std::move (fillToCall))
        , process (std::move (processToCall))
    {
        thread = std::thread ([this] { run(); });
    }

    // A recording played in a loop: its channels fill the first channels of each block; the rest stay
    // silent. The recording must outlive the playback.
    LivePlayback (const juce::AudioBuffer<float>& recording, double sampleRate, int blockSize, int numBufferChannels,
                  Process processToCall)
        : LivePlayback (sampleRate, blockSize, numBufferChannels, loop (recording), std::move (processToCall))
    {
    }

    ~LivePlayback()
    {
        running = false;
        thread.join();
    }

private:
    static Fill loop (const juce::AudioBuffer<float>& recording)
    {
        return [&recording, position = 0] (juce::AudioBuffer<float>& block) mutable
        {
            const auto length = recording.getNumSamples();
            const auto numChannels = juce::jmin (recording.getNumChannels(), block.getNumChannels());

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (channel, i, recording.getSample (channel, (position + i) % length));

            position = (position + block.getNumSamples()) % length;
        };
    }

    void run()
    {
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            block.clear();
            fill (block);
            process (block);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioBuffer<float> block;
    const std::chrono::duration<double> period;
    Fill fill;
    Process process;
    std::atomic<bool> running { true };
    std::thread thread;
};
