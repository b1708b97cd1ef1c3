/*
 * Tests for three processor steps, runSaturation, runTransientShaper and runMultiband, each driven
 * alone on a fresh processor whose settings, flags and macros the fixture sets by hand. Outputs
 * are compared, exactly or within 1e-6, with references rebuilt from an oversampler running
 * saturate(), from a separate MultibandDynamics, or from transientShaperGain() sample by sample.
 * saturate() and saturationDrive() are pinned directly, and an FFT measures the aliasing of a
 * full-scale 9 kHz sine. Each skip condition (mode, voice, wildcard path, ramp at rest) must leave
 * the block bit-identical.
 */
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace
{
    // Sample rate and block length for every block and reference; toneBurst's timing and the FFT
    // bins assume 48 kHz.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;

    // The three steps driven alone on a fresh processor, with settings, flags and macros made by
    // hand: "Total Beast", both amounts at 1, both modules fully on, the transient shaper switched on.
    // SetUp() again starts a case afresh.
    class SaturationDynamicsStage : public fixtures::StageTest
    {
    protected:
        // StageTest::SetUp() runs first so the new processor exists before the fields below are
        // written. Calling SetUp() again inside a test drops the previous case's processor and its
        // state, and reseeds random to 21 so each case starts from the same state.
        void SetUp () override
        {
            StageTest::SetUp();
            random = juce::Random (21);
            // With both amounts and both ramps at 1 the wet signal is the whole output, which the
            // amount tests use as their reference point.
            settings.mixMode = 2;
            settings.satPct = 1.0f;
            settings.dynPct = 1.0f;
            settings.lookahead = 1;
            settings.knobs.punchOn = true;
            flags.satRun = flags.dynRun = true;
            macros.beast = 0.6f;
            macros.sub = 0.5f;
            macros.punch = 0.4f;
            macros.loudness = 0.4f;
            macros.smart = 0.7f;
            macros.detail = 0.6f;
            macros.smack = 0.5f;
            macros.air = 0.3f;
            macros.attack = 0.38f;
            macros.sustain = 0.66f;
            // moduleRamps[0] is the dynamics ramp and moduleRamps[1] the saturation ramp, as the
            // amount tests below set them.
            processor->moduleRamps[0] = processor->moduleRamps[1] = 1.0f;
        }

        void runSaturation (juce::AudioBuffer<float>& block)
        {
            processor->runSaturation (block, settings, flags, macros);
        }

        void runTransientShaper (juce::AudioBuffer<float>& block)
        {
            processor->runTransientShaper (block, settings, flags, macros);
        }

        bool runMultiband (juce::AudioBuffer<float>& block)
        {
            return processor->runMultiband (block, settings, flags, macros);
        }

        // The saturation as its own oversampler and waveshaper would give it, without any blend.
        struct WetReference
        {
            // Two channels, order 2 (4× oversampling), half-band polyphase IIR at maximum quality,
            // without integer latency; the full-amount case compares against it for exact
            // equality.
            juce::dsp::Oversampling<float> oversampler { 2, 2,
                                                         juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                         true, false };

            WetReference()
            {
                oversampler.initProcessing ((size_t) blockSize);
                oversampler.reset();
            }

            // Up-samples in place, saturates every oversampled sample at the given drive and
            // down-samples back into the same buffer; the filters keep their state across calls,
            // so one reference follows a run of blocks.
            void process (juce::AudioBuffer<float>& buffer, float drive)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                auto up = oversampler.processSamplesUp (block);

                for (size_t c = 0; c < up.getNumChannels(); ++c)
                    for (size_t i = 0; i < up.getNumSamples(); ++i)
                        up.setSample ((int) c, (int) i, saturate (drive, up.getSample ((int) c, (int) i)));

                oversampler.processSamplesDown (block);
            }
        };

        // A low tone that starts abruptly and holds, then stops: attacks and sustains for the
        // shaper's 160 Hz detector, 0.25 s per period.
        float toneBurst (int sampleIndex) const
        {
            // Period 12000 samples (0.25 s): the first 2400 (50 ms) are silent and the next 9600
            // carry a 0.5-amplitude 70 Hz sine. The phase comes from the position, and 2400 × 70 /
            // 48000 = 3.5 cycles, so each burst starts on a zero crossing.
            const auto position = sampleIndex % 12000;
            return position < 2400
                       ? 0.0f
                       : 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 70.0 * (double) position / rate);
        }
    };
} // namespace

