/*
 * Unit tests for the output end of the processor, in two layers. Free functions that turn a target
 * index or a level into numbers (loudness targets, offsets, ceilings, trims, listening rooms,
 * loudness and automatic-level corrections, the soft-clip shape) are pinned to fixed values. The
 * OutputStages fixture then drives runOutputGain, runCeiling, runListeningSimulator, runAutoLevel
 * and runLoudnessMeter one at a time, reading settings again after each parameter change. Outputs
 * are compared with references rebuilt from JUCE primitives or with gains composed from the table
 * values. Two closing tests run processBlock on a whole LiveMasterProcessor.
 */
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

using fixtures::setPlain;

namespace
{
    // Sample rate and block length the references and timings rest on: one 400 ms loudness reading
    // is 0.4 × 48000 / 128 = 150 blocks.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;

    // Decibels to linear amplitude, 10^(dB/20): dB(-6) ≈ 0.501 and dB(-8.2) ≈ 0.389.
    float dB (float decibels)
    {
        return std::pow (10.0f, decibels / 20.0f);
    }

    // The output steps driven alone; a case changes parameters and reads the settings again.
    class OutputStages : public fixtures::StageTest
    {
    protected:
        // The stage methods take settings as an argument, so they are read again after setPlain();
        // without that a case would keep running on the values from before its change.
        void set (const char* parameterID, float value)
        {
            setPlain (*processor, parameterID, value);
            settings = processor->readSettings();
        }

        // The gain runOutputGain() applies to a block once the target's offset has settled.
        float settledOutputGain()
        {
            // 400 noise blocks let the target offset settle: one block moves it 8 % of the way
            // (see the measured-loudness test), and 0.92^400 is far below any tolerance used here.
            for (int b = 0; b < 400; ++b)
            {
                auto block = noiseBlock();
                processor->runOutputGain (block, settings);
            }

            // A block of ones turns the applied gain into the sample value itself, so the sample
            // read back is the gain.
            juce::AudioBuffer<float> ones (2, blockSize);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, blockSize);

            processor->runOutputGain (ones, settings);
            return ones.getSample (1, 5);
        }
    };
} // namespace

// Each row is index, loudness (LUFS), gain offset (dB) and ceiling (dB). Index 0 is "Custom", with
// no offset and a 0 dBFS ceiling, and the out-of-range indexes 5 and -1 return that same row.
TEST (OutputTables, TargetsTrimsAndListeningRooms)
{
    struct Target
    {
        int index;
        float lufs, offsetDb, ceilingDb;
    };

    const Target targets[] { { 0, -14.0f, 0.0f, 0.0f },   { 1, -12.0f, -1.0f, -0.8f }, { 2, -14.0f, -2.2f, -1.0f },
                             { 3, -16.0f, -3.5f, -1.2f }, { 4, -23.0f, -8.5f, -2.0f }, { 5, -14.0f, 0.0f, 0.0f },
                             { -1, -14.0f, 0.0f, 0.0f } };

    for (const auto& t : targets)
    {
        EXPECT_EQ (targetLoudnessLufs (t.index), t.lufs) << t.index;
        EXPECT_EQ (targetGainOffsetDb (t.index), t.offsetDb) << t.index;
        EXPECT_EQ (targetCeilingDb (t.index), t.ceilingDb) << t.index;
    }

    // The trim steps down 3 dB per index from 0 to 2; index 3 gives 0 dB again.
    EXPECT_EQ (outputTrimDb (0), 0.0f);
    EXPECT_EQ (outputTrimDb (1), -3.0f);
    EXPECT_EQ (outputTrimDb (2), -6.0f);
    EXPECT_EQ (outputTrimDb (3), 0.0f);

    // The ceiling is the lower of the target's and the limiter's: target 2 (-1) with -1 gives -1,
    // target 4 (-2) with -1 gives -2, target 1 (-0.8) with -6 gives -6.
    EXPECT_EQ (outputCeilingDb (2, -1.0f), -1.0f);
    EXPECT_EQ (outputCeilingDb (4, -1.0f), -2.0f);
    EXPECT_EQ (outputCeilingDb (1, -6.0f), -6.0f);

    EXPECT_EQ (listeningRoom (1).cutoffHz, 3600.0f);
    EXPECT_EQ (listeningRoom (2).mix, 0.44f);
    EXPECT_EQ (listeningRoom (3).gainDb, 0.45f);
    EXPECT_EQ (listeningRoom (7).cutoffHz, 2700.0f);
}

