// Which controls are shown, enabled and dimmed, and the refresh that a watched parameter posts.

#include "editor/LiveMasterProcessorEditor.h"

void LiveMasterProcessorEditor::parameterChanged (const juce::String&, float)
{
    // This runs on the thread that made the change: the host's audio thread when it delivers
    // automation inside its process call. A new message per change would allocate there, and fast
    // automation would pile up refreshes faster than the message thread runs them. One pending
    // refresh serves every change made before it runs, since the refresh reads everything afresh; it
    // is dropped with the editor.
    refreshRequest.triggerAsyncUpdate();
}

void LiveMasterProcessorEditor::refreshControlStates()
{
    resized();
    repaint();
}
