#include "EditorFixtures.h"
#include "RepeatingThread.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using editorFixtures::pumpMessages;

namespace
{
    // How long the three threads run together: the workload, set by the build (a long soak under
    // ThreadSanitizer, a short one elsewhere), never a measured result.
#ifndef LIVEMASTER_SOAK_SECONDS
#define LIVEMASTER_SOAK_SECONDS 3
#endif
    constexpr int soakSeconds = LIVEMASTER_SOAK_SECONDS;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    // Settings the host and the audio thread move: the linear-phase EQ (and with it the latency),
    // the venue (and with it the loudness) and a spread of switches and knobs.
    const char* const automatedIds[] { ids::tone::linearPhase, ids::input::venue,        ids::module::eq,
                                       ids::module::dynamics,  ids::module::reverb,      ids::module::width,
                                       ids::macro::loudness,   ids::macro::gate,         ids::macro::air,
                                       ids::knobOn::air,       ids::engine::wildcardMode };

    void setRandomly (LiveMasterProcessor& processor, juce::Random& random)
    {
        const auto* id = automatedIds[(size_t) random.nextInt ((int) std::size (automatedIds))];
        processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
    }
} // namespace

// An audio thread processing blocks and automating inside them, a host thread automating, saving and
// restoring the state and loading profiles, and the message thread keeping a window open and running
// the timers that announce what the blocks changed, all for a fixed time. Under ThreadSanitizer any
// race among them ends the run.
TEST (Soak, AudioHostAndMessageThreadsTogether)
{
    LiveMasterProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.saveProfile (0);
    stateFixtures::setPlain (processor, ids::tone::linearPhase, 1.0f);
    processor.saveProfile (1);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random audioRandom (11);
    std::atomic<bool> finite { true };

    RepeatingThread audio (
        [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.4f * (2.0f * audioRandom.nextFloat() - 1.0f));

            if (audioRandom.nextInt (16) == 0)
                setRandomly (processor, audioRandom);

            processor.processBlock (buffer, midi);

            if (fixtures::countBadSamples (buffer) > 0)
                finite.store (false);
        });

    juce::Random hostRandom (12);
    int hostStep = 0;
    std::atomic<bool> statesParsed { true };

    RepeatingThread host (
        [&]
        {
            const auto step = hostStep++;
            setRandomly (processor, hostRandom);

            if (step % 4 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);

                if (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()) == nullptr)
                    statesParsed.store (false);

                processor.setStateInformation (state.getData(), (int) state.getSize());
            }

            if (step % 7 == 0)
                processor.loadProfile (step % 2);

            if (step % 11 == 0)
                processor.saveProfile (2 + step % 3);

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (soakSeconds);
    int windows = 0;

    while (std::chrono::steady_clock::now() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
        ++windows;
        pumpMessages (250);
        processor.editorBeingDeleted (window.get());
        window = nullptr;
        pumpMessages (10);
    }

    host.stop();
    audio.stop();
    pumpMessages (60);

    EXPECT_GT (windows, 0);
    EXPECT_GT (audio.stepsDone(), 0);
    EXPECT_GT (host.stepsDone(), 0);
    EXPECT_TRUE (finite.load());
    EXPECT_TRUE (statesParsed.load());
    EXPECT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor));

    // Once a block has run with the final settings and its changes are announced, the host sees the
    // latency those settings give.
    processor.processBlock (buffer, midi);
    processor.announcePendingChanges();
    const auto linear = processor.parameters.getRawParameterValue (ids::tone::linearPhase)->load() >= 0.5f;
    const auto eqOn = processor.parameters.getRawParameterValue (ids::module::eq)->load() >= 0.5f;
    const auto wildcard = processor.parameters.getRawParameterValue (ids::engine::wildcardMode)->load() >= 0.5f;

    if (! wildcard)
    {
        EXPECT_EQ (processor.getLatencySamples(), linear && eqOn ? LinearPhasePath::latencySamples : 0);
    }

    processor.releaseResources();
}
