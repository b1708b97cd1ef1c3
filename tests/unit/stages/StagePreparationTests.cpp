/*
 * Checks every stage of the chain on its own for start-up and re-preparation. AnyStage and StageOf
 * put each stage type behind one virtual interface, with a callable per stage for process and
 * another for release. This lets the tests loop over the list from everyStage(). BusyHarness turns
 * on flags and parameters so the optional parts of each stage run. Its prepareAt prepares the
 * harness's dry buffer and returns the spec for the stage. runNoise feeds seeded noise through a
 * stage and collects the output, which the re-preparation test uses to compare a used stage with a
 * twin. The last tests check the readable state after prepare or reset, the linear-phase dry
 * ring's length and DryBuffer's sizing and blending.
 */
#include "StageHarness.h"

#include "processor/stages/AirExciter.h"
#include "processor/stages/AutoLevel.h"
#include "processor/stages/BusCompressor.h"
#include "processor/stages/Ceiling.h"
#include "processor/stages/InputConditioning.h"
#include "processor/stages/LinearPhasePath.h"
#include "processor/stages/ListeningSimulator.h"
#include "processor/stages/LoudnessMetering.h"
#include "processor/stages/Makeup.h"
#include "processor/stages/Multiband.h"
#include "processor/stages/OutputGain.h"
#include "processor/stages/ReverbSends.h"
#include "processor/stages/Saturation.h"
#include "processor/stages/SubHarmonics.h"
#include "processor/stages/TransientShaper.h"
#include "processor/stages/VoiceEq.h"
#include "processor/stages/Width.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Every stage of the chain prepared alone: it must start from a defined state, give finite output
// for silence at any block size up to the prepared one, and start afresh when prepared again at
// another rate and size, whatever it ran before.
namespace
{
    // One stage behind a common face, built on a harness's parameters.
    struct AnyStage
    {
        virtual ~AnyStage() = default;
        // Forwards the spec to the wrapped stage's own prepare, where it has one.
        virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
        // Runs one block through the stage using the callable the case supplied, so stages with
        // different process signatures fit one call.
        virtual void process (juce::AudioBuffer<float>& block, fixtures::StageHarness& harness) = 0;
        // What the processor calls for the stage on a release; nothing for one it leaves alone.
        virtual void release() = 0;
    };

    // Holds the stage by value, built from the harness's references. The two callables adapt its
    // process and release to AnyStage.
    template <typename Stage>
    struct StageOf : AnyStage
    {
        using Process = std::function<void (Stage&, juce::AudioBuffer<float>&, fixtures::StageHarness&)>;
        using Release = std::function<void (Stage&)>;

        // releaseFunction may be empty for stages the processor does not release.
        StageOf (const ParameterRefs& refs, Process processFunction, Release releaseFunction)
            : stage (refs)
            , processStage (std::move (processFunction))
            , releaseStage (std::move (releaseFunction))
        {
        }

        // The choice is made at compile time. LinearPhasePath is given a default microphone curve,
        // and Makeup gets no prepare call at all.
        void prepare (const juce::dsp::ProcessSpec& spec) override
        {
            // The processor prepares the linear-phase path with the microphone curve its blocks use.
            if constexpr (std::is_same_v<Stage, LinearPhasePath>)
                stage.prepare (spec, dsp::MicEqCurve {});
            else if constexpr (! std::is_same_v<Stage, Makeup>)
                stage.prepare (spec);
        }

        void process (juce::AudioBuffer<float>& block, fixtures::StageHarness& harness) override
        {
            processStage (stage, block, harness);
        }

        void release() override
        {
            // An empty callable makes release a no-op, as for stages the processor leaves alone.
            if (releaseStage)
                releaseStage (stage);
        }

        Stage stage;
        Process processStage;
        Release releaseStage;
    };

    // For stages whose process takes the block and the harness's context.
    template <typename Stage>
    void runWithContext (Stage& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness& harness)
    {
        stage.process (block, harness.context());
    }

    // For stages whose process takes only the block. The harness is ignored.
    template <typename Stage>
    void runAlone (Stage& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness&)
    {
        stage.process (block);
    }

    // The release used for stages the processor resets.
    template <typename Stage>
    void resetStage (Stage& stage)
    {
        stage.reset();
    }

    struct StageCase
    {
        const char* name;
        // Builds a new wrapped stage on each call, so every test and case gets its own instance.
        std::function<std::unique_ptr<AnyStage> (const ParameterRefs&)> make;
        // Level followers that a prepare leaves gliding on from where they were; only a release
        // clears them.
        bool keepsFollowersAcrossPrepare = false;
    };