// Each case disables saturation in one way; SetUp() per case keeps the changes from piling up.
TEST_F (SaturationDynamicsStage, SaturationStaysOffInTransparentModeVoiceModeAndOnTheWildcardPath)
{
    const std::pair<const char*, std::function<void (BlockSettings&, BlockFlags&)>> cases[] {
        { "Transparent", [] (BlockSettings& s, BlockFlags&) { s.mixMode = 0; } },
        { "voice mode", [] (BlockSettings&, BlockFlags& f) { f.voice = true; } },
        { "voice mode, Small Beast",
          [] (BlockSettings& s, BlockFlags& f)
          {
              s.mixMode = 1;
              f.voice = true;
          } },
        { "wildcard", [] (BlockSettings&, BlockFlags& f) { f.wildcard = true; } },
        { "ramp at rest", [] (BlockSettings&, BlockFlags& f) { f.satRun = false; } },
    };

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        SetUp();
        change (settings, flags);
        auto block = noiseBlock (2, 0.9f);
        const auto input = block;
        runSaturation (block);
        EXPECT_TRUE (fixtures::sameSamples (block, input));
    }
}

// The wet share is the amount, held to 0..1, times the ramp: 1.7 counts as 1, -0.3 as 0, and 0.5 ×
// 0.5 gives 0.25.
TEST_F (SaturationDynamicsStage, SaturationAmountAndRampBlendTheWetSignal)
{
    struct Case
    {
        float satPct, ramp, wetShare;
    };

    const Case cases[] { { 1.0f, 1.0f, 1.0f },   { 1.7f, 1.0f, 1.0f },  { 0.52f, 1.0f, 0.52f },
                         { 1.0f, 0.25f, 0.25f }, { 0.5f, 0.5f, 0.25f }, { -0.3f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.satPct) + ", ramp " + juce::String (c.ramp));
        settings.satPct = c.satPct;
        processor->moduleRamps[1] = c.ramp;
        // Resetting the stage's oversampler and building a new reference gives both filters the
        // same starting state in each case.
        processor->saturationOversampler->reset();
        WetReference reference;
        // The drive for mode 2 at the fixture's beast, sub and punch, the same one runSaturation
        // uses.
        const auto drive = saturationDrive (2, macros.beast, macros.sub, macros.punch);

        for (int b = 0; b < 8; ++b)
        {
            auto block = noiseBlock (2, 0.8f);
            auto wet = block;
            const auto dry = block;
            runSaturation (block);
            reference.process (wet, drive);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto expected =
                        (1.0f - c.wetShare) * dry.getSample (ch, i) + c.wetShare * wet.getSample (ch, i);

                    // At full amount nothing of the dry copy is mixed in: the block is the wet signal.
                    if (c.wetShare == 1.0f)
                        ASSERT_EQ (block.getSample (ch, i), wet.getSample (ch, i)) << b << ", " << i;
                    else
                        ASSERT_NEAR (block.getSample (ch, i), expected, 1.0e-6f) << b << ", " << i;
                }
        }
    }
}

