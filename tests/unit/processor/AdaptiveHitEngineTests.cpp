/*
 * Drives the hit-classifying engine block by block, with sine segments and synthesized drum
 * performances, and checks what each block reports and what the engine learns. The tests steer
 * learning only through the engine's atomic fields: they store a learn or clear request, play
 * blocks through classifyBlock, and read back the open window, its progress, the learned mask and
 * the pass counts. The engine acts on a request within a classifyBlock call, so a request stored
 * between blocks takes effect in the next block. Profiles move in and out through import and
 * export, whose records the helpers build and compare field by field. Every test engine is
 * prepared before any block it classifies, except the ones that only import and export.
 */
#include "processor/AdaptiveHitEngine.h"

#include "AllocationCounter.h"
#include "HitFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <vector>

namespace
{
    // The rate for most tests; the learn-window test and two prepare tests use 44.1 kHz and 96 kHz
    // as well.
    constexpr double rate = 48000.0;
    // Each block is 512 samples unless a test passes another length.
    constexpr int blockSize = 512;
    // The learn window is 55200 samples at 48 kHz, and 55200 / 512 = 107.8, so it ends on the
    // 108th whole block.
    constexpr int learnBlocksAt48k = 108;
    // How far the confidence falls from the detecting block to each held block after it, as the
    // hold test checks.
    constexpr float heldConfidenceDrop = 0.03f;
    constexpr float silenceConfidence = 0.61824f;

    // Hits every 256 ms; six of them outlast a learn window.
    constexpr int slotBlocks = 24;
    // Six slots of 24 × 512 = 12288 samples make 73728 samples, more than the 55200 of a learn
    // window at 48 kHz.
    constexpr int performanceHits = 6;

    // Absolute tolerance for the confidences compared against exact expected values.
    constexpr float tolerance = 1.0e-5f;

    // The engine reads only the rate; the block size and channels are those the tests use most.
    juce::dsp::ProcessSpec specAt (double sampleRate)
    {
        // ProcessSpec takes the maximum block size as an unsigned 32-bit number, hence the cast.
        return { sampleRate, (juce::uint32) blockSize, 2 };
    }

    // Classifies samples start to start + length of every channel without copying them: this
    // AudioBuffer constructor refers to the source's memory, and the const_cast only satisfies its
    // non-const pointer parameter. The caller keeps start + length within the source.
    HitDetection classify (AdaptiveHitEngine& engine, const juce::AudioBuffer<float>& source, int start, int length)
    {
        const juce::AudioBuffer<float> view (const_cast<float* const*> (source.getArrayOfReadPointers()),
                                             source.getNumChannels(), start, length);
        return engine.classifyBlock (view);
    }

