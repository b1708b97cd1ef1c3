/*
 * Tests the enhancer-side steps of `LiveMasterProcessor`: the pure setting functions (bus
 * compressor, makeup, air exciter, width, reverb rooms, duck and flavour-send curves) and the
 * per-block `run…` methods, each driven alone. The setting tests compare fixed inputs against
 * expected numbers. The stage tests rebuild each step from framework filters or standard
 * functions, run it sample by sample next to the processor, and compare outputs and the
 * processor's exposed filter state. The `EnhancerStages` fixture sets flags and macros by hand and
 * sets every module ramp to 1, so each `run…` call acts at full strength unless a test changes it.
 */
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // These must match the rate and block size the base fixture prepares with, since the reference
    // filters and reverbs below are built from them.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;

    // The enhancer, bus compressor and send steps driven alone, with macros made by hand and every
    // module fully on.
    class EnhancerStages : public fixtures::StageTest
    {
    protected:
        // Several tests call `SetUp()` again inside a loop. This reruns the base setup and
        // restores these hand-made values, so each case starts from the same state.
        void SetUp() override
        {
            StageTest::SetUp();
            flags.dynRun = flags.revRun = flags.widthRun = true;
            macros.loudness = 0.4f;
            macros.smart = 0.7f;
            macros.sub = 0.6f;
            macros.air = 0.5f;
            macros.width = 0.6f;
            macros.live = 0.7f;
            macros.flavourTaper = 0.6f;
            macros.flavourKnob = 0.4f;
            // A module ramp of 1 means fully faded in, so no crossfade scales the stages' effect.
            std::fill (std::begin (processor->moduleRamps), std::end (processor->moduleRamps), 1.0f);
        }
    };
} // namespace

TEST (EnhancerSettings, BusCompressorRatioAndThresholdSpanTheirRanges)
{
    // Both macros at 0 and both at 1 give the two ends of the ratio and threshold ranges.
    const auto neutral = makeBusCompressorSettings (0.0f, 0.0f);
    const auto full = makeBusCompressorSettings (1.0f, 1.0f);

    EXPECT_EQ (neutral.attackMs, 22.0f);
    EXPECT_EQ (neutral.releaseMs, 132.0f);
    // The ratio goes from 1.35 to 2.32 and the threshold from -22 to -17.8 dB between these ends.
    // Attack and release are checked only at neutral.
    EXPECT_FLOAT_EQ (neutral.ratio, 1.35f);
    EXPECT_FLOAT_EQ (neutral.thresholdDb, -22.0f);
    EXPECT_FLOAT_EQ (full.ratio, 2.32f);
    EXPECT_FLOAT_EQ (full.thresholdDb, -17.8f);
}

TEST (EnhancerSettings, MakeupAtNeutralMacrosAndByMicrophone)
{
    struct Case
    {
        bool voice, pop;
        int mic;
        float loudness, sub, makeupPct, gain;
    };

    // In these rows the makeup percentage scales the gain's excess over unity: 1.0404 at full,
    // 1.0202 at half, and exactly 1 at zero.
    const Case cases[] {
        { false, false, 0, 0.0f, 0.0f, 1.0f, 1.0404f },                         // Flat, every macro at 0
        { true, false, 0, 0.0f, 0.0f, 1.0f, 1.04f },                            // voice mode
        { true, true, 0, 0.0f, 0.0f, 1.0f, 1.04f * (1.0f - 0.22f * 0.015f) },   // voice mode, pop filter
        { false, false, 1, 1.0f, 1.0f, 1.0f, 1.3f * (1.02f + 0.004f + 0.12f) }, // SM7B, loudness and sub full
        { false, false, 0, 0.0f, 0.0f, 0.5f, 1.0202f },                         // half the makeup
        { false, false, 0, 0.5f, 0.5f, 0.0f, 1.0f },                            // no makeup
    };

    // The microphone index goes through `micMakeupWeight` first, so the table checks the pair of
    // functions together.
    for (const auto& c : cases)
        EXPECT_NEAR (makeupGain (c.voice, c.pop, micMakeupWeight (c.mic), c.loudness, c.sub, c.makeupPct), c.gain,
                     1.0e-6f)
            << c.voice << c.pop << c.mic;
}

