#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/TransientShaper.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    constexpr double rate = fixtures::StageHarness::rate;
    constexpr int blockSize = fixtures::StageHarness::blockSize;

    // A low tone that starts abruptly and holds, then stops: attacks and sustains for the shaper's
    // 160 Hz detector, 0.25 s per period.
    float toneBurst (int sampleIndex)
    {
        const auto position = sampleIndex % 12000;
        return position < 2400
                   ? 0.0f
                   : 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 70.0 * (double) position / rate);
    }

    // One shaper with its own parameters and block context: switched on, at the transient pair's
    // defaults.
    struct Shaper
    {
        fixtures::StageHarness h;
        TransientShaper stage { h.refs() };

        Shaper()
        {
            h.parameters.set (ids::knobOn::punch, 1.0f);
            h.macros.attack = 0.38f;
            h.macros.sustain = 0.66f;
            stage.prepare (h.spec());
        }

        void process (juce::AudioBuffer<float>& block) { stage.process (block, h.context()); }
    };

    // The shaper alone; SetUp() again starts a case afresh.
    class TransientShaperStage : public ::testing::Test
    {
    protected:
        std::unique_ptr<Shaper> shaper;
        juce::Random random { 21 };
        int sample = 0;

        void SetUp() override
        {
            shaper = std::make_unique<Shaper>();
            sample = 0;
        }

        fixtures::StageHarness& h() { return shaper->h; }
        TransientShaper& stage() { return shaper->stage; }

        // The next block of tone bursts, on every channel.
        juce::AudioBuffer<float> nextBurstBlock (int channels = 2)
        {
            juce::AudioBuffer<float> block (channels, blockSize);

            for (int i = 0; i < blockSize; ++i, ++sample)
                for (int c = 0; c < channels; ++c)
                    block.setSample (c, i, toneBurst (sample));

            return block;
        }

        // Shapes tone bursts for a while, so that the envelopes and the gain are far from rest.
        void shapeForAWhile (int numBlocks = 200)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                auto block = nextBurstBlock();
                shaper->process (block);
            }
        }
    };
} // namespace

TEST_F (TransientShaperStage, NeutralTransientPairSettlesToTheInput)
{
    juce::ScopedNoDenormals noDenormals;

    const std::pair<const char*, std::function<void (fixtures::StageHarness&)>> neutral[] {
        { "switch off",
          [] (fixtures::StageHarness& s)
          {
              s.parameters.set (ids::knobOn::punch, 0.0f);
              s.macros.attack = 0.0f;
              s.macros.sustain = 1.0f;
          } },
        { "attack 0, sustain 1",
          [] (fixtures::StageHarness& s)
          {
              s.macros.attack = 0.0f;
              s.macros.sustain = 1.0f;
          } },
    };

    for (const auto& [name, makeNeutral] : neutral)
    {
        SCOPED_TRACE (name);
        SetUp();
        h().macros.attack = 1.0f;
        shapeForAWhile();

        ASSERT_NE (stage().getGainDb (0), 0.0f);
        makeNeutral (h());
        auto previousDistance = std::abs (stage().getGainDb (0));

        // Two seconds: the gain glides monotonically back to exactly 0 dB.
        for (int b = 0; b < 750; ++b)
        {
            auto block = nextBurstBlock();
            const auto input = block;
            shaper->process (block);
            const auto distance = std::abs (stage().getGainDb (0));
            ASSERT_LE (distance, previousDistance) << b;
            previousDistance = distance;

            if (b == 749)
            {
                EXPECT_TRUE (fixtures::sameSamples (block, input));
            }
        }

        // The glide ends where its step flushes to zero, far below any audible gain.
        EXPECT_LT (std::abs (stage().getGainDb (0)), 1.0e-30f);
        EXPECT_LT (std::abs (stage().getGainDb (1)), 1.0e-30f);
    }
}

