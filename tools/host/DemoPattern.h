#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// A built-in beatbox-like test signal, synthesised (not resampled) at whatever rate is asked for, so
// every rate gets the same pattern without resampling artefacts. Everything is deterministic: the
// noise comes from a fixed-seed xorshift generator, which gives the same numbers on every platform
// (the distributions of <random> do not).
namespace demo
{
    class NoiseSource
    {
    public:
        explicit NoiseSource (std::uint32_t seed) noexcept
            : state (seed != 0 ? seed : 0x9e3779b9u)
        {
        }

        // Uniform in [-1, 1).
        float next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f;
        }

    private:
        std::uint32_t state;
    };

    // Fills every channel with independent uniform noise of the given peak level.
    inline void fillNoise (juce::AudioBuffer<float>& buffer, NoiseSource& noise, float level = 1.0f)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, level * noise.next());
    }

    struct HitVoice
    {
        double sampleRate;
        NoiseSource& noise;
        juce::AudioBuffer<float>& out;

        void write (int start, int index, float value, float left, float right) const noexcept
        {
            const auto position = start + index;

            if (position >= out.getNumSamples())
                return;

            out.addSample (0, position, value * left);

            if (out.getNumChannels() > 1)
                out.addSample (1, position, value * right);
        }

        int length (double seconds) const noexcept { return (int) std::ceil (seconds * sampleRate); }

        // A pitch-dropping sine with a short noise click on top.
        void kick (int start, float left, float right) const noexcept
        {
            constexpr double startHz = 160.0, endHz = 50.0, sweepSeconds = 0.03, decaySeconds = 0.12;
            double phase = 0.0;

            for (int i = 0; i < length (0.35); ++i)
            {
                const auto t = i / sampleRate;
                phase += juce::MathConstants<double>::twoPi * (endHz + (startHz - endHz) * std::exp (-t / sweepSeconds))
                         / sampleRate;
                const auto body = 0.9 * std::sin (phase) * std::exp (-t / decaySeconds);
                const auto click = 0.5 * noise.next() * std::exp (-t / 0.0008);
                write (start, i, (float) (body + click), left, right);
            }
        }

        // A bright noise burst over a short tonal body.
        void snare (int start, float left, float right) const noexcept
        {
            float previous = 0.0f;

            for (int i = 0; i < length (0.25); ++i)
            {
                const auto t = i / sampleRate;
                const auto white = noise.next();
                const auto bright = 0.5f * (white - previous);
                previous = white;
                const auto body =
                    0.5 * std::sin (juce::MathConstants<double>::twoPi * 185.0 * t) * std::exp (-t / 0.04)
                    + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t) * std::exp (-t / 0.03);
                write (start, i, (float) (1.1 * bright * std::exp (-t / 0.07) + body), left, right);
            }
        }

        // A very short burst of noise through two one-pole high-passes at 7 kHz.
        void hiHat (int start, float left, float right) const noexcept
        {
            const auto rc = 1.0 / (juce::MathConstants<double>::twoPi * 7000.0);
            const auto a = (float) (rc / (rc + 1.0 / sampleRate));
            float x1 = 0.0f, y1 = 0.0f, y2 = 0.0f, y1Previous = 0.0f;

            for (int i = 0; i < length (0.06); ++i)
            {
                const auto t = i / sampleRate;
                const auto x = noise.next();
                y1 = a * (y1 + x - x1);
                x1 = x;
                y2 = a * (y2 + y1 - y1Previous);
                y1Previous = y1;
                write (start, i, (float) (0.7 * y2 * std::exp (-t / 0.012)), left, right);
            }
        }

        // An inhaled, noisy sound: band-passed noise around 2.8 kHz whose level rises and then
        // stops abruptly.
        void inwardK (int start, float left, float right) const noexcept
        {
            constexpr double centreHz = 2800.0, q = 3.0, riseSeconds = 0.09, stopSeconds = 0.008;
            const auto w0 = juce::MathConstants<double>::twoPi * juce::jmin (centreHz, 0.45 * sampleRate) / sampleRate;
            const auto alpha = std::sin (w0) / (2.0 * q);
            const auto a0 = 1.0 + alpha;
            const auto b0 = alpha / a0, b2 = -alpha / a0;
            const auto a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

            for (int i = 0; i < length (riseSeconds + 6.0 * stopSeconds); ++i)
            {
                const auto t = i / sampleRate;
                const double x = noise.next();
                const auto y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                const auto envelope =
                    t < riseSeconds ? std::pow (t / riseSeconds, 2.0) : std::exp (-(t - riseSeconds) / stopSeconds);
                write (start, i, (float) (1.6 * y * envelope), left, right);
            }
        }
    };

    // Two bars of sixteenths at 120 BPM, repeated: K kick, S snare, h hi-hat, I inward K.
    constexpr const char* patternBars[] = { "K.h.S.hKh.K.S.hI", "K.h.S.h.KhK.S.I." };
    constexpr double stepSeconds = 0.125;

    // A stereo (or mono, with numChannels 1) beatbox-like pattern of the given length over a faint
    // noise floor, normalised to a peak of -3 dBFS.
    inline juce::AudioBuffer<float> makeBeatboxPattern (double sampleRate, double seconds = 4.0, int numChannels = 2,
                                                        std::uint32_t seed = 1)
    {
        const auto numSamples = (int) std::lround (seconds * sampleRate);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        NoiseSource noise (seed);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.0005f * noise.next());

        const HitVoice voice { sampleRate, noise, buffer };
        const auto stepsPerBar = (int) std::strlen (patternBars[0]);

        for (int step = 0; step * stepSeconds < seconds; ++step)
        {
            const auto start = (int) std::lround (step * stepSeconds * sampleRate);
            const auto symbol = patternBars[(step / stepsPerBar) % 2][step % stepsPerBar];
            const auto velocity = 0.85f + 0.15f * std::abs (noise.next());

            switch (symbol)
            {
                case 'K': voice.kick (start, velocity, velocity); break;
                case 'S': voice.snare (start, velocity, 0.85f * velocity); break;
                case 'h': voice.hiHat (start, 0.8f * velocity, velocity); break;
                case 'I': voice.inwardK (start, 0.95f * velocity, 0.95f * velocity); break;
                default: break;
            }
        }

        const auto peak = buffer.getMagnitude (0, numSamples);

        if (peak > 0.0f)
            buffer.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);

        return buffer;
    }
} // namespace demo