// -70 LUFS is the value the meter publishes before any reading (see the meter test). A reading 4
// dB over the target yields only -1.4 dB of correction, and a far louder one is held to a 6 dB
// cut.
TEST (OutputTables, LoudnessCorrectionOnlyLowersTheGain)
{
    EXPECT_NEAR (loudnessCorrectionDb (2, -10.0f), -1.4f, 1.0e-5f); // 4 dB over a -14 target
    EXPECT_EQ (loudnessCorrectionDb (2, -70.0f), 0.0f);             // no reading
    EXPECT_EQ (loudnessCorrectionDb (2, -20.0f), 0.0f);             // quieter than the target
    EXPECT_EQ (loudnessCorrectionDb (4, 0.0f), -6.0f);              // at most 6 dB
    EXPECT_EQ (loudnessCorrectionDb (0, -5.0f), 0.0f);              // "Custom" follows no reading
}

// ratioDb is the loop input over its output, as in the last test of this file: positive means the
// chain lowered the level, and the correction raises it back. Within ±1 dB nothing is corrected,
// just past it 1.5 dB gives 0.275 dB, and large ratios are held at -4 dB below and +3 dB above.
TEST (OutputTables, AutomaticLevelCorrectsBeyondItsDeadBand)
{
    struct Case
    {
        float ratioDb, correctionDb;
    };

    const Case cases[] { { 5.0f, 2.2f },  { -7.0f, -2.7f }, { -20.0f, -4.0f }, { 20.0f, 3.0f },   { 1.0f, 0.0f },
                         { -1.0f, 0.0f }, { 0.3f, 0.0f },   { 1.5f, 0.275f },  { -100.0f, -4.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (autoLevelCorrectionDb (c.ratioDb), c.correctionDb, 1.0e-5f) << c.ratioDb;
}

// With the limiter on, the ceiling is 10^(ceilingDb/20) and the threshold 0.78 of it, e.g. -1 dB
// gives 0.891251 and 0.891251 × 0.78 = 0.695176. With it off the ceiling is 1 and the threshold
// 0.94, and a -40 dB ceiling (0.01) is raised to 0.05.
TEST (OutputTables, SoftClipShapeAndCurve)
{
    struct Case
    {
        bool limiterOn;
        float ceilingDb, ceiling, threshold;
    };

    const Case cases[] {
        { true, -1.0f, 0.891251f, 0.695176f }, // the defaults
        { true, -6.0f, 0.501187f, 0.390926f }, // "limiterceiling" -6 with "Live PA"
        { false, -6.0f, 1.0f, 0.94f },         // limiter off: 0 dBFS whatever the ceiling
        { true, -40.0f, 0.05f, 0.039f },       // held at 0.05
    };

    for (const auto& c : cases)
    {
        const auto shape = makeSoftClipShape (c.limiterOn, c.ceilingDb);
        EXPECT_NEAR (shape.ceiling, c.ceiling, 1.0e-5f) << c.ceilingDb;
        EXPECT_NEAR (shape.threshold, c.threshold, 1.0e-5f) << c.ceilingDb;
        EXPECT_NEAR (shape.knee, c.ceiling - c.threshold, 1.0e-5f) << c.ceilingDb;

        // Expected curve: linear up to the threshold, then threshold plus knee × tanh of the
        // overshoot over the knee, capped at the ceiling, with the input's sign; inputs from -300
        // to 48 reach both the linear part and deep saturation.
        for (const auto x : { -300.0f, -1.0f, -0.5f, 0.0f, 0.2f, 0.7f, 0.9f, 1.0f, 48.0f })
        {
            const auto magnitude = std::abs (x);
            const auto expected =
                magnitude <= shape.threshold
                    ? x
                    : std::copysign (
                        std::min (shape.ceiling,
                                  shape.threshold
                                      + shape.knee * std::tanh ((magnitude - shape.threshold) / shape.knee)),
                        x);
            EXPECT_NEAR (softClip (shape, x), expected, 1.0e-6f) << x;
            // Even for -300 or 48 the output magnitude stays at or below the ceiling.
            EXPECT_LE (std::abs (softClip (shape, x)), shape.ceiling) << x;
        }
    }

    // A zero-width knee still leaves a knee of 0.0001.
    SoftClipShape flat { 1.0f, 1.0f, 0.0001f };
    // An input of 2 lies far past the knee, so the result sits at the ceiling of 1.
    EXPECT_NEAR (softClip (flat, 2.0f), 1.0f, 1.0e-6f);
}

// The default target (index 2, ceiling -1 dB) matches the default -1 dB limiter ceiling, so no pad
// enters this gain.
TEST_F (OutputStages, DefaultStaticGainIsMinus8Point2Decibels)
{
    // "output" -3 dB, "outputgain" -3 dB and YouTube's -2.2 dB, no loudness reading yet.
    EXPECT_NEAR (settledOutputGain(), dB (-8.2f), 1.0e-5f);
}

// Target 1 has a -1 dB offset and a -0.8 dB ceiling. A limiter ceiling of 0 lies above it and adds
// no pad, giving -3 - 3 - 1 = -7 dB; a limiter ceiling of -6 lies 5.2 dB below it, and that
// difference comes off the gain.
TEST_F (OutputStages, ALowerLimiterCeilingPadsTheLevelBeforeTheClipper)
{
    set ("outputtarget", 1.0f);
    set ("limiterceiling", 0.0f);
    const auto atTargetCeiling = settledOutputGain();
    EXPECT_NEAR (atTargetCeiling, dB (-3.0f - 3.0f - 1.0f), 1.0e-5f);

    set ("limiterceiling", -6.0f);
    EXPECT_NEAR (settledOutputGain(), dB (-3.0f - 3.0f - 1.0f - 5.2f), 1.0e-5f);

    // Without the limiter there is no pad.
    set ("limiteron", 0.0f);
    EXPECT_NEAR (settledOutputGain(), atTargetCeiling, 1.0e-5f);
}

// A reading of -10 LUFS on the default -14 target adds a -1.4 dB correction to the -2.2 dB offset;
// the first block moves the offset from 0 by 8 % of that -3.6 dB, to -0.288 dB.
TEST_F (OutputStages, TheMeasuredLoudnessLowersTheTargetOffsetStepByStep)
{
    processor->measuredLoudness.store (-10.0f);
    auto block = noiseBlock();
    processor->runOutputGain (block, settings);
    EXPECT_NEAR (processor->outputTargetOffsetDb, 0.08f * (-2.2f - 1.4f), 1.0e-6f);

    // Settled, the whole -3.6 dB sits on top of -6 dB from the two output gains: -9.6 dB.
    EXPECT_NEAR (settledOutputGain(), dB (-3.0f - 3.0f - 2.2f - 1.4f), 1.0e-5f);

    // "Custom" follows no reading and has no offset; its ceiling is 0 dBFS, so the default -1 dB limiter
    // ceiling pads by 1 dB.
    set ("outputtarget", 0.0f);
    EXPECT_NEAR (settledOutputGain(), dB (-3.0f - 3.0f - 1.0f), 1.0e-5f);
}

// Reference for the ceiling stage: 4× oversampling (order 2) with the half-band polyphase IIR, the
// soft clip on every oversampled sample, down-sampling, a hard clamp at the ceiling, then a
// dry/wet blend.
TEST_F (OutputStages, CeilingStageBlendsOnlyWithTheLimiterOn)
{
    struct Case
    {
        bool limiterOn;
        float limPct;
    };

    const Case cases[] { { true, 1.0f }, { true, 0.4f }, { false, 0.4f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.limiterOn ? "on, " : "off, ") + juce::String (c.limPct));
        // A fresh processor per case, so its oversampler starts from rest like the reference built
        // just below.
        SetUp();
        set ("limiteron", c.limiterOn ? 1.0f : 0.0f);
        set ("limpct", c.limPct);

        const auto shape = makeSoftClipShape (c.limiterOn, -1.0f);
        juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  true, false);
        reference.initProcessing ((size_t) blockSize);
        reference.reset();
        // With the limiter off limpct is ignored and the clipped signal replaces the input; with
        // it on, limPct 0.4 keeps 0.6 of the dry input.
        const auto blend = c.limiterOn ? c.limPct : 1.0f;

        for (int b = 0; b < 12; ++b)
        {
            // Noise at 1.6 goes well past the -1 dB ceiling of 0.891, so the clipper works on
            // every block.
            auto block = noiseBlock (2, 1.6f);
            const auto input = block;
            auto expected = block;
            processor->runCeiling (block, settings);

            juce::dsp::AudioBlock<float> audio (expected);
            auto up = reference.processSamplesUp (audio);
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    up.setSample ((int) ch, (int) i, softClip (shape, up.getSample ((int) ch, (int) i)));
            reference.processSamplesDown (audio);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // The down-sampling filter can ring above the soft clip's ceiling, so the
                    // reference clamps once more after it.
                    const auto clipped = juce::jlimit (-shape.ceiling, shape.ceiling, expected.getSample (ch, i));
                    ASSERT_NEAR (block.getSample (ch, i), (1.0f - blend) * input.getSample (ch, i) + blend * clipped,
                                 1.0e-6f)
                        << b << ", " << i;
                }
        }
    }
}

