#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/AutoLevel.h"
#include "processor/stages/Makeup.h"
#include "processor/stages/VoiceEq.h"

#include <gtest/gtest.h>

#include <functional>

using fixtures::setPlain;

namespace
{
    float dB (float decibels)
    {
        return std::pow (10.0f, decibels / 20.0f);
    }

    // The automatic level switched on, with the dynamics module on.
    void switchOn (fixtures::StageHarness& h)
    {
        h.parameters.set (ids::output::autoGain, 1.0f);
        h.parameters.set (ids::module::dynamics, 1.0f);
    }

    // Runs blocks whose input and output measures say the chain changed the level by changeDb.
    void runLevelChange (AutoLevel& stage, fixtures::StageHarness& h, float changeDb, int numBlocks)
    {
        const auto in = 0.3, out = 0.3 * dB (changeDb);
        juce::AudioBuffer<float> block (2, h.blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            block.clear();
            stage.process (block, h.context(), h.blockSize * in * in, h.blockSize * out * out);
        }
    }
} // namespace

TEST (AutoLevelCorrection, CorrectsBeyondItsDeadBand)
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

// The chain lowered the level by 5 dB, raised it by 7 dB, by 20 dB: the gain settles on the
// correction and multiplies the block, a one-channel block too.
TEST (AutoLevelStage, SettlesOnItsCorrection)
{
    struct Case
    {
        float changeDb, correctionDb;
    };

    const Case cases[] { { -5.0f, 2.2f }, { 7.0f, -2.7f }, { 20.0f, -4.0f } };

    for (const auto& c : cases)
        for (const int channels : { 2, 1 })
        {
            SCOPED_TRACE (juce::String (c.changeDb) + " dB, " + juce::String (channels) + " channel(s)");
            fixtures::StageHarness h;
            switchOn (h);
            AutoLevel stage (h.refs());
            stage.prepare (h.spec());
            runLevelChange (stage, h, c.changeDb, 2000);

            // The output measure carries 0.0001 of headroom, a few thousandths of a dB here.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (stage.getGain()), c.correctionDb, 0.02f);

            juce::AudioBuffer<float> block (channels, h.blockSize);

            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.25f, h.blockSize);

            const auto in = 0.3, out = 0.3 * dB (c.changeDb);
            stage.process (block, h.context(), h.blockSize * in * in, h.blockSize * out * out);

            for (int ch = 0; ch < channels; ++ch)
                EXPECT_FLOAT_EQ (block.getSample (ch, 3), 0.25f * stage.getGain());
        }
}

// Off the gain glides back to 1, nothing is applied and the level measures wait: switched on again
// the stage goes on from the levels it had, whatever the blocks in between measured.
TEST (AutoLevelStage, OffReturnsToUnityUnheardAndItsMeasuresWait)
{
    const std::pair<const char*, std::function<void (fixtures::StageHarness&, bool)>> cases[] {
        { "wildcard", [] (fixtures::StageHarness& h, bool off) { h.flags.wildcard = off; } },
        { "switched off",
          [] (fixtures::StageHarness& h, bool off) { h.parameters.set (ids::output::autoGain, off ? 0.0f : 1.0f); } },
        { "dynamics module off",
          [] (fixtures::StageHarness& h, bool off) { h.parameters.set (ids::module::dynamics, off ? 0.0f : 1.0f); } },
    };

    juce::Random random (17);

    for (const auto& [name, setOff] : cases)
    {
        SCOPED_TRACE (name);
        fixtures::StageHarness h;
        switchOn (h);
        AutoLevel measured (h.refs()), unmeasured (h.refs());

        for (auto* stage : { &measured, &unmeasured })
        {
            stage->prepare (h.spec());
            runLevelChange (*stage, h, -5.0f, 2000);
        }

        setOff (h, true);
        juce::AudioBuffer<float> input (2, h.blockSize);
        fixtures::fillNoise (input, random, 0.5f);
        juce::AudioBuffer<float> block, other;
        const auto in = 0.3, out = 0.3 * dB (-5.0f);

        for (int b = 0; b < 1000; ++b)
        {
            block = input;
            other = input;
            measured.process (block, h.context(), 1.0, 100.0);
            unmeasured.process (other, h.context(), h.blockSize * in * in, h.blockSize * out * out);
        }

        EXPECT_TRUE (fixtures::sameSamples (block, input));
        EXPECT_NEAR (measured.getGain(), 1.0f, 1.0e-4f);
        EXPECT_EQ (measured.getGain(), unmeasured.getGain());

        setOff (h, false);
        runLevelChange (measured, h, -5.0f, 1);
        runLevelChange (unmeasured, h, -5.0f, 1);
        EXPECT_EQ (measured.getGain(), unmeasured.getGain());
    }
}

// The automatic level compares the level entering the EQ loop with the level after the bus
// compressor; with the equaliser off the loop still measures its input. Here only the makeup
// (voice mode, loudness 1, "Shure SM7B": +1.77 dB) changes the level between the two, so the chain's
// output level is the makeup times the automatic level's correction for it.
TEST (AutoLevelInTheChain, MeasuresTheLoopInputAlsoWithTheEqualiserOff)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    LiveMasterProcessor processor;
    fixtures::passLaterStagesThrough (processor);

    for (const auto& [parameterID, value] : { std::pair<const char*, float> { ids::module::eq, 0.0f },
                                              { ids::knobOn::gate, 0.0f },
                                              { ids::amount::antiPop, 0.0f },
                                              { ids::module::saturation, 0.0f },
                                              { ids::knobOn::punch, 0.0f },
                                              { ids::module::dynamics, 1.0f },
                                              { ids::amount::dynamics, 0.0f },
                                              { ids::output::autoGain, 1.0f },
                                              { ids::input::voiceMode, 1.0f },
                                              { ids::macro::loudness, 1.0f },
                                              { ids::input::mic, plainValueOf (Microphone::shureSm7b) },
                                              { ids::amount::makeup, 1.0f } })
        setPlain (processor, parameterID, value);

    processor.prepareToPlay (rate, blockSize);
    juce::Random random (4);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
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

    const auto makeup = makeupGain (true, false, micMakeupWeight (Microphone::shureSm7b), 1.0f, 0.0f, 1.0f);
    const auto ratioDb = juce::Decibels::gainToDecibels (1.0f / makeup);
    EXPECT_NEAR (ratioDb, -1.77f, 0.01f);

    const auto correctionDb = autoLevelCorrectionDb (ratioDb);
    const auto outputDb = (float) juce::Decibels::gainToDecibels (outputPower / inputPower);
    EXPECT_NEAR (outputDb, -ratioDb + correctionDb, 0.02);

    // What is left of the output level after the makeup is the automatic level's gain.
    EXPECT_NEAR (outputDb + ratioDb, correctionDb, 0.01f);
}
