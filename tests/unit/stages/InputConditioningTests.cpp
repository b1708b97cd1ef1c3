#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/InputConditioning.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int blockSize = fixtures::StageHarness::blockSize;

    // The stage alone with everything passing through unless a test turns it on: the anti-pop filter
    // fully blended out, no gate macro and unity input gain.
    class InputConditioningStage : public ::testing::Test
    {
    protected:
        fixtures::StageHarness h;
        InputConditioning stage { h.refs() };
        juce::Random random { 5 };

        void SetUp() override
        {
            h.parameters.set (ids::amount::antiPop, 0.0f);
            h.parameters.set (ids::input::gain, 0.0f);
            stage.prepare (h.spec());
        }

        juce::AudioBuffer<float> noiseBlock (int channels = 2, float amplitude = 0.3f, int length = blockSize)
        {
            juce::AudioBuffer<float> buffer (channels, length);
            fixtures::fillNoise (buffer, random, amplitude);
            return buffer;
        }

        void process (juce::AudioBuffer<float>& block) { stage.process (block, h.context()); }
    };
} // namespace

TEST_F (InputConditioningStage, WithEverythingOffTheBlockPassesUnchanged)
{
    for (const int channels : { 1, 2 })
        for (int b = 0; b < 8; ++b)
        {
            auto block = noiseBlock (channels);
            const auto input = block;
            process (block);
            ASSERT_TRUE (fixtures::sameSamples (block, input)) << channels << ", " << b;
        }
}

TEST_F (InputConditioningStage, AntiPopAtFullStrengthTakesAwayADcOffset)
{
    h.parameters.set (ids::amount::antiPop, 1.0f);
    juce::AudioBuffer<float> dc (2, blockSize);

    for (int b = 0; b < 800; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, blockSize);

        process (dc);
    }

    EXPECT_LT (std::abs (dc.getSample (0, blockSize - 1)), 0.01f);
    EXPECT_LT (std::abs (dc.getSample (1, blockSize - 1)), 0.01f);
}

TEST_F (InputConditioningStage, AntiPopStrengthBlendsTheFilteredBlockWithItsInput)
{
    // The same noise through a stage at full strength and one at half: the half-strength block lies
    // midway between its input and the fully filtered one.
    fixtures::StageHarness full;
    full.parameters.set (ids::amount::antiPop, 1.0f);
    full.parameters.set (ids::input::gain, 0.0f);
    InputConditioning fullStage { full.refs() };
    fullStage.prepare (full.spec());

    h.parameters.set (ids::amount::antiPop, 0.5f);

    for (int b = 0; b < 4; ++b)
    {
        auto block = noiseBlock();
        const auto input = block;
        auto filtered = block;
        process (block);
        fullStage.process (filtered, full.context());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (block.getSample (c, i), 0.5f * (input.getSample (c, i) + filtered.getSample (c, i)),
                             1.0e-6f)
                    << b << ", " << i;
    }
}

TEST_F (InputConditioningStage, ThePopFilterAndTheStageRaiseTheAntiPopCutOff)
{
    // A 50 Hz tone through the full-strength filter: the higher the cut-off, the less of it is left.
    h.parameters.set (ids::amount::antiPop, 1.0f);

    const auto levelAfter = [this] (bool pop, bool stageVenue)
    {
        h.flags.pop = pop;
        h.flags.stage = stageVenue;
        stage.prepare (h.spec());
        juce::AudioBuffer<float> block (2, blockSize);
        double phase = 0.0, sumOfSquares = 0.0;

        // The last 15 blocks hold two whole periods.
        for (int b = 0; b < 45; ++b)
        {
            for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 50.0 / h.rate)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, 0.5f * (float) std::sin (phase));

            process (block);

            if (b >= 30)
                for (int i = 0; i < blockSize; ++i)
                    sumOfSquares += (double) block.getSample (0, i) * block.getSample (0, i);
        }

        return sumOfSquares;
    };

    const auto plain = levelAfter (false, false), atStage = levelAfter (false, true);
    const auto withPop = levelAfter (true, false), both = levelAfter (true, true);
    EXPECT_GT (plain, atStage);
    EXPECT_GT (atStage, withPop);
    EXPECT_GT (withPop, both);
}

