/*
 * Checks that dsp::StereoOversampler, driven through processSamplesUp and processSamplesDown as
 * the framework's juce::dsp::Oversampling is, gives bit-identical output to a framework
 * oversampler with two half-band polyphase IIR stages. Both run the same chain of mono or stereo
 * blocks of random length, with a waveshaper between up and down and stretches of silence. After a
 * reset, both must give the same impulse response. A second test looks at the allpass coefficient
 * sets each stage uses.
 */
#include "processor/dsp/StereoOversampler.h"

#include "DemoPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    // The framework's oversampler as the processor would build it without its own.
    std::unique_ptr<juce::dsp::Oversampling<float>> makeFrameworkOversampler (int maximumBlockSize)
    {
        // Two channels and two stages, so four times the rate; true asks for maximum quality and
        // false for no integer latency.
        auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        // Sizes the internal buffers for blocks of up to maximumBlockSize samples; no block passed
        // later may be longer.
        oversampler->initProcessing ((size_t) maximumBlockSize);
        return oversampler;
    }

    // Up, a waveshaper on every oversampled sample, down: the use both stages make of it.
    template <typename Oversampler>
    void shape (Oversampler& oversampler, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) numSamples);
        // The oversampled block lives in the oversampler's own buffer, four samples for each input
        // sample here, so the waveshaper must write into it before processSamplesDown reads it
        // back into block.
        auto oversampled = oversampler.processSamplesUp (block);

        for (size_t c = 0; c < oversampled.getNumChannels(); ++c)
            for (size_t i = 0; i < oversampled.getNumSamples(); ++i)
                oversampled.setSample ((int) c, (int) i, std::tanh (3.0f * oversampled.getSample ((int) c, (int) i)));

        oversampler.processSamplesDown (block);
    }
} // namespace

TEST (StereoOversampler, ComputesExactlyWhatTheFrameworksOversamplerComputes)
{
    constexpr int maximumBlockSize = 512;
    auto framework = makeFrameworkOversampler (maximumBlockSize);
    dsp::StereoOversampler ours;
    ours.prepare ({ 48000.0, (juce::uint32) maximumBlockSize, 2 });

    const auto pattern = demo::makeBeatboxPattern (48000.0);
    juce::AudioBuffer<float> a (2, maximumBlockSize), b (2, maximumBlockSize);
    juce::Random random (11);
    int read = 0, blocks = 0;

    // Blocks of every length, stereo and now and then mono, with stretches of silence that make
    // both snap their decaying states to zero.
    while (read + maximumBlockSize < pattern.getNumSamples() && blocks < 2000)
    {
        // Every seventh block draws a length from 1 to 512, the others from 1 to 64, since nextInt
        // (m) returns 0 to m - 1; n never exceeds the prepared maximum.
        const auto n = blocks % 7 == 0 ? 1 + random.nextInt (maximumBlockSize) : 1 + random.nextInt (64);
        // Blocks 3, 8, 13 and so on are mono: only channel 0 goes through, and only processed
        // channels are compared.
        const auto channels = blocks % 5 == 3 ? 1 : 2;
        // Blocks 150 to 199 of every 200 are silent, since (blocks / 50) % 4 is 3 there.
        const auto silent = (blocks / 50) % 4 == 3;

        // Both channels are filled even for a mono block; read advances by n either way.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                a.setSample (c, i, silent ? 0.0f : pattern.getSample (c, read + i));

        // The true argument lets b keep its storage, since both buffers have the same size.
        b.makeCopyOf (a, true);
        shape (*framework, a, channels, n);
        shape (ours, b, channels, n);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i))
                    << "block " << blocks << ", channel " << c << ", sample " << i;

        read += n;
        ++blocks;
    }

    // After a reset both must start from cleared states, so one impulse in channel 0 has to give
    // the same response from each.
    framework->reset();
    ours.reset();
    a.clear();
    b.clear();
    a.setSample (0, 0, 1.0f);
    b.setSample (0, 0, 1.0f);
    shape (*framework, a, 2, maximumBlockSize);
    shape (ours, b, 2, maximumBlockSize);

    for (int i = 0; i < maximumBlockSize; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "after a reset, sample " << i;
}

TEST (StereoOversampler, UsesTheFrameworksMaximumQualityDesigns)
{
    dsp::StereoOversampler ours;

    // The first stage up has the narrowest transition and the most attenuation, so the most sections.
    for (int stage = 0; stage < 2; ++stage)
        for (const auto up : { true, false })
        {
            const auto& c = ours.getCoefficients (stage, up);
            // Per set of coefficients, direct holds as many sections as delayed, or one more.
            EXPECT_GE (c.direct.size(), c.delayed.size());
            EXPECT_LE (c.direct.size(), c.delayed.size() + 1);
            EXPECT_GT (c.delayed.size(), 0u);

            for (const auto alpha : c.direct)
                EXPECT_TRUE (alpha > 0.0f && alpha < 1.0f) << alpha;

            // Only reports the counts; no exact count is asserted.
            std::printf ("stage %d %s: %zu direct and %zu delayed allpass sections\n", stage, up ? "up" : "down",
                         c.direct.size(), c.delayed.size());
        }

    EXPECT_GT (ours.getCoefficients (0, true).direct.size(), ours.getCoefficients (1, true).direct.size());
}
