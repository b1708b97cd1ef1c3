/*
 * Tests the three-band dynamics stage on its own. The fixture builds a new harness and stage with
 * full dynamics amount, the "Balanced" limiter speed, the module's run flag set and fixed macro
 * values. Most checks run a dsp::MultibandDynamics reference, updated from the same controls
 * through makeMultibandSettings, beside the stage. They then require the stage to match it, or a
 * dry/wet blend of it. process() returns whether the section ran. The wildcard path or a ramp at
 * rest must return false and leave the block as it was.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/Multiband.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    constexpr double rate = fixtures::StageHarness::rate;
    constexpr int blockSize = fixtures::StageHarness::blockSize;

    // The three-band section alone: full amount, the module fully on, the "Balanced" limiter and
    // macros made by hand. SetUp() again starts a case afresh.
    class MultibandStage : public ::testing::Test
    {
    protected:
        // Both are held by pointer so that SetUp() can rebuild them in the middle of a test.
        std::unique_ptr<fixtures::StageHarness> h;
        std::unique_ptr<Multiband> stage;
        juce::Random random { 21 };

        void SetUp() override
        {
            // The stage is released first, before the harness whose refs() it was built from is
            // replaced.
            stage.reset();
            h = std::make_unique<fixtures::StageHarness>();
            h->parameters.set (ids::amount::dynamics, 1.0f);
            h->parameters.set (ids::output::limiterSpeed, plainValueOf (LimiterSpeed::balanced));
            h->flags.dynRun = true;
            auto& m = h->macros;
            m.beast = 0.6f;
            m.sub = 0.5f;
            m.loudness = 0.4f;
            m.smart = 0.7f;
            m.detail = 0.6f;
            m.smack = 0.5f;
            m.air = 0.3f;
            stage = std::make_unique<Multiband> (h->refs());
            stage->prepare (h->spec());
        }

        juce::AudioBuffer<float> noiseBlock (int channels = 2, float amplitude = 0.3f)
        {
            return fixtures::noiseBlock (random, channels, amplitude);
        }

        // The return value says whether the section ran on this block.
        bool process (juce::AudioBuffer<float>& block) { return stage->process (block, h->context()); }

        // Mirrors the harness's macros and flags into the controls the stage should derive. The
        // limiter speed is fixed to "Balanced" to match SetUp(); the speed test overrides it.
        MultibandControls controls() const
        {
            const auto& m = h->macros;
            MultibandControls c { m.loudness, m.smart, m.beast, m.sub, m.detail, m.smack, m.air };
            c.voiceMode = h->flags.voice;
            c.stageVenue = h->flags.stage;
            c.limiterSpeed = LimiterSpeed::balanced;
            return c;
        }
    };
} // namespace

TEST_F (MultibandStage, VoiceModeRunsTheSectionOnItsOwnCrossovers)
{
    h->flags.voice = true;

    // A loud block (0.9) makes sure the dynamics actually change the signal.
    auto block = noiseBlock (2, 0.9f);
    const auto input = block;
    EXPECT_TRUE (process (block));
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    // In voice mode the first crossover design is expected to sit at 0.707 of full level at 180
    // Hz, at the harness rate.
    EXPECT_NEAR (stage->getDynamics().crossoverDesigns[0].getMagnitudeForFrequency (180.0, rate), 0.707, 1.0e-4);

    // Outside voice mode the low crossover sits at its default.
    EXPECT_EQ (makeMultibandSettings ({}).lowCrossoverHz, dsp::MultibandDynamics::defaultLowCrossoverHz);
}

TEST_F (MultibandStage, MultibandRunsOutsideTheWildcardPathWhileItsModuleRuns)
{
    // Each entry changes the flags in one way that must make the stage skip the section.
    const std::pair<const char*, std::function<void (BlockFlags&)>> skipped[] {
        { "wildcard", [] (BlockFlags& f) { f.wildcard = true; } },
        { "ramp at rest", [] (BlockFlags& f) { f.dynRun = false; } },
    };

    for (const auto& [name, change] : skipped)
    {
        SCOPED_TRACE (name);
        // This rebuilds the fixture so that one entry's flag change does not carry into the next.
        SetUp();
        change (h->flags);
        auto block = noiseBlock();
        const auto input = block;
        EXPECT_FALSE (process (block));
        EXPECT_TRUE (fixtures::sameSamples (block, input));
    }
}

TEST_F (MultibandStage, DynamicsAmountAndRampBlendTheMultiband)
{
    struct Case
    {
        float amount, ramp, wetShare;
    };

    // The expected wet share is amount times ramp: for example 1 × 0.5 gives 0.5, and 0.62 × 1
    // gives 0.62.
    const Case cases[] { { 1.0f, 1.0f, 1.0f }, { 0.62f, 1.0f, 0.62f }, { 1.0f, 0.5f, 0.5f }, { 0.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.amount) + ", ramp " + juce::String (c.ramp));
        SetUp();
        h->parameters.set (ids::amount::dynamics, c.amount);
        h->moduleRamps[dynamicsRamp] = c.ramp;

        // A fresh reference per case, fed the same blocks, supplies the fully wet signal for the
        // blend.
        dsp::MultibandDynamics reference;
        reference.prepare (h->spec());
        reference.reset();

        for (int b = 0; b < 6; ++b)
        {
            auto block = noiseBlock (2, 0.7f);
            auto wet = block;
            const auto dry = block;
            EXPECT_TRUE (process (block));
            // The reference is updated before each block, in step with the stage, which reads its
            // settings every block.
            reference.update (makeMultibandSettings (controls()));
            reference.process (wet);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto expected =
                        (1.0f - c.wetShare) * dry.getSample (ch, i) + c.wetShare * wet.getSample (ch, i);

                    // At shares of 0 and 1 the blend must reduce exactly to the dry or the wet
                    // signal; between them, float rounding is allowed.
                    if (c.wetShare == 1.0f || c.wetShare == 0.0f)
                        ASSERT_EQ (block.getSample (ch, i), expected) << b << ", " << i;
                    else
                        ASSERT_NEAR (block.getSample (ch, i), expected, 1.0e-6f) << b << ", " << i;
                }
        }
    }
}

TEST_F (MultibandStage, TheBandLimitersFollowTheLimiterSpeed)
{
    // The faster the limiter, the higher its ceiling.
    const auto ceiling = [] (LimiterSpeed speed)
    {
        // Only the speed differs from default controls, so the comparison isolates the speed's
        // effect on the threshold of band index 1.
        MultibandControls controls;
        controls.limiterSpeed = speed;
        return makeMultibandSettings (controls).limiterThresholdsDb[1];
    };

    EXPECT_GT (ceiling (LimiterSpeed::punch), ceiling (LimiterSpeed::balanced));
    EXPECT_GT (ceiling (LimiterSpeed::balanced), ceiling (LimiterSpeed::clamp));

    // The stage reads the speed from its parameter: loud blocks come out as a section set up for that
    // speed gives them, and differently for each speed.
    std::vector<std::vector<float>> outputs;

    for (const auto speed : { LimiterSpeed::punch, LimiterSpeed::balanced, LimiterSpeed::clamp })
    {
        SCOPED_TRACE (toIndex (speed));
        SetUp();
        h->parameters.set (ids::output::limiterSpeed, plainValueOf (speed));
        auto settings = controls();
        settings.limiterSpeed = speed;

        dsp::MultibandDynamics reference;
        reference.prepare (h->spec());
        reference.reset();
        reference.update (makeMultibandSettings (settings));

        // Each speed is fed the same seeded noise, so the three outputs can differ only because of
        // the speed.
        juce::Random same { 3 };
        juce::AudioBuffer<float> block (2, blockSize);
        outputs.emplace_back();

        for (int b = 0; b < 20; ++b)
        {
            // Near-full-scale noise (0.95) drives the band limiters.
            fixtures::fillNoise (block, same, 0.95f);
            auto expected = block;
            process (block);
            reference.process (expected);
            ASSERT_TRUE (fixtures::sameSamples (block, expected)) << b;
            outputs.back().insert (outputs.back().end(), block.getReadPointer (0),
                                   block.getReadPointer (0) + blockSize);
        }
    }

    EXPECT_NE (outputs[0], outputs[1]);
    EXPECT_NE (outputs[1], outputs[2]);
}

TEST_F (MultibandStage, AOneChannelBlockRunsOnChannelZero)
{
    auto block = noiseBlock (1, 0.6f);
    const auto input = block;
    EXPECT_TRUE (process (block));

    // The block keeps one channel, is changed, and contains none of the samples the fixtures count
    // as bad.
    EXPECT_EQ (block.getNumChannels(), 1);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    EXPECT_EQ (fixtures::countBadSamples (block), 0);
}

TEST_F (MultibandStage, AnEmptyBlockLeavesTheSectionAsItWas)
{
    // An empty block between two halves of a stream changes nothing of what the second half gives.
    fixtures::StageHarness other;
    // A second harness and stage get the same dynamics amount, run flag and macros, but never see
    // an empty block.
    other.parameters.set (ids::amount::dynamics, 1.0f);
    other.flags.dynRun = true;
    other.macros = h->macros;
    Multiband without { other.refs() };
    without.prepare (other.spec());

    for (int b = 0; b < 3; ++b)
    {
        auto block = noiseBlock();
        auto copy = block;
        process (block);
        without.process (copy, other.context());
        ASSERT_TRUE (fixtures::sameSamples (block, copy)) << b;

        juce::AudioBuffer<float> empty (2, 0);
        // An empty block still counts as run, and the exact match with the other stage on the next
        // block shows it left no trace.
        EXPECT_TRUE (process (empty));
    }
}
