/*
 * Tests the voice equaliser stage on its own, through a harness that holds its parameters and
 * block flags, together with the free design functions it builds its curves from. The design tests
 * call makeMicEqCurve, notchFrequencyHz and micMakeupWeight directly and check their numbers. The
 * stage tests change a harness parameter or flag, push blocks through process with the harness
 * context, and read back the samples, the energy process returns, the cupped mix and the ducker
 * envelope. The stage keeps its filter and smoothing state between calls, so a test that needs a
 * fresh start prepares it again.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/dsp/Math.h"
#include "processor/stages/VoiceEq.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    // Taken from the harness, so the smoothing coefficients and sine phase steps worked out here
    // use the same rate as the spec the stage is prepared with.
    constexpr double rate = fixtures::StageHarness::rate;
    constexpr int blockSize = 256;

    // Only the venue, voice and pop fields are set; every other flag keeps its default.
    BlockFlags makeFlags (bool stage, bool voice, bool pop)
    {
        BlockFlags flags;
        flags.stage = stage;
        flags.voice = voice;
        flags.pop = pop;
        return flags;
    }

    // The equaliser loop alone, at the defaults of a fresh plug-in with the macros at rest, for blocks
    // of up to 256 samples.
    class VoiceEqStage : public ::testing::Test
    {
    protected:
        fixtures::StageHarness h;
        // Built from the harness's references, which works because h is declared first and so is
        // constructed before the stage.
        VoiceEq stage { h.refs() };
        // A fixed seed makes the noise, and so every expected difference, the same on each run.
        juce::Random random { 5 };

        void SetUp() override
        {
            // The parameter references are captured before prepare, in the order the fixture keeps
            // for every test.
            h.parameters.refs.capture();
            stage.prepare (h.spec (rate, blockSize));
        }

        // Processes consecutive noise blocks and returns input and output streams, channel 0.
        std::pair<std::vector<float>, std::vector<float>> run (int numBlocks, int channels = 2)
        {
            // Only channel 0 is recorded; the stage's state carries from one block to the next, so
            // the two vectors form continuous streams.
            std::vector<float> in, out;

            for (int b = 0; b < numBlocks; ++b)
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                fixtures::fillNoise (buffer, random, 0.3f);
                in.insert (in.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                stage.process (buffer, h.context());
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            return { in, out };
        }
    };
} // namespace

// The expected clean high-pass values fit 0.84 * f - 6 kept between 40 and 125: 70 gives 52.8, 134
// gives 106.56, 40 would give 27.6 and reads 40, and 176 would give 141.84 and reads 125.
TEST (VoiceEqDesign, MicrophoneEqualiserFollowsMicVenueVoiceAndPopFilter)
{
    struct Case
    {
        Microphone mic;
        bool stage, voice, pop;
        float highPassHz, cleanHighPassHz;
    };

    const Case cases[] {
        { Microphone::flat, false, false, false, 40.0f, 40.0f },     // at Home: 0.84 * 40 - 6 is clamped up to 40
        { Microphone::audixOm7, true, true, false, 176.0f, 125.0f }, // voice mode at Stage
        { Microphone::akgD7, true, true, false, 176.0f, 125.0f },
        { Microphone::shureSm58, true, false, true, 70.0f, 52.8f },    // at Stage with the pop filter
        { Microphone::shureSm7b, false, true, true, 134.0f, 106.56f }, // voice mode, pop filter
    };

    for (const auto& c : cases)
    {
        // Default MacroValues stand for the macros at rest, so the high-pass depends only on the
        // microphone and flags.
        const auto eq = makeMicEqCurve (c.mic, makeFlags (c.stage, c.voice, c.pop), MacroValues {});
        EXPECT_FLOAT_EQ (eq.highPassHz, c.highPassHz) << toIndex (c.mic);
        EXPECT_NEAR (cleanHighPassHz (eq.highPassHz), c.cleanHighPassHz, 1.0e-4f) << toIndex (c.mic);
    }
}

TEST (VoiceEqDesign, GainsAndFrequenciesFollowTheMacros)
{
    MacroValues macros;
    macros.smart = 0.5f;
    macros.detail = 0.25f;
    macros.smack = 0.75f;
    macros.air = 0.4f;
    const auto sm = macros.smart, de = macros.detail, sk = macros.smack, ai = macros.air;

    // Full path, Shure SM7B (-0.4 low-mid, +1.6 presence, +2.2 air), no pop filter.
    const auto full = makeMicEqCurve (Microphone::shureSm7b, makeFlags (false, false, false), macros);
    // With these macros the expected values are: low-mid -0.4 - (1 + 0.975 + 0.18) = -2.555 dB,
    // presence 0.8 + 0.6875 + 1.215 + 0.74 + 1.6 = 5.0425 dB, shelf 0.4 * 4.65 + 2.2 = 4.06 dB, at
    // 7950 + 1360 = 9310 Hz.
    EXPECT_NEAR (full.lowMidDb, -0.4f - (1.0f + 1.95f * sm + 0.72f * de), 1.0e-5f);
    EXPECT_NEAR (full.presenceDb, 0.8f + 2.75f * de + 1.62f * sk + 1.48f * sm + 1.6f, 1.0e-5f);
    EXPECT_NEAR (full.shelfDb, ai * (4.2f + 0.9f * sm) + 2.2f, 1.0e-5f);
    EXPECT_NEAR (full.shelfHz, 7950.0f + 3400.0f * ai, 1.0e-3f);
    EXPECT_EQ (full.presenceHz, 2600.0f);
    EXPECT_FLOAT_EQ (full.presenceQ, 0.78f);

    // Voice mode with the pop filter, Flat.
    const auto voice = makeMicEqCurve (Microphone::flat, makeFlags (false, true, true), macros);
    // Voice mode uses smaller weights and leaves smack out: low-mid -(0.6 + 0.29 + 0.045) - 0.5 =
    // -1.435 dB, presence 2.3775 dB, shelf 0.912 + 0.675 = 1.587 dB.
    EXPECT_NEAR (voice.lowMidDb, -(0.6f + 0.58f * sm + 0.18f * de) - 0.5f, 1.0e-5f);
    EXPECT_NEAR (voice.presenceDb, 0.9f + 1.35f * de + 0.48f * sm + 0.9f, 1.0e-5f);
    EXPECT_NEAR (voice.shelfDb, ai * (2.05f + 0.46f * sm) + 0.6f + 0.15f * sm, 1.0e-5f);
    EXPECT_EQ (voice.presenceHz, 2200.0f);

    // The shelf frequency is kept between 7400 and 12200 Hz.
    for (const auto& [air, shelfHz] : { std::pair { 1.5f, 12200.0f }, std::pair { -0.5f, 7400.0f } })
    {
        // Air outside 0 to 1 pushes the unclamped frequency past both ends: 7950 + 3400 * 1.5 =
        // 13050 reads 12200, and 7950 - 1700 = 6250 reads 7400.
        MacroValues extreme;
        extreme.air = air;
        EXPECT_EQ (makeMicEqCurve (Microphone::flat, makeFlags (false, false, false), extreme).shelfHz, shelfHz);
    }
}

TEST (VoiceEqDesign, NotchTable)
{
    // A choice just below off reads as no notch, and one just past the end reads as the last
    // frequency.
    const std::pair<FeedbackNotch, float> notches[] {
        { static_cast<FeedbackNotch> (toIndex (FeedbackNotch::off) - 1), 0.0f }, // below the list: no notch
        { FeedbackNotch::off, 0.0f },
        { FeedbackNotch::hz160, 160.0f },
        { FeedbackNotch::hz1000, 1000.0f },
        { FeedbackNotch::hz6300, 6300.0f },
        { FeedbackNotch::hz8000, 8000.0f },
        { static_cast<FeedbackNotch> (numChoices<FeedbackNotch>), 8000.0f }, // past the list: the last
    };

    for (const auto& [notch, frequency] : notches)
        EXPECT_EQ (notchFrequencyHz (notch), frequency) << toIndex (notch);
}

TEST (VoiceEqDesign, MicrophoneMakeupWeights)
{
    // Flat and the measurement microphones add no body; every other weight is a small share.
    for (const auto mic : { Microphone::flat, Microphone::dpa2028, Microphone::dpaDFacto })
        EXPECT_EQ (micMakeupWeight (mic), 0.0f) << toIndex (mic);

    // Every listed microphone is checked against the 0 to 0.1 range.
    for (int index = 0; index < numChoices<Microphone>; ++index)
    {
        const auto weight = micMakeupWeight (static_cast<Microphone> (index));
        EXPECT_GE (weight, 0.0f) << index;
        EXPECT_LE (weight, 0.1f) << index;
    }

    // The SM7B sits at the top of that range.
    EXPECT_FLOAT_EQ (micMakeupWeight (Microphone::shureSm7b), 0.1f);

    // A choice past the list reads as the last microphone.
    EXPECT_EQ (micMakeupWeight (static_cast<Microphone> (numChoices<Microphone>)), micMakeupWeight (Microphone::akgD7));
}

TEST_F (VoiceEqStage, TheDefaultLoopChangesTheBlockAndReportsItsInputEnergy)
{
    juce::AudioBuffer<float> block (2, blockSize);
    fixtures::fillNoise (block, random, 0.3f);
    const auto input = block;
    // The energy is taken from an untouched copy because process changes the block in place; the
    // returned value is the mean of the two channels' sums of squares of the input.
    const auto expectedSum = 0.5 * (sumOfSquares (input).left + sumOfSquares (input).right);

    EXPECT_DOUBLE_EQ (stage.process (block, h.context()), expectedSum);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    EXPECT_EQ (fixtures::countBadSamples (block), 0);
}

TEST_F (VoiceEqStage, WithTheModuleOffTheBlockPassesUnchangedAndItsEnergyIsStillMeasured)
{
    // The module is switched off while the cupped share is asked for, so the test can show the
    // share still moving.
    h.parameters.set (ids::module::eq, 0.0f);
    h.parameters.set (ids::input::cupped, 1.0f);

    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        fixtures::fillNoise (block, random, 0.3f);
        const auto input = block;
        // The returned energy is still the input's, even though the loop does not run.
        EXPECT_DOUBLE_EQ (stage.process (block, h.context()), sumOfSquares (input).mean());
        ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
    }

    // The cupped share glides on whether the loop runs or not.
    EXPECT_GT (stage.getCuppedMix(), 0.001f);
}

TEST_F (VoiceEqStage, NoAmountOnTheMinimumPhasePathReturnsTheLoopInput)
{
    // Even with a cupped share gliding in and two notches chosen, zero amount on this path gives
    // back the input bit for bit.
    h.parameters.set (ids::amount::eq, 0.0f);
    h.parameters.set (ids::input::cupped, 1.0f);
    // plainValueOf turns a notch choice into the value its parameter stores.
    h.parameters.set (ids::input::feedbackFrequency1, plainValueOf (FeedbackNotch::hz315));
    h.parameters.set (ids::input::feedbackFrequency2, plainValueOf (FeedbackNotch::hz2000));

    const auto [in, out] = run (20);
    EXPECT_GT (stage.getCuppedMix(), 0.001f);
    EXPECT_EQ (in, out);
}

TEST_F (VoiceEqStage, OnTheLinearPhasePathTheLoopLeavesBothEqualisersToTheKernel)
{
    // Whatever the EQ amount, the loop runs in full there (the kernel's path blends the amount); with
    // no cupped share, no notches and voice mode keeping the ducker out, that is the input itself.
    h.flags.linearPhase = true;
    h.flags.voice = true;
    // A +6 dB low tone makes a running equaliser visible, so the last check below can see it.
    h.parameters.set (ids::tone::low, 6.0f);

    for (const auto amount : { 0.0f, 1.0f })
    {
        h.parameters.set (ids::amount::eq, amount);
        // Both amounts must give the exact input, because on this path the loop leaves the
        // equalisers to the kernel.
        const auto [in, out] = run (3);
        EXPECT_EQ (in, out) << amount;
    }

    // The same settings off that path run both equalisers.
    h.flags.linearPhase = false;
    // The same stage and settings now change the signal, which shows the identity above came from
    // the path and not from the settings.
    const auto [in, out] = run (3);
    EXPECT_NE (in, out);
}

TEST_F (VoiceEqStage, AFeedbackNotchCutsItsFrequency)
{
    // A 1 kHz tone with and without the notch there, in voice mode so that the ducker stays out; the
    // stage's notch is the deeper one.
    h.flags.voice = true;
    h.parameters.set (ids::amount::eq, 1.0f);

    // Each measurement prepares the stage again, so no filter state from the previous notch
    // setting carries over; 40 blocks let the tone settle before the last block's channel 0 RMS is
    // read in dB.
    const auto levelAfter = [this] (FeedbackNotch notch, bool stageVenue)
    {
        h.parameters.set (ids::input::feedbackFrequency1, plainValueOf (notch));
        h.flags.stage = stageVenue;
        stage.prepare (h.spec (rate, blockSize));
        juce::AudioBuffer<float> block (2, blockSize);
        double phase = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            // The phase keeps running across blocks, so the tone is continuous at every block
            // edge.
            for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 1000.0 / rate)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, 0.25f * (float) std::sin (phase));

            stage.process (block, h.context());
        }

        return juce::Decibels::gainToDecibels (block.getRMSLevel (0, 0, blockSize));
    };

    for (const bool stageVenue : { false, true })
    {
        // The cut is the tone's level without the notch minus its level with the notch at 1 kHz:
        // about 8 dB at Stage and 6.5 dB at Home, each within 0.5 dB.
        const auto cutDb = levelAfter (FeedbackNotch::off, stageVenue) - levelAfter (FeedbackNotch::hz1000, stageVenue);
        EXPECT_NEAR (cutDb, stageVenue ? 8.0f : 6.5f, 0.5f) << stageVenue;
    }

    // A notch elsewhere leaves the tone nearly alone.
    EXPECT_LT (levelAfter (FeedbackNotch::off, false) - levelAfter (FeedbackNotch::hz4000, false), 0.5f);
}

TEST_F (VoiceEqStage, CuppedMixMovesOnceABlockWhateverItsLength)
{
    h.parameters.set (ids::input::cupped, 1.0f);
    // The mix moves by this share of its remaining distance once per block: from 0 it reaches s
    // after one block and s + s(1 - s) = 1 - (1 - s)^2 after two, whatever the block length.
    const auto step = dsp::smoothingCoefficient (rate, 0.01f);

    for (const int length : { 16, 256 })
    {
        // Preparing again puts the mix back at its start, so both lengths begin from the same
        // state.
        stage.prepare (h.spec (rate, blockSize));
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        stage.process (buffer, h.context());
        stage.process (buffer, h.context());
        EXPECT_NEAR (stage.getCuppedMix(), 1.0f - (1.0f - step) * (1.0f - step), 1.0e-6f) << length;
    }
}

TEST_F (VoiceEqStage, AnEmptyBlockMovesTheCuppedMixAndNothingElse)
{
    h.parameters.set (ids::input::cupped, 1.0f);
    juce::AudioBuffer<float> empty (2, 0);

    // A zero-length block reports zero energy, yet the cupped mix still takes its one step per
    // block, while the ducker envelope stays at zero.
    EXPECT_EQ (stage.process (empty, h.context()), 0.0);
    EXPECT_NEAR (stage.getCuppedMix(), dsp::smoothingCoefficient (rate, 0.01f), 1.0e-7f);
    EXPECT_EQ (stage.getDuckerEnvelope(), 0.0f);
}

TEST_F (VoiceEqStage, TheDuckerFollowsTheBandAroundSixKilohertz)
{
    const auto envelopeAfter = [this] (float frequency, bool voiceMode)
    {
        h.flags.voice = voiceMode;
        stage.prepare (h.spec (rate, blockSize));
        juce::AudioBuffer<float> buffer (2, blockSize);
        double phase = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * frequency / rate)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (phase));

            stage.process (buffer, h.context());
        }

        return stage.getDuckerEnvelope();
    };

    // A 6.2 kHz tone lifts the envelope above 0.08, a 200 Hz one leaves it below 0.05, and in
    // voice mode it stays at exactly zero.
    EXPECT_GT (envelopeAfter (6200.0f, false), 0.08f);
    EXPECT_LT (envelopeAfter (200.0f, false), 0.05f);
    EXPECT_EQ (envelopeAfter (6200.0f, true), 0.0f);
}

TEST_F (VoiceEqStage, AOneChannelBlockRunsTheLoopOnChannelZero)
{
    h.parameters.set (ids::amount::eq, 1.0f);

    for (const bool wildcard : { false, true })
    {
        // Both the full loop and the wildcard loop are checked with a single channel; each must
        // change the signal and give no bad samples.
        h.flags.wildcard = wildcard;
        const auto [in, out] = run (12, 1);
        EXPECT_NE (in, out) << wildcard;
        juce::AudioBuffer<float> check (1, (int) out.size());
        check.copyFrom (0, 0, out.data(), (int) out.size());
        EXPECT_EQ (fixtures::countBadSamples (check), 0) << wildcard;
    }
}

TEST_F (VoiceEqStage, TheWildcardPathRunsOnlyTheCleanEqualiser)
{
    // Its high-pass takes a DC offset away.
    h.flags.wildcard = true;
    h.parameters.set (ids::amount::eq, 1.0f);
    juce::AudioBuffer<float> dc (2, blockSize);

    // 200 blocks of a steady 0.5 give the high-pass time to pull the last sample below 0.01.
    for (int b = 0; b < 200; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, blockSize);

        stage.process (dc, h.context());
    }

    EXPECT_LT (std::abs (dc.getSample (0, blockSize - 1)), 0.01f);

    // Nor does the ducker listen there.
    EXPECT_EQ (stage.getDuckerEnvelope(), 0.0f);
}