TEST (EnhancerSettings, AirExciterShapeByVoicingAndDucker)
{
    // The arguments are air, EQ amount, voice mode, pop filter and ducker level. Voice mode gives
    // the lowest Q, then the pop filter, then neither.
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, true, false, 0.0f).q, 0.3456f);
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, false, true, 0.0f).q, 0.62f);
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, false, false, 0.0f).q, 0.82f);

    const auto open = makeAirExciterShape (0.5f, 1.0f, false, false, 0.0f);
    // With no ducking and unity EQ amount, the air amount at 0.5 is 0.125 times the Q.
    EXPECT_FLOAT_EQ (open.amount, 0.125f * 0.82f);
    EXPECT_FLOAT_EQ (open.drive, 4.05f);

    // A busy ducker shrinks the amount down to 55 %, the EQ amount scales it, and it never exceeds 0.3.
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 1.0f, false, false, 0.5f).amount, 0.55f * open.amount);
    // A ducker level of 0.1 leaves 0.76 of the amount, and the 0.5 EQ amount halves it again.
    EXPECT_FLOAT_EQ (makeAirExciterShape (0.5f, 0.5f, false, false, 0.1f).amount, 0.76f * 0.5f * open.amount);
    // An EQ amount of 20 would push far past the limit, so this checks the cap of 0.3.
    EXPECT_FLOAT_EQ (makeAirExciterShape (1.0f, 20.0f, false, false, 0.0f).amount, 0.3f);
}

TEST (EnhancerSettings, WidthFactorByBeastModeAndVoiceMode)
{
    // The arguments are voice mode, beast mode and the width macro. At full width, modes 0 and 1
    // differ, and voice mode gives a far smaller factor.
    EXPECT_FLOAT_EQ (widthFactor (false, 0, 1.0f), 3.25f);
    EXPECT_FLOAT_EQ (widthFactor (false, 1, 1.0f), 3.7f);
    EXPECT_FLOAT_EQ (widthFactor (false, 2, 0.5f), 2.6f);
    EXPECT_FLOAT_EQ (widthFactor (true, 2, 1.0f), 1.75f);
    // A width macro of 0 gives a factor of 1, which leaves the side signal unscaled.
    EXPECT_FLOAT_EQ (widthFactor (false, 1, 0.0f), 1.0f);
}

TEST (ReverbSendSettings, RoomsFollowTheirOwnAndTheGlobalControls)
{
    struct Case
    {
        const char* name;
        GlobalReverbControls global;
        float decay, damping, lowCut;
        ReverbRoom live, flavour;
    };

    // Global decay in seconds, damping in Hz and low cut in Hz.
    const GlobalReverbControls defaults { 2.1f, 6800.0f, 95.0f };
    // Each row checks one room only. The other is left value-initialised with a zero decay and is
    // skipped below. The rows pin the clamps: live decay 0.3 to 8 s and damping 1500 to 12000 Hz,
    // flavour damping 1200 to 9800 Hz, and low cut 20 to 600 Hz in both.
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
            // A zero expected decay marks the room that this row does not check.
            if (expected.decaySeconds == 0.0f)
                continue;

            EXPECT_NEAR (room.decaySeconds, expected.decaySeconds, 1.0e-5f);
            EXPECT_NEAR (room.dampingHz, expected.dampingHz, 0.01f);
            EXPECT_NEAR (room.lowCutHz, expected.lowCutHz, 1.0e-3f);
        }
    }
}