TEST (Saturate, CurveSwitchesToTheHarderMixAboveADriveOfThree)
{
    // The drives straddle 3 from both sides; 3.0 itself still takes the softer 0.82 / 0.18 mix.
    for (const auto drive : { 1.0f, 2.99f, 3.0f, 3.01f, 6.31f })
        for (const auto x : { -1.2f, -0.3f, 0.0f, 0.05f, 0.7f, 2.0f })
        {
            const auto shaped = std::tanh ((double) drive * x);
            const auto expected = drive > 3.0f ? 0.9 * shaped + 0.1 * x : 0.82 * shaped + 0.18 * x;
            EXPECT_NEAR (saturate (drive, x), expected, 2.0e-6) << drive << ", " << x;
        }

    // Past 3 the curve jumps by 0.08 (tanh(3x) - x): at x = 0.3 by 0.033.
    EXPECT_NEAR (saturate (3.0001f, 0.3f) - saturate (3.0f, 0.3f), 0.08 * (std::tanh (0.9) - 0.3), 2.0e-4);
}

TEST (Saturate, DriveGrowsWithBeastSubAndPunchByMode)
{
    struct Case
    {
        int mixMode;
        float beast, sub, punch, drive;
    };

    // For the same knobs, mode 2 drives harder than mode 1 (6.31 against 4.22 with all at 1), and
    // mode 1 already passes 3 at 0.8, 0.5, 0.6, so it too can reach the harder curve.
    const Case cases[] {
        { 1, 0.0f, 0.0f, 0.078f, 1.09516f }, // "Small Beast" with every knob at 0: punch keeps 0.078
        { 1, 1.0f, 1.0f, 1.0f, 4.22f },      { 2, 1.0f, 1.0f, 1.0f, 6.31f },
        { 2, 0.5f, 0.0f, 0.0f, 2.025f },     { 1, 0.8f, 0.5f, 0.6f, 3.098f }, // past 3 already with "Small Beast"
    };

    for (const auto& c : cases)
        EXPECT_NEAR (saturationDrive (c.mixMode, c.beast, c.sub, c.punch), c.drive, 1.0e-5f) << c.mixMode;
}

TEST_F (SaturationDynamicsStage, AliasesOfAFullScaleNineKilohertzSineStayFarBelowIt)
{
    // "Total Beast" at its hardest drive makes strong odd harmonics (27, 45, 63 kHz ...); without
    // oversampling they would fold back to 21, 3 and 15 kHz.
    macros.beast = macros.sub = macros.punch = 1.0f;
    ASSERT_NEAR (saturationDrive (2, 1.0f, 1.0f, 1.0f), 6.31f, 1.0e-5f);

    // 160 blocks: the first 4096 samples let the filters settle, the next 16384 are analysed.
    constexpr int fftOrder = 14, fftSize = 1 << fftOrder, settle = 4096;
    std::vector<float> output;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < settle + fftSize; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = (float) std::sin (juce::MathConstants<double>::twoPi * 9000.0 * (double) (start + i) / rate);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        runSaturation (block);

        if (start >= settle)
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    // The JUCE frequency-only transform works in place on twice the FFT size; only the first
    // fftSize samples are filled and windowed.
    std::vector<float> spectrum (2 * fftSize, 0.0f);
    std::copy (output.begin(), output.begin() + fftSize, spectrum.begin());
    juce::dsp::WindowingFunction<float> (fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, false)
        .multiplyWithWindowingTable (spectrum.data(), fftSize);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data());

    // 16384 × 9000 / 48000 = 3072 exactly, so the fundamental falls on one bin; 8 guard bins
    // around it and at DC keep the window's leakage out of the search.
    constexpr int fundamentalBin = fftSize * 9000 / 48000, guardBins = 8;
    const auto fundamental = spectrum[fundamentalBin];

    // The strongest component other than the fundamental up to the given frequency, in dB against it.
    auto strongestAliasDb = [&] (double upToHz, double& atHz)
    {
        auto strongest = 0.0f;

        // upToHz / rate × fftSize gives the last bin searched: 24000 Hz is bin 8192, 20000 Hz bin
        // 6826.
        for (int bin = guardBins; bin <= (int) (upToHz / rate * fftSize); ++bin)
            if (std::abs (bin - fundamentalBin) > guardBins && spectrum[(size_t) bin] > strongest)
            {
                strongest = spectrum[(size_t) bin];
                atHz = bin * rate / fftSize;
            }

        return 20.0 * std::log10 (strongest / fundamental);
    };

    // The 27 kHz harmonic lies just above the output's Nyquist frequency, where the down-sampling
    // filter is still in its transition band: its fold-back at 21 kHz is the strongest.
    double strongestHz = 0.0, audibleHz = 0.0;
    const auto aliasDb = strongestAliasDb (rate / 2.0, strongestHz);
    const auto audibleAliasDb = strongestAliasDb (20000.0, audibleHz);
    // Printed in gtest's own line style, so the measured levels show even when the test passes.
    std::cout << "[          ] 9 kHz full scale through Total Beast at 48 kHz: strongest alias " << aliasDb
              << " dB against the fundamental, at " << strongestHz << " Hz; strongest below 20 kHz " << audibleAliasDb
              << " dB, at " << audibleHz << " Hz\n";
    EXPECT_LT (aliasDb, -45.0);
    EXPECT_LT (audibleAliasDb, -50.0);
}