    // The callables are copied into the factory, so every stage that make builds uses the same
    // process and release.
    template <typename Stage>
    StageCase stageCase (const char* name, typename StageOf<Stage>::Process process,
                         typename StageOf<Stage>::Release release = {}, bool keepsFollowersAcrossPrepare = false)
    {
        return { name,
                 [process, release] (const ParameterRefs& refs)
                 { return std::make_unique<StageOf<Stage>> (refs, process, release); },
                 keepsFollowersAcrossPrepare };
    }

    // The chain's stages in the block driver's order, each released as the processor releases it.
    const std::vector<StageCase>& everyStage()
    {
        // Built once on the first call and shared by all tests. Only the transient shaper is
        // marked as keeping its followers across a prepare.
        static const std::vector<StageCase> stages {
            stageCase<InputConditioning> ("input conditioning", runWithContext<InputConditioning>),
            stageCase<VoiceEq> ("voice equaliser", runWithContext<VoiceEq>),
            stageCase<LinearPhasePath> (
                "linear-phase path",
                [] (LinearPhasePath& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness& harness)
                { stage.process (block, harness.context(), dsp::MicEqCurve {}); },
                [] (LinearPhasePath& stage) { stage.release(); }),
            stageCase<Saturation> ("saturation", runWithContext<Saturation>, resetStage<Saturation>),
            stageCase<TransientShaper> ("transient shaper", runWithContext<TransientShaper>,
                                        resetStage<TransientShaper>, true),
            stageCase<Multiband> (
                "multiband",
                [] (Multiband& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness& harness)
                { stage.process (block, harness.context()); },
                resetStage<Multiband>),
            stageCase<AirExciter> (
                "air exciter",
                [] (AirExciter& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness& harness)
                { stage.process (block, harness.context(), 0.0f); },
                resetStage<AirExciter>),
            stageCase<Makeup> ("makeup", runWithContext<Makeup>),
            stageCase<SubHarmonics> ("sub harmonics", runWithContext<SubHarmonics>, resetStage<SubHarmonics>),
            stageCase<Width> ("width", runWithContext<Width>, resetStage<Width>),
            stageCase<BusCompressor> ("bus compressor", [] (BusCompressor& stage, juce::AudioBuffer<float>& block,
                                                            fixtures::StageHarness& harness)
                                      { stage.process (block, harness.context(), false); }),
            stageCase<ReverbSends> (
                "reverb sends",
                [] (ReverbSends& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness& harness)
                {
                    // The reverb sends get a duck level computed from the left channel's sum of
                    // squares over this block.
                    const auto duck = duckLevel (sumOfSquares (block).left, block.getNumSamples());
                    stage.process (block, harness.context(), duck);
                }),
            stageCase<AutoLevel> (
                "automatic level",
                [] (AutoLevel& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness& harness)
                {
                    // The automatic level gets the block's mean sum of squares and half of it as
                    // its two level arguments.
                    const auto level = sumOfSquares (block).mean();
                    stage.process (block, harness.context(), level, 0.5 * level);
                }),
            stageCase<OutputGain> (
                "output gain",
                [] (OutputGain& stage, juce::AudioBuffer<float>& block, fixtures::StageHarness&)
                { stage.process (block, -20.0f); },
                resetStage<OutputGain>),
            stageCase<ListeningSimulator> ("listening simulator", runAlone<ListeningSimulator>,
                                           resetStage<ListeningSimulator>),
            stageCase<Ceiling> ("ceiling", runWithContext<Ceiling>, resetStage<Ceiling>),
            stageCase<LoudnessMetering> ("loudness metering", runAlone<LoudnessMetering>),
        };

        return stages;
    }