TEST (ReverbSendSettings, DuckLimitsAndTheFlavourCurve)
{
    // A loud block holds the duck at 0.96: 4 % of the Live Space send is left, and 1 - 0.96 x 0.88
    // of the Flavour send.
    EXPECT_NEAR (sendDuckShare (1.0f, 0.96f, 1.0f), 0.04f, 1.0e-6f);
    // These values match 1 − amount × duck × weight: 1 − 0.96 × 0.88 = 0.1552, 1 − 0 = 1, and 1 −
    // 0.5 × 0.4 = 0.8.
    EXPECT_NEAR (sendDuckShare (1.0f, 0.96f, 0.88f), 0.1552f, 1.0e-6f);
    EXPECT_FLOAT_EQ (sendDuckShare (0.0f, 0.96f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (sendDuckShare (0.5f, 0.4f, 1.0f), 0.8f);

    // The arguments are a sum over the block and its sample count. A full-scale mean maps to 0.96,
    // and a mean of 0.0001 maps to 0.06.
    EXPECT_FLOAT_EQ (duckLevel (128.0 * 1.0, 128), 0.96f); // full scale
    EXPECT_FLOAT_EQ (duckLevel (128.0 * 0.0001, 128), 0.06f);
    // A zero count gives 0 rather than dividing by zero.
    EXPECT_FLOAT_EQ (duckLevel (0.0, 0), 0.0f);

    EXPECT_FLOAT_EQ (flavourSendLevel (0.0f), 0.0f);
    // Below 0.2 the curve is 0.08 × (x / 0.2)^2.2, so 0.1 gives 0.08 × 0.5^2.2.
    EXPECT_NEAR (flavourSendLevel (0.1f), 0.08f * std::pow (0.5f, 2.2f), 1.0e-7f);
    EXPECT_FLOAT_EQ (flavourSendLevel (0.2f), 0.08f);
    // Above 0.2 it is 0.08 + 0.92 × ((x − 0.2) / 0.8)^1.65: 0.6 maps to a ratio of 0.5, and 1.0
    // reaches 1. The two pieces meet at 0.08.
    EXPECT_NEAR (flavourSendLevel (0.6f), 0.08f + 0.92f * std::pow (0.5f, 1.65f), 1.0e-6f);
    EXPECT_FLOAT_EQ (flavourSendLevel (1.0f), 1.0f);
}

TEST_F (EnhancerStages, DefaultSendsSetBothReverbsToTheirRooms)
{
    auto block = noiseBlock();
    // The fixture's macros and settings, with no duck, go through the send path. This sets both
    // reverbs' parameters.
    processor->runReverbSends (block, settings, flags, macros, 0.0f);

    // Expected rooms taken from the "defaults" rows of the room test above.
    const std::pair<FdnReverb*, ReverbRoom> reverbs[] { { processor->liveReverb.get(), { 1.6f, 5500.0f, 105.0f } },
                                                        { processor->flavourReverb.get(), { 3.6f, 3350.0f, 130.0f } } };
    // The size factors each reverb is expected to be prepared with, live first.
    const float sizes[] { 0.84f, 1.56f };

    for (size_t i = 0; i < 2; ++i)
    {
        FdnReverb reference;
        reference.prepare (rate, blockSize, sizes[i]);
        const auto& room = reverbs[i].second;
        reference.setParameters (room.decaySeconds, 0.0f, room.dampingHz, room.lowCutHz);

        // Targets are compared instead of output, so the test depends only on how the parameters
        // map, not on the reverb's internal smoothing.
        EXPECT_FLOAT_EQ (reverbs[i].first->getFeedbackTarget(), reference.getFeedbackTarget()) << i;
        EXPECT_FLOAT_EQ (reverbs[i].first->getDampingTarget(), reference.getDampingTarget()) << i;
        EXPECT_EQ (reverbs[i].first->getPreDelaySamples(), 0) << i;
    }
}

TEST_F (EnhancerStages, TheDuckScalesWhatEachReverbAdds)
{
    // The reverb's output is linear in its send, so what a ducked send adds is the unducked send's
    // addition times the share the duck leaves.
    struct Case
    {
        const char* name;
        bool live;
        float share;
    };

    // The shares match `sendDuckShare` with an amount of 1 and a duck of 0.96: 0.04 for Live Space
    // and 0.1552 for Flavour.
    const Case cases[] { { "Live Space", true, 0.04f }, { "Flavour", false, 1.0f - 0.96f * 0.88f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // After the reset, the other reverb's macro is zeroed, so the added signal comes from one
        // reverb only and the ratio reflects that reverb's share.
        SetUp();
        (c.live ? macros.flavourTaper : macros.live) = 0.0f;
        // A second processor, prepared alike and with its ramps at 1, gets the same input with the
        // duck at 0.96. Its reverb state therefore diverges from the first one's only through the
        // send level.
        auto ducked = std::make_unique<LiveMasterProcessor>();
        ducked->prepareToPlay (rate, blockSize);
        std::fill (std::begin (ducked->moduleRamps), std::end (ducked->moduleRamps), 1.0f);
        // Sums of absolute differences on channel 0: how much each processor added over 200
        // blocks.
        double open = 0.0, shrunk = 0.0;

        for (int b = 0; b < 200; ++b)
        {
            auto full = noiseBlock (2, 0.3f);
            const auto input = full;
            auto less = full;
            processor->runReverbSends (full, settings, flags, macros, 0.0f);
            ducked->runReverbSends (less, settings, flags, macros, 0.96f);

            for (int i = 0; i < blockSize; ++i)
            {
                open += std::abs (full.getSample (0, i) - input.getSample (0, i));
                shrunk += std::abs (less.getSample (0, i) - input.getSample (0, i));
            }
        }

        // The undocked reverb must add a measurable amount, or the ratio below would mean nothing.
        ASSERT_GT (open, 1.0);
        // The tolerance is 0.1 % of the share itself, so the small Live Space share is held as
        // tightly as the larger one.
        EXPECT_NEAR (shrunk / open, c.share, 1.0e-3 * c.share);
    }
}

TEST_F (EnhancerStages, VoiceModeRunsNoSubHarmonicsAndNoSendsButTheAir)
{
    flags.voice = true;
    auto block = noiseBlock();
    const auto input = block;

    // In voice mode both of these must leave the block bit-identical, while the air exciter must
    // still change it.
    processor->runSubHarmonics (block, settings, flags, macros);
    processor->runReverbSends (block, settings, flags, macros, 0.0f);
    EXPECT_TRUE (fixtures::sameSamples (block, input));

    processor->runAirExciter (block, settings, flags, macros);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
}

TEST_F (EnhancerStages, StagesStayOffOnTheWildcardPathAndBelowTheirMacroThresholds)
{
    // Each case applies one change on top of the fixture's values. In all of them the three stages
    // together must leave the block bit-identical.
    const std::pair<const char*, std::function<void (BlockSettings&, BlockFlags&, MacroValues&)>> cases[] {
        { "wildcard", [] (BlockSettings&, BlockFlags& f, MacroValues&) { f.wildcard = true; } },
        { "air knob off, sub at 0.03, sends off",
          [] (BlockSettings& s, BlockFlags&, MacroValues& m)
          {
              s.knobs.airOn = false;
              m.sub = 0.03f;
              m.live = m.flavourTaper = 0.0001f;
          } },
        { "air at 0.001, reverb ramp at rest",
          [] (BlockSettings&, BlockFlags& f, MacroValues& m)
          {
              m.air = 0.001f;
              m.sub = 0.0f;
              f.revRun = false;
          } },
    };

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        // The reset comes before the change, so each case starts from the fixture values plus the
        // air knob switched on.
        SetUp();
        settings.knobs.airOn = true;
        change (settings, flags, macros);
        auto block = noiseBlock();
        const auto input = block;
        processor->runAirExciter (block, settings, flags, macros);
        processor->runSubHarmonics (block, settings, flags, macros);
        processor->runReverbSends (block, settings, flags, macros, 0.0f);
        EXPECT_TRUE (fixtures::sameSamples (block, input));
    }
}

TEST_F (EnhancerStages, AirExciterAddsTheShapedBandAboveNineKilohertz)
{
    settings.knobs.airOn = true;
    settings.eqOn = true;
    settings.eqPct = 0.8f;
    processor->duckerEnvelope = 0.1f;
    // The same arguments as the settings below: EQ amount 0.8, no voice, no pop filter, ducker at
    // 0.1.
    const auto shape = makeAirExciterShape (macros.air, 0.8f, false, false, 0.1f);

    // The same stage sample by sample, with the framework's filter and the standard library.
    juce::dsp::IIR::Filter<float> bands[2];
    float meanSquares[2] {};
    // The one-pole coefficient for a 26 ms time constant: 1 − exp(−1 / 1248) ≈ 0.0008 at 48 kHz.
    const auto smoothing = (float) (1.0 - std::exp (-1.0 / (0.026 * rate)));

    for (auto& band : bands)
        band.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 9800.0f, 0.707f);

    for (int b = 0; b < 20; ++b)
    {
        auto block = noiseBlock (2, 0.4f);
        auto expected = block;
        processor->runAirExciter (block, settings, flags, macros);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = expected.getSample (ch, i);
                const auto h = bands[ch].processSample (x);
                meanSquares[ch] += (h * h - meanSquares[ch]) * smoothing;
                // The high band's running RMS, scaled by 340 and clamped to 0.16–1. Quiet highs
                // still get 16 % of the effect, and loud highs get no more than full.
                const auto level = juce::jlimit (0.16f, 1.0f, 340.0f * std::sqrt (meanSquares[ch]));
                // The effect adds the tanh-saturated high band minus 0.94 of the clean band, so
                // mostly the saturation products are added.
                expected.setSample (ch, i, x + (std::tanh (shape.drive * h) - 0.94f * h) * level * shape.amount);
            }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (block.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f) << b << ", " << i;
    }

    // The stored mean square for channel 1 must match after 20 blocks, so the follower's state
    // carries across blocks.
    EXPECT_NEAR (processor->airMeanSquare[1], meanSquares[1], 1.0e-6f);
}