TEST_F (SaturationDynamicsStage, NeutralTransientPairSettlesToTheInput)
{
    // Denormals flush to zero within this scope, which the final checks on the gains rely on.
    juce::ScopedNoDenormals noDenormals;

    const std::pair<const char*, std::function<void (BlockSettings&, MacroValues&)>> neutral[] {
        { "switch off",
          [] (BlockSettings& s, MacroValues& m)
          {
              s.knobs.punchOn = false;
              m.attack = 0.0f;
              m.sustain = 1.0f;
          } },
        { "attack 0, sustain 1",
          [] (BlockSettings&, MacroValues& m)
          {
              m.attack = 0.0f;
              m.sustain = 1.0f;
          } },
    };

    for (const auto& [name, makeNeutral] : neutral)
    {
        SCOPED_TRACE (name);
        SetUp();
        // Attack 1 makes the shaper boost strongly during the warm-up, so the gain starts well
        // away from 0 dB.
        macros.attack = 1.0f;
        int sample = 0;
        juce::AudioBuffer<float> block (2, blockSize);

        // Continues the tone burst from a running sample count, so bursts carry on across blocks.
        auto fill = [&]
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, toneBurst (sample));
        };

        // Shape for a while, so that the envelopes and the gain are far from rest.
        for (int b = 0; b < 200; ++b)
        {
            fill();
            runTransientShaper (block);
        }

        ASSERT_NE (processor->transientGainDb[0], 0.0f);
        makeNeutral (settings, macros);
        // 750 × 128 = 96000 samples, two seconds; from block to block the distance of channel 0's
        // gain from 0 dB may never grow.
        auto previousDistance = std::abs (processor->transientGainDb[0]);

        // Two seconds: the gain glides monotonically back to exactly 0 dB.
        for (int b = 0; b < 750; ++b)
        {
            fill();
            const auto input = block;
            runTransientShaper (block);
            const auto distance = std::abs (processor->transientGainDb[0]);
            ASSERT_LE (distance, previousDistance) << b;
            previousDistance = distance;

            // On the last block the gain is back at 0 dB and the block passes through
            // bit-identical.
            if (b == 749)
            {
                EXPECT_TRUE (fixtures::sameSamples (block, input));
            }
        }

        // The glide ends where its step flushes to zero, far below any audible gain.
        EXPECT_LT (std::abs (processor->transientGainDb[0]), 1.0e-30f);
        EXPECT_LT (std::abs (processor->transientGainDb[1]), 1.0e-30f);
    }
}

