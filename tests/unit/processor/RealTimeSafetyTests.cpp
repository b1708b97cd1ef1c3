/*
 * These stress tests check three things about processBlock: it allocates no heap memory after
 * prepare, it leaves latency announcements to announcePendingChanges, and it never outputs NaN,
 * infinity or subnormal samples. Allocation is also checked in blocks that end a measurement or
 * publish a meter reading. fillInput makes five kinds of input. randomiseParameters and
 * forceEveryStageOn move settings between blocks, outside the counted scope.
 * ScopedAllocationCounter counts only around the processBlock call, and the allocation tests skip
 * when counting is unavailable.
 */
#include "AllocationCounter.h"
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

using fixtures::setPlain;

namespace
{
    enum class Input
    {
        silence,
        fullScaleNoise,
        dc,
        nanBursts,
        tinyValues
    };

    // Fills every channel at the buffer's current size; blockIndex matters only for nanBursts.
    void fillInput (juce::AudioBuffer<float>& buffer, Input kind, juce::Random& random, int blockIndex)
    {
        switch (kind)
        {
            case Input::silence: buffer.clear(); break;
            case Input::fullScaleNoise: fixtures::fillNoise (buffer, random, 1.0f); break;
            // A constant 0.99 on every channel, close to full scale.
            case Input::dc:
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.99f, buffer.getNumSamples());
                break;
            // On every third block (0, 3, 6 and so on), each even sample is replaced: indices
            // divisible by 4 get NaN and indices 2, 6, 10 and so on get infinity. Odd samples keep
            // the noise.
            case Input::nanBursts:
                fixtures::fillNoise (buffer, random, 0.5f);
                if (blockIndex % 3 == 0)
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        for (int i = 0; i < buffer.getNumSamples(); i += 2)
                            buffer.setSample (c, i,
                                              (i % 4 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                                           : std::numeric_limits<float>::infinity());
                break;
            // Alternating ±1e-39 lies below the smallest normal float, about 1.18e-38, so every
            // sample is subnormal.
            case Input::tinyValues:
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f);
                break;
        }
    }

    // Every parameter but ids::engine::bypass (which by design returns the host's samples untouched) gets a
    // random value.
    void randomiseParameters (LiveMasterProcessor& processor, juce::Random& random)
    {
        // Assumes every parameter is a RangedAudioParameter. The normalised value is drawn from
        // [0, 1) and set with host notification, so listeners such as the venue listener run as
        // well.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged->getParameterID() != ids::engine::bypass)
                ranged->setValueNotifyingHost (random.nextFloat());
    }

    // Every stage of the chain running, whatever else was drawn: "Total Beast" saturation, transient
    // shaper, multiband with the bus compressor beside it, air, sub harmonics, width, both reverbs,
    // the automatic level, the listening simulator, the ceiling with its blend and the loudness meter.
    void forceEveryStageOn (LiveMasterProcessor& processor)
    {
        // Called after any randomising in the same block, so these values override whatever was
        // drawn.
        for (const auto& [parameterID, value] :
             { std::pair<const char*, float> { ids::engine::mixMode, plainValueOf (MixMode::totalBeast) },
               { ids::module::saturation, 1.0f },
               { ids::module::dynamics, 1.0f },
               { ids::knobOn::punch, 1.0f },
               { ids::macro::transientAttack, 0.8f },
               { ids::engine::wildcardMode, 0.0f },
               { ids::input::voiceMode, 0.0f },
               { ids::amount::dynamics, 0.3f },
               { ids::knobOn::air, 1.0f },
               { ids::macro::air, 0.8f },
               { ids::knobOn::sub, 1.0f },
               { ids::macro::sub, 0.9f },
               { ids::module::width, 1.0f },
               { ids::knobOn::width, 1.0f },
               { ids::macro::width, 0.8f },
               { ids::module::reverb, 1.0f },
               { ids::amount::reverb, 1.0f },
               { ids::knobOn::live, 1.0f },
               { ids::macro::live, 0.8f },
               { ids::knobOn::flavour, 1.0f },
               { ids::macro::flavour, 0.6f },
               { ids::output::autoGain, 1.0f },
               { ids::output::speaker, plainValueOf (Speaker::smallRoom) },
               { ids::module::limiter, 1.0f },
               { ids::amount::limiter, 0.6f },
               { ids::output::target, plainValueOf (OutputTarget::livePa) } })
            setPlain (processor, parameterID, value);
    }

    struct Scenario
    {
        double rate;
        int maxBlock;
        int channels;
        bool everyStageOn;
    };
} // namespace