    // A harness under which every stage does its work: every module running, the linear-phase path
    // on, and the settings that switch the optional parts of the stages in.
    struct BusyHarness : fixtures::StageHarness
    {
        // Each module's run flag, the linear-phase path and the other optional flags are set
        // before the parameters below.
        BusyHarness()
        {
            flags.linearPhase = true;
            flags.dynRun = flags.satRun = flags.revRun = flags.widthRun = true;
            flags.stage = true;
            flags.pop = true;

            for (const auto& [parameterID, value] :
                 { std::pair<const char*, float> { ids::engine::mixMode, plainValueOf (MixMode::totalBeast) },
                   { ids::input::cupped, 1.0f },
                   { ids::input::popFilter, 1.0f },
                   { ids::input::feedbackFrequency1, plainValueOf (FeedbackNotch::hz2500) },
                   { ids::tone::linearPhase, 1.0f },
                   { ids::tone::low, 6.0f },
                   { ids::amount::dynamics, 0.8f },
                   { ids::amount::eq, 0.7f },
                   { ids::amount::saturation, 0.6f },
                   { ids::amount::limiter, 0.6f },
                   { ids::macro::air, 0.8f },
                   { ids::macro::sub, 0.9f },
                   { ids::macro::width, 0.8f },
                   { ids::macro::live, 0.8f },
                   { ids::macro::flavour, 0.6f },
                   { ids::macro::transientAttack, 0.8f },
                   { ids::output::autoGain, 1.0f },
                   { ids::output::speaker, plainValueOf (Speaker::smallRoom) },
                   { ids::output::target, plainValueOf (OutputTarget::livePa) } })
                parameters.set (parameterID, value);

            // Recomputes the macros from the knobs just set and the engine's response profile, so
            // the macros agree with the parameters.
            macros = mapMacros (readKnobs (refs()), refs().engine.responseProfile.get());
        }

        juce::dsp::ProcessSpec prepareAt (double sampleRate, int maximumBlockSize)
        {
            // The dry buffer is prepared with the same spec that the caller then hands to the
            // stage.
            const auto processSpec = spec (sampleRate, maximumBlockSize);
            dryBuffer.prepare (processSpec);
            return processSpec;
        }
    };

    // Uniform noise in [-amplitude, amplitude) on every channel.
    void fillNoise (juce::AudioBuffer<float>& block, juce::Random& random, float amplitude)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    }

    // False on the first NaN or infinity. An empty block counts as finite.
    bool allFinite (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    return false;

        return true;
    }

    // Runs blocks of noise from a seed through a stage and returns what came out, one after another.
    std::vector<float> runNoise (AnyStage& stage, BusyHarness& harness, int seed, int numBlocks, int blockSize,
                                 float amplitude = 0.7f)
    {
        // A new generator from the seed, so equal seeds give equal noise. The output holds each
        // block's channel 0 and then channel 1, numBlocks·2·blockSize samples in all.
        juce::Random random (seed);
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<float> output;

        for (int b = 0; b < numBlocks; ++b)
        {
            fillNoise (block, random, amplitude);
            stage.process (block, harness);

            for (int c = 0; c < 2; ++c)
                output.insert (output.end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);
        }

        return output;
    }
} // namespace

// Each stage, prepared for 512 samples, gets silent blocks of 0, 1, 37 and 512 samples, first in
// stereo and then in mono on the same instance. The output must stay finite and below 1e-3, about
// -60 dB. Zero-length blocks skip the magnitude check.
TEST (StagePreparation, SilenceGivesFiniteOutputAtEveryBlockSizeAndWidth)
{
    constexpr int maxBlock = 512;

    for (const auto& stageCase : everyStage())
    {
        SCOPED_TRACE (stageCase.name);
        BusyHarness harness;
        auto stage = stageCase.make (harness.refs());
        stage->prepare (harness.prepareAt (48000.0, maxBlock));

        for (const auto channels : { 2, 1 })
            for (const auto length : { 0, 1, 37, maxBlock })
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, " << length << " samples");
                juce::AudioBuffer<float> block (channels, length);
                block.clear();
                stage->process (block, harness);
                EXPECT_TRUE (allFinite (block));
                EXPECT_LT (length > 0 ? block.getMagnitude (0, length) : 0.0f, 1.0e-3f);
            }
    }
}

