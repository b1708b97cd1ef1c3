#pragma once

#include "processor/dsp/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// Signals and a small rig for driving the loudness meter as a host's output stage would.
namespace loudness
{
    using Frame = std::array<float, 2>;
    using Source = std::function<Frame()>;

    constexpr double pi = juce::MathConstants<double>::pi;

    // The meter's intended K-weighting response: the framework's high-pass at 38 Hz (Q 0.5) and
    // +4 dB high shelf at 1500 Hz (Q 0.707).
    inline double kWeightingGain (double sampleRate, double frequencyHz)
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        const auto highPass = Coefficients::makeHighPass (sampleRate, 38.0f, 0.5f);
        const auto shelf = Coefficients::makeHighShelf (sampleRate, 1500.0f, 0.707f, std::pow (10.0f, 0.2f));
        return highPass->getMagnitudeForFrequency (frequencyHz, sampleRate)
               * shelf->getMagnitudeForFrequency (frequencyHz, sampleRate);
    }

    // Peak amplitude of a sine at frequencyHz that reads lufs in the meter when both channels carry it.
    inline double sineAmplitudeFor (double lufs, double sampleRate, double frequencyHz)
    {
        return std::sqrt (2.0 * std::pow (10.0, (lufs + 0.691) / 10.0)) / kWeightingGain (sampleRate, frequencyHz);
    }

    // A sine with continuous phase whose amplitude may change between calls.
    struct Sine
    {
        Sine (double sampleRate, double frequencyHz)
            : step (2.0 * pi * frequencyHz / sampleRate)
        {
        }

        float next() noexcept
        {
            const auto x = (float) (amplitude * std::sin (phase));
            phase = std::fmod (phase + step, 2.0 * pi);
            return x;
        }

        double step, phase = 0.0, amplitude = 0.0;
    };

    inline Source bothChannels (const std::function<float()>& mono)
    {
        return [mono]
        {
            const auto x = mono();
            return Frame { x, x };
        };
    }

    // Pink noise (a three-pole approximation of -3 dB per octave on white noise), scaled to an RMS
    // level in dBFS.
    inline std::vector<float> pinkNoise (int numSamples, double rmsDb, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) numSamples);
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumSquares = 0.0;

        for (auto& x : samples)
        {
            const auto white = 2.0 * random.nextDouble() - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            x = (float) (b0 + b1 + b2 + white * 0.1848);
            sumSquares += (double) x * x;
        }

        const auto scale = (float) (std::pow (10.0, rmsDb / 20.0) / std::sqrt (sumSquares / numSamples));

        for (auto& x : samples)
            x *= scale;

        return samples;
    }

    // A prepared meter fed in host buffers; every reading it publishes is kept in order.
    struct MeterRig
    {
        explicit MeterRig (double sampleRate) { meter.prepare (specAt (sampleRate)); }

        // The meter reads buffers of any length: the block size it is prepared with does not bound them.
        static juce::dsp::ProcessSpec specAt (double sampleRate) { return { sampleRate, 128, 2 }; }

        // Feeds numFrames frames of the source in buffers whose lengths cycle through bufferSizes.
        // With one channel, the source's left sample is the buffer's only channel.
        void run (juce::int64 numFrames, const Source& source, const std::vector<int>& bufferSizes = { 128 },
                  int numChannels = 2)
        {
            const auto largest = *std::max_element (bufferSizes.begin(), bufferSizes.end());
            juce::AudioBuffer<float> buffer (numChannels, juce::jmax (1, largest));

            for (size_t next = 0; numFrames > 0; next = (next + 1) % bufferSizes.size())
            {
                const auto length = (int) juce::jmin ((juce::int64) bufferSizes[next], numFrames);
                buffer.setSize (numChannels, length, false, false, true);

                for (int i = 0; i < length; ++i)
                {
                    const auto frame = source();

                    for (int c = 0; c < numChannels; ++c)
                        buffer.setSample (c, i, frame[(size_t) c]);
                }

                published.store (std::numeric_limits<float>::quiet_NaN());
                meter.process (buffer, published);

                if (! std::isnan (published.load()))
                    readings.push_back (published.load());

                numFrames -= length;
            }
        }

        float lastReading() const
        {
            return readings.empty() ? std::numeric_limits<float>::quiet_NaN() : readings.back();
        }

        dsp::LoudnessMeter meter;
        std::atomic<float> published { 0.0f };
        std::vector<float> readings;
    };
} // namespace loudness