    // A cleared block of the given length; a length of 0 gives the engine an empty block with
    // channels but no samples.
    HitDetection classifySilence (AdaptiveHitEngine& engine, int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);
        block.clear();
        return engine.classifyBlock (block);
    }

    // Plays a buffer block by block, wrapping round at its end.
    struct Player
    {
        // Held by reference, so the source buffer must outlive the player.
        const juce::AudioBuffer<float>& source;
        int position = 0;

        // When fewer than length samples remain, the tail is skipped and play restarts at sample
        // 0, so each block passed on is whole. A 24-block performance of six hits has 144 blocks,
        // so it plays 144 whole blocks before it wraps.
        HitDetection next (AdaptiveHitEngine& engine, int length = blockSize)
        {
            if (position + length > source.getNumSamples())
                position = 0;

            const auto result = classify (engine, source, position, length);
            position += length;
            return result;
        }
    };

    // Six hits of the given kind, one at the start of each 24-block slot, in numChannels channels.
    juce::AudioBuffer<float> performance (HitFixtures::Kind kind, int numChannels = 1)
    {
        return HitFixtures::makePerformance (kind, rate, performanceHits, slotBlocks * blockSize, numChannels);
    }

    // Sine segments played back to back with a continuous phase.
    struct Segment
    {
        // Frequency in hertz and peak amplitude of one segment.
        float hz, amplitude;
        // Segment length in whole 512-sample blocks.
        int blocks;
    };

    // The phase carries on from one segment to the next, so a change of frequency or level joins
    // without a jump in the waveform. The output is mono and as long as all segments together: 1 +
    // 10 blocks make 5632 samples.
    juce::AudioBuffer<float> tones (std::initializer_list<Segment> segments)
    {
        int total = 0;

        for (const auto& s : segments)
            total += s.blocks * blockSize;

        juce::AudioBuffer<float> out (1, total);
        double phase = 0.0;
        int i = 0;

        for (const auto& s : segments)
        {
            for (int n = 0; n < s.blocks * blockSize; ++n, ++i)
            {
                out.setSample (0, i, s.amplitude * static_cast<float> (std::sin (phase)));
                // The phase grows by 2π·hz / rate per sample; 93.75 Hz advances it by one whole
                // turn every 512 samples, which fills exactly one block.
                phase += juce::MathConstants<double>::twoPi * static_cast<double> (s.hz) / rate;
            }
        }

        return out;
    }

    // A record whose three classes all have non-zero counts, so importing it sets all three bits
    // of the learned mask.
    LearnedHitProfiles sampleRecord()
    {
        LearnedHitProfiles record;
        record.transient = { 0.004f, 0.012f, 0.002f };
        record.lowRatio = { 0.81f, 0.44f, 0.05f };
        record.highRatio = { 0.19f, 0.56f, 0.95f };
        record.zcr = { 0.006f, 0.09f, 0.31f };
        record.count = { 2, 5, 9 };
        return record;
    }

    // Compares exact float values, which holds where a record goes in and comes out unchanged or
    // two engines run identical computations.
    void expectSameProfiles (const LearnedHitProfiles& actual, const LearnedHitProfiles& expected)
    {
        EXPECT_EQ (actual.transient, expected.transient);
        EXPECT_EQ (actual.lowRatio, expected.lowRatio);
        EXPECT_EQ (actual.highRatio, expected.highRatio);
        EXPECT_EQ (actual.zcr, expected.zcr);
        EXPECT_EQ (actual.count, expected.count);
    }

    // True only when every feature and every count of all three classes is exactly zero, as after
    // a clear.
    bool isEmpty (const LearnedHitProfiles& p)
    {
        for (size_t i = 0; i < 3; ++i)
            if (p.transient[i] != 0.0f || p.lowRatio[i] != 0.0f || p.highRatio[i] != 0.0f || p.zcr[i] != 0.0f
                || p.count[i] != 0)
                return false;

        return true;
    }

    // Feeds a whole learn window of class hitClass, asking for a clear in the same block first when told.
    void learnPass (AdaptiveHitEngine& engine, Player& player, int hitClass, bool clearFirst = false)
    {
        // The clear is stored before the learn request, so both are pending when the next block is
        // classified.
        if (clearFirst)
            engine.clearRequested.store (true);

        engine.learnRequest.store (hitClass);

        // 108 blocks of 512 samples cover the 55200-sample window at 48 kHz, so the window closes
        // on the last of them.
        for (int k = 0; k < learnBlocksAt48k; ++k)
            player.next (engine);

        // A failed assertion here leaves only this helper; the calling test goes on with a window
        // still open.
        ASSERT_EQ (engine.learningClass.load(), 0) << "the window should have ended";
    }

    // The four learned features of class index i, in a fixed order so the blend can be checked
    // feature by feature.
    std::array<float, 4> featuresOf (const LearnedHitProfiles& p, size_t i)
    {
        return { p.transient[i], p.lowRatio[i], p.highRatio[i], p.zcr[i] };
    }

    // The blend keeps 64% of the earlier profile and adds 36% of the new pass. With a zcr of 0.10
    // before and 0.30 from the new pass, the expected value is 0.064 + 0.108 = 0.172, allowed to
    // differ by 1e-6 plus 1e-5 of its size.
    void expectBlend (const LearnedHitProfiles& actual, const LearnedHitProfiles& before,
                      const LearnedHitProfiles& newPass, size_t i)
    {
        const auto a = featuresOf (actual, i), b = featuresOf (before, i), n = featuresOf (newPass, i);

        for (size_t f = 0; f < a.size(); ++f)
            EXPECT_NEAR (a[f], 0.64f * b[f] + 0.36f * n[f], 1.0e-6f + 1.0e-5f * std::abs (a[f])) << "feature " << f;
    }
} // namespace

// Lengths from 1 sample up to 4096, which is eight times the block size the engine was prepared
// with; three blocks of each show the result does not drift from block to block.
TEST (AdaptiveHitEngine, ReportsSilenceAsInwardK)
{
    for (int length : { 1, 64, 512, 4096 })
    {
        AdaptiveHitEngine engine;
        engine.prepare (specAt (rate));

        for (int k = 0; k < 3; ++k)
        {
            const auto hit = classifySilence (engine, length);
            EXPECT_EQ (hit.hitClass, HitClass::inwardK) << length << " samples";
            EXPECT_NEAR (hit.confidence, silenceConfidence, tolerance) << length << " samples";
        }
    }
}

// After a loud burst the filters and followers still ring, yet an empty block measures nothing.
TEST (AdaptiveHitEngine, ClassifiesAnEmptyBlockWithZeroFeatures)
{
    // Zero-length block right after a loud 60 Hz burst, so the state left ringing from the burst
    // would show if an empty block measured anything.
    AdaptiveHitEngine engine;
    engine.prepare (specAt (rate));
    const auto burst = tones ({ { 60.0f, 0.8f, 1 } });

    ASSERT_EQ (classify (engine, burst, 0, blockSize).hitClass, HitClass::kick);

    const auto hit = classifySilence (engine, 0);
    EXPECT_EQ (hit.hitClass, HitClass::inwardK);
    EXPECT_NEAR (hit.confidence, silenceConfidence, tolerance);
}

