#include "processor/state/StateXml.h"

#include "RepeatingThread.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using stateFixtures::raw;
using stateFixtures::restore;
using stateFixtures::stateOf;

// A host may save and restore the state on a thread of its own while the audio thread processes,
// and the editor's profile commands run on the message thread at the same time. These tests run
// all three at once, then check that nothing was left broken.

namespace
{
    // Fewer rounds under a sanitizer, which runs them many times slower.
    constexpr int rounds = LIVEMASTER_SANITIZER_BUILD ? 60 : 300;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // Processes noise blocks until stopped, as the host's audio thread does.
    class AudioThread
    {
    public:
        explicit AudioThread (LiveMasterProcessor& processorToRun)
            : processor (processorToRun)
        {
        }

        void stop() { thread.stop(); }
        int blocksProcessed() const { return thread.stepsDone(); }
        bool outputStayedFinite() const { return finite.load(); }

    private:
        void processNextBlock()
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);

            if (fixtures::countBadSamples (buffer) > 0)
                finite.store (false);
        }

        LiveMasterProcessor& processor;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        juce::Random random { 7 };
        std::atomic<bool> finite { true };
        RepeatingThread thread { [this] { processNextBlock(); } };
    };

    // States a host might hand back: full ones with slots and learned hits, and a bare tree.
    std::vector<juce::MemoryBlock> someStates()
    {
        std::vector<juce::MemoryBlock> states;
        LiveMasterProcessor source;

        LearnedHitProfiles learned;
        learned.transient = { 0.4f, 0.5f, 0.6f };
        learned.count = { 1, 1, 2 };
        source.getAdaptiveHitEngine().importLearnedProfiles (learned);
        stateFixtures::setPlain (source, ids::input::venue, plainValueOf (Venue::stage));
        stateFixtures::setPlain (source, ids::macro::loudness, 0.66f);
        source.saveProfile (1);
        source.setProfileName (1, "Stage set");
        states.push_back (stateOf (source));

        stateFixtures::setPlain (source, ids::input::venue, plainValueOf (Venue::home));
        stateFixtures::setPlain (source, ids::macro::gate, 0.3f);
        source.saveProfile (3);
        states.push_back (stateOf (source));

        states.push_back (
            stateFixtures::wrap ("<PARAMS>" + stateFixtures::parameterElement (ids::macro::gate, "0.2") + "</PARAMS>"));
        return states;
    }
} // namespace

TEST (StateConcurrency, StateCallsAndProfileCommandsWhileTheAudioThreadRuns)
{
    const auto states = someStates();

    LiveMasterProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    AudioThread audio (processor);

    std::thread host (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                restore (processor, states[(size_t) i % states.size()]);
                const auto written = stateOf (processor);
                restore (processor, written);
            }
        });

    std::thread editor (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const auto slot = i % LiveMasterProcessor::numProfileSlots;
                processor.saveProfile (slot);
                processor.setProfileName (slot, "Set " + juce::String (i));
                processor.loadProfile ((slot + 2) % LiveMasterProcessor::numProfileSlots);
                ASSERT_LE (processor.getProfileName (slot).length(), LiveMasterProcessor::maxProfileNameLength);
                processor.isProfileUsed (slot);
                stateFixtures::setPlain (processor, ids::input::venue,
                                         plainValueOf (i % 2 == 0 ? Venue::stage : Venue::home));

                if (i % 25 == 0)
                    processor.resetToDefaults();
            }
        });

    host.join();
    editor.join();
    audio.stop();

    EXPECT_GT (audio.blocksProcessed(), 0);
    EXPECT_TRUE (audio.outputStayedFinite());
    EXPECT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor));

    const auto written = stateOf (processor);
    EXPECT_NE (StateXml::parseBinaryXml (written.getData(), (int) written.getSize()), nullptr);

    // Once the others are done, a restore lands exactly as it would have alone.
    restore (processor, states[0]);
    LiveMasterProcessor alone;
    restore (alone, states[0]);
    EXPECT_EQ (stateOf (processor), stateOf (alone));
    EXPECT_FLOAT_EQ (raw (processor, ids::macro::loudness), 0.66f);
}

TEST (StateConcurrency, TwoHostThreadsSavingAndRestoringAtOnce)
{
    const auto states = someStates();

    LiveMasterProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    AudioThread audio (processor);

    std::vector<std::thread> hosts;
    hosts.reserve (2);

    for (int h = 0; h < 2; ++h)
    {
        hosts.emplace_back (
            [&, h]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    restore (processor, states[(size_t) (i + h) % states.size()]);
                    const auto written = stateOf (processor);
                    ASSERT_NE (StateXml::parseBinaryXml (written.getData(), (int) written.getSize()), nullptr);
                }
            });
    }

    for (auto& host : hosts)
        host.join();

    audio.stop();

    EXPECT_TRUE (audio.outputStayedFinite());
    EXPECT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor));

    // Whatever order the restores took, the slots and the parameters come from whole states.
    const auto written = stateOf (processor);
    LiveMasterProcessor check;
    restore (check, written);
    EXPECT_EQ (stateOf (check), written);
}
