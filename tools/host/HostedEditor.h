#pragma once

#include "HostedPlugin.h"

#include <memory>

// The plug-in's own editor, opened through the VST3 interface (IPlugView) in a window of the host's
// own, as a DAW opens it. Needs an X display (a virtual one under Xvfb will do). The window's pixels
// are read back from the X server (on Windows, from the screen through GDI), so what is captured is
// what a user would see on screen.
//
// Everything here runs on the message thread.
class HostedEditor
{
public:
    // Opens the editor of a hosted plug-in. Returns nullptr and sets error when the plug-in has no
    // editor, or when there is no display to show it on.
    static std::unique_ptr<HostedEditor> open (HostedPlugin& plugin, juce::String& error);

    // The size of the X display's default screen; empty, with error set, when there is no display.
    static juce::Rectangle<int> getScreenBounds (juce::String& error);

    ~HostedEditor();

    // The window's current size, as the plug-in's view has accepted it.
    juce::Rectangle<int> getBounds() const;

    // Asks for a new window size, as a user dragging the window's edge would; the plug-in's view
    // may constrain it. Returns the size the window ends up with.
    juce::Rectangle<int> resize (int width, int height);

    // Presses and releases the left mouse button at a position inside the window, through the X
    // server's test extension, so the plug-in receives real input events.
    void click (juce::Point<int> position);

    // Runs the message loop so that the plug-in can paint, then reads the window's pixels.
    juce::Image capture (int settleMilliseconds = 400);

private:
    struct ScreenConnection;

    // The connection's type is each system's own, so only the system's file can delete it.
    struct ScreenConnectionDeleter
    {
        void operator() (ScreenConnection* connection) const noexcept;
    };

    using ScreenConnectionPtr = std::unique_ptr<ScreenConnection, ScreenConnectionDeleter>;

    static constexpr int openSettleMilliseconds = 300;
    static constexpr int inputSettleMilliseconds = 60;

    // Creates the plug-in's view in a window of its own at the screen's top left and lets it paint.
    static std::unique_ptr<juce::AudioProcessorEditor> openWindow (HostedPlugin& plugin, juce::String& error);

    HostedEditor (std::unique_ptr<juce::AudioProcessorEditor> window, ScreenConnectionPtr display);

    juce::Point<int> getScreenPosition() const;

    std::unique_ptr<juce::AudioProcessorEditor> window;
    ScreenConnectionPtr display;

    JUCE_DECLARE_NON_COPYABLE (HostedEditor)
};
