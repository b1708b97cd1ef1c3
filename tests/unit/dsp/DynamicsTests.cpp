/*
 * Checks the project's compressor, limiter and noise gate against the JUCE dsp classes of the same
 * names, and checks that their other entry points agree with block processing. Most tests go
 * through compare, which prepares both processors with one spec and then, before each 128-sample
 * block of the shared burst noise, hands both to a configure lambda that may change settings. It
 * then reports the largest relative difference over the whole output. The remaining tests feed
 * identical copies of the signal through processSample or through processSideBySide over three
 * instances and demand results bit for bit equal to plain block processing.
 */
#include "processor/dsp/Dynamics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>

namespace
{
    // 600 blocks of 128 samples give 76800 samples, 1.6 s at this rate.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int numBlocks = 600;

    // Noise whose level jumps between quiet and very loud every few blocks, so that each compressor
    // attacks, holds and releases many times.
    juce::AudioBuffer<float> burstNoise (int numChannels)
    {
        // The whole signal lives in one buffer, so compare can cut it into sub-blocks and the
        // other tests can hand out raw channel pointers into it.
        juce::AudioBuffer<float> signal (numChannels, blockSize * numBlocks);
        // A fixed seed makes every call return the same samples, so both processors in a
        // comparison, and each instance in the side-by-side tests, start from identical input.
        juce::Random random (17);
        // Levels above 1 push the detectors well past full scale; the six levels repeat in a
        // cycle.
        constexpr float levels[] { 0.01f, 0.4f, 1.6f, 0.05f, 3.0f, 0.2f };

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            // The level changes every 7 blocks (896 samples), so the cycle is 5376 samples long;
            // for example sample 1000 falls in step 1000 / 896 = 1 and gets level 0.4.
            const auto level = levels[(i / (blockSize * 7)) % (int) std::size (levels)];

            // Channels draw from the random sequence one after another within each sample, so they
            // carry different noise.
            for (int c = 0; c < numChannels; ++c)
                signal.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
        }

        return signal;
    }

    // The largest |a - b| / |b| over all samples; a sample where b is 0 must be 0 in a too.
    double largestRelativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0;

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const auto x = (double) a.getSample (c, i), y = (double) b.getSample (c, i);
                // Loops over b's shape, so a must be at least as large. Where b is exactly 0 a
                // nonzero a counts as a difference of 1, a full mismatch, instead of dividing by
                // zero.
                largest = std::max (largest, y == 0.0 ? (x == 0.0 ? 0.0 : 1.0) : std::abs (x - y) / std::abs (y));
            }

        return largest;
    }

    // Runs both processors block by block over the signal; before each block, settings may change.
    template <typename Ours, typename Reference, typename Configure>
    double compare (Ours& ours, Reference& reference, int numChannels, Configure&& configure)
    {
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };
        // Both processors are prepared before any setting is made; configure runs only inside the
        // block loop.
        ours.prepare (spec);
        reference.prepare (spec);

        const auto input = burstNoise (numChannels);
        // Each processor works in place on its own copy of the same input.
        auto ourOut = input, referenceOut = input;

        for (int b = 0; b < numBlocks; ++b)
        {
            // Both get the same block index before their block runs, so settings change only at
            // block boundaries and identically on both sides.
            configure (ours, b);
            configure (reference, b);

            const auto start = (size_t) b * (size_t) blockSize;
            // Each block is a 128-sample window at the same offset in both output buffers.
            auto ourBlock = juce::dsp::AudioBlock<float> (ourOut).getSubBlock (start, (size_t) blockSize);
            auto referenceBlock = juce::dsp::AudioBlock<float> (referenceOut).getSubBlock (start, (size_t) blockSize);
            ours.process (juce::dsp::ProcessContextReplacing<float> (ourBlock));
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
        }

        return largestRelativeDifference (ourOut, referenceOut);
    }

    // Shared by the framework comparison and the side-by-side tests so the same settings are
    // reused.
    struct CompressorCase
    {
        float thresholdDb, ratio, attackMs, releaseMs;
        int numChannels;
    };
} // namespace

