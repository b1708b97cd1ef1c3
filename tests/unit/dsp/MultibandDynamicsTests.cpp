#include "processor/dsp/MultibandDynamics.h"
#include "processor/stages/Multiband.h"

#include "DemoPattern.h"
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
    using dsp::MultibandDynamics;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    struct Macros
    {
        float loudness, smart, beast, sub, detail, smack, air;
    };

    constexpr Macros allZero { 0, 0, 0, 0, 0, 0, 0 };
    constexpr Macros allOne { 1, 1, 1, 1, 1, 1, 1 };

    dsp::MultibandSettings settingsFor (const Macros& m, bool voice = false, bool stage = false,
                                        LimiterSpeed speed = LimiterSpeed::balanced)
    {
        return makeMultibandSettings (
            { m.loudness, m.smart, m.beast, m.sub, m.detail, m.smack, m.air, voice, stage, speed });
    }

    void update (MultibandDynamics& multiband, const Macros& m, bool voice = false, bool stage = false,
                 LimiterSpeed speed = LimiterSpeed::balanced)
    {
        multiband.update (settingsFor (m, voice, stage, speed));
    }

    // A section prepared at 48 kHz and set from the given macros.
    struct Section
    {
        explicit Section (const Macros& m = { 0.42f, 0.76f, 0.5f, 0.52f, 0.64f, 0.48f, 0.3f }, bool voice = false)
        {
            multiband.prepare ({ rate, (juce::uint32) blockSize, 2 });
            multiband.reset();
            update (multiband, m, voice);
        }

        MultibandDynamics multiband;
    };

    juce::AudioBuffer<float> noise (int channels, int samples, juce::Random& random, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        fixtures::fillNoise (buffer, random, amplitude);
        return buffer;
    }

    // Both sections process the same noise block and must give the same output: their states agree.
    void expectInStep (MultibandDynamics& a, MultibandDynamics& b, juce::Random& random, float amplitude)
    {
        auto blockA = noise (2, blockSize, random, amplitude), blockB = blockA;
        a.process (blockA);
        b.process (blockB);
        EXPECT_TRUE (fixtures::sameSamples (blockA, blockB));
    }

    std::complex<double> responseOf (const std::array<double, 6>& c, double frequency)
    {
        const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
        const auto z2 = z1 * z1;
        return (c[0] + c[1] * z1 + c[2] * z2) / (c[3] + c[4] * z1 + c[5] * z2);
    }

    // The framework limiter's makeup for a threshold: it restores the 4:1 first stage's reduction at
    // full scale and lifts the threshold to 0 dBFS.
    double limiterMakeup (double thresholdDb)
    {
        return std::pow (10.0, 10.0 * 0.75 / 40.0) * std::pow (10.0, -thresholdDb / 20.0);
    }
} // namespace

