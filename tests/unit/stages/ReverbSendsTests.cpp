/*
 * Tests for the reverb sends stage and the functions it is configured by. The room functions turn
 * global controls plus each room's own decay, damping and low cut into clamped settings, and
 * sendDuckShare, duckLevel and flavourSendLevel give the ducking and the Flavour send curve. A
 * ReverbSends stage is built from a StageHarness whose flags, macros, parameters and ramps are set
 * before refs(), prepared with its spec, then fed blocks through process() with the context and a
 * duck level. As the reverbs are linear, most checks compare what two stages fed the same noise
 * add to it.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/ReverbSends.h"

#include <gtest/gtest.h>

#include <functional>

using fixtures::noiseBlock;

namespace
{
    // Both sends open: the reverb module running and both macros up.
    void openBothSends (fixtures::StageHarness& h)
    {
        // Live Space follows live and Flavour follows flavourTaper: the duck test zeroes one of
        // them to hear the other alone.
        h.flags.revRun = true;
        h.macros.live = 0.7f;
        h.macros.flavourTaper = 0.6f;
        h.macros.flavourKnob = 0.4f;
    }

} // namespace

// Rows left as {} have decaySeconds 0 and are skipped, so each case checks one room. Tops and
// floors show the clamps: decay at least 0.3 s (at most 8 s for the live room), live damping 1500
// to 12000 Hz, flavour damping 1200 to 9800 Hz, low cut 20 to 600 Hz.
TEST (ReverbSendSettings, RoomsFollowTheirOwnAndTheGlobalControls)
{
    struct Case
    {
        const char* name;
        GlobalReverbControls global;
        float decay, damping, lowCut;
        ReverbRoom live, flavour;
    };

    const GlobalReverbControls defaults { 2.1f, 6800.0f, 95.0f };
    const Case cases[] {
        { "live defaults", defaults, 1.6f, 7600.0f, 105.0f, { 1.6f, 5500.0f, 105.0f }, {} },
        { "flavour defaults", defaults, 3.6f, 5400.0f, 130.0f, {}, { 3.6f, 3350.0f, 130.0f } },
        { "decay held at 8 s", { 4.2f, 6800.0f, 95.0f }, 4.5f, 1200.0f, 20.0f, { 8.0f, 1500.0f, 20.0f }, {} },
        { "live tops", { 2.1f, 18000.0f, 600.0f }, 0.3f, 18000.0f, 600.0f, { 0.3f, 12000.0f, 600.0f }, {} },
        { "live floors", { 0.3f, 1200.0f, 20.0f }, 0.3f, 1200.0f, 20.0f, { 0.3f, 1500.0f, 20.0f }, {} },
        { "flavour tops", { 2.1f, 18000.0f, 600.0f }, 0.3f, 18000.0f, 600.0f, {}, { 0.3f, 9800.0f, 600.0f } },
        { "flavour floors", { 0.3f, 1200.0f, 20.0f }, 0.3f, 1200.0f, 20.0f, {}, { 0.3f, 1200.0f, 20.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto live = liveReverbRoom (c.global, c.decay, c.damping, c.lowCut);
        const auto flavour = flavourReverbRoom (c.global, c.decay, c.damping, c.lowCut);

        for (const auto& [room, expected] : { std::pair { live, c.live }, std::pair { flavour, c.flavour } })
        {
            if (expected.decaySeconds == 0.0f)
                continue;

            EXPECT_NEAR (room.decaySeconds, expected.decaySeconds, 1.0e-5f);
            EXPECT_NEAR (room.dampingHz, expected.dampingHz, 0.01f);
            EXPECT_NEAR (room.lowCutHz, expected.lowCutHz, 1.0e-3f);
        }
    }
}

// All four share checks agree with 1 − first × duck × weight, e.g. 1 − 0.5 × 0.4 = 0.8; a first
// argument of 0 leaves the whole send.
TEST (ReverbSendSettings, DuckLimitsAndTheFlavourCurve)
{
    // A loud block holds the duck at 0.96: 4 % of the Live Space send is left, and 1 - 0.96 x 0.88
    // of the Flavour send.
    EXPECT_NEAR (sendDuckShare (1.0f, 0.96f, 1.0f), 0.04f, 1.0e-6f);
    EXPECT_NEAR (sendDuckShare (1.0f, 0.96f, 0.88f), 0.1552f, 1.0e-6f);
    EXPECT_FLOAT_EQ (sendDuckShare (0.0f, 0.96f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (sendDuckShare (0.5f, 0.4f, 1.0f), 0.8f);

    // duckLevel takes a sum of squares and a sample count: a mean square of 1 (full scale) gives
    // 0.96, one of 0.0001 (-40 dB) gives 0.06, and zero samples give 0 instead of a division by
    // zero.
    EXPECT_FLOAT_EQ (duckLevel (128.0 * 1.0, 128), 0.96f); // full scale
    EXPECT_FLOAT_EQ (duckLevel (128.0 * 0.0001, 128), 0.06f);
    EXPECT_FLOAT_EQ (duckLevel (0.0, 0), 0.0f);

    // The checks trace two pieces meeting at 0.2 → 0.08: below, 0.08 × (x / 0.2)^2.2, so 0.1 gives
    // 0.08 × 0.5^2.2; above, 0.08 + 0.92 × ((x − 0.2) / 0.8)^1.65, so 0.6 gives 0.08 + 0.92 ×
    // 0.5^1.65, reaching 1 at 1.
    EXPECT_FLOAT_EQ (flavourSendLevel (0.0f), 0.0f);
    EXPECT_NEAR (flavourSendLevel (0.1f), 0.08f * std::pow (0.5f, 2.2f), 1.0e-7f);
    EXPECT_FLOAT_EQ (flavourSendLevel (0.2f), 0.08f);
    EXPECT_NEAR (flavourSendLevel (0.6f), 0.08f + 0.92f * std::pow (0.5f, 1.65f), 1.0e-6f);
    EXPECT_FLOAT_EQ (flavourSendLevel (1.0f), 1.0f);
}

TEST (ReverbSendsStage, DefaultSendsSetBothReverbsToTheirRooms)
{
    fixtures::StageHarness h;
    openBothSends (h);
    ReverbSends stage (h.refs());
    stage.prepare (h.spec());
    juce::Random random (17);
    auto block = noiseBlock (random, 2, 0.5f);
    // A duck level of 0 leaves both sends whole.
    stage.process (block, h.context(), 0.0f);

    const std::pair<const dsp::FdnReverb*, ReverbRoom> reverbs[] {
        { &stage.getLiveReverb(), { 1.6f, 5500.0f, 105.0f } },
        { &stage.getFlavourReverb(), { 3.6f, 3350.0f, 130.0f } }
    };
    // The sizes are pinned, and a reference reverb of the same size given the same room must reach
    // the same feedback and damping targets as the stage's, with no pre-delay.
    const float sizes[] { ReverbSends::liveReverbSize, ReverbSends::flavourReverbSize };
    EXPECT_EQ (sizes[0], 0.84f);
    EXPECT_EQ (sizes[1], 1.56f);

    for (size_t i = 0; i < 2; ++i)
    {
        dsp::FdnReverb reference (sizes[i]);
        reference.prepare (h.spec());
        const auto& room = reverbs[i].second;
        reference.setParameters ({ room.decaySeconds, 0.0f, room.dampingHz, room.lowCutHz });

        EXPECT_EQ (reverbs[i].first->getSize(), sizes[i]) << i;
        EXPECT_FLOAT_EQ (reverbs[i].first->getFeedbackTarget(), reference.getFeedbackTarget()) << i;
        EXPECT_FLOAT_EQ (reverbs[i].first->getDampingTarget(), reference.getDampingTarget()) << i;
        EXPECT_EQ (reverbs[i].first->getPreDelaySamples(), 0) << i;
    }
}

// The reverb's output is linear in its send, so what a ducked send adds is the unducked send's
// addition times the share the duck leaves.
TEST (ReverbSendsStage, TheDuckScalesWhatEachReverbAdds)
{
    struct Case
    {
        const char* name;
        bool live;
        float share;
    };

    // Under a 0.96 duck Live Space keeps 1 − 0.96 = 0.04 of its send and Flavour 1 − 0.96 × 0.88 =
    // 0.1552.
    const Case cases[] { { "Live Space", true, 0.04f }, { "Flavour", false, 1.0f - 0.96f * 0.88f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fixtures::StageHarness h;
        openBothSends (h);
        (c.live ? h.macros.flavourTaper : h.macros.live) = 0.0f;
        // Two stages on one harness, fed identical noise, differ only in the duck level passed to
        // process().
        ReverbSends open (h.refs()), ducked (h.refs());
        open.prepare (h.spec());
        ducked.prepare (h.spec());
        juce::Random random (17);
        double openSum = 0.0, duckedSum = 0.0;

        for (int b = 0; b < 200; ++b)
        {
            auto full = noiseBlock (random, 2, 0.3f);
            const auto input = full;
            auto less = full;
            open.process (full, h.context(), 0.0f);
            ducked.process (less, h.context(), 0.96f);

            for (int i = 0; i < h.blockSize; ++i)
            {
                // Output minus input is what the reverbs added, summed as magnitudes on the left
                // channel over 200 blocks.
                openSum += std::abs (full.getSample (0, i) - input.getSample (0, i));
                duckedSum += std::abs (less.getSample (0, i) - input.getSample (0, i));
            }
        }

        // The reverb must really add something, or the ratio below would compare rounding noise.
        ASSERT_GT (openSum, 1.0);
        EXPECT_NEAR (duckedSum / openSum, c.share, 1.0e-3 * c.share);
    }
}

// Both sends scale with the reverb amount and the module's ramp: half of either adds half.
TEST (ReverbSendsStage, TheAmountAndTheRampScaleWhatTheReverbsAdd)
{
    struct Case
    {
        const char* name;
        float amount, ramp;
    };

    // Each case halves one factor; the 0.3 duck is the same on both stages and cancels out of the
    // ratio.
    const Case cases[] { { "half the amount", 0.5f, 1.0f }, { "ramp half way", 1.0f, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fixtures::StageHarness full, scaled;

        for (auto* h : { &full, &scaled })
            openBothSends (*h);

        // Only the scaled harness changes; reverbRamp picks that harness's reverb entry among its
        // module ramps.
        scaled.parameters.set (ids::amount::reverb, c.amount);
        scaled.moduleRamps[reverbRamp] = c.ramp;
        ReverbSends fullStage (full.refs()), scaledStage (scaled.refs());
        fullStage.prepare (full.spec());
        scaledStage.prepare (scaled.spec());
        juce::Random random (12);
        double fullSum = 0.0, scaledSum = 0.0;

        for (int b = 0; b < 200; ++b)
        {
            auto block = noiseBlock (random, 2, 0.3f);
            const auto input = block;
            auto other = block;
            fullStage.process (block, full.context(), 0.3f);
            scaledStage.process (other, scaled.context(), 0.3f);

            for (int i = 0; i < full.blockSize; ++i)
            {
                // The right channel this time, so both channels of the stage are covered between
                // the tests.
                fullSum += std::abs (block.getSample (1, i) - input.getSample (1, i));
                scaledSum += std::abs (other.getSample (1, i) - input.getSample (1, i));
            }
        }

        ASSERT_GT (fullSum, 1.0);
        EXPECT_NEAR (scaledSum / fullSum, 0.5, 1.0e-3 * 0.5);
    }
}

// A one-channel block feeds its channel to both inputs of each reverb and keeps the left output (the
// mono path rounds apart from the stereo one by a few float steps).
TEST (ReverbSendsStage, AOneChannelBlockHearsTheLeftSideOfItsOwnStereoCopy)
{
    fixtures::StageHarness h;
    openBothSends (h);
    ReverbSends mono (h.refs()), stereo (h.refs());
    mono.prepare (h.spec());
    stereo.prepare (h.spec());
    juce::Random random (4);
    bool added = false;

    for (int b = 0; b < 40; ++b)
    {
        auto block = noiseBlock (random, 1, 0.3f);
        const auto input = block;
        // The twin carries the mono samples on both channels, the stereo form of the same input.
        juce::AudioBuffer<float> twin (2, h.blockSize);
        twin.copyFrom (0, 0, block, 0, 0, h.blockSize);
        twin.copyFrom (1, 0, block, 0, 0, h.blockSize);
        mono.process (block, h.context(), 0.2f);
        stereo.process (twin, h.context(), 0.2f);

        for (int i = 0; i < h.blockSize; ++i)
            ASSERT_NEAR (block.getSample (0, i), twin.getSample (0, i), 1.0e-5f) << b << ", " << i;

        // At least one block must differ from its input, or matching the twin would prove nothing.
        added = added || ! fixtures::sameSamples (block, input);
    }

    EXPECT_TRUE (added);
}

// Each case closes one condition on top of both open sends; 0.0001 puts both macros below the
// stage's thresholds. Every block must come back bit-identical.
TEST (ReverbSendsStage, StaysOffInVoiceModeOnTheWildcardPathAtRestAndBelowTheMacroThresholds)
{
    const std::pair<const char*, std::function<void (fixtures::StageHarness&)>> cases[] {
        { "voice mode", [] (fixtures::StageHarness& h) { h.flags.voice = true; } },
        { "wildcard", [] (fixtures::StageHarness& h) { h.flags.wildcard = true; } },
        { "reverb ramp at rest", [] (fixtures::StageHarness& h) { h.flags.revRun = false; } },
        { "sends off", [] (fixtures::StageHarness& h) { h.macros.live = h.macros.flavourTaper = 0.0001f; } },
    };

    juce::Random random (8);

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        fixtures::StageHarness h;
        openBothSends (h);
        change (h);
        ReverbSends stage (h.refs());
        stage.prepare (h.spec());

        for (int b = 0; b < 4; ++b)
        {
            auto block = noiseBlock (random, 2, 0.5f);
            const auto input = block;
            stage.process (block, h.context(), 0.0f);
            ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
        }
    }
}