TEST (Compressor, MatchesTheFrameworkCompressorWithinFloatRounding)
{
    const CompressorCase cases[] {
        { -24.0f, 1.34f, 32.0f, 156.0f, 2 }, // the multiband's bands at their quietest settings
        { -13.5f, 4.4f, 5.5f, 92.0f, 2 },     { -12.0f, 5.4f, 2.4f, 72.0f, 1 },
        { -10.0f, 4.0f, 2.0f, 200.0f, 2 },    // a limiter's first stage
        { -2.8f, 1000.0f, 0.001f, 50.0f, 2 }, // and its second, with an instant attack
        { 0.0f, 1.0f, 1.0f, 100.0f, 2 },      // the framework's defaults: no compression at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.thresholdDb) + " dB, ratio " + juce::String (c.ratio));
        dsp::Compressor ours;
        juce::dsp::Compressor<float> reference;

        // The lambda ignores the block index, so the settings stay fixed for the whole run.
        const auto difference = compare (ours, reference, c.numChannels,
                                         [&c] (auto& compressor, int)
                                         {
                                             compressor.setThreshold (c.thresholdDb);
                                             compressor.setRatio (c.ratio);
                                             compressor.setAttack (c.attackMs);
                                             compressor.setRelease (c.releaseMs);
                                         });

        // The gtest-style prefix lines the measured value up with gtest's own output.
        std::cout << "[          ] compressor at " << c.thresholdDb << " dB, " << c.ratio
                  << ":1: largest relative difference " << difference << "\n";
        EXPECT_LT (difference, 1.0e-5);
    }
}

TEST (Compressor, FollowsSettingsChangedBetweenBlocks)
{
    dsp::Compressor ours;
    juce::dsp::Compressor<float> reference;

    const auto difference = compare (ours, reference, 2,
                                     [] (auto& compressor, int block)
                                     {
                                         // phase climbs from 0 to 0.975 in 40 steps and wraps;
                                         // block 45, for instance, gives phase 0.125, attack 5.75
                                         // ms, release 181.25 ms, ratio 1.7 and threshold -26.875
                                         // dB.
                                         const auto phase = (float) (block % 40) / 40.0f;
                                         compressor.setAttack (2.0f + 30.0f * phase);
                                         compressor.setRelease (200.0f - 150.0f * phase);
                                         compressor.setRatio (1.2f + 4.0f * phase);
                                         compressor.setThreshold (-30.0f + 25.0f * phase);
                                     });

    EXPECT_LT (difference, 1.0e-5);
    // The last block is 599, and 599 % 40 = 39 gives a threshold of -5.625 dB; getThreshold must
    // return exactly what was last set.
    EXPECT_EQ (ours.getThreshold(), -30.0f + 25.0f * (float) ((numBlocks - 1) % 40) / 40.0f);
}

