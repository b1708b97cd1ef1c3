/*
 * Drives dsp::LoudnessMeter through MeterRig, which pulls stereo frames from a source in buffers
 * of the given sizes and records each published reading in readings. Tone sets a 1 kHz sine to a
 * chosen LUFS level between runs, so each 400 ms block holds one level. Together the cases pin the
 * block length per rate, when readings appear, the absolute and relative gates, the 600-block
 * history, channel averaging, dropping of blocks with non-finite samples, and reset on prepare.
 * They also check that process never allocates, and that the LoudnessMetering stage re-prepares
 * its meter at the host rate.
 */
#include "processor/stages/LoudnessMetering.h"

#include "AllocationCounter.h"
#include "LoudnessFixtures.h"
#include "StageHarness.h"

#include <gtest/gtest.h>

using loudness::bothChannels;
using loudness::Frame;
using loudness::MeterRig;
using loudness::Sine;

namespace
{
    constexpr double rate = 48000.0;
    // 400 ms at 48 kHz: 0.4 × 48000 = 19200 samples.
    constexpr int blockLength = 19200;
    constexpr double toneHz = 1000.0; // a whole number of cycles in every 400 ms block

    // A 1 kHz tone in both channels whose level, in LUFS, can change at block boundaries.
    struct Tone
    {
        explicit Tone (double rateHz)
            : sine (rateHz, toneHz)
            , sampleRate (rateHz)
        {
        }

        // The lambda captures this, so the Tone must outlive every source taken from it. All
        // sources share one sine, so its phase runs on from one run to the next.
        loudness::Source source()
        {
            return bothChannels ([this] { return sine.next(); });
        }

        // Only the amplitude changes, not the phase. The tests change it only between whole-block
        // runs, so no block mixes two levels.
        void setLufs (double lufs) { sine.amplitude = loudness::sineAmplitudeFor (lufs, sampleRate, toneHz); }

        Sine sine;
        double sampleRate;
    };

    // Averages in the power domain. For -20 and -30, 10 log10 ((0.01 + 0.001) / 2) = -22.60 LUFS.
    double powerMean (std::initializer_list<double> lufs)
    {
        double sum = 0.0;

        for (auto l : lufs)
            sum += std::pow (10.0, l / 10.0);

        return 10.0 * std::log10 (sum / (double) lufs.size());
    }

    // Independent uniform values in [-0.5, 0.5) for each channel, so the two channels differ.
    Frame noiseFrame (juce::Random& random)
    {
        return { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f };
    }
} // namespace

// The block length is 0.4 × rate: 44100 gives 17640 and 22050 gives 8820. At 1 Hz that would be
// 0.4 samples, but the expected block is 1 sample.
TEST (LoudnessMeter, BlocksLastFourHundredMilliseconds)
{
    const std::pair<double, int> cases[] { { 48000.0, 19200 },
                                           { 44100.0, 17640 },
                                           { 96000.0, 38400 },
                                           { 22050.0, 8820 },
                                           { 1.0, 1 } };

    for (const auto& [sampleRate, samples] : cases)
    {
        dsp::LoudnessMeter meter;
        meter.prepare (MeterRig::specAt (sampleRate));
        EXPECT_EQ (meter.getBlockSamples(), samples) << sampleRate;
    }
}

TEST (LoudnessMeter, PublishesNothingBeforeTheFirstBlockCompletesAndOnceWhenItDoes)
{
    MeterRig rig (rate);
    Tone tone (rate);
    tone.setLufs (-20.0);

    // Odd buffer lengths, empty buffers among them, end one sample short of a block.
    rig.run (blockLength - 1, tone.source(), { 0, 333, 1, 2048, 0, 77 });
    EXPECT_TRUE (rig.readings.empty());
    EXPECT_EQ (rig.meter.getHistoryCount(), 0);
    EXPECT_FLOAT_EQ (rig.meter.getGatedLoudness(), -70.0f);

    // The single remaining sample completes the block, and exactly one reading is published.
    rig.run (1, tone.source());
    ASSERT_EQ (rig.readings.size(), 1u);
    EXPECT_NEAR (rig.readings[0], -20.0, 0.05);
    EXPECT_EQ (rig.meter.getHistoryCount(), 1);
}

// A silent block still enters the history (count 1), but with nothing above the -70 LUFS gate the
// reading is the -70 floor.
TEST (LoudnessMeter, DigitalSilenceIsGatedOutAndReadsMinus70)
{
    MeterRig rig (rate);
    rig.run (blockLength, [] { return Frame { 0.0f, 0.0f }; });

    ASSERT_EQ (rig.readings.size(), 1u);
    EXPECT_EQ (rig.readings[0], -70.0f);
    EXPECT_EQ (rig.meter.getHistoryCount(), 1);
}

