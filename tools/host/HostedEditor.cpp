#include "HostedEditor.h"

// What opening, resizing and closing the window has in common on every system; reading the screen
// and sending input are the system's own (HostedEditorX11.cpp, HostedEditorWindows.cpp).

std::unique_ptr<juce::AudioProcessorEditor> HostedEditor::openWindow (HostedPlugin& plugin, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.getInstance().createEditorIfNeeded());

    if (window == nullptr)
    {
        error = "the plug-in's view could not be created";
        return nullptr;
    }

    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    HostedPlugin::pumpMessages (openSettleMilliseconds);
    return window;
}

HostedEditor::HostedEditor (std::unique_ptr<juce::AudioProcessorEditor> windowIn, ScreenConnectionPtr displayIn)
    : window (std::move (windowIn))
    , display (std::move (displayIn))
{
}

HostedEditor::~HostedEditor()
{
    window = nullptr;
    HostedPlugin::pumpMessages (inputSettleMilliseconds);
}

juce::Rectangle<int> HostedEditor::getBounds() const
{
    return window->getLocalBounds();
}

juce::Rectangle<int> HostedEditor::resize (int width, int height)
{
    window->setSize (width, height);
    HostedPlugin::pumpMessages (openSettleMilliseconds);
    return getBounds();
}