// A steady tone of about 400 Hz scores two classes too close to be detected, so the blocks after a
// detection show the hold alone. The kick is one whole cycle of 93.75 Hz, from silence.
TEST (AdaptiveHitEngine, HoldsADetectionForItsHoldTime)
{
    // Each case plays lead blocks until a detection, then expects the same class for the held
    // blocks and no class afterwards.
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        int leadBlocks;
        HitClass expected;
        int heldBlocks;
    };

    // The kick hold of 2880 samples covers 5 full blocks (2560) and part of the sixth, so six held
    // blocks; the snare's 2016 samples cover 3 full blocks (1536) and part of the fourth, so four.
    const Case cases[] {
        // 2880 samples of hold.
        { "kick", tones ({ { 93.75f, 0.8f, 1 }, { 400.0f, 0.5f, 10 } }), 1, HitClass::kick, 6 },
        // 2016 samples of hold.
        { "snare", tones ({ { 280.0f, 0.05f, 8 }, { 380.0f, 0.05f, 10 } }), 8, HitClass::snare, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AdaptiveHitEngine engine;
        engine.prepare (specAt (rate));
        Player player { c.signal };

        // Holds the result of the last lead block, the block that detects.
        HitDetection detected;

        for (int k = 0; k < c.leadBlocks; ++k)
            detected = player.next (engine);

        ASSERT_EQ (detected.hitClass, c.expected);

        // Each held block reports the detected class, its confidence 0.03 below that of the
        // detecting block.
        for (int k = 0; k < c.heldBlocks; ++k)
        {
            const auto held = player.next (engine);
            EXPECT_EQ (held.hitClass, c.expected) << "held block " << k + 1;
            EXPECT_NEAR (held.confidence, detected.confidence - heldConfidenceDrop, tolerance)
                << "held block " << k + 1;
        }

        // Once the hold has run out, the 400 Hz or 380 Hz tone alone gives no class and zero
        // confidence.
        for (int k = 0; k < 3; ++k)
        {
            const auto after = player.next (engine);
            EXPECT_EQ (after.hitClass, HitClass::none);
            EXPECT_EQ (after.confidence, 0.0f);
        }
    }
}

TEST (AdaptiveHitEngine, LearnWindowCoversItsLengthInWholeBlocks)
{
    // The window is 1.15 s at every rate: 55200 at 48 kHz, 50715 at 44.1 kHz and 110400 at 96 kHz,
    // which need 108, 100 and 216 whole blocks.
    struct Case
    {
        double sampleRate;
        int hitClass;
        int windowSamples;
        int blocks;
    };

    // Classes 1 and 3 at the same rate show the window length does not depend on the class being
    // learned.
    const Case cases[] {
        { 48000.0, 1, 55200, 108 },
        { 48000.0, 3, 55200, 108 },
        { 44100.0, 2, 50715, 100 },
        { 96000.0, 1, 110400, 216 },
    };

    const auto signal = performance (HitFixtures::Kind::kick);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, class " + juce::String (c.hitClass));
        AdaptiveHitEngine engine;
        engine.prepare (specAt (c.sampleRate));
        Player player { signal };

        // The request is taken in the first block, which already counts toward the window.
        engine.learnRequest.store (c.hitClass);

        // After k blocks, progress is 512·k / window: at 48 kHz block 1 gives 512 / 55200 ≈ 0.0093
        // and block 107 gives 54784 / 55200 ≈ 0.9925, with nothing learned yet.
        for (int k = 1; k < c.blocks; ++k)
        {
            player.next (engine);
            ASSERT_EQ (engine.learningClass.load(), c.hitClass) << "block " << k;
            const auto expected =
                1.0f - static_cast<float> (c.windowSamples - blockSize * k) / static_cast<float> (c.windowSamples);
            ASSERT_NEAR (engine.learnProgress.load(), expected, 1.0e-6f) << "block " << k;
            ASSERT_EQ (engine.learnedMask.load(), 0);
        }

        // The last block closes the window: progress returns to 0, the class's bit is set in the
        // mask, for class 3 that is 1 << 2 = 4, and its pass count becomes 1.
        player.next (engine);
        EXPECT_EQ (engine.learningClass.load(), 0);
        EXPECT_EQ (engine.learnProgress.load(), 0.0f);
        EXPECT_EQ (engine.learnedMask.load(), 1 << (c.hitClass - 1));
        EXPECT_EQ (engine.count[c.hitClass - 1].load(), 1);
    }
}