TEST_F (EnhancerStages, SubHarmonicsShapeTheBandBelow155HzAndAOneChannelBlockFeedsBothStates)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        SetUp();
        // With the fixture's sub macro of 0.6, the drive is 3.22 and the amount is 0.037 × 0.5 =
        // 0.0185.
        const auto drive = 1.18f + 3.4f * macros.sub;
        const auto amount = (0.01f + 0.045f * macros.sub) * 0.5f;
        settings.subHarmPct = 0.5f;
        float states[2] {};

        for (int b = 0; b < 10; ++b)
        {
            auto block = noiseBlock (channels, 0.6f);
            const auto input = block;
            processor->runSubHarmonics (block, settings, flags, macros);

            for (int i = 0; i < blockSize; ++i)
                for (int s = 0; s < 2; ++s)
                {
                    // On a one-channel block both states read channel 0, so the second state still
                    // tracks the input.
                    const auto x = input.getSample (juce::jmin (s, channels - 1), i);
                    // A one-pole low-pass with the processor's own coefficient, so the test does
                    // not depend on how that coefficient is derived.
                    states[s] += (x - states[s]) * processor->subLowCoeff;

                    // Only channels that exist are compared, but the state is updated for both.
                    if (s < channels)
                    {
                        ASSERT_NEAR (block.getSample (s, i), x + (std::tanh (drive * states[s]) - states[s]) * amount,
                                     1.0e-6f)
                            << b << ", " << i;
                    }
                }
        }

        // Exact equality: both states, including the unused second one on mono input, must match
        // the reference.
        EXPECT_EQ (processor->subLowState[0], states[0]);
        EXPECT_EQ (processor->subLowState[1], states[1]);
    }
}