TEST_F (InputConditioningStage, TheGateRunsOnlyAboveTheSmallestMacroValue)
{
    const auto quietLevel = [this] (float gateMacro)
    {
        h.macros.gate = gateMacro;
        stage.prepare (h.spec());
        juce::AudioBuffer<float> block (2, blockSize);
        float level = 0.0f;

        for (int b = 0; b < 80; ++b)
        {
            fixtures::fillNoise (block, random, 0.001f); // -60 dBFS
            process (block);
            level = block.getRMSLevel (0, 0, blockSize);
        }

        return level;
    };

    // At 0.01 and below the gate does not run at all.
    EXPECT_NEAR (quietLevel (0.01f), 0.001f / std::sqrt (3.0f), 0.0002f);

    // At full the threshold is -26 dB, far above the signal: the gate closes.
    EXPECT_LT (quietLevel (1.0f), 0.0002f);
}

TEST (GateMacro, AVeryLowKnobStaysBelowTheGatesSmallestValueAndAFullOneReachesIt)
{
    // The knob reaches the stage through the macro mapping: a knob this low leaves the gate out, a
    // knob at full gives the -26 dB threshold.
    const auto gateMacro = [] (float knob)
    {
        MacroKnobs knobs;
        knobs.gateOn = true;
        knobs.gate = knob;
        return mapMacros (knobs, ResponseProfile::balanced).gate;
    };

    EXPECT_LE (gateMacro (0.0001f), 0.01f);
    EXPECT_FLOAT_EQ (gateMacro (1.0f), 1.0f);
}

TEST_F (InputConditioningStage, InputGainScalesTheBlockExceptOnTheWildcardPath)
{
    h.parameters.set (ids::input::gain, 6.0f);

    auto block = noiseBlock();
    const auto input = block;
    process (block);

    for (int c = 0; c < 2; ++c)
        for (const int i : { 0, 10, blockSize - 1 })
            EXPECT_NEAR (block.getSample (c, i), input.getSample (c, i) * std::pow (10.0f, 6.0f / 20.0f), 1.0e-6f);

    // The wildcard path skips the whole stage, anti-pop and gate included.
    h.flags.wildcard = true;
    h.macros.gate = 1.0f;
    h.parameters.set (ids::amount::antiPop, 1.0f);
    block = input;
    process (block);
    EXPECT_TRUE (fixtures::sameSamples (block, input));
}

TEST_F (InputConditioningStage, AOneChannelBlockIsConditionedOnChannelZero)
{
    h.parameters.set (ids::input::gain, -6.0f);
    h.parameters.set (ids::amount::antiPop, 1.0f);
    h.macros.gate = 0.5f;

    auto block = noiseBlock (1);
    const auto input = block;
    process (block);

    EXPECT_EQ (block.getNumChannels(), 1);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    EXPECT_LT (block.getRMSLevel (0, 0, blockSize), input.getRMSLevel (0, 0, blockSize));
    EXPECT_EQ (fixtures::countBadSamples (block), 0);
}

TEST_F (InputConditioningStage, AnEmptyBlockLeavesTheFilterAsItWas)
{
    // An empty block between two halves of a stream changes nothing of what the second half gives.
    h.parameters.set (ids::amount::antiPop, 1.0f);
    fixtures::StageHarness other;
    other.parameters.set (ids::amount::antiPop, 1.0f);
    other.parameters.set (ids::input::gain, 0.0f);
    InputConditioning without { other.refs() };
    without.prepare (other.spec());

    for (int b = 0; b < 3; ++b)
    {
        auto block = noiseBlock();
        auto copy = block;
        process (block);
        without.process (copy, other.context());
        ASSERT_TRUE (fixtures::sameSamples (block, copy)) << b;

        juce::AudioBuffer<float> empty (2, 0);
        process (empty);
    }
}
