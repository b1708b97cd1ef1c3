#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/LinearPhasePath.h"
#include "processor/stages/VoiceEq.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using fixtures::setPlain;

namespace
{
    constexpr double rate = fixtures::StageHarness::rate;
    constexpr int blockSize = 256;
    constexpr int latency = LinearPhasePath::latencySamples;

    // The path alone in voice mode with the macros at rest, given the microphone curve the voice
    // equaliser designs for those settings.
    class LinearPhasePathStage : public ::testing::Test
    {
    protected:
        fixtures::StageHarness h;
        LinearPhasePath path { h.refs() };
        juce::Random random { 5 };

        void SetUp() override
        {
            h.flags.voice = true;
            h.parameters.set (ids::amount::eq, 0.0f);
            path.prepare (h.spec (rate, blockSize));
        }

        dsp::MicEqCurve micCurve() const { return makeMicEqCurve (Microphone::flat, h.flags, h.macros); }

        // Processes consecutive noise blocks and returns input and output streams, channel 0.
        std::pair<std::vector<float>, std::vector<float>> run (int numBlocks, int channels = 2)
        {
            std::vector<float> in, out;

            for (int b = 0; b < numBlocks; ++b)
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                fixtures::fillNoise (buffer, random, 0.3f);
                in.insert (in.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                path.process (buffer, h.context(), micCurve());
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            return { in, out };
        }
    };
} // namespace

TEST (LinearPhaseRing, PositiveModuloWrapsNegativeIndices)
{
    EXPECT_EQ (positiveModulo (-1, 768), 767);
    EXPECT_EQ (positiveModulo (-768, 768), 0);
    EXPECT_EQ (positiveModulo (770, 768), 2);
    EXPECT_EQ (positiveModulo (5, 768), 5);
}

TEST_F (LinearPhasePathStage, OffThePathTheBlockPassesUnchanged)
{
    h.parameters.set (ids::amount::eq, 1.0f);
    const auto [in, out] = run (3);
    EXPECT_EQ (in, out);
}

TEST_F (LinearPhasePathStage, NoAmountDelaysTheBlockBy128Samples)
{
    const auto [offIn, offOut] = run (3);
    EXPECT_EQ (offIn, offOut);

    // Switched on mid-stream: the ring starts empty, so the first 128 samples are the undelayed dry
    // ones, and from then on every sample is the one from 128 samples before.
    h.flags.linearPhase = true;
    const auto [in, out] = run (6);

    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ (out[k], k < (size_t) latency ? in[k] : in[k - (size_t) latency]) << k;

    // Off and on again, the ring starts afresh rather than mixing in the audio of the earlier run.
    h.flags.linearPhase = false;
    run (2);
    h.flags.linearPhase = true;
    const auto [againIn, againOut] = run (2);

    for (size_t k = 0; k < (size_t) latency; ++k)
        ASSERT_EQ (againOut[k], againIn[k]) << k;
}

TEST_F (LinearPhasePathStage, FullAmountRunsTheKernelInPlaceOfTheDryDelay)
{
    h.flags.linearPhase = true;
    h.parameters.set (ids::amount::eq, 1.0f);

    // Until its first kernel is in, the path is a pure 128-sample delay (within float rounding);
    // once in, it filters.
    const auto [in, out] = run (2);

    for (size_t k = (size_t) latency; k < in.size(); ++k)
        ASSERT_NEAR (out[k], in[k - (size_t) latency], 1.0e-5f) << k;

    // The kernel is designed and loaded on other threads, then crossfaded in over processed audio.
    double difference = 0.0;

    for (int attempt = 0; attempt < 400 && difference < 1.0; ++attempt)
    {
        juce::Thread::sleep (5);
        const auto [laterIn, laterOut] = run (4);
        difference = 0.0;

        for (size_t k = (size_t) latency; k < laterIn.size(); ++k)
            difference += std::abs (laterOut[k] - laterIn[k - (size_t) latency]);
    }

    EXPECT_GT (difference, 1.0);
}

TEST_F (LinearPhasePathStage, AOneChannelBlockRunsOnChannelZero)
{
    h.flags.linearPhase = true;

    for (const auto amount : { 0.0f, 1.0f })
    {
        h.parameters.set (ids::amount::eq, amount);
        const auto [in, out] = run (12, 1);
        EXPECT_NE (in, out) << amount;
        juce::AudioBuffer<float> check (1, (int) out.size());
        check.copyFrom (0, 0, out.data(), (int) out.size());
        EXPECT_EQ (fixtures::countBadSamples (check), 0) << amount;
    }
}

TEST_F (LinearPhasePathStage, AnEmptyBlockDoesNotMoveTheRing)
{
    h.flags.linearPhase = true;
    const auto [firstIn, firstOut] = run (1);

    juce::AudioBuffer<float> empty (2, 0);
    path.process (empty, h.context(), micCurve());

    // The delay carries on across the empty block as if it had not been there.
    const auto [in, out] = run (1);

    for (size_t k = 0; k < (size_t) latency; ++k)
        ASSERT_EQ (out[k], firstIn[firstIn.size() - (size_t) latency + k]) << k;
}

TEST_F (LinearPhasePathStage, AfterAReleaseAPrepareMakesItWorkAgain)
{
    path.release();
    path.prepare (h.spec (rate, blockSize));
    h.flags.linearPhase = true;
    const auto [in, out] = run (3);

    for (size_t k = (size_t) latency; k < in.size(); ++k)
        ASSERT_EQ (out[k], in[k - (size_t) latency]) << k;
}

TEST (LinearPhasePathLatency, LatencyIsReportedOnlyOnTheLinearPhasePath)
{
    struct Case
    {
        bool eqOn, linear, wildcard, hybrid;
        int latency;
    };

    const Case cases[] { { true, true, false, false, latency },
                         { true, false, false, false, 0 },
                         { false, true, false, false, 0 },
                         { true, true, true, false, 0 },
                         { true, true, true, true, latency } };

    LiveMasterProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (const auto& c : cases)
    {
        setPlain (processor, ids::module::eq, c.eqOn ? 1.0f : 0.0f);
        setPlain (processor, ids::tone::linearPhase, c.linear ? 1.0f : 0.0f);
        setPlain (processor, ids::engine::wildcardMode, c.wildcard ? 1.0f : 0.0f);
        setPlain (processor, ids::engine::wildcardHybridFx, c.hybrid ? 1.0f : 0.0f);
        buffer.clear();
        processor.processBlock (buffer, midi);
        processor.announcePendingChanges();
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.eqOn << c.linear << c.wildcard << c.hybrid;
    }
}

TEST_F (LinearPhasePathStage, AOneChannelBlockCrossfadesLikeEitherChannelOfAStereoOne)
{
    // Switched on and off again, each fade running its whole length, beside the voice equaliser
    // as the block driver runs them; offline, so that both kernels are designed in the same block.
    h.flags.offline = true;
    h.parameters.set (ids::amount::eq, 0.5f);
    LinearPhasePath stereoPath { h.refs() };
    stereoPath.prepare (h.spec (rate, blockSize));
    VoiceEq monoEq { h.refs() }, stereoEq { h.refs() };
    monoEq.prepare (h.spec (rate, blockSize));
    stereoEq.prepare (h.spec (rate, blockSize));
    int crossfadingBlocks = 0;

    for (int b = 0; b < 24; ++b)
    {
        const auto linearPhase = b >= 2 && b < 14;
        juce::AudioBuffer<float> mono (1, blockSize), stereo (2, blockSize);
        fixtures::fillNoise (mono, random, 0.3f);
        stereo.copyFrom (0, 0, mono, 0, 0, blockSize);
        stereo.copyFrom (1, 0, mono, 0, 0, blockSize);

        h.flags.linearPhase = path.advanceCrossfade (linearPhase, true, blockSize);
        ASSERT_EQ (stereoPath.advanceCrossfade (linearPhase, true, blockSize), h.flags.linearPhase);
        crossfadingBlocks += path.isCrossfading() ? 1 : 0;

        monoEq.process (mono, h.context());
        stereoEq.process (stereo, h.context());
        path.process (mono, h.context(), monoEq);
        stereoPath.process (stereo, h.context(), stereoEq);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_FLOAT_EQ (stereo.getSample (channel, i), mono.getSample (0, i)) << b << ' ' << i;
    }

    EXPECT_GT (crossfadingBlocks, 6);
}