TEST (LoudnessMeter, GatesPairsOfBlocks)
{
    struct Case
    {
        double first, second, expected;
    };

    // The relative gate sits 10 LU under the power mean of the blocks above -70 LUFS: after -20 and
    // -40 that mean is -22.97, so the -40 block falls below -32.97 and only -20 counts.
    const Case cases[] {
        { -20.0, -40.0, -20.0 },
        { -20.0, -35.0, -20.0 },
        { -20.0, -25.0, powerMean ({ -20.0, -25.0 }) },
        { -20.0, -30.0, powerMean ({ -20.0, -30.0 }) },
        { -80.0, -20.0, -20.0 },
        { -80.0, -75.0, -70.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " then " + juce::String (c.second));
        MeterRig rig (rate);
        Tone tone (rate);

        tone.setLufs (c.first);
        rig.run (blockLength, tone.source(), { 512 });
        tone.setLufs (c.second);
        rig.run (blockLength, tone.source(), { 512 });

        ASSERT_EQ (rig.readings.size(), 2u);
        // The first block read alone gives its own level, raised to -70 when it lies under the
        // absolute gate.
        EXPECT_NEAR (rig.readings[0], juce::jmax (c.first, -70.0), 0.05);
        EXPECT_NEAR (rig.readings[1], c.expected, 0.05);
    }
}

// 3 × 19200 + 5000 samples complete three blocks and leave 5000 samples pending. Exact float
// equality shows that readings depend only on the samples, not on how buffers split them, even
// with zero-length buffers.
TEST (LoudnessMeter, BlocksRunOnAcrossHostBuffersOfAnyLength)
{
    const auto readingsWith = [] (const std::vector<int>& bufferSizes)
    {
        MeterRig rig (rate);
        juce::Random random (7);
        rig.run (
            3 * blockLength + 5000, [&random] { return noiseFrame (random); }, bufferSizes);
        return rig.readings;
    };

    const auto wholeBlocks = readingsWith ({ blockLength });
    EXPECT_EQ (wholeBlocks.size(), 3u);
    EXPECT_EQ (readingsWith ({ 1, 0, 127, 4096, 3, 0, 960 }), wholeBlocks);
    EXPECT_EQ (readingsWith ({ 3 * blockLength + 5000 }).back(), wholeBlocks.back());
}

// With 600 blocks of 400 ms the history spans 240 s. The 0 LUFS block sits 20 LU above the rest,
// yet above their relative gate, so it counts until it is pushed out.
TEST (LoudnessMeter, RingKeepsTheNewest600Blocks)
{
    MeterRig rig (rate);
    Tone tone (rate);

    tone.setLufs (0.0);
    rig.run (blockLength, tone.source(), { 4096 });
    tone.setLufs (-20.0);
    rig.run ((juce::int64) 599 * blockLength, tone.source(), { 4096 });

    ASSERT_EQ (rig.readings.size(), 600u);
    EXPECT_EQ (rig.meter.getHistoryCount(), 600);
    // One block 20 LU louder among 600 lifts the mean by 10 log10 ((100 + 599) / 600) = 0.66 LU.
    EXPECT_NEAR (rig.readings.back(), -20.0 + 10.0 * std::log10 (699.0 / 600.0), 0.02);

    // The 601st block evicts the oldest, the 0 LUFS one, leaving 600 blocks at -20.
    rig.run (blockLength, tone.source(), { 4096 });

    ASSERT_EQ (rig.readings.size(), 601u);
    EXPECT_EQ (rig.meter.getHistoryCount(), 600);
    EXPECT_NEAR (rig.readings.back(), -20.0, 0.02);
}

// A one-channel buffer must read bit-identically to the same signal in two channels. With the
// right channel silenced, the power halves.
TEST (LoudnessMeter, OneChannelReadsLikeTheSameSignalInBothChannels)
{
    const auto readingsWith = [] (int numChannels, bool rightSilent)
    {
        MeterRig rig (rate);
        juce::Random random (11);
        const auto source = [&random, rightSilent]
        {
            const auto x = random.nextFloat() - 0.5f;
            return Frame { x, rightSilent ? 0.0f : x };
        };
        rig.run (3 * blockLength, source, { 480 }, numChannels);
        return rig.readings;
    };

    const auto bothChannelsCarry = readingsWith (2, false);
    ASSERT_EQ (bothChannelsCarry.size(), 3u);
    EXPECT_EQ (readingsWith (1, false), bothChannelsCarry);

    // Channels are averaged: the signal in only one of two reads 3.01 dB lower.
    const auto leftOnly = readingsWith (2, true);

    for (size_t i = 0; i < leftOnly.size(); ++i)
        EXPECT_NEAR (leftOnly[i], bothChannelsCarry[i] - 10.0 * std::log10 (2.0), 1.0e-3);
}

