// The message thread's cost with the plug-in window open, at the three reference sizes and in every
// view, while an audio thread plays the demo pattern through the processor: the refresh timer's own
// work per 60 Hz tick, a full repaint of the window (what a change of view costs), and then the
// window on screen (an X display is needed; run under xvfb-run) for a few seconds with the
// framework's own timer and repaints: the message thread's share of a core. --size WxH and --view
// NAME keep only the rows of one size or one view.

#include "editor/LiveMasterProcessorEditor.h"

#include "DemoPattern.h"
#include "LivePlayback.h"
#include "RecordingWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The editor lets a struct of this name reach its timer; the tests have their own.
struct EditorTestAccess
{
    static void tick (LiveMasterProcessorEditor& editor) { editor.timerCallback(); }
};

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    constexpr double tickMilliseconds = 1000.0 / 60.0;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    // A bare X server lacks the window managers' atoms that the framework's windows set, and Xlib's
    // default handler would end the process on those harmless errors.
    int ignoreXError (::Display*, XErrorEvent*)
    {
        return 0;
    }

    void pumpMessages (double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

        while (std::chrono::steady_clock::now() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Plays the demo pattern through the processor at the pace of a live input.
    class AudioPlayer
    {
    public:
        explicit AudioPlayer (LiveMasterProcessor& p)
            : processor (p)
        {
            processor.prepareToPlay (rate, blockSize);
            playback = std::make_unique<LivePlayback> (pattern, rate, blockSize, 2,
                                                       [this] (juce::AudioBuffer<float>& block)
                                                       { processor.processBlock (block, midi); });
        }

        ~AudioPlayer()
        {
            playback = nullptr;
            processor.releaseResources();
        }

    private:
        LiveMasterProcessor& processor;
        const juce::AudioBuffer<float> pattern = demo::makeBeatboxPattern (rate);
        juce::MidiBuffer midi;
        std::unique_ptr<LivePlayback> playback;
    };

    juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text)
                    return button;

        return nullptr;
    }

    void waitWhileCalibrating (LiveMasterProcessor& processor)
    {
        while (processor.isCalibrating())
            pumpMessages (0.01);
    }

    // Starts a calibration and waits until the audio thread has taken it.
    void startCalibration (LiveMasterProcessor& processor)
    {
        processor.requestCalibration();

        while (! processor.isCalibrating())
            pumpMessages (0.001);
    }

    // Starts an input analysis and waits until the audio thread has taken it; with untilDone, also
    // until it has ended, unless the last one's result still stands.
    void runAnalysis (LiveMasterProcessor& processor, bool untilDone)
    {
        if (untilDone && processor.getAnalysisResult().valid.load())
            return;

        processor.requestAnalysis();

        while (! processor.isAnalyzing())
            pumpMessages (0.001);

        while (untilDone && processor.isAnalyzing())
            pumpMessages (0.01);
    }

    bool clickButton (juce::Component& editor, const juce::String& text)
    {
        auto* button = findButton (editor, text);

        if (button == nullptr)
            return false;

        button->triggerClick();
        pumpMessages (0.05);
        return true;
    }

    // Reaches a view by clicking its buttons, as a user would: the basic view, a running calibration
    // in it, the guide overlay or the changelog, the advanced view or one of its pages, the ENGINE
    // page with an analysis running ("analysing") or done ("analysed").
    bool showView (juce::Component& editor, LiveMasterProcessor& processor, const juce::String& view)
    {
        // Only the calibrating view shows a calibration under way, only the analysing view an analysis.
        waitWhileCalibrating (processor);

        while (processor.isAnalyzing())
            pumpMessages (0.01);

        if (view == "basic")
            return true;

        if (view == "calibrating")
        {
            startCalibration (processor);
            return true;
        }

        if (view == "guide")
            return clickButton (editor, "?");

        if (view == "changelog")
            return clickButton (editor, "UPDATES");

        if (! clickButton (editor, "SHOW ADVANCED"))
            return false;

        if (view == "advanced")
            return true;

        const auto analysing = view == "analysing", analysed = view == "analysed";

        if (! clickButton (editor, analysing || analysed ? juce::String ("ENGINE") : view))
            return false;

        if (analysing || analysed)
            runAnalysis (processor, analysed);

        return true;
    }

    struct Cost
    {
        double timerMicroseconds = 0.0, framePaintMicroseconds = 0.0, fullPaintMicroseconds = 0.0;
        double steadyTimerMicroseconds = 0.0, steadyFramePaintMicroseconds = 0.0;
    };

    // Each tick is followed by what the window would paint for it (the areas the tick asked to have
    // repainted, with the wave moving on every tick), and then by a repaint of the whole window.
    // Then the same ticks again without the full repaints, as on screen, where the window repaints
    // in full only when the view changes: a full repaint between ticks draws every text of the
    // window, and so turns over the renderer's caches of glyphs and text layouts that the next tick
    // would otherwise find warm.
    Cost measureOffScreen (LiveMasterProcessorEditor& editor, int ticks)
    {
        Cost cost;
        RecordingWindow window (editor);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        EditorTestAccess::tick (editor);

        // One tick and the painting of what it asked to repaint, added to the two totals.
        const auto tickAndPaint = [&] (double& timerMicroseconds, double& framePaintMicroseconds)
        {
            window.peer().dirty.clear();
            auto start = threadCpuSeconds();
            EditorTestAccess::tick (editor);
            timerMicroseconds += 1.0e6 * (threadCpuSeconds() - start);

            start = threadCpuSeconds();
            {
                juce::Graphics g (image);
                g.reduceClipRegion (window.peer().dirty);
                window.paintEntireComponent (g, false);
            }
            framePaintMicroseconds += 1.0e6 * (threadCpuSeconds() - start);
        };

        for (int i = 0; i < ticks; ++i)
        {
            tickAndPaint (cost.timerMicroseconds, cost.framePaintMicroseconds);

            const auto start = threadCpuSeconds();
            {
                juce::Graphics g (image);
                window.paintEntireComponent (g, false);
            }
            cost.fullPaintMicroseconds += 1.0e6 * (threadCpuSeconds() - start);
        }

        for (int i = 0; i < ticks; ++i)
            tickAndPaint (cost.steadyTimerMicroseconds, cost.steadyFramePaintMicroseconds);

        for (auto* figure : { &cost.timerMicroseconds, &cost.framePaintMicroseconds, &cost.fullPaintMicroseconds,
                              &cost.steadyTimerMicroseconds, &cost.steadyFramePaintMicroseconds })
            *figure /= ticks;

        return cost;
    }

    // The window on screen with the framework's own timer and repaints: the message thread's CPU
    // time over the wall time.
    double measureOnScreen (LiveMasterProcessorEditor& editor, double seconds)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        pumpMessages (0.3);

        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        pumpMessages (seconds);
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();

        editor.removeFromDesktop();
        return cpu / wall;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto ticks = 300;
    auto onScreenSeconds = 3.0;
    juce::String onlySize, onlyView;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);

        if (option == "--ticks")
            ticks = juce::jmax (1, value.getIntValue());
        else if (option == "--seconds")
            onScreenSeconds = juce::jmax (0.5, value.getDoubleValue());
        else if (option == "--size")
            onlySize = value;
        else if (option == "--view")
            onlyView = value;
    }

    const auto hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    LiveMasterProcessor processor;
    AudioPlayer player (processor);

    const juce::Point<int> sizes[] { { 1080, 732 }, { 1680, 1140 }, { 900, 620 } };
    const char* views[] { "basic",     "calibrating", "guide",  "changelog", "advanced", "ENGINE",
                          "analysing", "analysed",    "OUTPUT", "EQ",        "REVERB",   "CONTROL" };

    const auto chosen = [&] (juce::Point<int> size, const char* view)
    {
        return (onlySize.isEmpty() || onlySize == juce::String (size.x) + "x" + juce::String (size.y))
               && (onlyView.isEmpty() || onlyView == view);
    };

    std::printf ("Message thread CPU time per 60 Hz tick (%.2f ms): the timer's own work, the painting of what\n"
                 "the tick asked to repaint (the level wave moves on every tick), and a full repaint of the\n"
                 "window (a change of view); then the share of one core that the timer with its painting takes;\n"
                 "last, the timer and the painting of its ticks with no full repaints between them (steady).\n\n",
                 tickMilliseconds);
    std::printf ("%-11s %-11s %9s %9s %9s %14s %9s %9s\n", "size", "view", "timer us", "frame us", "full us",
                 "core % (frame)", "steady t", "steady f");

    for (const auto& size : sizes)
        for (const auto* view : views)
        {
            if (! chosen (size, view))
                continue;

            LiveMasterProcessorEditor editor (processor);
            editor.setSize (size.x, size.y);

            if (! showView (editor, processor, view))
            {
                std::printf ("cannot reach the %s view\n", view);
                return 1;
            }

            const auto cost = measureOffScreen (editor, ticks);
            std::printf ("%4d x %-4d %-11s %9.1f %9.1f %9.1f %14.2f %9.1f %9.1f\n", size.x, size.y, view,
                         cost.timerMicroseconds, cost.framePaintMicroseconds, cost.fullPaintMicroseconds,
                         100.0 * (cost.timerMicroseconds + cost.framePaintMicroseconds) / (1000.0 * tickMilliseconds),
                         cost.steadyTimerMicroseconds, cost.steadyFramePaintMicroseconds);
        }

    if (! hasDisplay)
    {
        std::printf ("\nNo display: the on-screen figures need one (xvfb-run).\n");
        return 0;
    }

    XSetErrorHandler (ignoreXError);
    std::printf ("\nThe window on screen for %.1f s, repainting what changes: the message thread's CPU time\n"
                 "over the wall time.\n\n",
                 onScreenSeconds);
    std::printf ("%-11s %-11s %10s\n", "size", "view", "core %");

    for (const auto& size : sizes)
        for (const auto* view : { "basic", "calibrating", "guide", "advanced", "ENGINE", "CONTROL" })
        {
            if (! chosen (size, view))
                continue;

            LiveMasterProcessorEditor editor (processor);
            editor.setSize (size.x, size.y);
            showView (editor, processor, view);
            std::printf ("%4d x %-4d %-11s %10.1f\n", size.x, size.y, view,
                         100.0 * measureOnScreen (editor, onScreenSeconds));
        }

    return 0;
}