// A twin engine hears the same input but forgets everything just before the last pass, so it
// stores that pass's means alone; this also shows that a clear and a learn request taken together
// clear first and then open the window.
TEST (AdaptiveHitEngine, LaterPassesBlendIntoTheProfile)
{
    // Kicks and hi-hats give the two passes different features, so a blend differs visibly from
    // either pass alone.
    const auto kicks = performance (HitFixtures::Kind::kick);
    const auto hats = performance (HitFixtures::Kind::hiHat);

    // Both engines learn the kick pass into class 2; only the twin clears before the hi-hat pass,
    // leaving it with that pass alone.
    AdaptiveHitEngine engine, twin;
    engine.prepare (specAt (rate));
    twin.prepare (specAt (rate));
    Player player { kicks }, twinPlayer { kicks };

    learnPass (engine, player, 2);
    learnPass (twin, twinPlayer, 2);
    const auto afterFirst = engine.exportLearnedProfiles();
    ASSERT_EQ (afterFirst.count[1], 1);

    // New players start the hi-hat performance at its first sample for both engines, so both
    // passes hear the same blocks.
    Player hatPlayer { hats }, twinHatPlayer { hats };
    learnPass (engine, hatPlayer, 2);
    learnPass (twin, twinHatPlayer, 2, true);

    const auto blended = engine.exportLearnedProfiles();
    const auto secondAlone = twin.exportLearnedProfiles();

    EXPECT_EQ (blended.count[1], 2);
    EXPECT_EQ (secondAlone.count[1], 1);
    // Mask 2 is the bit for class 2 alone: the clear emptied it and the hi-hat pass set it again.
    EXPECT_EQ (twin.learnedMask.load(), 2);
    // Without a gap between the passes, any mix of them would also pass the blend check.
    ASSERT_GT (std::abs (afterFirst.zcr[1] - secondAlone.zcr[1]), 0.01f) << "the passes should differ";
    expectBlend (blended, afterFirst, secondAlone, 1);
}

TEST (AdaptiveHitEngine, PassCountStopsAtNineWhileBlendingGoesOn)
{
    const auto kicks = performance (HitFixtures::Kind::kick);
    const auto snares = performance (HitFixtures::Kind::snare);

    // Class 3 is fed alternately kick (odd passes) and snare (even passes) performances, so each
    // pass changes the profile.
    AdaptiveHitEngine engine, twin;
    engine.prepare (specAt (rate));
    twin.prepare (specAt (rate));
    Player kickPlayer { kicks }, snarePlayer { snares }, twinKickPlayer { kicks }, twinSnarePlayer { snares };

    LearnedHitProfiles beforeLast;

    for (int pass = 1; pass <= 11; ++pass)
    {
        // Kick and snare players keep their positions between passes, and each twin player follows
        // its counterpart block for block.
        auto& player = pass % 2 == 0 ? snarePlayer : kickPlayer;
        auto& twinPlayer = pass % 2 == 0 ? twinSnarePlayer : twinKickPlayer;

        // Taken before each pass, so after the loop it holds the profile just before the eleventh
        // pass.
        beforeLast = engine.exportLearnedProfiles();
        learnPass (engine, player, 3);
        // On the eleventh pass the twin clears first, so its profile is that pass's means alone.
        learnPass (twin, twinPlayer, 3, pass == 11);

        // The count rises one per pass up to 9 and stays there for passes 10 and 11.
        EXPECT_EQ (engine.count[2].load(), std::min (pass, 9)) << "pass " << pass;
    }

    // Even with the count held at 9, the eleventh pass still blends in at the same 0.64 and 0.36
    // weights.
    expectBlend (engine.exportLearnedProfiles(), beforeLast, twin.exportLearnedProfiles(), 2);
}

TEST (AdaptiveHitEngine, ClearDuringAWindowStoresNothing)
{
    const auto kicks = performance (HitFixtures::Kind::kick);
    AdaptiveHitEngine engine;
    engine.prepare (specAt (rate));
    // The imported profiles are present before the window opens, so the clear must remove them as
    // well.
    engine.importLearnedProfiles (sampleRecord());
    Player player { kicks };

    engine.learnRequest.store (1);

    // 50 blocks are 25600 samples, under half of the 55200-sample window, so it is still open.
    for (int k = 0; k < 50; ++k)
        player.next (engine);

    engine.clearRequested.store (true);
    player.next (engine);

    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learnProgress.load(), 0.0f);
    EXPECT_EQ (engine.learnedMask.load(), 0);

    // Two window lengths more, to show the closed window does not reopen and store anything.
    for (int k = 0; k < 2 * learnBlocksAt48k; ++k)
        player.next (engine);

    EXPECT_EQ (engine.learnedMask.load(), 0);
    EXPECT_TRUE (isEmpty (engine.exportLearnedProfiles()));
}

TEST (AdaptiveHitEngine, ConsumesAndIgnoresRequestsOutsideTheLearnableClasses)
{
    const auto kicks = performance (HitFixtures::Kind::kick);

    // Only classes 1 to 3 are learnable; 4 and 99 lie above, -1 below and 0 asks for nothing.
    for (int request : { 4, -1, 0, 99 })
    {
        SCOPED_TRACE (request);
        AdaptiveHitEngine engine;
        engine.prepare (specAt (rate));
        Player player { kicks };

        engine.learnRequest.store (request);
        player.next (engine);

        // Each request is consumed within the block it arrives in, even when it is refused.
        EXPECT_EQ (engine.learnRequest.load(), 0);
        EXPECT_EQ (engine.learningClass.load(), 0);

        for (int k = 0; k < learnBlocksAt48k + 10; ++k)
            player.next (engine);

        EXPECT_EQ (engine.learnedMask.load(), 0);
        EXPECT_TRUE (isEmpty (engine.exportLearnedProfiles()));
    }
}