TEST_F (EnhancerStages, WidthStageFollowsItsFormulaWithTheFrameworkFilters)
{
    settings.mixMode = 2;
    settings.widPct = 0.7f;
    const auto f = widthFactor (false, 2, macros.width);
    // The width percentage times module ramp 3, which is set to 0.5 below.
    const auto blend = 0.7f * 0.5f;

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        // Preparing again clears the processor's filter state for each channel count, matching the
        // freshly built reference filters.
        processor->prepareToPlay (rate, blockSize);
        // Only this ramp is set to 0.5, so it enters the blend as the factor that `blend` assumes.
        processor->moduleRamps[3] = 0.5f;
        std::array<juce::dsp::LinkwitzRileyFilter<float>, 2> split;
        std::array<juce::dsp::FirstOrderTPTFilter<float>, 2> allpass;
        // Each reference filter is prepared for one channel, so left and right keep separate
        // state.
        const juce::dsp::ProcessSpec mono { rate, (juce::uint32) blockSize, 1 };

        for (size_t c = 0; c < 2; ++c)
        {
            split[c].prepare (mono);
            split[c].setCutoffFrequency (540.0f);
            allpass[c].prepare (mono);
            allpass[c].setType (juce::dsp::FirstOrderTPTFilterType::allpass);
            allpass[c].setCutoffFrequency (c == 0 ? 2920.0f : 6550.0f);
        }

        float sideLow = 0.0f;

        for (int b = 0; b < 12; ++b)
        {
            // Quiet enough that the decorrelation term stays in.
            auto block = noiseBlock (channels, b < 6 ? 0.02f : 0.5f);
            // On a one-channel block, xR below reads channel 0 too, so the side signal is zero.
            const auto input = block;
            processor->runWidth (block, settings, flags, macros);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto xL = input.getSample (0, i), xR = input.getSample (channels - 1, i);
                float lowL, highL, lowR, highR;
                split[0].processSample (0, xL, lowL, highL);
                split[1].processSample (0, xR, lowR, highR);
                // Side is taken from the high bands only. The lows go to the mid unchanged.
                const auto side = (highL - highR) / 2.0f;
                // A one-pole low-pass of the side signal. Only the part above it is scaled by the
                // width factor.
                sideLow += (side - sideLow) * processor->widthSideCoeff;
                const auto scaled = sideLow + (side - sideLow) * f;
                const auto apL = allpass[0].processSample (0, highL), apR = allpass[1].processSample (0, highR);
                // Decorrelation fades out as the side grows and is gone once |side| ≥ 1/26 ≈
                // 0.038. The quiet first blocks keep it.
                const auto g = c01 (1.0f - 26.0f * std::abs (side));
                // Different all-pass cut-offs on left and right give phase-shifted highs, whose
                // half-difference adds a decorrelated side scaled by the width macro.
                const auto S = scaled + 0.92f * macros.width * g * (apL - apR) / 2.0f;
                const auto mid = (lowL + lowR) / 2.0f + (highL + highR) / 2.0f;
                // Mid and side are turned back into left and right.
                const float wet[] { mid + S, mid - S };

                // Only existing channels are compared, so a mono block is checked against the left
                // output.
                for (int c = 0; c < channels; ++c)
                    ASSERT_NEAR (block.getSample (c, i), (1.0f - blend) * input.getSample (c, i) + blend * wet[c],
                                 1.0e-6f)
                        << b << ", " << i;
            }
        }

        // The side low-pass state must match exactly at the end, so it persists across blocks.
        EXPECT_EQ (processor->widthSideLow, sideLow);
    }
}