// At zero amount the block comes back bit-identical even with noise at 3.0, so no clamp acts
// either.
TEST_F (OutputStages, NoLimiterAmountReturnsTheInput)
{
    set ("limpct", 0.0f);

    for (int b = 0; b < 8; ++b)
    {
        auto block = noiseBlock (2, 3.0f);
        const auto input = block;
        processor->runCeiling (block, settings);
        ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
    }
}

// Room 1 is a first-order low-pass at 3600 Hz mixed in at the room's mix, the sum scaled by -1 dB.
// Switching the speaker off passes blocks untouched and zeroes both filters' states, so a later
// switch-on starts from rest.
TEST_F (OutputStages, ListeningSimulatorBlendsItsLowPassAndOffClearsIt)
{
    set ("speaker", 1.0f);
    const auto& room = listeningRoom (1);
    // One reference filter per channel, each carrying its own state across blocks.
    juce::dsp::FirstOrderTPTFilter<float> reference[2];

    for (auto& filter : reference)
    {
        filter.prepare ({ rate, (juce::uint32) blockSize, 1 });
        filter.setCutoffFrequency (room.cutoffHz);
    }

    for (int b = 0; b < 6; ++b)
    {
        auto block = noiseBlock();
        const auto input = block;
        processor->runListeningSimulator (block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = input.getSample (ch, i);
                const auto expected =
                    ((1.0f - room.mix) * x + room.mix * reference[ch].processSample (0, x)) * dB (-1.0f);
                ASSERT_NEAR (block.getSample (ch, i), expected, 1.0e-6f) << b << ", " << i;
            }
    }

    // The state must be non-zero before the switch, so that the zero checks below show a reset and
    // not a filter that never ran.
    ASSERT_NE (processor->listeningFilters[0].getState(), 0.0f);

    set ("speaker", 0.0f);
    auto block = noiseBlock();
    const auto input = block;
    processor->runListeningSimulator (block);
    EXPECT_TRUE (fixtures::sameSamples (block, input));
    EXPECT_EQ (processor->listeningFilters[0].getState(), 0.0f);
    EXPECT_EQ (processor->listeningFilters[1].getState(), 0.0f);
}