TEST (AdaptiveHitEngine, ImportClampsNegativeCountsOnly)
{
    auto record = sampleRecord();
    // 20 lies above the cap of 9 that learning reaches and is kept as is; only the negative -3
    // changes, to 0.
    record.count = { 20, -3, 1 };

    AdaptiveHitEngine engine;
    engine.importLearnedProfiles (record);
    const auto stored = engine.exportLearnedProfiles();

    EXPECT_EQ (stored.count, (std::array<std::int32_t, 3> { 20, 0, 1 }));
    // The mask follows the stored counts: classes 1 and 3 have counts and class 2 does not, so
    // 0b101.
    EXPECT_EQ (engine.learnedMask.load(), 0b101);

    // The record now matches what was stored, showing the features of class 2 were kept although
    // its count is 0.
    record.count[1] = 0;
    expectSameProfiles (stored, record);
}

// In a silent block the scores are kick 0, snare 0.2688, hi-hat 0 and inward K 0.32. A profile
// whose transient lies off silence by (1 - s) / 220 has similarity s there, and adds s times its
// weight to its class; the weight grows with the passes until four.
TEST (AdaptiveHitEngine, LearnedProfilesRaiseTheirClassByWeightTimesSimilarity)
{
    // Each case gives one class a transient such that its similarity to silence is the given
    // value, and a pass count that sets its weight.
    struct Case
    {
        const char* what;
        int hitClass, passes;
        float similarity;
        HitClass expected;
        float confidence;
    };

    // The weight per pass count follows from the scores: 0.24375, 0.3075, 0.37125 and 0.435 over
    // similarity 0.75 give 0.325, 0.41, 0.495 and 0.58 for one to four passes. A similarity of
    // 0.34 / 0.58 with weight 0.58 scores 0.34, 0.02 over the inward K's 0.32; the snare's 0.2688
    // plus 0.325 gives 0.5938.
    const Case cases[] {
        { "kick 0.24375 stays below the snare", 1, 1, 0.75f, HitClass::inwardK, silenceConfidence },
        { "kick 0.3075 comes within 0.0125 of the inward K", 1, 2, 0.75f, HitClass::none, 0.0f },
        { "kick 0.37125 leads by 0.05125", 1, 3, 0.75f, HitClass::kick, 0.618375f },
        { "kick 0.435 leads by 0.115", 1, 4, 0.75f, HitClass::kick, 0.7905f },
        { "nine passes weigh as four", 1, 9, 0.75f, HitClass::kick, 0.7905f },
        { "an imported 20 weighs as four", 1, 20, 0.75f, HitClass::kick, 0.7905f },
        { "a kick leading by 0.02 is detected", 1, 4, 0.34f / 0.58f, HitClass::kick, 0.534f },
        { "a hi-hat leading by 0.02 is not", 3, 4, 0.34f / 0.58f, HitClass::none, 0.0f },
        { "hi-hat 0.435 leads by 0.115", 3, 4, 0.75f, HitClass::hiHat, 0.7905f },
        { "snare 0.5938 leads by 0.2738", 2, 1, 1.0f, HitClass::snare, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto i = static_cast<size_t> (c.hitClass - 1);
        LearnedHitProfiles record;
        // With similarity 0.75, the transient is 0.25 / 220 ≈ 0.001136.
        record.transient[i] = (1.0f - c.similarity) / 220.0f;
        record.count[i] = c.passes;

        AdaptiveHitEngine engine;
        engine.prepare (specAt (rate));
        engine.importLearnedProfiles (record);

        const auto hit = classifySilence (engine, blockSize);
        EXPECT_EQ (hit.hitClass, c.expected);
        EXPECT_NEAR (hit.confidence, c.confidence, tolerance);
    }
}

TEST (AdaptiveHitEngine, ImportDropsPendingRequests)
{
    const auto kicks = performance (HitFixtures::Kind::kick);
    AdaptiveHitEngine engine;
    engine.prepare (specAt (rate));
    Player player { kicks };

    // Both requests are pending when the import arrives, with no block played in between.
    engine.learnRequest.store (2);
    engine.clearRequested.store (true);
    engine.importLearnedProfiles (sampleRecord());

    EXPECT_EQ (engine.learnRequest.load(), 0);
    EXPECT_FALSE (engine.clearRequested.load());

    // Ten blocks past a full window at 48 kHz, so a learn request the import had left pending
    // would have stored a pass by now.
    for (int k = 0; k < learnBlocksAt48k + 10; ++k)
        player.next (engine);

    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learnedMask.load(), 0b111);
    expectSameProfiles (engine.exportLearnedProfiles(), sampleRecord());
}