TEST (RealTimeSafety, ProcessBlockAllocatesNothingAfterPrepare)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    // Rates from 44.1 kHz to 192 kHz, maximum blocks from 32 to 4096, and mono and stereo; the
    // last two scenarios force every stage on.
    const Scenario scenarios[] { { 44100.0, 512, 2, false },   { 48000.0, 32, 2, false }, { 96000.0, 1024, 1, false },
                                 { 192000.0, 4096, 2, false }, { 48000.0, 128, 2, true }, { 44100.0, 512, 1, true } };
    juce::Random random (42);
    juce::MidiBuffer midi;

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (juce::String (s.rate) + " Hz, " + juce::String (s.maxBlock));
        LiveMasterProcessor processor;
        processor.prepareToPlay (s.rate, s.maxBlock);
        juce::AudioBuffer<float> buffer (s.channels, s.maxBlock);

        for (int block = 0; block < 60; ++block)
        {
            // Settings move between blocks as automation would; each set also runs the listeners,
            // which is the host's business, so it stays outside the counted scope.
            if (block % 10 == 5)
                randomiseParameters (processor, random);
            // Reapplied on every block, so the random draws on blocks 5, 15, 25 and so on cannot
            // switch stages off. Bypass is forced to 0 because a bypassed block would test
            // nothing.
            if (s.everyStageOn)
                forceEveryStageOn (processor);
            setPlain (processor, ids::engine::bypass, 0.0f);

            // Every fourth block uses the full prepared size, and the others a random length from
            // 1 to maxBlock. setSize with avoidReallocating keeps the buffer's storage.
            const auto length = block % 4 == 0 ? s.maxBlock : 1 + random.nextInt (s.maxBlock);
            buffer.setSize (s.channels, length, false, false, true);
            fillInput (buffer, Input::fullScaleNoise, random, block);

            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (counter.getCount(), 0u) << "block " << block;
        }
    }
}

// The blocks in which a calibration and an analysis end write results and parameters, still
// without allocating.
TEST (RealTimeSafety, BlocksInWhichMeasurementsEndAllocateNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    juce::Random random (3);
    juce::MidiBuffer midi;
    LiveMasterProcessor processor;
    processor.prepareToPlay (48000.0, 500);
    juce::AudioBuffer<float> buffer (2, 500);
    processor.requestCalibration();
    processor.requestAnalysis();
    int blocksEndingARun = 0;

    for (int block = 0; block < 600; ++block)
    {
        // The bools add up to the number of running measurements, 0 to 2. A drop across a block
        // means a run ended in that block.
        const auto wasMeasuring = processor.isCalibrating() + processor.isAnalyzing();
        fillInput (buffer, Input::fullScaleNoise, random, block);

        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        ASSERT_EQ (counter.getCount(), 0u) << "block " << block;

        if (block > 0 && processor.isCalibrating() + processor.isAnalyzing() < wasMeasuring)
            ++blocksEndingARun;
    }

    // Exactly two blocks must see a drop, so the calibration and the analysis end in separate
    // blocks within the 600 × 500 samples (6.25 s at 48 kHz).
    EXPECT_EQ (blocksEndingARun, 2);
    EXPECT_TRUE (processor.getCalibrationResult().valid.load());
    EXPECT_TRUE (processor.getAnalysisResult().valid.load());
}

