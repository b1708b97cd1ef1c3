#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Synthesized vocal-percussion hits for tests: deterministic for a given seed, mono, peak near the
// level a close microphone gives (about -2 dBFS).
namespace HitFixtures
{
    enum class Kind
    {
        kick,
        snare,
        hiHat,
        inwardK
    };

    inline const char* nameOf (Kind kind)
    {
        switch (kind)
        {
            case Kind::kick: return "kick";
            case Kind::snare: return "snare";
            case Kind::hiHat: return "hi-hat";
            case Kind::inwardK: return "inward K";
        }

        return "";
    }

    // Length of one hit's sound; the rest of a hit slot is silence.
    inline double durationSeconds (Kind kind)
    {
        switch (kind)
        {
            case Kind::kick: return 0.2;
            case Kind::snare: return 0.2;
            case Kind::hiHat: return 0.06;
            case Kind::inwardK: return 0.15;
        }

        return 0.0;
    }

    namespace detail
    {
        constexpr double twoPi = 6.283185307179586;

        inline float decay (double t, double seconds)
        {
            return static_cast<float> (std::exp (-t / seconds));
        }

        inline float noise (juce::Random& random)
        {
            return random.nextFloat() * 2.0f - 1.0f;
        }

        // A one-pole low-pass coefficient for a cut-off at hz.
        inline float onePole (double hz, double sampleRate)
        {
            return static_cast<float> (1.0 - std::exp (-twoPi * hz / sampleRate));
        }

        // Kick: a sine pitched down from about 160 Hz to 50 Hz with a long decay, and a 2 ms click.
        inline void kick (std::vector<float>& out, double sampleRate, juce::Random& random)
        {
            double phase = 0.0;

            for (size_t i = 0; i < out.size(); ++i)
            {
                const auto t = static_cast<double> (i) / sampleRate;
                const auto hz = 50.0 + 110.0 * std::exp (-t / 0.03);
                phase += twoPi * hz / sampleRate;

                const auto body = 0.75f * decay (t, 0.055) * static_cast<float> (std::sin (phase));
                const auto click = t < 0.002 ? 0.25f * decay (t, 0.0007) * noise (random) : 0.0f;
                out[i] = body + click;
            }
        }

        // Snare: a burst of dark noise, as a lip or throat snare makes, over a tonal body at 250 and
        // 450 Hz.
        inline void snare (std::vector<float>& out, double sampleRate, juce::Random& random)
        {
            const auto coefficient = onePole (1000.0, sampleRate);
            float first = 0.0f, second = 0.0f;

            for (size_t i = 0; i < out.size(); ++i)
            {
                const auto t = static_cast<double> (i) / sampleRate;
                first += (noise (random) - first) * coefficient;
                second += (first - second) * coefficient;

                const auto body =
                    0.3f * decay (t, 0.05)
                    * static_cast<float> (std::sin (twoPi * 250.0 * t) + 0.5 * std::sin (twoPi * 450.0 * t));
                const auto rattle = 1.2f * decay (t, 0.06) * second;
                out[i] = body + rattle;
            }
        }

        // Hi-hat: noise high-passed at about 7 kHz, gone within tens of milliseconds.
        inline void hiHat (std::vector<float>& out, double sampleRate, juce::Random& random)
        {
            const auto coefficient = onePole (7000.0, sampleRate);
            float low = 0.0f;

            for (size_t i = 0; i < out.size(); ++i)
            {
                const auto t = static_cast<double> (i) / sampleRate;
                const auto x = noise (random);
                low += (x - low) * coefficient;
                out[i] = 0.9f * decay (t, 0.015) * (x - low);
            }
        }

        // Inward K: a breathy band of noise (about 1.5 to 5 kHz) with a soft 5 ms onset.
        inline void inwardK (std::vector<float>& out, double sampleRate, juce::Random& random)
        {
            const auto lowCoefficient = onePole (1500.0, sampleRate);
            const auto highCoefficient = onePole (5000.0, sampleRate);
            float belowBand = 0.0f, band = 0.0f;

            for (size_t i = 0; i < out.size(); ++i)
            {
                const auto t = static_cast<double> (i) / sampleRate;
                const auto x = noise (random);
                belowBand += (x - belowBand) * lowCoefficient;
                band += ((x - belowBand) - band) * highCoefficient;
                const auto envelope = static_cast<float> (1.0 - std::exp (-t / 0.005)) * decay (t, 0.05);
                out[i] = 1.2f * envelope * band;
            }
        }

        // Ends a hit without a click of its own.
        inline void fadeOut (std::vector<float>& out, double sampleRate)
        {
            const auto length = std::min (out.size(), static_cast<size_t> (0.005 * sampleRate));

            for (size_t i = 0; i < length; ++i)
                out[out.size() - 1 - i] *= static_cast<float> (i) / static_cast<float> (length);
        }
    } // namespace detail

    // One hit, starting at its first sample.
    inline std::vector<float> makeHit (Kind kind, double sampleRate, std::int64_t seed = 1)
    {
        std::vector<float> out (static_cast<size_t> (std::lround (durationSeconds (kind) * sampleRate)));
        juce::Random random (seed);

        switch (kind)
        {
            case Kind::kick: detail::kick (out, sampleRate, random); break;
            case Kind::snare: detail::snare (out, sampleRate, random); break;
            case Kind::hiHat: detail::hiHat (out, sampleRate, random); break;
            case Kind::inwardK: detail::inwardK (out, sampleRate, random); break;
        }

        detail::fadeOut (out, sampleRate);
        return out;
    }

    // numHits hits of one kind, one every slotSamples samples, each with its own noise; channel 1
    // repeats channel 0 when two channels are asked for.
    inline juce::AudioBuffer<float> makePerformance (Kind kind, double sampleRate, int numHits, int slotSamples,
                                                     int numChannels = 1)
    {
        juce::AudioBuffer<float> buffer (numChannels, numHits * slotSamples);
        buffer.clear();

        for (int h = 0; h < numHits; ++h)
        {
            const auto hit = makeHit (kind, sampleRate, 1 + h);
            const auto length = juce::jmin (static_cast<int> (hit.size()), slotSamples);

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, h * slotSamples, hit.data(), length);
        }

        return buffer;
    }
} // namespace HitFixtures