// runAutoLevel receives the block's input and output energy as sums of squares: a steady 0.3 over
// 128 samples gives 128 × 0.09 = 11.52. Each case reports a level change and expects the
// correction for the opposite ratio, e.g. 5 dB lost gives +2.2 dB.
TEST_F (OutputStages, AutomaticLevelSettlesOnItsCorrectionAndReturnsToUnityWhenOff)
{
    set ("autogain", 1.0f);

    struct Case
    {
        float changeDb, correctionDb;
    };

    // The chain lowered the level by 5 dB, raised it by 7 dB, by 20 dB.
    const Case cases[] { { -5.0f, 2.2f }, { 7.0f, -2.7f }, { 20.0f, -4.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.changeDb);
        // Each case settles from unity, apart from the previous case's gain.
        processor->autoLevelGain = 1.0f;
        const auto in = 0.3, out = 0.3 * dB (c.changeDb);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < 2000; ++b)
        {
            // A cleared block keeps the applied gain out of the settling loop; only the energies
            // passed in drive it.
            block.clear();
            processor->runAutoLevel (block, settings, flags, blockSize * in * in, blockSize * out * out);
        }

        // The output measure carries 0.0001 of headroom, a few thousandths of a dB here.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (processor->autoLevelGain), c.correctionDb, 0.02f);

        // A constant block of 0.25 then shows the settled gain applied as a plain multiply.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.25f, blockSize);

        processor->runAutoLevel (block, settings, flags, blockSize * in * in, blockSize * out * out);
        EXPECT_FLOAT_EQ (block.getSample (1, 3), 0.25f * processor->autoLevelGain);
    }

    // On the wildcard path the gain glides back to 1 and nothing is applied.
    flags.wildcard = true;
    // The input envelope is kept so that the 1-to-100 energy pair fed below, which would ask for a
    // large correction, can be shown to leave it unchanged.
    const auto envelope = processor->autoLevelInput;
    auto block = noiseBlock();
    const auto input = block;

    for (int b = 0; b < 1000; ++b)
    {
        block = input;
        processor->runAutoLevel (block, settings, flags, 1.0, 100.0);
    }

    EXPECT_TRUE (fixtures::sameSamples (block, input));
    EXPECT_NEAR (processor->autoLevelGain, 1.0f, 1.0e-4f);
    EXPECT_EQ (processor->autoLevelInput, envelope);
}