TEST (MultibandSettings, RatiosAndThresholdsAtTheMacroExtremes)
{
    struct Case
    {
        Macros macros;
        float ratios[3], thresholdsDb[3];
    };

    // At 1 the mid ratio (4.438) is clamped to 4.4 and the high one (5.4 exactly) meets its bound.
    const Case cases[] {
        { allZero, { 1.34f, 1.55f, 1.6f }, { -24.0f, -25.0f, -24.0f } },
        { allOne, { 2.678f, 4.4f, 5.4f }, { -16.8f, -13.5f, -12.0f } },
        { { 2.0f, 2.0f, 2.0f, 0, 2.0f, 2.0f, 0 }, { 3.6f, 4.4f, 5.4f }, { -9.6f, -2.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const auto s = settingsFor (c.macros);

        for (int band = 0; band < 3; ++band)
        {
            SCOPED_TRACE (band);
            EXPECT_NEAR (s.ratios[band], c.ratios[band], 1.0e-5f);
            EXPECT_NEAR (s.thresholdsDb[band], c.thresholdsDb[band], 1.0e-5f);
        }
    }
}

TEST (MultibandSettings, TimesFollowVoiceModeSmackAndVenue)
{
    const auto home = settingsFor ({ 0, 0, 0, 0, 0, 1.0f, 0 });
    EXPECT_FLOAT_EQ (home.attackMs[0], 32.0f);
    EXPECT_FLOAT_EQ (home.attackMs[1], 5.5f);
    EXPECT_FLOAT_EQ (home.attackMs[2], 2.4f);
    EXPECT_FLOAT_EQ (home.releaseMs[0], 156.0f);
    EXPECT_FLOAT_EQ (home.releaseMs[1], 110.0f);
    EXPECT_FLOAT_EQ (home.releaseMs[2], 72.0f);

    const auto voiceAtStage = settingsFor ({ 0, 0, 0, 0, 0, 1.0f, 0 }, true, true);
    EXPECT_FLOAT_EQ (voiceAtStage.attackMs[0], 28.0f);
    EXPECT_FLOAT_EQ (voiceAtStage.attackMs[1], 12.0f);
    EXPECT_FLOAT_EQ (voiceAtStage.attackMs[2], 4.2f);
    EXPECT_FLOAT_EQ (voiceAtStage.releaseMs[0], 128.0f);
    EXPECT_FLOAT_EQ (voiceAtStage.releaseMs[1], 92.0f);
    EXPECT_FLOAT_EQ (voiceAtStage.releaseMs[2], 72.0f);
}

TEST (MultibandSettings, LimiterThresholdsAndReleasesFollowTheSpeedAndSub)
{
    struct Case
    {
        LimiterSpeed speed;
        float sub;
        float thresholdsDb[3], releasesMs[3];
    };

    const Case cases[] {
        { LimiterSpeed::clamp, 1.0f, { -3.6f, -2.8f, -3.2f }, { 140.0f, 50.0f, 45.0f } },
        { LimiterSpeed::punch, 0.0f, { -1.8f, -1.0f, -1.4f }, { 70.0f, 50.0f, 45.0f } },
        { LimiterSpeed::balanced, 0.5f, { -2.6f, -1.8f, -2.2f }, { 105.0f, 50.0f, 45.0f } },
        // A value past the list falls back to Punch's ceiling; the sub is held to 0..1.
        { static_cast<LimiterSpeed> (numChoices<LimiterSpeed>),
          3.0f,
          { -1.8f, -1.0f, -1.4f },
          { 140.0f, 50.0f, 45.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (toIndex (c.speed));
        const auto s = settingsFor ({ 0, 0, 0, c.sub, 0, 0, 0 }, false, false, c.speed);

        for (int band = 0; band < 3; ++band)
        {
            EXPECT_NEAR (s.limiterThresholdsDb[band], c.thresholdsDb[band], 1.0e-5f) << band;
            EXPECT_NEAR (s.limiterReleasesMs[band], c.releasesMs[band], 1.0e-4f) << band;
        }
    }
}

TEST (MultibandSettings, BandGainsAndCrossoversFollowVoiceMode)
{
    const Macros m { 0.3f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f };

    const auto full = settingsFor (m);
    EXPECT_FLOAT_EQ (full.lowCrossoverHz, 160.0f);
    EXPECT_FLOAT_EQ (full.highCrossoverHz, 2900.0f);
    EXPECT_FLOAT_EQ (full.bandGains[0], 1.0f + 0.46f + 0.09f);
    EXPECT_FLOAT_EQ (full.bandGains[1], 1.0f + 0.17f + 0.17f + 0.05f);
    EXPECT_FLOAT_EQ (full.bandGains[2], 1.0f + 0.14f + 0.08f + 0.15f + 0.02f);

    const auto voice = settingsFor (m, true);
    EXPECT_FLOAT_EQ (voice.lowCrossoverHz, 180.0f);
    EXPECT_FLOAT_EQ (voice.highCrossoverHz, 3200.0f);
    EXPECT_FLOAT_EQ (voice.bandGains[0], 1.2f);
    EXPECT_FLOAT_EQ (voice.bandGains[1], 1.0f + 0.09f + 0.02f);
    EXPECT_FLOAT_EQ (voice.bandGains[2], 1.0f + 0.08f + 0.1f);

    // Voice mode scales the beast down in the ratios (0.62 instead of 1.1).
    EXPECT_NEAR (settingsFor ({ 0, 0, 1.0f, 0, 0, 0, 0 }, true).ratios[0], 1.34f + 0.38f * 0.62f, 1.0e-6f);
}

TEST (MultibandDynamics, UpdateSetsEveryBandProcessor)
{
    Section section ({ 1, 1, 1, 1, 1, 1, 1 });
    auto& multiband = section.multiband;
    update (multiband, allOne, false, true, LimiterSpeed::clamp);
    const auto s = settingsFor (allOne, false, true, LimiterSpeed::clamp);

    for (size_t band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        EXPECT_EQ (multiband.bandCompressors[band].getAttack(), s.attackMs[band]);
        EXPECT_EQ (multiband.bandCompressors[band].getRelease(), s.releaseMs[band]);
        EXPECT_EQ (multiband.bandCompressors[band].getRatio(), s.ratios[band]);
        EXPECT_EQ (multiband.bandCompressors[band].getThreshold(), s.thresholdsDb[band]);
        EXPECT_EQ (multiband.bandLimiters[band].getThreshold(), s.limiterThresholdsDb[band]);
        EXPECT_EQ (multiband.bandLimiters[band].getRelease(), s.limiterReleasesMs[band]);
        EXPECT_EQ (multiband.bandGains[band], s.bandGains[band]);
    }
}

TEST (MultibandDynamics, VoiceModeMovesTheCrossoversAtTheNextUpdate)
{
    Section section;
    auto& multiband = section.multiband;
    const auto minus3dB = 0.707; // a second-order section's gain at its cut-off is its Q

    for (const bool voice : { true, false, true })
    {
        update (multiband, allZero, voice);
        const auto f1 = voice ? 180.0 : 160.0, f2 = voice ? 3200.0 : 2900.0;

        SCOPED_TRACE (voice ? "voice" : "full");
        const auto& designs = multiband.crossoverDesigns;
        EXPECT_NEAR (designs[0].getMagnitudeForFrequency (f1, rate), minus3dB, 1.0e-4);
        EXPECT_NEAR (designs[1].getMagnitudeForFrequency (f1, rate), minus3dB, 1.0e-4);
        EXPECT_NEAR (designs[2].getMagnitudeForFrequency (f2, rate), minus3dB, 1.0e-4);
        EXPECT_NEAR (designs[3].getMagnitudeForFrequency (f2, rate), minus3dB, 1.0e-4);
        EXPECT_LT (designs[0].getMagnitudeForFrequency (4.0 * f1, rate), 0.1);
        EXPECT_LT (designs[3].getMagnitudeForFrequency (0.25 * f2, rate), 0.1);
    }
}

TEST (MultibandDynamics, OneChannelBufferIsSplitTwiceAndOnlyChannelZeroWritten)
{
    // A mono section and a stereo one fed the mono signal on both sides must stay in step: the mono
    // block runs the channel-1 filters and dynamics too.
    Section mono, stereo;
    juce::Random random (3);

    for (int block = 0; block < 20; ++block)
    {
        auto monoBuffer = noise (1, blockSize, random, block % 2 == 0 ? 0.9f : 0.05f);
        juce::AudioBuffer<float> stereoBuffer (2, blockSize);
        stereoBuffer.copyFrom (0, 0, monoBuffer, 0, 0, blockSize);
        stereoBuffer.copyFrom (1, 0, monoBuffer, 0, 0, blockSize);

        mono.multiband.process (monoBuffer);
        stereo.multiband.process (stereoBuffer);

        ASSERT_EQ (monoBuffer.getNumChannels(), 1);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (monoBuffer.getSample (0, i), stereoBuffer.getSample (0, i)) << block << ", " << i;
    }

    // Afterwards a stereo block gives the same output from both: channel 1's states moved alike.
    expectInStep (mono.multiband, stereo.multiband, random, 0.5f);
}

TEST (MultibandDynamics, AnEmptyBlockLeavesBufferAndStatesUntouched)
{
    Section touched, untouched;
    juce::Random random (8);
    expectInStep (touched.multiband, untouched.multiband, random, 0.9f);

    juce::AudioBuffer<float> empty (2, 0);
    touched.multiband.process (empty);
    EXPECT_EQ (empty.getNumSamples(), 0);
    EXPECT_EQ (touched.multiband.bandBuffers[0].getNumSamples(), blockSize);

    expectInStep (touched.multiband, untouched.multiband, random, 0.9f);
}

TEST (MultibandDynamics, ResetClearsTheCrossovers)
{
    // Far below every threshold the dynamics are idle, so after a reset a used section and a fresh one
    // can differ only through leftover crossover states.
    // The fresh section hears silence for as long, so that its limiters' makeup has arrived too.
    Section used, fresh;
    juce::Random random (4);
    auto quiet = noise (2, blockSize, random, 0.001f);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    used.multiband.process (quiet);
    fresh.multiband.process (silence);
    used.multiband.reset();

    expectInStep (used.multiband, fresh.multiband, random, 0.001f);
}

TEST (MultibandDynamics, ThreeBandSumIsNotFlatWithIdleDynamics)
{
    // With every macro at 0 the band gains are 1, and a -50 dBFS sine leaves every compressor and
    // limiter idle. The second-order Butterworth pairs (not Linkwitz-Riley) cancel each other around
    // the crossovers, so the sum dips there; the limiters' fixed makeup, which differs by band, keeps
    // the dips finite. Intended: the measured response must follow this shape.
    Section section (allZero);
    update (section.multiband, allZero, false, false, LimiterSpeed::balanced);
    const auto s = settingsFor (allZero, false, false, LimiterSpeed::balanced);

    using Arrays = juce::dsp::IIR::ArrayCoefficients<double>;
    const auto lp1 = Arrays::makeLowPass (rate, 160.0, 0.707), hp1 = Arrays::makeHighPass (rate, 160.0, 0.707);
    const auto lp2 = Arrays::makeLowPass (rate, 2900.0, 0.707), hp2 = Arrays::makeHighPass (rate, 2900.0, 0.707);

    auto expectedDb = [&] (double f)
    {
        const auto rest = responseOf (hp1, f);
        const auto h = limiterMakeup (s.limiterThresholdsDb[0]) * responseOf (lp1, f)
                       + limiterMakeup (s.limiterThresholdsDb[1]) * rest * responseOf (lp2, f)
                       + limiterMakeup (s.limiterThresholdsDb[2]) * rest * responseOf (hp2, f);
        return 20.0 * std::log10 (std::abs (h));
    };

    // Every frequency fits a whole number of cycles into the quarter second that is measured.
    constexpr double frequencies[] { 40.0, 100.0, 160.0, 252.0, 1000.0, 2000.0, 2900.0, 4000.0, 12000.0 };
    constexpr double amplitude = 0.00316; // -50 dBFS
    constexpr int settle = 24000, measured = 12000;
    double measuredDb[std::size (frequencies)] {};

    for (size_t k = 0; k < std::size (frequencies); ++k)
    {
        section.multiband.reset();
        juce::AudioBuffer<float> buffer (2, blockSize);
        double inSquares = 0.0, outSquares = 0.0;

        for (int start = 0; start < settle + measured; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x =
                    amplitude
                    * std::sin (juce::MathConstants<double>::twoPi * frequencies[k] * (double) (start + i) / rate);
                buffer.setSample (0, i, (float) x);
                buffer.setSample (1, i, (float) x);

                if (start + i >= settle)
                    inSquares += x * x;
            }

            section.multiband.process (buffer);

            for (int i = 0; i < blockSize; ++i)
                if (start + i >= settle)
                    outSquares += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }

        measuredDb[k] = 10.0 * std::log10 (outSquares / inSquares);
        EXPECT_NEAR (measuredDb[k], expectedDb (frequencies[k]), 0.1) << frequencies[k] << " Hz";
    }

    // The shape: about +4 to +6 dB away from the crossovers (the limiters' makeup), a dip of about
    // 20 dB at the low crossover and of about 28 dB at the high one.
    EXPECT_LT (measuredDb[2], std::min (measuredDb[0], measuredDb[4]) - 19.0);
    EXPECT_LT (measuredDb[6], std::min (measuredDb[4], measuredDb[8]) - 25.0);
    EXPECT_GT (std::min ({ measuredDb[0], measuredDb[4], measuredDb[8] }), 4.0);
}

TEST (MultibandDynamics, ARoundingLevelChangeOfTheInputStaysAtRoundingLevel)
{
    // Two sections hear the demo pattern, one of them 1e-7 louder: the last bit of a sample, as fast
    // and exact math upstream may leave it. Float crossovers at 160 Hz would turn that into output
    // differences near 1e-4; the section must keep them at rounding level.
    Section a, b;
    const auto pattern = demo::makeBeatboxPattern (rate);
    juce::AudioBuffer<float> x (2, blockSize), y (2, blockSize);
    auto largest = 0.0f;

    for (int start = 0; start + blockSize <= pattern.getNumSamples(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = 2.0f * pattern.getSample (c, start + i);
                x.setSample (c, i, v);
                y.setSample (c, i, v * (1.0f + 1.0e-7f));
            }

        a.multiband.process (x);
        b.multiband.process (y);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max (largest, std::abs (x.getSample (c, i) - y.getSample (c, i)));
    }

    EXPECT_LT (largest, 3.0e-6f);
}
