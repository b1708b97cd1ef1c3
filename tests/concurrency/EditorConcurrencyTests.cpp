#include "EditorFixtures.h"
#include "RepeatingThread.h"

#include <thread>

using editorFixtures::dispatchPendingMessages;
using editorFixtures::pumpMessages;

namespace
{
    constexpr int rounds = LIVEMASTER_SANITIZER_BUILD ? 12 : 40;

    // The switches the window follows, the limiter's (which it only polls) among them.
    const char* const automatedIds[] { ids::module::eq,
                                       ids::module::dynamics,
                                       ids::module::saturation,
                                       ids::module::reverb,
                                       ids::module::width,
                                       ids::module::limiter,
                                       ids::knobOn::air,
                                       ids::knobOn::gate,
                                       ids::engine::adaptiveHit,
                                       ids::engine::wildcardMode,
                                       ids::engine::wildcardHybridFx };

    void setFromAnotherThread (LiveMasterProcessor& processor, const char* id, float value)
    {
        std::thread ([&] { processor.parameters.getParameter (id)->setValueNotifyingHost (value); }).join();
    }
} // namespace

// Windows open and close while the audio thread processes and changes parameters inside its blocks
// (as a host delivers automation) and a host thread changes them too. Refreshes that these changes
// post run on the message thread while the window exists, and do nothing once it has closed: under
// the sanitizers nothing races and nothing reaches a freed window.
TEST (EditorConcurrency, ParameterChangesWhileWindowsOpenAndClose)
{
    LiveMasterProcessor processor;
    constexpr int blockSize = 128;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random audioRandom (3);
    int block = 0;

    RepeatingThread audio (
        [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.4f * (2.0f * audioRandom.nextFloat() - 1.0f));

            if (++block % 8 == 0)
                processor.parameters.getParameter (automatedIds[(size_t) (block / 8) % std::size (automatedIds)])
                    ->setValueNotifyingHost ((float) ((block / 64) % 2));

            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        });

    int hostStep = 0;
    RepeatingThread host (
        [&]
        {
            const auto step = hostStep++;
            processor.parameters.getParameter (automatedIds[(size_t) (step * 7) % std::size (automatedIds)])
                ->setValueNotifyingHost ((float) ((step / 5) % 2));
            processor.parameters.getParameter (ids::input::mic)
                ->setValueNotifyingHost (
                    (float) (step % numChoices<Microphone>) / (float) (numChoices<Microphone> - 1));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
        auto& editor = dynamic_cast<LiveMasterProcessorEditor&> (*window);
        EditorTestAccess::showView (editor, (EditorTestAccess::View) (round % 8), ModulePage::control);

        host.waitForSteps (3);
        pumpMessages (round % 3 == 0 ? 0 : 25);

        // Some windows close with refreshes still waiting in the queue.
        processor.editorBeingDeleted (window.get());
        window = nullptr;
        dispatchPendingMessages();
    }

    host.stop();
    audio.stop();
    pumpMessages (30);
    processor.releaseResources();
}

// Changes made on another thread reach an open window through the queue, however many there are,
// and a refresh posted just before a window closes finds nothing to do.
TEST (EditorConcurrency, ChangesFromAnotherThreadReachTheWindow)
{
    LiveMasterProcessor processor;

    {
        LiveMasterProcessorEditor editor (processor);
        EditorTestAccess::showView (editor, EditorTestAccess::View::advanced);
        auto& airKnob = EditorTestAccess::control (editor, "airKnob");
        ASSERT_TRUE (airKnob.isEnabled());

        for (int i = 0; i < 50; ++i)
            setFromAnotherThread (processor, ids::module::eq, (float) (i % 2));

        setFromAnotherThread (processor, ids::module::eq, 0.0f);
        dispatchPendingMessages();
        EXPECT_FALSE (airKnob.isEnabled());

        setFromAnotherThread (processor, ids::module::eq, 1.0f);
        dispatchPendingMessages();
        EXPECT_TRUE (airKnob.isEnabled());

        setFromAnotherThread (processor, ids::module::eq, 0.0f);
    }

    dispatchPendingMessages();
    setFromAnotherThread (processor, ids::module::eq, 1.0f);
    dispatchPendingMessages();
}