TEST_F (OutputStages, CustomShowsNoLoudnessAndOtherTargetsMeasureEveryFourHundredMilliseconds)
{
    auto block = noiseBlock (2, 0.3f);
    // ceil(0.4 × 48000 / 128) = 150 blocks: after 149 the published value is still -70, and the
    // 150th publishes a reading of the 0.3 noise.
    const auto blocksPerReading = (int) std::ceil (0.4 * rate / blockSize);

    for (int b = 0; b < blocksPerReading - 1; ++b)
        processor->runLoudnessMeter (block, settings);

    EXPECT_EQ (processor->measuredLoudness.load(), -70.0f);
    processor->runLoudnessMeter (block, settings);
    const auto reading = processor->measuredLoudness.load();
    EXPECT_GT (reading, -20.0f);
    EXPECT_LT (reading, 0.0f);

    // "Custom" publishes -70 at once, whatever the meter held.
    set ("outputtarget", 0.0f);
    processor->runLoudnessMeter (block, settings);
    EXPECT_EQ (processor->measuredLoudness.load(), -70.0f);

    // The meter's history waited: back on a target it publishes from where it stopped.
    set ("outputtarget", 2.0f);
    // One block back on target 2 is too few for a new reading, so -70 stays published.
    processor->runLoudnessMeter (block, settings);
    EXPECT_EQ (processor->measuredLoudness.load(), -70.0f);
    EXPECT_EQ (processor->loudnessMeter->getHistoryCount(), 1);
}

