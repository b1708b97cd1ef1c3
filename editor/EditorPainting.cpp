// The editor's own drawing behind its child controls.

#include "editor/LiveMasterProcessorEditor.h"

void LiveMasterProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0d11));
}