// The audio a stage ran before leaves nothing behind once it is released and prepared again, or only
// prepared again if it keeps no level followers, at the same or a new rate and size: it then gives
// exactly what a twin with the same settings and the same life gives, which ran other audio.
// (Settings glide on from where they were, so a twin and not a fresh stage is the reference.)
TEST (StagePreparation, PreparedAgainAtANewRateAndSizeItStartsAfresh)
{
    struct Spec
    {
        double rate;
        int maxBlock;
    };

    // Rate and size going up, going down, and staying the same.
    const std::pair<Spec, Spec> changes[] { { { 48000.0, 512 }, { 96000.0, 1024 } },
                                            { { 44100.0, 128 }, { 22050.0, 32 } },
                                            { { 48000.0, 256 }, { 48000.0, 256 } } };

    for (const auto& stageCase : everyStage())
        for (const auto& [before, after] : changes)
            for (const bool releasedInBetween : { false, true })
            {
                // A stage that keeps its level followers across a prepare is tested only with a
                // release in between.
                if (stageCase.keepsFollowersAcrossPrepare && ! releasedInBetween)
                    continue;

                SCOPED_TRACE (testing::Message() << stageCase.name << ", " << before.rate << " to " << after.rate
                                                 << (releasedInBetween ? ", released in between" : ""));
                BusyHarness usedHarness, twinHarness;
                auto used = stageCase.make (usedHarness.refs());
                auto twin = stageCase.make (twinHarness.refs());

                used->prepare (usedHarness.prepareAt (before.rate, before.maxBlock));
                twin->prepare (twinHarness.prepareAt (before.rate, before.maxBlock));
                // The used stage hears loud noise from seed 1 and the twin quiet noise from seed
                // 3. Their histories differ only in the audio, not in settings or number of
                // blocks.
                runNoise (*used, usedHarness, 1, 40, before.maxBlock, 0.9f);
                runNoise (*twin, twinHarness, 3, 40, before.maxBlock, 0.01f);

                if (releasedInBetween)
                {
                    used->release();
                    twin->release();
                }

                used->prepare (usedHarness.prepareAt (after.rate, after.maxBlock));
                twin->prepare (twinHarness.prepareAt (after.rate, after.maxBlock));

                // Both stages then get the same seed-2 noise at the default amplitude of 0.7,
                // after the second prepare.
                const auto fromUsed = runNoise (*used, usedHarness, 2, 8, after.maxBlock);
                const auto fromTwin = runNoise (*twin, twinHarness, 2, 8, after.maxBlock);
                ASSERT_EQ (fromUsed.size(), fromTwin.size());

                EXPECT_TRUE (
                    std::all_of (fromUsed.begin(), fromUsed.end(), [] (float x) { return std::isfinite (x); }));

                size_t firstDifference = 0;

                // Exact equality is required. The first index that differs is reported, so the
                // size is reached only when every sample matches.
                while (firstDifference < fromUsed.size() && fromUsed[firstDifference] == fromTwin[firstDifference])
                    ++firstDifference;

                EXPECT_EQ (firstDifference, fromUsed.size()) << "differs from sample " << firstDifference;
            }
}

// The state that the processor's meters and the next stages read: at rest after prepare, and back
// at rest after a release.
TEST (StagePreparation, ReadableStateStartsAtRest)
{
    // One harness and one spec serve all four stages. The excite lambda refills the shared block
    // with noise and hands it to the stage twenty times.
    BusyHarness harness;
    const auto spec = harness.prepareAt (48000.0, 512);
    juce::Random random (5);
    juce::AudioBuffer<float> block (2, 512);

    const auto excite = [&] (auto& stage, auto&& process)
    {
        for (int b = 0; b < 20; ++b)
        {
            fillNoise (block, random, 0.9f);
            process (stage);
        }
    };

    VoiceEq voiceEq { harness.refs() };
    voiceEq.prepare (spec);
    excite (voiceEq, [&] (VoiceEq& s) { s.process (block, harness.context()); });
    // The cupped mix rises above 0 under noise, because the cupped input is on in BusyHarness. A
    // second prepare must set it and the ducker envelope back to 0.
    EXPECT_GT (voiceEq.getCuppedMix(), 0.0f);
    voiceEq.prepare (spec);
    EXPECT_EQ (voiceEq.getCuppedMix(), 0.0f);
    EXPECT_EQ (voiceEq.getDuckerEnvelope(), 0.0f);

    AutoLevel autoLevel { harness.refs() };
    autoLevel.prepare (spec);
    excite (autoLevel, [&] (AutoLevel& s) { s.process (block, harness.context(), 0.2 * 512.0, 0.05 * 512.0); });
    // After the noise, the gain is away from 1. A second prepare must return it to exactly 1.
    EXPECT_NE (autoLevel.getGain(), 1.0f);
    autoLevel.prepare (spec);
    EXPECT_EQ (autoLevel.getGain(), 1.0f);

    SubHarmonics subHarmonics { harness.refs() };
    subHarmonics.prepare (spec);
    excite (subHarmonics, [&] (SubHarmonics& s) { s.process (block, harness.context()); });
    // Channel 1's low state is checked after noise. After reset, both channels' states must be 0.
    EXPECT_NE (subHarmonics.getLowState (1), 0.0f);
    subHarmonics.reset();
    EXPECT_EQ (subHarmonics.getLowState (0), 0.0f);
    EXPECT_EQ (subHarmonics.getLowState (1), 0.0f);

    TransientShaper transientShaper { harness.refs() };
    transientShaper.prepare (spec);
    excite (transientShaper, [&] (TransientShaper& s) { s.process (block, harness.context()); });
    transientShaper.reset();
    // After reset, both channels' gains must be 0 dB and channel 0 must report itself settled.
    EXPECT_EQ (transientShaper.getGainDb (0), 0.0f);
    EXPECT_EQ (transientShaper.getGainDb (1), 0.0f);
    EXPECT_TRUE (transientShaper.isTransientShaperSettled (0));
}