TEST_F (EnhancerStages, BusCompressorStepsAsideForAMultibandAtLargeDynamicsAmounts)
{
    struct Case
    {
        bool multibandRan;
        float dynPct, blend; // blend < 0: the stage does not run
    };

    // When a multiband ran, the blend is the dynamics amount times 0.35, and the stage stops at
    // 0.35. Without one, the blend is the dynamics amount itself.
    const Case cases[] { { true, 0.34f, 0.35f * 0.34f },
                         { true, 0.35f, -1.0f },
                         { false, 0.62f, 0.62f },
                         { false, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dynPct) + (c.multibandRan ? ", multiband ran" : ""));
        SetUp();
        flags.multibandRan = c.multibandRan;
        settings.dynPct = c.dynPct;
        // The compressor's settings must be applied before `runBusCompressor` uses them.
        processor->setBusCompressorSettings (macros);

        // The reference uses the fixture's loudness of 0.4 and smart of 0.7, the same macros the
        // processor was given.
        const auto s = makeBusCompressorSettings (macros.loudness, macros.smart);
        juce::dsp::Compressor<float> reference;
        reference.prepare ({ rate, (juce::uint32) blockSize, 2 });
        reference.setAttack (s.attackMs);
        reference.setRelease (s.releaseMs);
        reference.setRatio (s.ratio);
        reference.setThreshold (s.thresholdDb);

        for (int b = 0; b < 20; ++b)
        {
            auto block = noiseBlock (2, 0.7f);
            const auto input = block;
            auto compressed = block;
            processor->runBusCompressor (block, settings, flags);
            juce::dsp::AudioBlock<float> audio (compressed);
            reference.process (juce::dsp::ProcessContextReplacing<float> (audio));

            // A negative blend marks the case where the stage must not run at all.
            if (c.blend < 0.0f)
            {
                ASSERT_TRUE (fixtures::sameSamples (block, input));
                continue;
            }

            // The tolerance is 1e-5 here, looser than elsewhere in this file.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (block.getSample (ch, i),
                                 (1.0f - c.blend) * input.getSample (ch, i) + c.blend * compressed.getSample (ch, i),
                                 1.0e-5f)
                        << b << ", " << i;
        }
    }
}

TEST_F (EnhancerStages, MakeupMultipliesTheWholeBlock)
{
    settings.mic = 0;
    settings.makeupPct = 1.0f;
    macros.loudness = macros.sub = 0.0f;
    auto block = noiseBlock();
    const auto input = block;
    // Mic 0 and zero loudness and sub leave the gain determined by the makeup percentage.
    processor->runMakeup (block, settings, flags, macros);

    // One sample per channel is compared with exact equality, so the stage must apply exactly this
    // product.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (block.getSample (ch, 7),
                   input.getSample (ch, 7) * makeupGain (false, false, 0.0f, 0.0f, 0.0f, 1.0f));
}
