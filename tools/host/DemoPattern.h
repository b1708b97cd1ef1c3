#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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
            state = advance (state);
            return (float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f;
        }

        // Moves on as count calls of next() would, at once: the generator's step is linear over
        // GF(2), a 32 x 32 bit matrix, which is raised to the count's power by squaring.
        void discard (std::uint64_t count) noexcept
        {
            BitMatrix step {}, power {};

            for (int bit = 0; bit < 32; ++bit)
            {
                step[(size_t) bit] = advance (1u << bit);
                power[(size_t) bit] = 1u << bit;
            }

            for (; count > 0; count >>= 1)
            {
                if ((count & 1) != 0)
                    power = multiply (step, power);

                step = multiply (step, step);
            }

            state = apply (power, state);
        }

    private:
        // Column i is the image of bit i.
        using BitMatrix = std::array<std::uint32_t, 32>;

        static std::uint32_t advance (std::uint32_t x) noexcept
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        }

        static std::uint32_t apply (const BitMatrix& matrix, std::uint32_t x) noexcept
        {
            std::uint32_t result = 0;

            for (int bit = 0; bit < 32; ++bit)
                if (((x >> bit) & 1u) != 0)
                    result ^= matrix[(size_t) bit];

            return result;
        }

        static BitMatrix multiply (const BitMatrix& a, const BitMatrix& b) noexcept
        {
            BitMatrix product {};

            for (size_t bit = 0; bit < product.size(); ++bit)
                product[bit] = apply (a, b[bit]);

            return product;
        }

        std::uint32_t state;
    };

    // Fills every channel with independent uniform noise of the given peak level.
    inline void fillNoise (juce::AudioBuffer<float>& buffer, NoiseSource& noise, float level = 1.0f)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, level * noise.next());
    }

    // The hits' lengths; the kick is the longest.
    constexpr double kickSeconds = 0.35, snareSeconds = 0.25, hiHatSeconds = 0.06;
    constexpr double inwardRiseSeconds = 0.09, inwardStopSeconds = 0.008;
    constexpr double longestHitSeconds = kickSeconds;
    static_assert (snareSeconds <= longestHitSeconds && hiHatSeconds <= longestHitSeconds
                   && inwardRiseSeconds + 6.0 * inwardStopSeconds <= longestHitSeconds);

    // Adds hits into a stretch of the pattern: out holds the samples from outStart on, of a pattern
    // of totalLength samples.
    struct HitVoice
    {
        double sampleRate;
        NoiseSource& noise;
        juce::AudioBuffer<float>& out;
        juce::int64 outStart, totalLength;

        void write (juce::int64 start, int index, float value, float left, float right) const noexcept
        {
            const auto position = start + index;

            if (position >= totalLength)
                return;

            const auto i = (int) (position - outStart);
            out.addSample (0, i, value * left);

            if (out.getNumChannels() > 1)
                out.addSample (1, i, value * right);
        }

        int length (double seconds) const noexcept { return (int) std::ceil (seconds * sampleRate); }

        // A pitch-dropping sine with a short noise click on top.
        void kick (juce::int64 start, float left, float right) const noexcept
        {
            constexpr double startHz = 160.0, endHz = 50.0, sweepSeconds = 0.03, decaySeconds = 0.12;
            double phase = 0.0;

            for (int i = 0; i < length (kickSeconds); ++i)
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
        void snare (juce::int64 start, float left, float right) const noexcept
        {
            float previous = 0.0f;

            for (int i = 0; i < length (snareSeconds); ++i)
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
        void hiHat (juce::int64 start, float left, float right) const noexcept
        {
            const auto rc = 1.0 / (juce::MathConstants<double>::twoPi * 7000.0);
            const auto a = (float) (rc / (rc + 1.0 / sampleRate));
            float x1 = 0.0f, y1 = 0.0f, y2 = 0.0f, y1Previous = 0.0f;

            for (int i = 0; i < length (hiHatSeconds); ++i)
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
        void inwardK (juce::int64 start, float left, float right) const noexcept
        {
            constexpr double centreHz = 2800.0, q = 3.0, riseSeconds = inwardRiseSeconds,
                             stopSeconds = inwardStopSeconds;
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
    // noise floor, before its normalisation, produced a stretch at a time in order, so that its
    // length costs time and not memory. Every sample is the same sum, taken in the same order, as
    // when the whole pattern is made at once: the noise floor first, then the hits in step order.
    class BeatboxPatternStream
    {
    public:
        BeatboxPatternStream (double sampleRateIn, double seconds, int numChannelsIn = 2, std::uint32_t seedIn = 1)
            : sampleRate (sampleRateIn)
            , durationSeconds (seconds)
            , numChannels (numChannelsIn)
            , seed (seedIn)
            , length (std::llround (seconds * sampleRateIn))
            , longestHit ((int) std::ceil (longestHitSeconds * sampleRateIn))
        {
            rewind();
        }

        juce::int64 getLength() const noexcept { return length; }

        // Writes the next numSamples of the pattern into the first numChannels channels of
        // destination from startSample on; past the pattern's end, silence.
        void read (juce::AudioBuffer<float>& destination, int startSample, int numSamples)
        {
            const auto end = position + numSamples;

            if (pending.getNumSamples() < numSamples + longestHit)
                pending.setSize (numChannels, numSamples + longestHit, true, false, true);

            // A hit only adds to samples at and after its start, so once every hit that starts
            // before the end of this stretch is in, the stretch is complete.
            for (; nextStep * stepSeconds < durationSeconds; ++nextStep)
            {
                const auto start = (juce::int64) std::llround (nextStep * stepSeconds * sampleRate);

                if (start >= end)
                    break;

                extendFloor (start + longestHit);
                addHit (start);
            }

            extendFloor (end);

            for (int channel = 0; channel < numChannels; ++channel)
            {
                destination.copyFrom (channel, startSample, pending, channel, 0, numSamples);
                auto* samples = pending.getWritePointer (channel);
                std::copy (samples + numSamples, samples + (pendingEnd - position), samples);
            }

            position = end;
        }

        // Back to the pattern's first sample.
        void rewind()
        {
            floorNoise.clear();

            for (int channel = 0; channel < numChannels; ++channel)
            {
                floorNoise.emplace_back (seed);
                floorNoise.back().discard ((std::uint64_t) (channel * length));
            }

            hitNoise = NoiseSource (seed);
            hitNoise.discard ((std::uint64_t) (numChannels * length));
            position = pendingEnd = 0;
            nextStep = 0;
        }

    private:
        // The noise floor of every sample up to end that has none yet: the samples of each channel
        // take their numbers from the generator in turn, channel after channel.
        void extendFloor (juce::int64 end)
        {
            const auto floorEnd = juce::jmin (end, length);

            for (; pendingEnd < floorEnd; ++pendingEnd)
                for (int channel = 0; channel < numChannels; ++channel)
                    pending.setSample (channel, (int) (pendingEnd - position),
                                       0.0005f * floorNoise[(size_t) channel].next());

            for (; pendingEnd < end; ++pendingEnd)
                for (int channel = 0; channel < numChannels; ++channel)
                    pending.setSample (channel, (int) (pendingEnd - position), 0.0f);
        }

        void addHit (juce::int64 start)
        {
            const HitVoice voice { sampleRate, hitNoise, pending, position, length };
            const auto stepsPerBar = (int) std::strlen (patternBars[0]);
            const auto symbol = patternBars[(nextStep / stepsPerBar) % 2][nextStep % stepsPerBar];
            const auto velocity = 0.85f + 0.15f * std::abs (hitNoise.next());

            switch (symbol)
            {
                case 'K': voice.kick (start, velocity, velocity); break;
                case 'S': voice.snare (start, velocity, 0.85f * velocity); break;
                case 'h': voice.hiHat (start, 0.8f * velocity, velocity); break;
                case 'I': voice.inwardK (start, 0.95f * velocity, 0.95f * velocity); break;
                default: break;
            }
        }

        double sampleRate, durationSeconds;
        int numChannels;
        std::uint32_t seed;
        juce::int64 length;
        int longestHit;

        std::vector<NoiseSource> floorNoise;
        NoiseSource hitNoise { 1 };
        int nextStep = 0;
        // The samples from position (the next to be read) to pendingEnd that have their floor and
        // the hits so far.
        juce::AudioBuffer<float> pending;
        juce::int64 position = 0, pendingEnd = 0;
    };

    // The gain that brings a pattern of this peak to -3 dBFS.
    inline float normalisingGain (float peak) noexcept
    {
        return juce::Decibels::decibelsToGain (-3.0f) / peak;
    }

    // A stereo (or mono, with numChannels 1) beatbox-like pattern of the given length over a faint
    // noise floor, normalised to a peak of -3 dBFS.
    inline juce::AudioBuffer<float> makeBeatboxPattern (double sampleRate, double seconds = 4.0, int numChannels = 2,
                                                        std::uint32_t seed = 1)
    {
        BeatboxPatternStream stream (sampleRate, seconds, numChannels, seed);
        const auto numSamples = (int) stream.getLength();
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        constexpr int stretch = 4096;

        for (int start = 0; start < numSamples; start += stretch)
            stream.read (buffer, start, juce::jmin (stretch, numSamples - start));

        const auto peak = buffer.getMagnitude (0, numSamples);

        if (peak > 0.0f)
            buffer.applyGain (normalisingGain (peak));

        return buffer;
    }
} // namespace demo