// With every stage on, the blocks in which the loudness meter completes a 400 ms block and publishes
// a new reading allocate nothing either.
TEST (RealTimeSafety, BlocksInWhichTheLoudnessMeterPublishesAllocateNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    juce::Random random (8);
    juce::MidiBuffer midi;
    LiveMasterProcessor processor;
    forceEveryStageOn (processor);
    // Stages are forced on before prepare, so the first block already runs the full chain.
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    int readings = 0;

    // 800 blocks of 128 at 48 kHz is 102400 samples. 400 ms is 19200 samples, so five full meter
    // blocks complete, matching the five readings expected.
    for (int block = 0; block < 800; ++block)
    {
        fillInput (buffer, Input::fullScaleNoise, random, block);
        const auto before = processor.getMeasuredLoudness();

        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        ASSERT_EQ (counter.getCount(), 0u) << "block " << block;

        readings += processor.getMeasuredLoudness() != before ? 1 : 0;
    }

    EXPECT_EQ (readings, 5);
    EXPECT_GT (processor.getMeasuredLoudness(), -70.0f);
}

// The framework's latency setter takes the processor's listener lock and, inside a plug-in wrapper,
// posts a message to the host. A block only stores the new latency; the message thread announces it.
TEST (RealTimeSafety, BlocksLeaveLatencyAnnouncementsToTheMessageThread)
{
    // Sorts latency callbacks by whether they arrived inside processBlock or afterwards.
    struct Recorder : juce::AudioProcessorListener
    {
        bool inBlock = false;
        int duringBlocks = 0, afterBlocks = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++(inBlock ? duringBlocks : afterBlocks);
        }
    } recorder;

    LiveMasterProcessor processor;
    // Set before prepare, so each step below changes only linear phase.
    setPlain (processor, ids::module::eq, 1.0f);
    setPlain (processor, ids::engine::wildcardMode, 0.0f);
    processor.prepareToPlay (48000.0, 256);
    processor.addListener (&recorder);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // On, off, on: every step changes the latency, so each must produce exactly one callback, and
    // only after its block.
    const std::pair<bool, int> steps[] { { true, LinearPhasePath::latencySamples },
                                         { false, 0 },
                                         { true, LinearPhasePath::latencySamples } };

    for (const auto& [linearPhase, latency] : steps)
    {
        SCOPED_TRACE (linearPhase ? "linear phase on" : "linear phase off");
        setPlain (processor, ids::tone::linearPhase, linearPhase ? 1.0f : 0.0f);
        buffer.clear();
        recorder.inBlock = true;
        processor.processBlock (buffer, midi);
        recorder.inBlock = false;
        EXPECT_EQ (recorder.duringBlocks, 0);

        processor.announcePendingChanges();
        EXPECT_EQ (processor.getLatencySamples(), latency);
    }

    processor.removeListener (&recorder);
    // One announcement per step, three in all, none of them during a block.
    EXPECT_EQ (recorder.afterBlocks, (int) std::size (steps));
}

TEST (RealTimeSafety, NoNanInfOrSubnormalLeavesTheChainUnderHostileInputAndAutomation)
{
    const Input inputs[] { Input::silence, Input::fullScaleNoise, Input::dc, Input::nanBursts, Input::tinyValues };
    juce::Random random (99);
    juce::MidiBuffer midi;

    for (const auto input : inputs)
    {
        SCOPED_TRACE ((int) input);
        LiveMasterProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);

        // All parameters except bypass are redrawn before every block.
        for (int block = 0; block < 200; ++block)
        {
            randomiseParameters (processor, random);
            // Every fifth block is mono and every seventh has zero samples; block 0 is both.
            const auto channels = block % 5 == 0 ? 1 : 2;
            const auto length = block % 7 == 0 ? 0 : 1 + random.nextInt (256);
            buffer.setSize (channels, length, false, false, true);
            fillInput (buffer, input, random, block);
            processor.processBlock (buffer, midi);
            ASSERT_EQ (fixtures::countBadSamples (buffer), 0) << "block " << block;
            // The published left output level must stay finite too, not just the samples.
            ASSERT_TRUE (std::isfinite (processor.outputLevelLeft.load()));
        }
    }
}