TEST_F (SaturationDynamicsStage, TransientGainStaysWithinWhatAttackAndSustainAllow)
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
        macros.attack = c.attack;
        macros.sustain = c.sustain;
        auto lowest = 0.0f, highest = 0.0f;
        int sample = 0;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < 400; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, toneBurst (sample));

            const auto input = block;
            runTransientShaper (block);

            // The gain is read as output over input per sample wherever |input| exceeds 1e-3,
            // skipping the silent gaps and near-zero samples where the ratio means nothing.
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
        // The sign of mustReachDb picks the bound, so each case must actually drive the gain to
        // its side.
        EXPECT_TRUE (c.mustReachDb > 0.0f ? highest >= c.mustReachDb : lowest <= c.mustReachDb)
            << lowest << " .. " << highest;
    }
}

TEST_F (SaturationDynamicsStage, TransientShaperBlockEqualsItsSampleBySampleForm)
{
    // One processor shapes whole blocks; the other takes each block's settings from an empty block and
    // then runs transientShaperGain() sample by sample. The pair switches from the default to a hard
    // attack and then off, so the active, the decaying and the settled paths all run.
    auto bySample = std::make_unique<LiveMasterProcessor>();
    bySample->prepareToPlay (rate, blockSize);
    int sample = 0;

    for (int b = 0; b < 600; ++b)
    {
        // Default attack 0.38 and sustain 0.66 for 200 blocks, then attack 1 for 200, then the
        // neutral pair of attack 0 and sustain 1.
        macros.attack = b < 200 ? 0.38f : (b < 400 ? 1.0f : 0.0f);
        macros.sustain = b < 200 ? 0.66f : 1.0f;
        // One block in 50 (7, 57, ...) has a single channel; scaling the right channel by 0.7
        // keeps the two channels' detectors apart.
        const auto channels = b % 50 == 7 ? 1 : 2;

        juce::AudioBuffer<float> block (channels, blockSize);

        for (int i = 0; i < blockSize; ++i, ++sample)
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, toneBurst (sample) * (c == 0 ? 1.0f : 0.7f));

        auto expected = block;
        runTransientShaper (block);

        // A zero-length block updates the per-block state without touching any sample, leaving the
        // samples to transientShaperGain().
        juce::AudioBuffer<float> empty (channels, 0);
        bySample->runTransientShaper (empty, settings, flags, macros);
        const auto shape = makeTransientShape (settings.knobs.punchOn, macros.attack, macros.sustain);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                expected.setSample (c, i, bySample->transientShaperGain (c, expected.getSample (c, i), shape));

        // sameSamples demands identical samples, so the block form may not round apart from the
        // per-sample form.
        ASSERT_TRUE (fixtures::sameSamples (block, expected)) << "block " << b;
    }
}

TEST_F (SaturationDynamicsStage, ARoundingLevelChangeOfTheShapersInputStaysAtRoundingLevel)
{
    // As saturation computed with fast or exact math may leave it: one processor hears the signal 1e-7
    // louder. A float 160 Hz detector would make the gain follow such last-bit differences.
    auto other = std::make_unique<LiveMasterProcessor>();
    other->prepareToPlay (rate, blockSize);
    int sample = 0;
    auto largest = 0.0f;

    for (int b = 0; b < 400; ++b)
    {
        auto block = noiseBlock (2, 0.05f);

        for (int i = 0; i < blockSize; ++i, ++sample)
            for (int c = 0; c < 2; ++c)
                block.addSample (c, i, toneBurst (sample));

        auto louder = block;
        // 1 + 1e-7 is about one float step above 1, so the copy differs from the original only in
        // its last bits.
        louder.applyGain (1.0f + 1.0e-7f);
        runTransientShaper (block);
        other->runTransientShaper (louder, settings, flags, macros);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max (largest, std::abs (block.getSample (c, i) - louder.getSample (c, i)));
    }

    // Over 400 blocks the two outputs stay within 1e-6 of each other.
    EXPECT_LT (largest, 1.0e-6f);
}