TEST_F (TransientShaperStage, TransientGainStaysWithinWhatAttackAndSustainAllow)
{
    struct Case
    {
        float attack, sustain;
        float lowestDb, highestDb; // bounds of the shaper's gain
        float mustReachDb;         // a gain the tone bursts must drive it to (or beyond)
    };

    // Attack 1 with sustain 1 leaves no cut term: only boosts, up to +5.8 dB. Attack 0 with sustain 0
    // leaves only the cut, at most 6.4 x 0.22 dB (the tone's ripple keeps it to about half of that).
    const Case cases[] { { 1.0f, 1.0f, 0.0f, 5.8f, 3.0f }, { 0.0f, 0.0f, -1.408f, 0.0f, -0.4f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attack) + ", " + juce::String (c.sustain));
        SetUp();
        h().macros.attack = c.attack;
        h().macros.sustain = c.sustain;
        auto lowest = 0.0f, highest = 0.0f;

        for (int b = 0; b < 400; ++b)
        {
            auto block = nextBurstBlock();
            const auto input = block;
            shaper->process (block);

            for (int i = 0; i < blockSize; ++i)
                if (std::abs (input.getSample (0, i)) > 1.0e-3f)
                {
                    const auto gainDb = 20.0f * std::log10 (block.getSample (0, i) / input.getSample (0, i));
                    lowest = std::min (lowest, gainDb);
                    highest = std::max (highest, gainDb);
                }
        }

        EXPECT_GE (lowest, c.lowestDb - 1.0e-4f);
        EXPECT_LE (highest, c.highestDb + 1.0e-4f);
        EXPECT_TRUE (c.mustReachDb > 0.0f ? highest >= c.mustReachDb : lowest <= c.mustReachDb)
            << lowest << " .. " << highest;
    }
}

TEST_F (TransientShaperStage, BlockEqualsItsSampleBySampleForm)
{
    // One shaper shapes whole blocks; the other takes each block's settings from an empty block and
    // then runs transientShaperGain() sample by sample. The pair switches from the default to a hard
    // attack and then off, so the active, the decaying and the settled paths all run.
    Shaper bySample;

    for (int b = 0; b < 600; ++b)
    {
        for (auto* s : { &h(), &bySample.h })
        {
            s->macros.attack = b < 200 ? 0.38f : (b < 400 ? 1.0f : 0.0f);
            s->macros.sustain = b < 200 ? 0.66f : 1.0f;
        }

        const auto channels = b % 50 == 7 ? 1 : 2;
        juce::AudioBuffer<float> block (channels, blockSize);

        for (int i = 0; i < blockSize; ++i, ++sample)
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, toneBurst (sample) * (c == 0 ? 1.0f : 0.7f));

        auto expected = block;
        shaper->process (block);

        juce::AudioBuffer<float> empty (channels, 0);
        bySample.process (empty);
        const auto shape = makeTransientShape (true, bySample.h.macros.attack, bySample.h.macros.sustain);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                expected.setSample (c, i, bySample.stage.transientShaperGain (c, expected.getSample (c, i), shape));

        ASSERT_TRUE (fixtures::sameSamples (block, expected)) << "block " << b;
    }
}

TEST_F (TransientShaperStage, ARoundingLevelChangeOfItsInputStaysAtRoundingLevel)
{
    // As saturation computed with fast or exact math may leave it: one shaper hears the signal 1e-7
    // louder. A float 160 Hz detector would make the gain follow such last-bit differences.
    Shaper other;
    auto largest = 0.0f;

    for (int b = 0; b < 400; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        fixtures::fillNoise (block, random, 0.05f);

        for (int i = 0; i < blockSize; ++i, ++sample)
            for (int c = 0; c < 2; ++c)
                block.addSample (c, i, toneBurst (sample));

        auto louder = block;
        louder.applyGain (1.0f + 1.0e-7f);
        shaper->process (block);
        other.process (louder);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max (largest, std::abs (block.getSample (c, i) - louder.getSample (c, i)));
    }

    EXPECT_LT (largest, 1.0e-6f);
}

TEST_F (TransientShaperStage, VoiceModeAndTheWildcardPathLeaveBlockAndShaperAlone)
{
    const std::pair<const char*, std::function<void (BlockFlags&)>> skipped[] {
        { "voice mode", [] (BlockFlags& f) { f.voice = true; } },
        { "wildcard", [] (BlockFlags& f) { f.wildcard = true; } },
    };

    for (const auto& [name, change] : skipped)
    {
        SCOPED_TRACE (name);
        SetUp();

        // A twin hears the same stream except the skipped block.
        Shaper twin;

        for (int b = 0; b < 100; ++b)
        {
            auto block = nextBurstBlock();
            auto copy = block;
            shaper->process (block);
            twin.process (copy);
        }

        const auto gainDb = stage().getGainDb (0);
        ASSERT_NE (gainDb, 0.0f);

        change (h().flags);
        auto block = nextBurstBlock();
        const auto input = block;
        shaper->process (block);
        EXPECT_TRUE (fixtures::sameSamples (block, input));
        EXPECT_EQ (stage().getGainDb (0), gainDb);

        // Detector, envelopes and gain are where the block found them: from here on the two agree.
        h().flags = BlockFlags {};

        for (int b = 0; b < 20; ++b)
        {
            auto next = nextBurstBlock();
            auto copy = next;
            shaper->process (next);
            twin.process (copy);
            ASSERT_TRUE (fixtures::sameSamples (next, copy)) << b;
        }
    }
}