TEST (AdaptiveHitEngine, ImportClosesAnOpenWindow)
{
    const auto kicks = performance (HitFixtures::Kind::kick);
    AdaptiveHitEngine engine;
    engine.prepare (specAt (rate));
    Player player { kicks };

    engine.learnRequest.store (1);

    for (int k = 0; k < 50; ++k)
        player.next (engine);

    // Class 1, whose window was open, gets a zero count in the record, so a pass stored for it
    // after the import would set bit 0 of the mask.
    auto record = sampleRecord();
    record.count[0] = 0;
    engine.importLearnedProfiles (record);

    EXPECT_EQ (engine.learningClass.load(), 0);
    EXPECT_EQ (engine.learnProgress.load(), 0.0f);

    for (int k = 0; k < learnBlocksAt48k + 10; ++k)
    {
        player.next (engine);
        ASSERT_EQ (engine.learningClass.load(), 0);
    }

    EXPECT_EQ (engine.learnedMask.load(), 0b110);
    expectSameProfiles (engine.exportLearnedProfiles(), record);
}

TEST (AdaptiveHitEngine, PrepareKeepsLearnedProfiles)
{
    AdaptiveHitEngine engine;
    engine.importLearnedProfiles (sampleRecord());
    // A second prepare at another rate still leaves the profiles and mask untouched.
    engine.prepare (specAt (rate));
    engine.prepare (specAt (96000.0));

    EXPECT_EQ (engine.learnedMask.load(), 0b111);
    expectSameProfiles (engine.exportLearnedProfiles(), sampleRecord());
}

TEST (AdaptiveHitEngine, PrepareCarriesOutAPendingClear)
{
    AdaptiveHitEngine engine;
    engine.importLearnedProfiles (sampleRecord());
    engine.clearRequested.store (true);
    engine.prepare (specAt (rate));

    EXPECT_FALSE (engine.clearRequested.load());
    EXPECT_EQ (engine.learnedMask.load(), 0);
    EXPECT_TRUE (isEmpty (engine.exportLearnedProfiles()));
}

TEST (AdaptiveHitEngine, PrepareDropsALearnRequestAndClosesTheWindow)
{
    const auto kicks = performance (HitFixtures::Kind::kick);

    // One case stores the request with no block played, the other plays 50 blocks so the window is
    // open when prepare comes.
    for (bool windowOpen : { false, true })
    {
        SCOPED_TRACE (windowOpen ? "window open" : "request pending");
        AdaptiveHitEngine engine;
        engine.prepare (specAt (rate));
        Player player { kicks };

        engine.learnRequest.store (3);

        if (windowOpen)
            for (int k = 0; k < 50; ++k)
                player.next (engine);

        engine.prepare (specAt (rate));

        EXPECT_EQ (engine.learnRequest.load(), 0);
        EXPECT_EQ (engine.learningClass.load(), 0);
        EXPECT_EQ (engine.learnProgress.load(), 0.0f);

        for (int k = 0; k < learnBlocksAt48k + 10; ++k)
            player.next (engine);

        EXPECT_EQ (engine.learnedMask.load(), 0);
        EXPECT_TRUE (isEmpty (engine.exportLearnedProfiles()));
    }
}

TEST (AdaptiveHitEngine, PrepareStartsTheSignalStatesAndHoldAfresh)
{
    const auto snares = performance (HitFixtures::Kind::snare);
    const auto kicks = performance (HitFixtures::Kind::kick);

    // The fresh engine never hears anything before the snares; the used one is stopped partway
    // through a held kick and prepared again.
    AdaptiveHitEngine fresh, used;
    fresh.prepare (specAt (rate));
    used.prepare (specAt (rate));
    Player kickPlayer { kicks };

    // Stop in the middle of a held kick.
    for (int k = 0; k < 3; ++k)
        kickPlayer.next (used);

    used.prepare (specAt (rate));
    Player freshPlayer { snares }, usedPlayer { snares };

    // Two slots, 48 blocks, compared for exactly equal class and confidence, so any filter,
    // follower or hold left from the kicks would show.
    for (int k = 0; k < 2 * slotBlocks; ++k)
    {
        const auto expected = freshPlayer.next (fresh);
        const auto actual = usedPlayer.next (used);
        ASSERT_EQ (actual.hitClass, expected.hitClass) << "block " << k;
        ASSERT_EQ (actual.confidence, expected.confidence) << "block " << k;
    }
}