TEST_F (SaturationDynamicsStage, VoiceModeRunsTheMultibandOnly)
{
    flags.voice = true;
    // Planted shaper state, which a skipped shaper must leave as it is.
    processor->transientGainDb[0] = 2.0f;
    processor->transientFastEnv[0] = 0.3f;

    auto block = noiseBlock (2, 0.9f);
    const auto input = block;
    runSaturation (block);
    runTransientShaper (block);
    EXPECT_TRUE (fixtures::sameSamples (block, input));
    EXPECT_EQ (processor->transientGainDb[0], 2.0f);
    EXPECT_EQ (processor->transientFastEnv[0], 0.3f);

    EXPECT_TRUE (runMultiband (block));
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    // After a voice-mode run the multiband's first crossover is 3 dB down (0.707) at 180 Hz.
    EXPECT_NEAR (processor->multibandDynamics->crossoverDesigns[0].getMagnitudeForFrequency (180.0, rate), 0.707,
                 1.0e-4);
}

TEST_F (SaturationDynamicsStage, MultibandRunsOutsideTheWildcardPathWhileItsModuleRuns)
{
    const std::pair<const char*, std::function<void (BlockFlags&)>> skipped[] {
        { "wildcard", [] (BlockFlags& f) { f.wildcard = true; } },
        { "ramp at rest", [] (BlockFlags& f) { f.dynRun = false; } },
    };

    for (const auto& [name, change] : skipped)
    {
        SCOPED_TRACE (name);
        SetUp();
        change (flags);
        auto block = noiseBlock();
        const auto input = block;
        // runMultiband reports whether it ran: false on a skip, with the block bit-identical.
        EXPECT_FALSE (runMultiband (block));
        EXPECT_TRUE (fixtures::sameSamples (block, input));
    }
}

TEST_F (SaturationDynamicsStage, DynamicsAmountAndRampBlendTheMultiband)
{
    struct Case
    {
        float dynPct, ramp, wetShare;
    };

    const Case cases[] { { 1.0f, 1.0f, 1.0f }, { 0.62f, 1.0f, 0.62f }, { 1.0f, 0.5f, 0.5f }, { 0.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dynPct) + ", ramp " + juce::String (c.ramp));
        SetUp();
        settings.dynPct = c.dynPct;
        processor->moduleRamps[0] = c.ramp;

        // The reference gets the same macros, stage flag and lookahead and processes its own copy;
        // wet shares 0 and 1 are checked for exact equality, the others within 1e-6.
        MultibandDynamics reference;
        reference.prepare (rate, blockSize);
        reference.reset();

        for (int b = 0; b < 6; ++b)
        {
            auto block = noiseBlock (2, 0.7f);
            auto wet = block;
            const auto dry = block;
            runMultiband (block);
            reference.update (macros.loudness, macros.smart, macros.beast, macros.sub, macros.detail, macros.smack,
                              macros.air, false, flags.stage, settings.lookahead);
            reference.process (wet);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto expected =
                        (1.0f - c.wetShare) * dry.getSample (ch, i) + c.wetShare * wet.getSample (ch, i);

                    if (c.wetShare == 1.0f || c.wetShare == 0.0f)
                        ASSERT_EQ (block.getSample (ch, i), expected) << b << ", " << i;
                    else
                        ASSERT_NEAR (block.getSample (ch, i), expected, 1.0e-6f) << b << ", " << i;
                }
        }
    }
}

TEST_F (SaturationDynamicsStage, OneChannelBlockRunsEveryStepOnChannelZeroOnly)
{
    // Channel 1's shaper gain is planted at 1.5 and must be unchanged afterwards, showing the
    // steps keep to channel 0's state; the block must stay one channel wide, be changed, and hold
    // no bad sample as countBadSamples counts them.
    processor->transientGainDb[1] = 1.5f;
    auto block = noiseBlock (1, 0.6f);
    const auto input = block;

    runSaturation (block);
    runTransientShaper (block);
    EXPECT_TRUE (runMultiband (block));

    EXPECT_EQ (block.getNumChannels(), 1);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    EXPECT_EQ (fixtures::countBadSamples (block), 0);
    EXPECT_EQ (processor->transientGainDb[1], 1.5f);
}
