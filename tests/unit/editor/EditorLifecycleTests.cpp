#include "EditorFixtures.h"
#include "RecordingWindow.h"
#include "RepeatingThread.h"

using editorFixtures::pumpMessages;

namespace
{
    constexpr int openCloseRounds = 20;

    // A host's audio thread: block after block of noise through the processor, each at the level
    // that levelOfBlock picks.
    class NoiseAudioThread
    {
    public:
        NoiseAudioThread (LiveMasterProcessor& processorToRun, int blockSize, juce::int64 seed,
                          std::function<float (juce::Random&)> levelOfBlockToUse)
            : processor (processorToRun)
            , block (2, blockSize)
            , random (seed)
            , levelOfBlock (std::move (levelOfBlockToUse))
        {
        }

        void stop() { thread.stop(); }

    private:
        void processOneBlock()
        {
            const auto level = levelOfBlock (random);

            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (block, midi);
        }

        LiveMasterProcessor& processor;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
        juce::Random random;
        std::function<float (juce::Random&)> levelOfBlock;
        RepeatingThread thread { [this] { processOneBlock(); } };
    };

    void setWatchedParameters (LiveMasterProcessor& processor, float value)
    {
        for (const auto* id : LiveMasterProcessorEditor::watchedParameterIds)
            processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    }
} // namespace

// The window is opened and closed again and again while the audio thread runs and another thread
// automates the watched parameters. Each editor adds and removes its listeners; refreshes posted
// just before a window closed find no editor. Under the sanitizers this also shows that nothing
// is used after it is freed and that nothing leaks.
TEST (EditorLifecycle, OpensAndClosesWhileAudioAndAutomationRun)
{
    LiveMasterProcessor processor;
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);

    NoiseAudioThread audio (processor, blockSize, 7, [] (juce::Random&) { return 0.3f; });

    // A busy host automating the switches: one change every 2 ms. Each change posts a refresh, so a
    // much faster stream would only measure how quickly the message thread can keep up.
    int automationStep = 0;
    RepeatingThread automation (
        [&]
        {
            const auto& ids = LiveMasterProcessorEditor::watchedParameterIds;
            const auto step = automationStep++;
            processor.parameters.getParameter (ids[(size_t) step % ids.size()])
                ->setValueNotifyingHost ((float) ((step / (int) ids.size()) % 2));
            juce::Thread::sleep (2);
        });

    for (int round = 0; round < openCloseRounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<LiveMasterProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        EXPECT_EQ (editor->getWidth(), LiveMasterProcessorEditor::initialWidth);
        EXPECT_EQ (editor->getHeight(), LiveMasterProcessorEditor::initialHeight);
        // 60 Hz, as the framework's whole milliseconds give it.
        EXPECT_EQ (EditorTestAccess::timerInterval (*dynamic_cast<LiveMasterProcessorEditor*> (editor.get())), 16);

        automation.waitForSteps (5);
        pumpMessages (20);
        automation.waitForSteps (1);
        // As the plug-in wrapper closes the window.
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    automation.stop();
    audio.stop();

    // Refreshes that the last editors posted, and changes made with no window open, reach nothing.
    pumpMessages (50);
    setWatchedParameters (processor, 1.0f);
    setWatchedParameters (processor, 0.0f);
    pumpMessages (20);

    processor.releaseResources();
}

// The host may resize the window only within its limits; every new window starts at its initial
// size whatever the previous one was left at.
TEST (EditorLifecycle, ResizeLimitsHold)
{
    LiveMasterProcessor processor;

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };

    const Case cases[] {
        { 400, 300, 900, 620 },   { 3000, 2000, 1680, 1140 }, { 1200, 900, 1200, 900 },   { 899, 1141, 900, 1140 },
        { 1681, 619, 1680, 620 }, { 900, 620, 900, 620 },     { 1680, 1140, 1680, 1140 },
    };

    for (const auto& c : cases)
    {
        LiveMasterProcessorEditor editor (processor);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));

        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1080, 732));
        EXPECT_TRUE (editor.isResizable());

        editor.setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
    }
}

// As a plug-in validator drives a window: it opens while the audio thread runs, animates (the
// timer's ticks with their paints, a calibration and an analysis under way, the views changing),
// and closes in the middle of that with a refresh still posted, again and again. Under the
// sanitizers nothing is used after it is freed and nothing leaks; no framework assertion fires.
TEST (EditorLifecycle, ClosesMidAnimationAndReopensWhileAudioRuns)
{
    LiveMasterProcessor processor;
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);

    // Bursts of noise, so that the level moves and hits are detected.
    NoiseAudioThread audio (processor, blockSize, 11,
                            [] (juce::Random& random) { return random.nextInt (4) == 0 ? 0.8f : 0.02f; });

    using View = EditorTestAccess::View;
    const View views[] { View::basic, View::advanced, View::engine, View::control, View::overlay };

    ::testing::internal::CaptureStderr();

    for (int round = 0; round < openCloseRounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<LiveMasterProcessorEditor*> (base.get());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<RecordingWindow> (*editor);

        if (round % 3 == 0)
            processor.requestCalibration();

        if (round % 3 == 1)
            processor.requestAnalysis();

        EditorTestAccess::setCalibrationHelpOpen (*editor, round % 2 == 0);
        EditorTestAccess::showView (*editor, views[round % (int) std::size (views)]);

        // Each pass lets the timer tick, then paints what it asked to have repainted.
        for (int frame = 0; frame < 6; ++frame)
        {
            pumpMessages (17);
            juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
            juce::Graphics g (image);
            g.reduceClipRegion (window->peer().dirty);
            window->paintEntireComponent (g, false);
            window->peer().dirty.clear();
        }

        // A posted refresh that arrives after the window has gone.
        processor.parameters.getParameter (ids::knobOn::gate)->setValueNotifyingHost ((float) (round % 2));
        window = nullptr;
        processor.editorBeingDeleted (base.get());
        base = nullptr;
    }

    pumpMessages (50);
    audio.stop();
    processor.releaseResources();

    const juce::String errors (::testing::internal::GetCapturedStderr());
    EXPECT_FALSE (errors.contains ("Assertion failure")) << errors;
}
