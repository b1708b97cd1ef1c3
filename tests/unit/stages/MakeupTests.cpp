/*
 * Tests the makeup gain in two ways: the pure gain function against a table of cases, and the
 * stage that applies that gain. The expected gains in the table are written as products of their
 * factors. Each case runs through the stage in stereo and in one channel. Every output sample must
 * equal its input times the gain computed for that case's parameters, flags and macros.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/Makeup.h"
#include "processor/stages/VoiceEq.h"

#include <gtest/gtest.h>

namespace
{
    // One row per case. The name labels the trace, voice and pop go into the block flags, mic and
    // makeupPct go into parameters, loudness and sub are macros, and gain is the expected result.
    struct MakeupCase
    {
        const char* name;
        bool voice, pop;
        Microphone mic;
        float loudness, sub, makeupPct, gain;
    };

    // "Half the makeup" gives 1.0202, halfway between 1 and the full 1.0404. "No makeup" gives
    // exactly 1 even with its macros at 0.5.
    const MakeupCase makeupCases[] {
        { "Flat, every macro at 0", false, false, Microphone::flat, 0.0f, 0.0f, 1.0f, 1.0404f },
        { "voice mode", true, false, Microphone::flat, 0.0f, 0.0f, 1.0f, 1.04f },
        { "voice mode, pop filter", true, true, Microphone::flat, 0.0f, 0.0f, 1.0f, 1.04f * (1.0f - 0.22f * 0.015f) },
        { "SM7B, loudness and sub full", false, false, Microphone::shureSm7b, 1.0f, 1.0f, 1.0f,
          1.3f * (1.02f + 0.004f + 0.12f) },
        { "half the makeup", false, false, Microphone::flat, 0.0f, 0.0f, 0.5f, 1.0202f },
        { "no makeup", false, false, Microphone::flat, 0.5f, 0.5f, 0.0f, 1.0f },
    };
} // namespace

TEST (MakeupGain, AtNeutralMacrosAndByMicrophone)
{
    for (const auto& c : makeupCases)
        EXPECT_NEAR (makeupGain (c.voice, c.pop, micMakeupWeight (c.mic), c.loudness, c.sub, c.makeupPct), c.gain,
                     1.0e-6f)
            << c.name;
}

// The stage reads the microphone and the amount from its parameters, voice mode and the pop filter
// from the block's flags and the macros from the context, and multiplies every sample of every
// channel by the one gain; with no makeup the block passes unchanged.
TEST (MakeupStage, MultipliesTheWholeBlockByTheGainOfItsSettings)
{
    juce::Random random (17);

    for (const auto& c : makeupCases)
        for (const int channels : { 2, 1 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (channels) + " channel(s)");
            fixtures::StageHarness h;
            h.parameters.set (ids::input::mic, plainValueOf (c.mic));
            h.parameters.set (ids::amount::makeup, c.makeupPct);
            h.flags.voice = c.voice;
            h.flags.pop = c.pop;
            h.macros.loudness = c.loudness;
            h.macros.sub = c.sub;
            // The stage is used without a prepare call; the test relies only on process().
            Makeup stage (h.refs());

            juce::AudioBuffer<float> block (channels, h.blockSize);
            fixtures::fillNoise (block, random, 0.5f);
            const auto input = block;
            stage.process (block, h.context());

            // The gain is computed the same way the stage computes it, so the product should match
            // exactly and the check uses ASSERT_EQ, not a tolerance.
            const auto gain = makeupGain (c.voice, c.pop, micMakeupWeight (c.mic), c.loudness, c.sub, c.makeupPct);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < h.blockSize; ++i)
                    ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, i) * gain) << ch << ", " << i;

            // With zero makeup the table's gain is 1, so the block must come out unchanged.
            if (c.makeupPct == 0.0f)
            {
                EXPECT_TRUE (fixtures::sameSamples (block, input));
            }
        }
}