TEST (Compressor, OneSampleAtATimeMatchesTheBlock)
{
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
    dsp::Compressor byBlock, bySample;

    // Both instances get identical settings, so only the calling pattern differs.
    for (auto* compressor : { &byBlock, &bySample })
    {
        compressor->prepare (spec);
        compressor->setThreshold (-20.0f);
        compressor->setRatio (3.0f);
        compressor->setAttack (5.0f);
        compressor->setRelease (80.0f);
    }

    auto blockOut = burstNoise (2);
    auto sampleOut = blockOut;
    juce::dsp::AudioBlock<float> audio (blockOut);
    // The whole signal goes through in a single process call.
    byBlock.process (juce::dsp::ProcessContextReplacing<float> (audio));

    // Channels alternate within each sample, which is the order processSample must handle while
    // keeping separate state for each channel index.
    for (int i = 0; i < sampleOut.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            sampleOut.setSample (c, i, bySample.processSample (c, sampleOut.getSample (c, i)));

    // Zero tolerance: the per-sample path must reproduce block processing bit for bit.
    EXPECT_EQ (largestRelativeDifference (sampleOut, blockOut), 0.0);
}

TEST (Limiter, MatchesTheFrameworkLimiterWithinFloatRounding)
{
    struct Case
    {
        float thresholdDb, releaseMs;
        int numChannels;
    };

    const Case cases[] { { -3.6f, 140.0f, 2 }, { -1.8f, 50.0f, 2 }, { -1.4f, 45.0f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thresholdDb);
        dsp::Limiter ours;
        juce::dsp::Limiter<float> reference;

        const auto difference = compare (ours, reference, c.numChannels,
                                         [&c] (auto& limiter, int)
                                         {
                                             // Only threshold and release are set; everything else
                                             // stays at each limiter's defaults.
                                             limiter.setThreshold (c.thresholdDb);
                                             limiter.setRelease (c.releaseMs);
                                         });

        std::cout << "[          ] limiter at " << c.thresholdDb << " dB: largest relative difference " << difference
                  << "\n";
        EXPECT_LT (difference, 1.0e-5);
    }
}

TEST (Limiter, GlidesItsMakeupLikeTheFrameworkWhenTheThresholdMoves)
{
    // Every few blocks the threshold jumps, so the 1 ms makeup ramp runs inside blocks.
    dsp::Limiter ours;
    juce::dsp::Limiter<float> reference;

    const auto difference = compare (ours, reference, 2,
                                     [] (auto& limiter, int block)
                                     {
                                         // The threshold changes every 3 blocks and cycles through
                                         // four values every 12 blocks; at 48 kHz the 1 ms ramp is
                                         // 48 samples, shorter than a 128-sample block.
                                         constexpr float thresholds[] { -1.0f, -2.8f, -6.0f, -1.8f };
                                         limiter.setThreshold (thresholds[(block / 3) % 4]);
                                         // The release also steps each block, from 70 to 110 ms in
                                         // a cycle of five.
                                         limiter.setRelease (70.0f + (float) (block % 5) * 10.0f);
                                     });

    EXPECT_LT (difference, 1.0e-5);
}

TEST (NoiseGate, StaysWithinFloatRoundingOfTheFrameworksGate)
{
    // The gate as the chain sets it up (1 ms, 55 ms, ratio 8) and a slow expander, with the
    // threshold moving every block as the gate macro does. Measured: 1.4e-6 at most.
    struct GateCase
    {
        float ratio, attackMs, releaseMs;
        int numChannels;
    };

    // Two copies of the chain's gate settings, stereo and mono, plus a gentler expander.
    const GateCase cases[] { { 8.0f, 1.0f, 55.0f, 2 }, { 8.0f, 1.0f, 55.0f, 1 }, { 2.0f, 10.0f, 300.0f, 2 } };

    for (const auto& c : cases)
    {
        dsp::NoiseGate ours;
        juce::dsp::NoiseGate<float> reference;
        const auto difference = compare (ours, reference, c.numChannels,
                                         [&c] (auto& gate, int block)
                                         {
                                             gate.setRatio (c.ratio);
                                             gate.setAttack (c.attackMs);
                                             gate.setRelease (c.releaseMs);
                                             // block % 11 sweeps the threshold from -80 dB (0) up
                                             // to -26 dB (10) in steps of 5.4 dB; block 5 gives
                                             // -53 dB.
                                             gate.setThreshold (-80.0f + 54.0f * (float) (block % 11) / 10.0f);
                                         });

        // A tighter bound than the compressor's 1e-5, backed by the measured value in the test's
        // comment.
        EXPECT_LT (difference, 2.0e-6) << "ratio " << c.ratio << ", " << c.numChannels << " channels";
    }
}

TEST (Compressor, SideBySideGivesWhatEachGivesAlone)
{
    // Three compressors with their own settings over their own signals, run together and alone.
    const CompressorCase cases[] { { -24.0f, 1.34f, 32.0f, 156.0f, 2 },
                                   { -13.5f, 4.4f, 5.5f, 92.0f, 2 },
                                   { -12.0f, 5.4f, 2.4f, 72.0f, 2 } };

    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };
        // together[k] and alone[k] get identical setup; only the way they are driven differs.
        dsp::Compressor together[3], alone[3];
        std::array<juce::AudioBuffer<float>, 3> togetherOut, aloneOut;

        for (size_t k = 0; k < 3; ++k)
        {
            for (auto* compressor : { &together[k], &alone[k] })
            {
                compressor->prepare (spec);
                compressor->setThreshold (cases[k].thresholdDb);
                compressor->setRatio (cases[k].ratio);
                compressor->setAttack (cases[k].attackMs);
                compressor->setRelease (cases[k].releaseMs);
            }

            // All three start from the same noise, scaled by 0.5, 1.0 and 1.5, so each compressor
            // sees a different level.
            togetherOut[k] = burstNoise (numChannels);
            togetherOut[k].applyGain (0.5f + 0.5f * (float) k);
            aloneOut[k] = togetherOut[k];
        }

        // Blocks of an uneven length run across the chunks inside.
        constexpr int length = 77;

        // Only whole 77-sample runs are processed: 997 runs cover 76769 samples, and the last 31
        // are left untouched in both buffers, so they still compare equal.
        for (int start = 0; start + length <= togetherOut[0].getNumSamples(); start += length)
        {
            // Room for two channel pointers for each compressor; with one channel only the first
            // is filled and used.
            std::array<float*, 2> pointers[3];

            for (size_t k = 0; k < 3; ++k)
            {
                for (int c = 0; c < numChannels; ++c)
                    pointers[k][(size_t) c] = togetherOut[k].getWritePointer (c, start);

                // Each alone instance processes the same 77 samples through its ordinary block
                // path.
                auto block = juce::dsp::AudioBlock<float> (aloneOut[k]).getSubBlock ((size_t) start, (size_t) length);
                alone[k].process (juce::dsp::ProcessContextReplacing<float> (block));
            }

            // One call drives all three compressors over their own channel pointers for the same
            // run length.
            dsp::Compressor::processSideBySide<3> ({ &together[0], &together[1], &together[2] },
                                                   { pointers[0].data(), pointers[1].data(), pointers[2].data() },
                                                   numChannels, length);
        }

        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (largestRelativeDifference (togetherOut[k], aloneOut[k]), 0.0) << "compressor " << k;
    }
}

