#include "LoudnessFixtures.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <memory>

// The meter against libebur128, an independent BS.1770 implementation, on stationary signals carried
// identically by both channels.
//
// Two known differences separate the readings:
// - libebur128 sums the channels, the meter averages them: for identical channels the meter reads
//   10 log10 2 = 3.0103 dB lower.
// - The meter's K-weighting is the framework's cookbook high-pass (38 Hz, Q 0.5) and high shelf
//   (1500 Hz, Q 0.707, +4 dB) instead of BS.1770's own pair (a 38.1 Hz high-pass and a shelf around
//   1682 Hz), designed at the rate in use. The meter's response lies below BS.1770's across the
//   band, by 0.03 dB at 60 Hz and 0.041 to 0.043 dB from 200 Hz up at 48 kHz, by 0.042 to 0.047 dB
//   at 44.1 kHz and by 0.016 to 0.022 dB at 96 kHz: never by more than 0.05 dB.
// So every reading lies within 0.05 dB of 3.0103 dB below libebur128's, and each signal's own
// difference, measured and stated below, is held to 0.005 dB.
namespace
{
    struct Signal
    {
        const char* name;
        double sampleRate;
        double frequencyHz; // 0 for pink noise
        double rmsDb;
        double expectedDifference; // meter minus libebur128, measured
    };

    constexpr double channelAveraging = -3.0103;
    constexpr double kWeightingBound = 0.05;
    constexpr double differenceTolerance = 0.005;
    constexpr double seconds = 8.0;

    std::vector<float> render (const Signal& signal)
    {
        const auto numSamples = (int) (seconds * signal.sampleRate);

        if (signal.frequencyHz <= 0.0)
            return loudness::pinkNoise (numSamples, signal.rmsDb, 2024);

        loudness::Sine sine (signal.sampleRate, signal.frequencyHz);
        sine.amplitude = std::sqrt (2.0) * std::pow (10.0, signal.rmsDb / 20.0);
        std::vector<float> samples ((size_t) numSamples);

        for (auto& x : samples)
            x = sine.next();

        return samples;
    }

    float meterReading (const Signal& signal, const std::vector<float>& samples)
    {
        loudness::MeterRig rig (signal.sampleRate);
        size_t next = 0;
        rig.run ((juce::int64) samples.size(), loudness::bothChannels ([&] { return samples[next++]; }));
        return rig.lastReading();
    }

    double referenceReading (const Signal& signal, const std::vector<float>& samples)
    {
        std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
            ebur128_init (2, (unsigned long) signal.sampleRate, EBUR128_MODE_I),
            [] (ebur128_state* s) { ebur128_destroy (&s); });

        std::vector<float> interleaved (2 * samples.size());

        for (size_t i = 0; i < samples.size(); ++i)
            interleaved[2 * i] = interleaved[2 * i + 1] = samples[i];

        EXPECT_EQ (ebur128_add_frames_float (state.get(), interleaved.data(), samples.size()), EBUR128_SUCCESS);
        double lufs = 0.0;
        EXPECT_EQ (ebur128_loudness_global (state.get(), &lufs), EBUR128_SUCCESS);
        return lufs;
    }

    class LoudnessMeterReference : public ::testing::TestWithParam<Signal>
    {
    };
} // namespace

TEST_P (LoudnessMeterReference, ReadsLikeLibebur128LessChannelAveragingAndKWeightingApproximation)
{
    const auto& signal = GetParam();
    const auto samples = render (signal);
    const auto difference = (double) meterReading (signal, samples) - referenceReading (signal, samples);

    EXPECT_NEAR (difference, channelAveraging, kWeightingBound);
    EXPECT_NEAR (difference, signal.expectedDifference, differenceTolerance);
}

INSTANTIATE_TEST_SUITE_P (StationarySignals, LoudnessMeterReference,
                          ::testing::Values (Signal { "sine60Hz", 48000.0, 60.0, -18.0, -3.040 },
                                             Signal { "sine250Hz", 48000.0, 250.0, -18.0, -3.052 },
                                             Signal { "sine1kHz", 48000.0, 1000.0, -18.0, -3.051 },
                                             Signal { "sine1kHzQuiet", 48000.0, 1000.0, -40.0, -3.051 },
                                             Signal { "sine1kHzLoud", 48000.0, 1000.0, -6.0, -3.051 },
                                             Signal { "sine3kHz", 48000.0, 3000.0, -24.0, -3.053 },
                                             Signal { "sine10kHz", 48000.0, 10000.0, -24.0, -3.053 },
                                             Signal { "sine1kHzAt44k", 44100.0, 1000.0, -18.0, -3.055 },
                                             Signal { "pinkNoise", 48000.0, 0.0, -20.0, -3.050 },
                                             Signal { "pinkNoiseQuiet", 48000.0, 0.0, -45.0, -3.050 },
                                             Signal { "pinkNoiseAt96k", 96000.0, 0.0, -20.0, -3.029 }),
                          [] (const ::testing::TestParamInfo<Signal>& param)
                          { return std::string (param.param.name); });
