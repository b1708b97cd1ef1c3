// Which controls are shown, enabled and dimmed, and the refresh that a watched parameter posts.

#include "editor/LiveMasterProcessorEditor.h"

void LiveMasterProcessorEditor::parameterChanged (const juce::String&, float)
{
    // This may run on any thread; the refresh itself always runs later on the message thread, and
    // not at all once the editor is gone.
    juce::MessageManager::callAsync (
        [editor = juce::Component::SafePointer<LiveMasterProcessorEditor> (this)]
        {
            if (editor != nullptr)
                editor->refreshControlStates();
        });
}

void LiveMasterProcessorEditor::refreshControlStates()
{
    resized();
    repaint();
}
