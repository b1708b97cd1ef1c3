// The 60 Hz refresh of the window.

#include "editor/LiveMasterProcessorEditor.h"

void LiveMasterProcessorEditor::timerCallback()
{
    refreshControlStates();
}