// Expected ring length: the block size plus 256, but never below 512. For example, 4096 gives
// 4352, and 64 or 1 give 512. A release must leave the ring empty.
TEST (StagePreparation, TheLinearPhaseDryRingFollowsTheBlockSize)
{
    // Room for the kernel's delay and one block, never less than 512 samples.
    const std::pair<int, int> cases[] { { 64, 512 }, { 512, 768 }, { 4096, 4352 }, { 1, 512 } };

    for (const auto& [blockSize, ringLength] : cases)
    {
        SCOPED_TRACE (blockSize);
        BusyHarness harness;
        LinearPhasePath path { harness.refs() };
        path.prepare (harness.prepareAt (44100.0, blockSize));
        EXPECT_EQ (path.getDryRingLength(), ringLength);

        path.release();
        EXPECT_EQ (path.getDryRingLength(), 0);
    }

    // Prepared twice at one size, it keeps that size.
    BusyHarness harness;
    LinearPhasePath path { harness.refs() };
    path.prepare (harness.prepareAt (48000.0, 256));
    path.prepare (harness.prepareAt (48000.0, 256));
    // At 48 kHz and 256 samples, 256 + 256 = 512, the same after a second prepare.
    EXPECT_EQ (path.getDryRingLength(), 512);
}

TEST (StagePreparation, TheDryBufferHoldsTwoChannelsOfTheLargestBlockUntilReleased)
{
    // prepare sets two channels of the largest block. A later prepare with a smaller block shrinks
    // the buffer to that size.
    DryBuffer dry;
    dry.prepare (fixtures::StageHarness::spec (48000.0, 512));
    EXPECT_EQ (dry.getNumChannels(), 2);
    EXPECT_EQ (dry.getNumSamples(), 512);

    dry.prepare (fixtures::StageHarness::spec (48000.0, 64));
    EXPECT_EQ (dry.getNumSamples(), 64);

    dry.release();
    EXPECT_EQ (dry.getNumChannels(), 0);
    EXPECT_EQ (dry.getNumSamples(), 0);
}

TEST (StagePreparation, TheDryCopyGrowsAndBlendsPerChannel)
{
    // Not prepared: copyToDryBuffer sizes the buffer from the block it copies.
    DryBuffer dry;
    juce::AudioBuffer<float> mono (1, 8);

    for (int i = 0; i < 8; ++i)
        mono.setSample (0, i, (float) i);

    dry.copyToDryBuffer (mono);
    EXPECT_GE (dry.getNumSamples(), 8);

    // A stereo block blends against the one dry channel there is.
    juce::AudioBuffer<float> stereo (2, 8);
    stereo.clear();
    // With the block silent and a share of 0.25, sample 4 becomes 0.75·4 = 3 on both channels.
    // Channel 1 is blended against the single dry channel.
    dry.blendWithDry (stereo, 0.25f);

    for (int c = 0; c < 2; ++c)
        EXPECT_FLOAT_EQ (stereo.getSample (c, 4), 0.75f * 4.0f);

    const auto before = stereo;
    // At 0.999 the block must stay bit for bit unchanged. A blend would otherwise give 0.999·3 +
    // 0.001·4 = 3.001 at sample 4.
    dry.blendWithDry (stereo, 0.999f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (stereo.getSample (c, i), before.getSample (c, i));

    // It never shrinks.
    juce::AudioBuffer<float> shorter (1, 2);
    shorter.clear();
    // A two-sample copy must leave at least the eight samples from before.
    dry.copyToDryBuffer (shorter);
    EXPECT_GE (dry.getNumSamples(), 8);
}