// The empty blocks add weight but no samples: the window still ends with the 108th full block, its
// means are diluted by the extra weight, and its progress does not move in an empty block.
TEST (AdaptiveHitEngine, EmptyBlocksInAWindowAddWeightButNoSamples)
{
    // Both engines learn class 1 from the same kick blocks; one of them also gets a zero-length
    // block before each of them.
    const auto kicks = performance (HitFixtures::Kind::kick);
    AdaptiveHitEngine withEmpty, withoutEmpty;
    withEmpty.prepare (specAt (rate));
    withoutEmpty.prepare (specAt (rate));
    Player player { kicks }, otherPlayer { kicks };

    withEmpty.learnRequest.store (1);
    withoutEmpty.learnRequest.store (1);

    for (int k = 0; k < learnBlocksAt48k; ++k)
    {
        const auto progressBefore = withEmpty.learnProgress.load();
        classifySilence (withEmpty, 0);
        ASSERT_EQ (withEmpty.learningClass.load(), 1);
        ASSERT_EQ (withEmpty.learnProgress.load(), progressBefore) << "block " << k;

        player.next (withEmpty);
        otherPlayer.next (withoutEmpty);
    }

    ASSERT_EQ (withEmpty.learnedMask.load(), 1);
    ASSERT_EQ (withoutEmpty.learnedMask.load(), 1);

    const auto diluted = featuresOf (withEmpty.exportLearnedProfiles(), 0);
    const auto plain = featuresOf (withoutEmpty.exportLearnedProfiles(), 0);
    // 108 × 512 = 55296 samples, each empty block adding one to the weight, so share = 55296 /
    // 55404 ≈ 0.99805.
    const auto samples = static_cast<float> (learnBlocksAt48k * blockSize);
    const auto share = samples / (samples + static_cast<float> (learnBlocksAt48k));

    for (size_t f = 0; f < plain.size(); ++f)
        EXPECT_NEAR (diluted[f], plain[f] * share, 1.0e-5f * plain[f]) << "feature " << f;
}

