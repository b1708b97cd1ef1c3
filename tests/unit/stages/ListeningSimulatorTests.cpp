/*
 * Tests the listening simulator stage: its table of rooms, its output for stereo and one-channel
 * noise, and the "Off" choice. Each stage test builds its own harness, and the speaker choice is
 * set through that harness's parameters. The output is checked sample by sample against the dry
 * input mixed with a first-order low-pass at the room's cutoff, weighted by the room's mix, then
 * scaled by the room's gain in decibels. A final test checks that "Off" leaves a block untouched
 * and that a stage switched back on starts from a cleared filter state.
 */
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/ListeningSimulator.h"

#include <gtest/gtest.h>

namespace
{
    // Draws two-channel noise by default, so that a test can ask for one channel only where it
    // needs it.
    juce::AudioBuffer<float> noiseBlock (juce::Random& random, int channels = 2)
    {
        return fixtures::noiseBlock (random, channels);
    }
} // namespace

TEST (ListeningRooms, EachChoiceHasItsRowAndLaterIndicesTheLast)
{
    EXPECT_EQ (listeningRoom (Speaker::smallSpeaker).cutoffHz, 3600.0f);
    EXPECT_EQ (listeningRoom (Speaker::smallRoom).mix, 0.44f);
    EXPECT_EQ (listeningRoom (Speaker::largeRoom).gainDb, 0.45f);
    // The index lies three past the last choice, so the lookup is out of range; it must still
    // return a row, here the one with a 2700 Hz cutoff.
    EXPECT_EQ (listeningRoom (static_cast<Speaker> (numChoices<Speaker> + 3)).cutoffHz, 2700.0f);
}

// The stage sample by sample with the framework's low-pass, for a stereo and a one-channel block.
TEST (ListeningSimulatorStage, BlendsItsLowPass)
{
    const auto& room = listeningRoom (Speaker::smallSpeaker);
    juce::Random random (17);

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        fixtures::StageHarness h;
        h.parameters.set (ids::output::speaker, plainValueOf (Speaker::smallSpeaker));
        ListeningSimulator stage (h.refs());
        stage.prepare (h.spec());
        // Each channel has its own one-channel filter, because the stage's filter keeps separate
        // state per channel and the reference has to match that.
        juce::dsp::FirstOrderTPTFilter<float> reference[2];

        for (auto& filter : reference)
        {
            filter.prepare ({ h.rate, (juce::uint32) h.blockSize, 1 });
            filter.setCutoffFrequency (room.cutoffHz);
        }

        for (int b = 0; b < 6; ++b)
        {
            // The same generator feeds both channel counts, so the one-channel pass gets fresh
            // noise rather than a repeat of the stereo input.
            auto block = noiseBlock (random, channels);
            const auto input = block;
            stage.process (block);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < h.blockSize; ++i)
                {
                    const auto x = input.getSample (ch, i);
                    // For example, with mix 0.3 the expected sample is 0.7·x plus 0.3 times the
                    // low-passed x, times 10^(gainDb/20). The reference filter is mono, so it is
                    // always given channel 0.
                    const auto expected = ((1.0f - room.mix) * x + room.mix * reference[ch].processSample (0, x))
                                          * std::pow (10.0f, room.gainDb / 20.0f);
                    ASSERT_NEAR (block.getSample (ch, i), expected, 1.0e-6f) << b << ", " << i;
                }
        }
    }
}

// "Off" passes the block and clears the filters: switched on again, the stage answers a block as
// a freshly prepared one does, where before it still carried the earlier blocks.
TEST (ListeningSimulatorStage, OffPassesTheBlockAndClearsTheFilters)
{
    fixtures::StageHarness h;
    h.parameters.set (ids::output::speaker, plainValueOf (Speaker::smallRoom));
    // "used" takes six blocks of history; "fresh" is only prepared, and is left untouched until
    // the final comparison.
    ListeningSimulator used (h.refs()), fresh (h.refs());
    used.prepare (h.spec());
    fresh.prepare (h.spec());
    juce::Random random (3);

    for (int b = 0; b < 6; ++b)
    {
        auto block = noiseBlock (random);
        used.process (block);
    }

    const auto probe = noiseBlock (random);
    const auto answer = [&probe] (ListeningSimulator& stage)
    {
        auto block = probe;
        stage.process (block);
        return block;
    };

    // A third, separate stage is used here because calling answer() changes a stage's filter
    // state, and "fresh" has to stay unused for the last check.
    ListeningSimulator reference (h.refs());
    reference.prepare (h.spec());
    // This shows that the six blocks of history change the answer, so the final equality proves
    // the filters were cleared and not just never filled.
    EXPECT_FALSE (fixtures::sameSamples (answer (used), answer (reference)));

    h.parameters.set (ids::output::speaker, plainValueOf (Speaker::off));

    for (int b = 0; b < 3; ++b)
    {
        auto block = noiseBlock (random);
        const auto input = block;
        used.process (block);
        // "Off" has to pass the block bit for bit, not merely close to it.
        ASSERT_TRUE (fixtures::sameSamples (block, input)) << b;
    }

    h.parameters.set (ids::output::speaker, plainValueOf (Speaker::smallRoom));
    EXPECT_TRUE (fixtures::sameSamples (answer (used), answer (fresh)));
}
