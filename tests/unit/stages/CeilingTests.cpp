/*
 * Checks the output ceiling at three levels: the soft-clip curve alone, the Ceiling stage on its
 * own, and the whole processor. The curve tests compute the expected sample from the same formula
 * the clipper is meant to follow. The stage tests rebuild the stage by hand, with the framework's
 * four-times oversampler wrapped around `softClip`, then a hard clamp and the limiter blend, and
 * compare sample by sample. The chain test drives a full `LiveMasterProcessor` hard at every
 * output target and limiter ceiling and checks the output peak.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/Ceiling.h"
#include "processor/stages/OutputGain.h"

#include <gtest/gtest.h>

using fixtures::noiseBlock;

using fixtures::setPlain;

TEST (SoftClip, ShapeAndCurve)
{
    // One row per shape: the limiter switch, the ceiling in dB, and the linear ceiling and
    // threshold the shape must hold.
    struct Case
    {
        bool limiterOn;
        float ceilingDb, ceiling, threshold;
    };

    // In these rows the threshold is 0.78 of the ceiling while the limiter is on: 0.891251 × 0.78
    // = 0.695176 at -1 dB. With the limiter off it is 0.94 of a 1.0 ceiling. At -40 dB the ceiling
    // would be 0.01, but it is raised to 0.05, and the threshold follows to 0.039.
    const Case cases[] {
        { true, -1.0f, 0.891251f, 0.695176f }, // the defaults
        { true, -6.0f, 0.501187f, 0.390926f }, // a limiter ceiling of -6 dB with "Live PA"
        { false, -6.0f, 1.0f, 0.94f },         // limiter off: 0 dBFS whatever the ceiling
        { true, -40.0f, 0.05f, 0.039f },       // held at 0.05
    };

    for (const auto& c : cases)
    {
        const auto shape = makeSoftClipShape (c.limiterOn, c.ceilingDb);
        EXPECT_NEAR (shape.ceiling, c.ceiling, 1.0e-5f) << c.ceilingDb;
        EXPECT_NEAR (shape.threshold, c.threshold, 1.0e-5f) << c.ceilingDb;
        // The knee is the gap from threshold to ceiling, so the tanh part can climb at most one
        // knee and land on the ceiling.
        EXPECT_NEAR (shape.knee, c.ceiling - c.threshold, 1.0e-5f) << c.ceilingDb;

        // Inputs on both signs, at zero, below and above the threshold, past the ceiling, and far
        // out at ±300 and 48, where tanh has flattened to 1.
        for (const auto x : { -300.0f, -1.0f, -0.5f, 0.0f, 0.2f, 0.7f, 0.9f, 1.0f, 48.0f })
        {
            const auto magnitude = std::abs (x);
            // Below the threshold the sample passes as it is. Above it, the excess is bent by tanh
            // and the sign is restored. With the defaults, x = 0.9 gives 0.695176 + 0.196075 ×
            // tanh(1.0446) ≈ 0.848.
            const auto expected =
                magnitude <= shape.threshold
                    ? x
                    : std::copysign (
                        std::min (shape.ceiling,
                                  shape.threshold
                                      + shape.knee * std::tanh ((magnitude - shape.threshold) / shape.knee)),
                        x);
            EXPECT_NEAR (softClip (shape, x), expected, 1.0e-6f) << x;
            // The output magnitude may reach the ceiling but must not go past it, even at 300 and
            // 48.
            EXPECT_LE (std::abs (softClip (shape, x)), shape.ceiling) << x;
        }
    }

    // A zero-width knee still leaves a knee of 0.0001.
    SoftClipShape flat { 1.0f, 1.0f, 0.0001f };
    // Here threshold + knee × tanh(10000) = 1.0001, so only the `min` with the ceiling brings the
    // output back to 1.0.
    EXPECT_NEAR (softClip (flat, 2.0f), 1.0f, 1.0e-6f);
}

// The stage against the framework's four times oversampling around the same clipper, then a hard
// clamp at the ceiling; the limiter amount blends the result with the input only while the
// limiter is on.
TEST (CeilingStage, BlendsOnlyWithTheLimiterOn)
{
    struct Case
    {
        bool limiterOn;
        float limPct;
    };

    // Full blend, partial blend, and a partial amount with the limiter off, which must be ignored.
    const Case cases[] { { true, 1.0f }, { true, 0.4f }, { false, 0.4f } };
    juce::Random random (17);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.limiterOn ? "on, " : "off, ") + juce::String (c.limPct));
        fixtures::StageHarness h;
        h.parameters.set (ids::module::limiter, c.limiterOn ? 1.0f : 0.0f);
        h.parameters.set (ids::amount::limiter, c.limPct);
        Ceiling stage (h.refs());
        stage.prepare (h.spec());

        // -1 dB matches the limiter-ceiling default in the first table, so the reference clipper
        // uses the same shape as the stage.
        const auto shape = makeSoftClipShape (c.limiterOn, -1.0f);
        // Two channels, 2 stages of 2× (4× in all), polyphase IIR half-band filters at maximum
        // quality, and no integer-latency rounding. Any other choice would change the filtering
        // and break the comparison.
        juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  true, false);
        reference.initProcessing ((size_t) h.blockSize);
        reference.reset();
        // With the limiter off the amount is ignored and the stage's output is taken fully
        // clipped.
        const auto blend = c.limiterOn ? c.limPct : 1.0f;

        for (int b = 0; b < 12; ++b)
        {
            auto block = noiseBlock (random, 2, 1.6f);
            const auto input = block;
            auto expected = block;
            stage.process (block, h.context());

            juce::dsp::AudioBlock<float> audio (expected);
            // The upsampled block is clipped in place sample by sample. `processSamplesDown` then
            // writes the filtered result back into `expected`.
            auto up = reference.processSamplesUp (audio);
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    up.setSample ((int) ch, (int) i, softClip (shape, up.getSample ((int) ch, (int) i)));
            reference.processSamplesDown (audio);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < h.blockSize; ++i)
                {
                    // The hard clamp after downsampling catches overshoot that the downsampling
                    // filters can add above the soft-clipped level.
                    const auto clipped = juce::jlimit (-shape.ceiling, shape.ceiling, expected.getSample (ch, i));
                    // The blend is a plain crossfade between the untouched input and the clamped
                    // signal.
                    ASSERT_NEAR (block.getSample (ch, i), (1.0f - blend) * input.getSample (ch, i) + blend * clipped,
                                 1.0e-6f)
                        << b << ", " << i;
                }
        }
    }
}

TEST (CeilingStage, NoLimiterAmountReturnsTheInput)
{
    fixtures::StageHarness h;
    // Only the amount is zeroed. The output must be bit-identical, so the stage must not filter or
    // delay the dry path when the amount is zero.
    h.parameters.set (ids::amount::limiter, 0.0f);
    Ceiling stage (h.refs());
    stage.prepare (h.spec());
    juce::Random random (17);

    for (int b = 0; b < 8; ++b)
    {
        auto block = noiseBlock (random, 2, 3.0f);
        const auto input = block;
        stage.process (block, h.context());
        ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
    }
}

// Channels are clipped each on its own: a one-channel block comes out as the left channel of a
// stereo block with the same left input, and within the ceiling.
TEST (CeilingStage, AOneChannelBlockIsClippedAsTheLeftChannel)
{
    fixtures::StageHarness h;
    Ceiling mono (h.refs()), stereo (h.refs());
    mono.prepare (h.spec());
    stereo.prepare (h.spec());
    // The ceiling the harness's stage is expected to use: the YouTube target combined with a -1 dB
    // limiter ceiling, as a linear soft-clip ceiling.
    const auto ceiling = makeSoftClipShape (true, outputCeilingDb (OutputTarget::youTube, -1.0f)).ceiling;
    juce::Random random (6);

    for (int b = 0; b < 8; ++b)
    {
        auto pair = noiseBlock (random, 2, 2.0f);
        juce::AudioBuffer<float> block (1, h.blockSize);
        // The mono block is a copy of the stereo block's left channel, so both stages see
        // identical left input.
        block.copyFrom (0, 0, pair, 0, 0, h.blockSize);
        mono.process (block, h.context());
        stereo.process (pair, h.context());

        for (int i = 0; i < h.blockSize; ++i)
            ASSERT_EQ (block.getSample (0, i), pair.getSample (0, i)) << b << ", " << i;

        ASSERT_LE (block.getMagnitude (0, h.blockSize), ceiling) << b;
    }
}

// With the limiter on, the whole chain never lets a sample past the ceiling: for loud, clipped and
// extreme (+48 dBFS) inputs, at every output target and with a lower limiter ceiling too.
TEST (ChainCeiling, NoSampleOfTheChainPassesTheCeiling)
{
    enum class Input
    {
        loudNoise,
        clippedSquare,
        extreme
    };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    juce::Random random (11);
    juce::MidiBuffer midi;

    // Every output target × two limiter ceilings × three input kinds. A fresh processor is used
    // for each, so no state carries between combinations.
    for (int targetIndex = 0; targetIndex < numChoices<OutputTarget>; ++targetIndex)
        for (const auto limiterCeiling : { -1.0f, -4.5f })
            for (const auto input : { Input::loudNoise, Input::clippedSquare, Input::extreme })
            {
                const auto target = static_cast<OutputTarget> (targetIndex);
                SCOPED_TRACE (juce::String (targetIndex) + ", " + juce::String (limiterCeiling) + " dB, input "
                              + juce::String ((int) input));
                LiveMasterProcessor processor;

                // Settings chosen to push the level up: +12 dB output gain with auto gain, the
                // heaviest mix mode, and the beast, width, live and flavour macros at full.
                for (const auto& [parameterID, value] :
                     { std::pair<const char*, float> { ids::output::target, plainValueOf (target) },
                       { ids::output::limiterCeiling, limiterCeiling },
                       { ids::output::pad, plainValueOf (OutputPad::zeroDb) },
                       { ids::output::gain, 12.0f },
                       { ids::output::autoGain, 1.0f },
                       { ids::engine::mixMode, plainValueOf (MixMode::totalBeast) },
                       { ids::macro::beast, 1.0f },
                       { ids::output::speaker, plainValueOf (Speaker::largeRoom) },
                       { ids::macro::width, 1.0f },
                       { ids::macro::live, 1.0f },
                       { ids::macro::flavour, 1.0f } })
                    setPlain (processor, parameterID, value);

                processor.prepareToPlay (rate, blockSize);
                // The bound is the lower of the target's ceiling and the limiter ceiling,
                // converted from dB. For -4.5 dB it is 10^(-0.225) ≈ 0.596.
                const auto ceiling =
                    std::pow (10.0, std::min ((double) targetCeilingDb (target), (double) limiterCeiling) / 20.0);
                juce::AudioBuffer<float> buffer (2, blockSize);
                float peak = 0.0f;

                for (int b = 0; b < 150; ++b)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        // A ±1 square whose sign flips every 40 samples (an 80-sample period, 600
                        // Hz at 48 kHz), so it sits at full scale.
                        const auto square = ((b * blockSize + i) / 40) % 2 == 0 ? 1.0f : -1.0f;

                        for (int ch = 0; ch < 2; ++ch)
                        {
                            const auto noise = 2.0f * random.nextFloat() - 1.0f;
                            // ±256 is about +48 dBFS.
                            buffer.setSample (ch, i,
                                              input == Input::loudNoise       ? 0.95f * noise
                                              : input == Input::clippedSquare ? square
                                                                              : 256.0f * noise);
                        }
                    }

                    processor.processBlock (buffer, midi);
                    // `getMagnitude` with a start sample and a count takes the peak over all
                    // channels of the block.
                    peak = std::max (peak, buffer.getMagnitude (0, blockSize));
                }

                // A relative tolerance of one part per million allows only float rounding above
                // the ceiling.
                EXPECT_LE (peak, ceiling * (1.0 + 1.0e-6));
                // The peak must also exceed half the ceiling, so a chain that went silent would
                // not pass.
                EXPECT_GT (peak, 0.5 * ceiling);
            }
}