TEST (Compressor, SideBySideInRunsOfAnyLengthMatchesOneSampleAtATime)
{
    // Runs that are not a multiple of the vector width or of the chunk leave samples over at the end of
    // a chunk; each compressor and channel must still follow the sample-by-sample recursion exactly.
    const CompressorCase cases[] { { -24.0f, 1.34f, 32.0f, 156.0f, 2 },
                                   { -10.0f, 4.0f, 2.0f, 200.0f, 2 },
                                   { -1.8f, 1000.0f, 0.001f, 50.0f, 2 } };

    // Lengths below, between and across small powers of two, and one above the 128-sample block.
    for (const auto length : { 1, 3, 5, 31, 33, 130 })
    {
        SCOPED_TRACE (length);
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
        dsp::Compressor together[3], bySample[3];
        std::array<juce::AudioBuffer<float>, 3> togetherOut, sampleOut;

        for (size_t k = 0; k < 3; ++k)
        {
            for (auto* compressor : { &together[k], &bySample[k] })
            {
                compressor->prepare (spec);
                compressor->setThreshold (cases[k].thresholdDb);
                compressor->setRatio (cases[k].ratio);
                compressor->setAttack (cases[k].attackMs);
                compressor->setRelease (cases[k].releaseMs);
            }

            togetherOut[k] = burstNoise (2);
            // Keeping the existing content while shrinking to 40 blocks (5120 samples) shortens
            // the run.
            togetherOut[k].setSize (2, 40 * blockSize, true);
            sampleOut[k] = togetherOut[k];

            // The reference output is built one sample at a time, channels alternating, before any
            // side-by-side call.
            for (int i = 0; i < sampleOut[k].getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    sampleOut[k].setSample (c, i, bySample[k].processSample (c, sampleOut[k].getSample (c, i)));
        }

        // The final run is shorter when the length does not divide 5120: with 130, 39 full runs
        // cover 5070 samples and the last run has 50.
        for (int start = 0; start < togetherOut[0].getNumSamples(); start += length)
        {
            const auto run = juce::jmin (length, togetherOut[0].getNumSamples() - start);
            std::array<float*, 2> pointers[3];

            for (size_t k = 0; k < 3; ++k)
                for (int c = 0; c < 2; ++c)
                    pointers[k][(size_t) c] = togetherOut[k].getWritePointer (c, start);

            dsp::Compressor::processSideBySide<3> ({ &together[0], &together[1], &together[2] },
                                                   { pointers[0].data(), pointers[1].data(), pointers[2].data() }, 2,
                                                   run);
        }

        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (largestRelativeDifference (togetherOut[k], sampleOut[k]), 0.0) << "compressor " << k;
    }
}

TEST (Limiter, SideBySideGivesWhatEachGivesAlone)
{
    const float thresholdsDb[] { -3.6f, -1.8f, -1.4f };
    const float releasesMs[] { 140.0f, 50.0f, 45.0f };
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
    dsp::Limiter together[3], alone[3];
    std::array<juce::AudioBuffer<float>, 3> togetherOut, aloneOut;

    for (size_t k = 0; k < 3; ++k)
    {
        for (auto* limiter : { &together[k], &alone[k] })
        {
            limiter->prepare (spec);
            limiter->setThreshold (thresholdsDb[k]);
            limiter->setRelease (releasesMs[k]);
        }

        togetherOut[k] = burstNoise (2);
        aloneOut[k] = togetherOut[k];
    }

    // Runs whole 128-sample blocks, 600 of them for this signal.
    for (int start = 0; start + blockSize <= togetherOut[0].getNumSamples(); start += blockSize)
    {
        // The thresholds move now and then, so that the makeup glides inside blocks.
        const auto moved = (start / blockSize) % 5 == 0 ? -1.0f : 0.0f;
        // Pointers for two channels for each of the three limiters, refilled at each block's
        // offset.
        std::array<float*, 2> pointers[3];

        for (size_t k = 0; k < 3; ++k)
        {
            // The moved threshold goes to both instances before either processes the block, so
            // their makeup glides start at the same sample.
            together[k].setThreshold (thresholdsDb[k] + moved);
            alone[k].setThreshold (thresholdsDb[k] + moved);

            for (int c = 0; c < 2; ++c)
                pointers[k][(size_t) c] = togetherOut[k].getWritePointer (c, start);

            auto block = juce::dsp::AudioBlock<float> (aloneOut[k]).getSubBlock ((size_t) start, (size_t) blockSize);
            alone[k].process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        // Same block length and channel count as the alone instances, so the outputs line up
        // sample by sample.
        dsp::Limiter::processSideBySide<3> ({ &together[0], &together[1], &together[2] },
                                            { pointers[0].data(), pointers[1].data(), pointers[2].data() }, 2,
                                            blockSize);
    }

    // Exact equality: running three limiters together must not change a single bit of any one's
    // output.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ (largestRelativeDifference (togetherOut[k], aloneOut[k]), 0.0) << "limiter " << k;
}