// Each case feeds two engines the same sound laid out differently across channels; both must
// classify and learn identically.
TEST (AdaptiveHitEngine, MonoBlocksStandForBothSides)
{
    const auto kicks = performance (HitFixtures::Kind::kick);
    const auto snares = performance (HitFixtures::Kind::snare);
    const auto length = kicks.getNumSamples();

    // Builds a buffer with one channel per function, each sample taken from that function at its
    // index.
    auto layout = [length] (std::initializer_list<std::function<float (int)>> channels)
    {
        juce::AudioBuffer<float> out (static_cast<int> (channels.size()), length);
        int ch = 0;

        for (const auto& f : channels)
        {
            for (int i = 0; i < length; ++i)
                out.setSample (ch, i, f (i));

            ++ch;
        }

        return out;
    };

    auto kick = [&kicks] (int i) { return kicks.getSample (0, i); };
    auto snare = [&snares] (int i) { return snares.getSample (0, i); };
    // The mid signal is the average of the two sides, sample by sample.
    auto mid = [&] (int i) { return (kick (i) + snare (i)) * 0.5f; };
    // Alternates +1 and -1 every sample, a full-scale signal that would change every feature were
    // it read.
    auto junk = [] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; };

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> a, b;
    };

    // A mono layout against the same signal on both sides; left and right sides against their mid;
    // and three channels against their first two.
    const Case cases[] {
        { "mono against the same signal on both sides", layout ({ kick }), layout ({ kick, kick }) },
        { "stereo against its mono mid signal", layout ({ kick, snare }), layout ({ mid }) },
        { "a third channel is not read", layout ({ kick, snare, junk }), layout ({ kick, snare }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AdaptiveHitEngine engineA, engineB;
        engineA.prepare (specAt (rate));
        engineB.prepare (specAt (rate));
        // Both engines learn class 2 during the comparison, so the learned profiles are compared
        // too.
        engineA.learnRequest.store (2);
        engineB.learnRequest.store (2);
        Player playerA { c.a }, playerB { c.b };

        for (int k = 0; k < learnBlocksAt48k; ++k)
        {
            const auto hitA = playerA.next (engineA);
            const auto hitB = playerB.next (engineB);
            ASSERT_EQ (hitA.hitClass, hitB.hitClass) << "block " << k;
            ASSERT_EQ (hitA.confidence, hitB.confidence) << "block " << k;
        }

        ASSERT_EQ (engineA.learnedMask.load(), 2);
        expectSameProfiles (engineA.exportLearnedProfiles(), engineB.exportLearnedProfiles());
    }
}

// How often the blocks of each synthesized hit are reported as each class, before and after the
// engine has learned that hit from one window of the same performance.
TEST (AdaptiveHitEngine, RecognisesSynthesizedHits)
{
    using HitFixtures::Kind;
    // One column per HitClass value, indexed by that value, five in all.
    constexpr int numClasses = 5;
    using Row = std::array<float, numClasses>;

    struct Tally
    {
        Row shares {};
        float ownConfidence = 0.0f; // mean over the blocks reported as the hit's own class
    };

    auto measure = [] (AdaptiveHitEngine& engine, const juce::AudioBuffer<float>& signal, Kind kind)
    {
        // The hit's own class is its kind's index plus one, matching the learn classes 1 to 4.
        const auto own = static_cast<HitClass> (static_cast<int> (kind) + 1);
        // Counts the blocks the hit spans at the start of its slot, rounding up, so only those
        // blocks are tallied and the silence after it is left out.
        const auto hitBlocks =
            static_cast<int> (std::ceil (HitFixtures::durationSeconds (kind) * rate / static_cast<double> (blockSize)));
        Tally tally;
        Player player { signal };
        int counted = 0;

        for (int k = 0; k < performanceHits * slotBlocks; ++k)
        {
            const auto hit = player.next (engine);

            // Blocks past the hit's length in each 24-block slot are skipped.
            if (k % slotBlocks < hitBlocks)
            {
                tally.shares[static_cast<size_t> (hit.hitClass)] += 1.0f;
                ++counted;

                if (hit.hitClass == own)
                    tally.ownConfidence += hit.confidence;
            }
        }

        // Shares still hold block counts here, so the mean confidence is taken before they become
        // fractions.
        const auto ownBlocks = tally.shares[static_cast<size_t> (own)];
        tally.ownConfidence = ownBlocks > 0.0f ? tally.ownConfidence / ownBlocks : 0.0f;

        // Each share becomes the fraction of tallied blocks reported as that class.
        for (auto& r : tally.shares)
            r /= static_cast<float> (counted);

        return tally;
    };

    // Prints one row of the table, the shares as whole percentages and the own confidence to three
    // places.
    auto print = [] (const char* kind, const char* when, const Tally& tally)
    {
        std::cout << std::left << std::setw (10) << kind << std::setw (8) << when << std::right << std::fixed
                  << std::setprecision (0);

        for (auto r : tally.shares)
            std::cout << std::setw (10) << 100.0f * r;

        std::cout << std::setw (12) << std::setprecision (3) << tally.ownConfidence << '\n';
    };

    std::cout << "Share of hit blocks (%) reported as each class, 48 kHz, 512-sample blocks\n"
              << std::left << std::setw (18) << "hit" << std::right << std::setw (10) << "None" << std::setw (10)
              << "Kick" << std::setw (10) << "Snare" << std::setw (10) << "Hi-hat" << std::setw (10) << "Inward K"
              << std::setw (12) << "own conf." << '\n';

    struct Case
    {
        Kind kind;
        float minimumBefore;
    };

    // The lowest share of blocks each hit must be reported as its own class before any learning;
    // the inward K is only measured and printed.
    const Case cases[] {
        { Kind::kick, 0.9f },
        { Kind::snare, 0.6f },
        { Kind::hiHat, 0.9f },
        { Kind::inwardK, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto signal = performance (c.kind);
        const auto own = static_cast<size_t> (c.kind) + 1;

        AdaptiveHitEngine engine;
        engine.prepare (specAt (rate));
        const auto before = measure (engine, signal, c.kind);
        print (HitFixtures::nameOf (c.kind), "before", before);
        EXPECT_GE (before.shares[own], c.minimumBefore) << HitFixtures::nameOf (c.kind);

        if (c.kind == Kind::inwardK)
            continue;

        // Restarts the signal states so the learn pass hears the performance as the first measure
        // did.
        engine.prepare (specAt (rate));
        Player player { signal };
        learnPass (engine, player, static_cast<int> (own));

        // Prepare keeps the profile and starts the signal states afresh, as for the first run.
        engine.prepare (specAt (rate));
        const auto after = measure (engine, signal, c.kind);
        print ("", "after", after);
        // Learning one window of the same performance must not lower the share reported as the
        // hit's own class.
        EXPECT_GE (after.shares[own], before.shares[own]) << HitFixtures::nameOf (c.kind);
    }
}

TEST (AdaptiveHitEngine, ClassifyBlockAllocatesNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    // Mono and stereo sources, so the engine reads both layouts inside the counted scope.
    const auto mono = performance (HitFixtures::Kind::snare);
    const auto stereo = performance (HitFixtures::Kind::kick, 2);
    AdaptiveHitEngine engine;
    engine.prepare (specAt (rate));
    engine.importLearnedProfiles (sampleRecord());

    // The empty buffer and every view are made before counting starts, so their own allocations
    // are not counted.
    const juce::AudioBuffer<float> empty (2, 0);
    // Lengths include 0, 1, odd 333 and 1024, twice the prepared block size.
    const int lengths[] { 0, 1, 7, 32, 512, 1024, 333 };
    std::vector<juce::AudioBuffer<float>> views;

    for (int i = 0; i < 400; ++i)
    {
        const auto& source = i % 3 == 0 ? mono : stereo;
        const auto length = lengths[static_cast<size_t> (i) % std::size (lengths)];
        // The start is taken modulo the length minus 1024, so even a 1024-sample view ends inside
        // its source.
        views.emplace_back (const_cast<float* const*> (source.getArrayOfReadPointers()), source.getNumChannels(),
                            (i * blockSize) % (source.getNumSamples() - 1024), length);
    }

    ScopedAllocationCounter counter;
    // A class 1 window opens within the scope, a clear at view 150 ends it, and a class 3 window
    // opens at view 151.
    engine.learnRequest.store (1);

    // The 400 views average about 273 samples; the 249 after the class 3 request come to about
    // 68000, past the 55200 of the window, so a pass is stored within the scope.
    for (size_t i = 0; i < views.size(); ++i)
    {
        if (i == 150)
            engine.clearRequested.store (true);

        if (i == 151)
            engine.learnRequest.store (3);

        engine.classifyBlock (views[i]);
    }

    // A stereo block of zero samples, classified last, inside the scope.
    engine.classifyBlock (empty);

    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_NE (engine.learnedMask.load(), 0) << "a window should have ended inside the counted scope";
}