TEST (LoudnessMeter, ABlockWithNonFiniteSamplesIsDroppedAndMeasuringGoesOn)
{
    MeterRig rig (rate);
    Tone tone (rate);
    tone.setLufs (-20.0);
    rig.run (blockLength, tone.source());

    // Counts frames within this run, so the NaN lands at frame 5000 and the infinity at frame 9000
    // of the second block.
    auto sample = 0;
    const auto toneSource = tone.source();
    rig.run (blockLength,
             [&]
             {
                 auto frame = toneSource();

                 if (++sample == 5000)
                     frame[0] = std::numeric_limits<float>::quiet_NaN();
                 else if (sample == 9000)
                     frame[1] = std::numeric_limits<float>::infinity();

                 return frame;
             });

    // The poisoned block publishes no reading and leaves no history entry.
    EXPECT_EQ (rig.readings.size(), 1u);
    EXPECT_EQ (rig.meter.getHistoryCount(), 1);

    tone.setLufs (-30.0);
    rig.run (blockLength, tone.source());

    ASSERT_EQ (rig.readings.size(), 2u);
    // The result is the power mean of -20 and -30 alone, so the dropped block left no trace in the
    // gated mean.
    EXPECT_NEAR (rig.readings.back(), powerMean ({ -20.0, -30.0 }), 0.05);
}

TEST (LoudnessMeter, PrepareStartsAfresh)
{
    MeterRig rig (rate);
    Tone tone (rate);
    tone.setLufs (-10.0);
    // Leaves 9600 samples of a -10 LUFS block pending.
    rig.run (blockLength + blockLength / 2, tone.source());

    rig.meter.prepare (MeterRig::specAt (44100.0));
    EXPECT_EQ (rig.meter.getHistoryCount(), 0);
    EXPECT_FLOAT_EQ (rig.meter.getGatedLoudness(), -70.0f);

    // The half block before the prepare does not count toward the first new one.
    Tone quiet (44100.0);
    quiet.setLufs (-30.0);
    rig.readings.clear();
    // 17640 samples are one block at 44.1 kHz. If the old 9600 samples had carried over, a block
    // would have completed earlier and mixed in -10 LUFS audio.
    rig.run (17640, quiet.source());
    ASSERT_EQ (rig.readings.size(), 1u);
    EXPECT_NEAR (rig.readings[0], -30.0, 0.05);
}

TEST (LoudnessMeter, ProcessAllocatesNothingIncludingWhenBlocksComplete)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    MeterRig rig (rate);
    juce::Random random (3);
    const auto noise = [&random] { return noiseFrame (random); };

    // Fill the ring first, so the counted blocks gate all 600 entries.
    rig.run ((juce::int64) 600 * blockLength, noise, { 4096 });
    ASSERT_EQ (rig.meter.getHistoryCount(), 600);

    juce::AudioBuffer<float> buffer (2, 128);
    std::atomic<float> published { 0.0f };
    auto completed = 0;

    // 450 buffers of 128 samples. 19200 / 128 = 150, so each block ends exactly at a buffer
    // boundary and three blocks complete.
    for (int i = 0; i < 3 * blockLength / 128; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 128; ++n)
                buffer.setSample (c, n, random.nextFloat() - 0.5f);

        // 1.0 acts as a marker. If the meter stores anything else during the call, that call
        // completed a block.
        published.store (1.0f);
        // Created after the buffer is filled, so only allocations made inside process are counted.
        ScopedAllocationCounter counter;
        rig.meter.process (buffer, published);
        ASSERT_EQ (counter.getCount(), 0u) << "buffer " << i;
        completed += published.load() != 1.0f ? 1 : 0;
    }

    EXPECT_EQ (completed, 3);
}

TEST (LoudnessMeter, TheMeteringStagePreparesItAfreshAtTheHostRate)
{
    fixtures::StageHarness h;
    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::livePa));
    LoudnessMetering metering (h.refs());
    // A reference held across both prepares, so the checks see the stage re-preparing this same
    // meter.
    const auto& meter = metering.getMeter();

    metering.prepare (h.spec (48000.0, 512));
    EXPECT_EQ (meter.getBlockSamples(), blockLength);

    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::Random random (5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockLength; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    metering.process (buffer);
    EXPECT_EQ (meter.getHistoryCount(), 1);
    EXPECT_GT (metering.getMeasuredLoudness(), -70.0f);

    // A host rate of 0 is treated as 1 Hz.
    metering.prepare (h.spec (0.0, 512));
    EXPECT_EQ (meter.getHistoryCount(), 0);
    EXPECT_EQ (meter.getBlockSamples(), 1);
    // The new prepare cleared the history, and the reading returns to the -70 floor.
    EXPECT_EQ (metering.getMeasuredLoudness(), -70.0f);
}
