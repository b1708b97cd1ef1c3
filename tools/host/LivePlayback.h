#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Plays a recording, over and over, through a processing function at the pace of a live input, on
// a thread of its own, as a host's audio thread would while the plug-in's window is open.
class LivePlayback
{
public:
    using Process = std::function<void (juce::AudioBuffer<float>&)>;

    // The recording's channels fill the first channels of each block of numBufferChannels; the rest
    // stay silent.
    LivePlayback (const juce::AudioBuffer<float>& recordingToPlay, double sampleRate, int blockSize,
                  int numBufferChannels, Process processToCall)
        : recording (recordingToPlay)
        , block (juce::jmax (1, numBufferChannels), blockSize)
        , period (std::chrono::duration<double> ((double) blockSize / sampleRate))
        , process (std::move (processToCall))
    {
        thread = std::thread ([this] { run(); });
    }

    ~LivePlayback()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        const auto length = recording.getNumSamples();
        const auto numChannels = juce::jmin (recording.getNumChannels(), block.getNumChannels());
        auto position = 0;
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            block.clear();

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (channel, i, recording.getSample (channel, (position + i) % length));

            position = (position + block.getNumSamples()) % length;
            process (block);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    const juce::AudioBuffer<float>& recording;
    juce::AudioBuffer<float> block;
    const std::chrono::duration<double> period;
    Process process;
    std::atomic<bool> running { true };
    std::thread thread;
};