// With the limiter on, the whole chain never lets a sample past the ceiling: for loud, clipped and
// extreme (+48 dBFS) inputs, at every output target and with a lower limiter ceiling too.
TEST (OutputCeiling, NoSampleOfTheChainPassesTheCeiling)
{
    enum class Input
    {
        loudNoise,
        clippedSquare,
        extreme
    };

    // A fixed seed makes every run, and any failure, repeat the same noise.
    juce::Random random (11);
    juce::MidiBuffer midi;

    // Five targets, two limiter ceilings and three inputs: 30 fresh processors, each prepared
    // after its parameters are set.
    for (int target = 0; target <= 4; ++target)
        for (const auto limiterCeiling : { -1.0f, -4.5f })
            for (const auto input : { Input::loudNoise, Input::clippedSquare, Input::extreme })
            {
                SCOPED_TRACE (juce::String (target) + ", " + juce::String (limiterCeiling) + " dB, input "
                              + juce::String ((int) input));
                LiveMasterProcessor processor;

                // Output trim 0 dB with +12 dB of output gain pushes the level up while the other
                // settings switch on further stages and modes, so the limiter must hold the peaks.
                for (const auto& [parameterID, value] :
                     { std::pair<const char*, float> { "outputtarget", (float) target },
                       { "limiterceiling", limiterCeiling },
                       { "output", 0.0f },
                       { "outputgain", 12.0f },
                       { "autogain", 1.0f },
                       { "mixmode", 2.0f },
                       { "beast", 1.0f },
                       { "speaker", 3.0f },
                       { "width", 1.0f },
                       { "live", 1.0f },
                       { "flavour", 1.0f } })
                    setPlain (processor, parameterID, value);

                processor.prepareToPlay (rate, blockSize);
                // The limit is the lower of the target's and the limiter's ceiling in linear
                // terms: target 4 (-2 dB) with -1 dB gives 10^(-2/20) ≈ 0.794.
                const auto ceiling =
                    std::pow (10.0, std::min ((double) targetCeilingDb (target), (double) limiterCeiling) / 20.0);
                juce::AudioBuffer<float> buffer (2, blockSize);
                float peak = 0.0f;

                for (int b = 0; b < 150; ++b)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        // A full-scale square that changes sign every 40 samples, 600 Hz at 48
                        // kHz, the same on both channels.
                        const auto square = ((b * blockSize + i) / 40) % 2 == 0 ? 1.0f : -1.0f;

                        for (int ch = 0; ch < 2; ++ch)
                        {
                            const auto noise = 2.0f * random.nextFloat() - 1.0f;
                            buffer.setSample (ch, i,
                                              input == Input::loudNoise       ? 0.95f * noise
                                              : input == Input::clippedSquare ? square
                                                                              : 256.0f * noise);
                        }
                    }

                    processor.processBlock (buffer, midi);
                    peak = std::max (peak, buffer.getMagnitude (0, blockSize));
                }

                // The 1e-6 relative margin allows only float rounding; the lower bound below shows
                // the signal reaches the ceiling region and is not simply muted.
                EXPECT_LE (peak, ceiling * (1.0 + 1.0e-6));
                EXPECT_GT (peak, 0.5 * ceiling);
            }
}

// The automatic level compares the level entering the EQ loop with the level after the bus
// compressor; with the equaliser off the loop still measures its input. Here only the makeup
// (voice mode, loudness 1, "Shure SM7B": +1.77 dB) changes the level between the two.
TEST (AutomaticLevel, MeasuresTheLoopInputAlsoWithTheEqualiserOff)
{
    LiveMasterProcessor processor;
    fixtures::passLaterStagesThrough (processor);

    for (const auto& [parameterID, value] : { std::pair<const char*, float> { "eqon", 0.0f },
                                              { "gateknobon", 0.0f },
                                              { "antipoppct", 0.0f },
                                              { "saturationon", 0.0f },
                                              { "punchknobon", 0.0f },
                                              { "dynamicson", 1.0f },
                                              { "dynpct", 0.0f },
                                              { "autogain", 1.0f },
                                              { "voicemode", 1.0f },
                                              { "loudness", 1.0f },
                                              { "mic", 1.0f },
                                              { "makeuppct", 1.0f } })
        setPlain (processor, parameterID, value);

    processor.prepareToPlay (rate, blockSize);
    juce::Random random (4);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Sums of per-block RMS over the last 100 blocks, after 1400 blocks of settling; their ratio
    // is read as an amplitude ratio.
    double inputPower = 0.0, outputPower = 0.0;

    for (int b = 0; b < 1500; ++b)
    {
        fixtures::fillNoise (buffer, random, 0.3f);
        const auto input = buffer;
        processor.processBlock (buffer, midi);

        if (b >= 1400)
        {
            inputPower += input.getRMSLevel (0, 0, blockSize);
            outputPower += buffer.getRMSLevel (0, 0, blockSize);
        }
    }

    const auto makeup = makeupGain (true, false, micMakeupWeight (1), 1.0f, 0.0f, 1.0f);
    // The ratio is input over output, the inverse of the makeup: +1.77 dB of makeup gives -1.77
    // dB.
    const auto ratioDb = juce::Decibels::gainToDecibels (1.0f / makeup);
    EXPECT_NEAR (ratioDb, -1.77f, 0.01f);

    const auto correctionDb = autoLevelCorrectionDb (ratioDb);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (processor.autoLevelGain), correctionDb, 0.01f);
    // Output over input carries the makeup and the correction together: +1.77 dB plus whatever
    // correction a -1.77 dB ratio asks for.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (outputPower / inputPower), -ratioDb + correctionDb, 0.02);
}
