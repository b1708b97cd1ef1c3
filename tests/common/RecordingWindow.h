#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window that exists only for the tests: no display is needed, it counts as focused so that
// keyboard focus works, and it keeps every area that its content asks to have repainted.
class RecordingPeer : public juce::ComponentPeer
{
public:
    RecordingPeer (juce::Component& c, int flags)
        : juce::ComponentPeer (c, flags)
    {
    }

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>& area) override { dirty.add (area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

    juce::RectangleList<int> dirty;

private:
    juce::Rectangle<int> bounds;
};

// Shows a component (the editor) in a recording window of its size, at the window's origin.
class RecordingWindow : public juce::Component
{
public:
    explicit RecordingWindow (juce::Component& contentToShow)
        : content (&contentToShow)
    {
        setSize (contentToShow.getWidth(), contentToShow.getHeight());
        addAndMakeVisible (contentToShow);
        addToDesktop (0);
        setVisible (true);
    }

    ~RecordingWindow() override
    {
        if (content != nullptr)
            removeChildComponent (content.getComponent());

        removeFromDesktop();
    }

    juce::ComponentPeer* createNewPeer (int peerStyle, void*) override { return new RecordingPeer (*this, peerStyle); }

    RecordingPeer& peer() { return *static_cast<RecordingPeer*> (getPeer()); }

private:
    // The content may close before its window, as a plug-in's editor does inside a host's window.
    juce::Component::SafePointer<juce::Component> content;
};