TEST_F (TransientShaperStage, AOneChannelBlockIsShapedOnChannelZeroOnly)
{
    shapeForAWhile (100);
    const auto rightGainDb = stage().getGainDb (1);
    ASSERT_NE (rightGainDb, 0.0f);

    // The next block of the stream, on its first channel only, with an attack in it.
    sample = 2400 + 24000;
    auto block = nextBurstBlock (1);
    const auto input = block;
    shaper->process (block);

    EXPECT_EQ (block.getNumChannels(), 1);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    EXPECT_EQ (fixtures::countBadSamples (block), 0);
    EXPECT_EQ (stage().getGainDb (1), rightGainDb);
}

TEST_F (TransientShaperStage, AnEmptyBlockLeavesTheShaperAsItWas)
{
    shapeForAWhile (100);
    const float gains[] { stage().getGainDb (0), stage().getGainDb (1) };

    juce::AudioBuffer<float> empty (2, 0);
    shaper->process (empty);

    EXPECT_EQ (stage().getGainDb (0), gains[0]);
    EXPECT_EQ (stage().getGainDb (1), gains[1]);
}

TEST_F (TransientShaperStage, AResetBringsTheShaperBackToRest)
{
    shapeForAWhile (100);
    ASSERT_FALSE (stage().isTransientShaperSettled (0));

    stage().reset();
    EXPECT_EQ (stage().getGainDb (0), 0.0f);
    EXPECT_EQ (stage().getGainDb (1), 0.0f);
    EXPECT_TRUE (stage().isTransientShaperSettled (0));
    EXPECT_TRUE (stage().isTransientShaperSettled (1));
}

TEST (TransientShape, ShapesOnlyWhileSwitchedOnAndAwayFromTheNeutralPair)
{
    struct Case
    {
        bool punchOn;
        float attack, sustain;
        bool active;
    };

    const Case cases[] { { true, 0.38f, 0.66f, true },
                         { true, 0.0f, 1.0f, false },
                         { true, 0.5f, 1.0f, true },
                         { true, 0.0f, 0.5f, true },
                         { false, 0.38f, 0.66f, false } };

    for (const auto& c : cases)
        EXPECT_EQ (makeTransientShape (c.punchOn, c.attack, c.sustain).active, c.active)
            << c.punchOn << ", " << c.attack << ", " << c.sustain;

    // The neutral pair makes no attack and keeps the sustain.
    const auto neutral = makeTransientShape (true, 0.0f, 1.0f);
    EXPECT_EQ (neutral.attack, 0.0f);
    EXPECT_FLOAT_EQ (neutral.sustain, 1.0f);
}

// A chain that resumes after it stood still brings the shaper a signal its envelopes never followed:
// while it resumes, the slow envelope catches up, so that a steady tone is not lifted as a hit.
TEST_F (TransientShaperStage, ResumingOnASteadyToneLiftsItNoMoreThanTheSettledShaper)
{
    const auto steadyTone = [] (int sampleIndex)
    { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 70.0 * (double) sampleIndex / rate); };

    // The highest gain over the blocks from `from` to `to`, with the first resumingBlocks resuming.
    const auto highestGainDb = [&] (int resumingBlocks, int from, int to)
    {
        SetUp();
        auto highest = -100.0f;

        for (int b = 0; b < to; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);

            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, steadyTone (b * blockSize + i));

            h().flags.resuming = b < resumingBlocks;
            shaper->process (block);

            if (b >= from)
                highest = std::max (highest, stage().getGainDb (0));
        }

        return highest;
    };

    // Two seconds settle the shaper on the tone; the last half second shows its steady gain.
    const auto settled = highestGainDb (0, 562, 750);
    // The first half second after a resume of 20 ms, from envelopes at rest.
    const auto resumed = highestGainDb (8, 0, 188);
    EXPECT_LT (resumed, settled + 0.5f);

    // Not resuming, the same start is an onset, and the shaper lifts it as one.
    EXPECT_GT (highestGainDb (0, 0, 188), settled + 3.0f);
}
