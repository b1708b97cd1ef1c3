/*
 * Tests the saturation stage and its two free functions: saturate, the shaping curve, and
 * saturationDrive, which maps the mix mode and three macros to a drive. The SaturationStage
 * fixture sets a harness to "Total Beast", full amount, the saturation run flag on and fixed
 * macros, then builds a Saturation on the harness's parameter references and prepares it with the
 * harness spec. Cases that change settings call SetUp() again, so each one gets a new harness and
 * a new stage. WetReference rebuilds the unblended wet signal from the framework's oversampler and
 * saturate, so the blend test checks the stage against a separate path. Other tests cover bypass
 * cases, aliasing of a loud sine, mono and empty blocks, and reset.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/Saturation.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace
{
    // Taken from the harness so the reference oversampler, the sine's phase and the alias
    // frequencies all use the same rate and block size as the stage.
    constexpr double rate = fixtures::StageHarness::rate;
    constexpr int blockSize = fixtures::StageHarness::blockSize;

    // The saturation alone: "Total Beast", full amount, the module fully on, and hard-driving macros.
    // SetUp() again starts a case afresh.
    class SaturationStage : public ::testing::Test
    {
    protected:
        std::unique_ptr<fixtures::StageHarness> h;
        std::unique_ptr<Saturation> stage;
        // The fixed seed makes every run draw the same noise. SetUp() does not reseed it, so cases
        // that follow one another in a test still get different noise.
        juce::Random random { 21 };

        void SetUp() override
        {
            // The old stage is destroyed before the harness it was built on is replaced. It is
            // never left holding references into a harness that no longer exists.
            stage.reset();
            h = std::make_unique<fixtures::StageHarness>();
            h->parameters.set (ids::engine::mixMode, plainValueOf (MixMode::totalBeast));
            h->parameters.set (ids::amount::saturation, 1.0f);
            h->flags.satRun = true;
            h->macros.beast = 0.6f;
            h->macros.sub = 0.5f;
            h->macros.punch = 0.4f;
            // Built only after the parameters, flags and macros are set, then prepared at once.
            // Every test starts from a stage that is ready to process.
            stage = std::make_unique<Saturation> (h->refs());
            stage->prepare (h->spec());
        }

        juce::AudioBuffer<float> noiseBlock (int channels, float amplitude)
        {
            return fixtures::noiseBlock (random, channels, amplitude);
        }

        void process (juce::AudioBuffer<float>& block) { stage->process (block, h->context()); }

        // The amount as the stage reads it, also outside the parameter's range: the stage limits it
        // where it reads it.
        void setRawAmount (float value)
        {
            // Writes the raw stored value and skips the parameter's own setter. This lets 1.7 and
            // -0.3 reach the stage unlimited. capture() is then called on the references the stage
            // reads the amount through.
            h->parameters.tree.getRawParameterValue (ids::amount::saturation)->store (value);
            h->parameters.refs.capture();
        }

        // The saturation as the framework's oversampler and the waveshaper would give it, without any
        // blend.
        struct WetReference
        {
            // Two channels, factor 2 (2^2 = 4 times oversampling), half-band polyphase IIR
            // filters, maximum quality on and integer latency off.
            juce::dsp::Oversampling<float> oversampler { 2, 2,
                                                         juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                         true, false };

            WetReference()
            {
                // Sized for blocks of at most blockSize samples. Reset clears the filter state so
                // the reference starts from silence, like the freshly prepared stage.
                oversampler.initProcessing ((size_t) blockSize);
                oversampler.reset();
            }

            void process (juce::AudioBuffer<float>& buffer, float drive)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                // up is the four-times-longer block. It is shaped in place, and processSamplesDown
                // then filters it back into buffer.
                auto up = oversampler.processSamplesUp (block);

                for (size_t c = 0; c < up.getNumChannels(); ++c)
                    for (size_t i = 0; i < up.getNumSamples(); ++i)
                        up.setSample ((int) c, (int) i, saturate (drive, up.getSample ((int) c, (int) i)));

                oversampler.processSamplesDown (block);
            }
        };
    };
} // namespace

// saturate must equal tanh(drive·x) blended with the dry x: 0.82/0.18 up to and including a drive
// of 3, and 0.9/0.1 above it. The grid checks both sides of the switch, at 2.99, 3.0 and 3.01.
TEST (Saturate, CurveSwitchesToTheHarderMixAboveADriveOfThree)
{
    for (const auto drive : { 1.0f, 2.99f, 3.0f, 3.01f, 6.31f })
        for (const auto x : { -1.2f, -0.3f, 0.0f, 0.05f, 0.7f, 2.0f })
        {
            const auto shaped = std::tanh ((double) drive * x);
            // At drive 3 and x = 0.3, tanh(0.9) ≈ 0.7163, which gives 0.82·0.7163 + 0.18·0.3 ≈
            // 0.641. Just above 3 it gives 0.9·0.7163 + 0.1·0.3 ≈ 0.675.
            const auto expected = drive > 3.0f ? 0.9 * shaped + 0.1 * x : 0.82 * shaped + 0.18 * x;
            EXPECT_NEAR (saturate (drive, x), expected, 2.0e-6) << drive << ", " << x;
        }

    // Past 3 the curve jumps by 0.08 (tanh(3x) - x): at x = 0.3 by 0.033.
    EXPECT_NEAR (saturate (3.0001f, 0.3f) - saturate (3.0f, 0.3f), 0.08 * (std::tanh (0.9) - 0.3), 2.0e-4);
}

// Expected drives for a few mode and macro settings, to within 1e-5. The last case shows "Small
// Beast" can also pass a drive of 3 and so reach the harder mix.
TEST (Saturate, DriveGrowsWithBeastSubAndPunchByMode)
{
    struct Case
    {
        MixMode mixMode;
        float beast, sub, punch, drive;
    };

    const Case cases[] {
        { MixMode::smallBeast, 0.0f, 0.0f, 0.078f, 1.09516f }, // every knob at 0: punch keeps 0.078
        { MixMode::smallBeast, 1.0f, 1.0f, 1.0f, 4.22f },
        { MixMode::totalBeast, 1.0f, 1.0f, 1.0f, 6.31f },
        { MixMode::totalBeast, 0.5f, 0.0f, 0.0f, 2.025f },
        { MixMode::smallBeast, 0.8f, 0.5f, 0.6f, 3.098f }, // past 3 already with "Small Beast"
    };

    for (const auto& c : cases)
        EXPECT_NEAR (saturationDrive (c.mixMode, c.beast, c.sub, c.punch), c.drive, 1.0e-5f) << toIndex (c.mixMode);
}

// Each case starts from the fixture's defaults plus one change. Mono and stereo noise must then
// come out bit for bit unchanged.
TEST_F (SaturationStage, SaturationStaysOffInTransparentModeVoiceModeAndOnTheWildcardPath)
{
    const std::pair<const char*, std::function<void (fixtures::StageHarness&)>> cases[] {
        { "Transparent", [] (fixtures::StageHarness& s)
          { s.parameters.set (ids::engine::mixMode, plainValueOf (MixMode::transparent)); } },
        { "voice mode", [] (fixtures::StageHarness& s) { s.flags.voice = true; } },
        { "voice mode, Small Beast",
          [] (fixtures::StageHarness& s)
          {
              s.parameters.set (ids::engine::mixMode, plainValueOf (MixMode::smallBeast));
              s.flags.voice = true;
          } },
        { "wildcard", [] (fixtures::StageHarness& s) { s.flags.wildcard = true; } },
        { "ramp at rest", [] (fixtures::StageHarness& s) { s.flags.satRun = false; } },
    };

    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE (name);
        // Called again because gtest runs SetUp() only once before the body. Without this, each
        // case would inherit the previous case's change.
        SetUp();
        change (*h);

        for (const int channels : { 1, 2 })
        {
            auto block = noiseBlock (channels, 0.9f);
            const auto input = block;
            process (block);
            EXPECT_TRUE (fixtures::sameSamples (block, input)) << channels;
        }
    }
}

TEST_F (SaturationStage, SaturationAmountAndRampBlendTheWetSignal)
{
    struct Case
    {
        float amount, ramp, wetShare;
    };

    // 1.7 and -0.3 lie outside the amount's range: they count as 1 and 0.
    const Case cases[] { { 1.0f, 1.0f, 1.0f },   { 1.7f, 1.0f, 1.0f },  { 0.52f, 1.0f, 0.52f },
                         { 1.0f, 0.25f, 0.25f }, { 0.5f, 0.5f, 0.25f }, { -0.3f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.amount) + ", ramp " + juce::String (c.ramp));
        SetUp();
        setRawAmount (c.amount);
        // Sets the saturation's module ramp directly in the harness, so the ramp's value is fixed
        // for the whole case.
        h->moduleRamps[saturationRamp] = c.ramp;
        // A new reference for each case runs in step with the stage over eight blocks in a row.
        // Its filter memory and latency must therefore match the stage's block by block.
        WetReference reference;
        // Uses the same mode and macros as the fixture, so the reference shapes with the stage's
        // drive.
        const auto drive = saturationDrive (MixMode::totalBeast, h->macros.beast, h->macros.sub, h->macros.punch);

        for (int b = 0; b < 8; ++b)
        {
            auto block = noiseBlock (2, 0.8f);
            auto wet = block;
            const auto dry = block;
            process (block);
            reference.process (wet, drive);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // For 0.52, the expected sample is 0.48·dry + 0.52·wet. At a share of 1 the
                    // check is exact equality, not a tolerance.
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

// Drives a full-scale 9 kHz sine at the highest drive and measures the strongest component besides
// the fundamental in the whole band and below 20 kHz.
TEST_F (SaturationStage, AliasesOfAFullScaleNineKilohertzSineStayFarBelowIt)
{
    // "Total Beast" at its hardest drive makes strong odd harmonics (27, 45, 63 kHz ...); without
    // oversampling they would fold back to 21, 3 and 15 kHz.
    h->macros.beast = h->macros.sub = h->macros.punch = 1.0f;
    ASSERT_NEAR (saturationDrive (MixMode::totalBeast, 1.0f, 1.0f, 1.0f), 6.31f, 1.0e-5f);

    // 16384-point FFT. The first 4096 samples are left out so the filters' start-up does not reach
    // the spectrum. Only the first fftSize collected samples are analysed.
    constexpr int fftOrder = 14, fftSize = 1 << fftOrder, settle = 4096;
    std::vector<float> output;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < settle + fftSize; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The phase comes from the absolute sample index, so the sine runs on without a break
            // across block edges.
            const auto x = (float) std::sin (juce::MathConstants<double>::twoPi * 9000.0 * (double) (start + i) / rate);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        process (block);

        if (start >= settle)
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    // Twice fftSize, because the framework's frequency-only transform works in place and needs
    // that much room.
    std::vector<float> spectrum (2 * fftSize, 0.0f);
    std::copy (output.begin(), output.begin() + fftSize, spectrum.begin());
    juce::dsp::WindowingFunction<float> (fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, false)
        .multiplyWithWindowingTable (spectrum.data(), fftSize);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data());

    // 16384·9000/48000 = 3072 exactly, so the fundamental falls on a single bin. Eight guard bins
    // cover the window's main lobe.
    constexpr int fundamentalBin = fftSize * 9000 / 48000, guardBins = 8;
    const auto fundamental = spectrum[fundamentalBin];

    // The strongest component other than the fundamental up to the given frequency, in dB against it.
    auto strongestAliasDb = [&] (double upToHz, double& atHz)
    {
        auto strongest = 0.0f;

        // Scans from bin 8, above DC, up to the bin of upToHz: 8192 for 24 kHz and 6826 for 20
        // kHz. Bins within eight of the fundamental are skipped.
        for (int bin = guardBins; bin <= (int) (upToHz / rate * fftSize); ++bin)
            if (std::abs (bin - fundamentalBin) > guardBins && spectrum[(size_t) bin] > strongest)
            {
                strongest = spectrum[(size_t) bin];
                // For example, bin 7168 gives 7168·48000/16384 = 21000 Hz, the fold-back of the 27
                // kHz harmonic.
                atHz = bin * rate / fftSize;
            }

        // If no bin rises above zero, log10(0) gives minus infinity, which still passes the checks
        // below.
        return 20.0 * std::log10 (strongest / fundamental);
    };

    // The 27 kHz harmonic lies just above the output's Nyquist frequency, where the down-sampling
    // filter is still in its transition band: its fold-back at 21 kHz is the strongest.
    double strongestHz = 0.0, audibleHz = 0.0;
    const auto aliasDb = strongestAliasDb (rate / 2.0, strongestHz);
    const auto audibleAliasDb = strongestAliasDb (20000.0, audibleHz);
    // Prints the measured levels in gtest's output style, so the margin can be seen even when the
    // test passes.
    std::cout << "[          ] 9 kHz full scale through Total Beast at 48 kHz: strongest alias " << aliasDb
              << " dB against the fundamental, at " << strongestHz << " Hz; strongest below 20 kHz " << audibleAliasDb
              << " dB, at " << audibleHz << " Hz\n";
    EXPECT_LT (aliasDb, -45.0);
    EXPECT_LT (audibleAliasDb, -50.0);
}

// A mono block must be shaped on its only channel, keep one channel, and contain no sample the
// fixture counts as bad.
TEST_F (SaturationStage, AOneChannelBlockIsSaturatedOnChannelZero)
{
    auto block = noiseBlock (1, 0.6f);
    const auto input = block;
    process (block);

    EXPECT_EQ (block.getNumChannels(), 1);
    EXPECT_FALSE (fixtures::sameSamples (block, input));
    EXPECT_EQ (fixtures::countBadSamples (block), 0);
}

// Two stages with the same settings see the same noise. Only the fixture's stage also gets a
// zero-length block between blocks, and their outputs must stay bit for bit equal.
TEST_F (SaturationStage, AnEmptyBlockLeavesTheOversamplerAsItWas)
{
    // An empty block between two halves of a stream changes nothing of what the second half gives.
    fixtures::StageHarness other;
    other.parameters.set (ids::engine::mixMode, plainValueOf (MixMode::totalBeast));
    other.parameters.set (ids::amount::saturation, 0.7f);
    other.flags.satRun = true;
    // Copying the macros gives both stages the same drive. The amount of 0.7 on both also puts the
    // blend in the path.
    other.macros = h->macros;
    Saturation without { other.refs() };
    without.prepare (other.spec());
    h->parameters.set (ids::amount::saturation, 0.7f);

    for (int b = 0; b < 3; ++b)
    {
        auto block = noiseBlock (2, 0.6f);
        auto copy = block;
        process (block);
        without.process (copy, other.context());
        ASSERT_TRUE (fixtures::sameSamples (block, copy)) << b;

        juce::AudioBuffer<float> empty (2, 0);
        process (empty);
    }
}

// First processes one block from a fresh state, then three more blocks, then resets. The first
// block processed again must match exactly, so reset returns everything the output depends on to
// its prepared state.
TEST_F (SaturationStage, AResetClearsTheOversampler)
{
    auto first = noiseBlock (2, 0.6f);
    auto again = first;
    process (first);

    for (int b = 0; b < 3; ++b)
    {
        auto block = noiseBlock (2, 0.6f);
        process (block);
    }

    stage->reset();
    process (again);
    EXPECT_TRUE (fixtures::sameSamples (first, again));
}
