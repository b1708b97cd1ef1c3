// Where the controls sit in the window.

#include "editor/LiveMasterProcessorEditor.h"

// A plain provisional placement that keeps every control reachable: the eleven macro knobs in one
// row along the top, every other control in a grid below them in the order it was added.
void LiveMasterProcessorEditor::resized()
{
    constexpr int margin = 8, knobRowHeight = 112, cellHeight = 30, gap = 4;

    const std::array<juce::Component*, 11> knobs { &gateKnob,  &smackKnob, &loudnessKnob, &widthKnob,
                                                   &airKnob,   &smartKnob, &liveKnob,     &flavourKnob,
                                                   &beastKnob, &subKnob,   &detailKnob };

    auto area = getLocalBounds().reduced (margin);
    auto knobRow = area.removeFromTop (knobRowHeight);
    const auto knobWidth = knobRow.getWidth() / (int) knobs.size();

    for (auto* knob : knobs)
        knob->setBounds (knobRow.removeFromLeft (knobWidth).reduced (2));

    std::vector<juce::Component*> others;

    for (auto* child : getChildren())
        if (child->isVisible() && std::find (knobs.begin(), knobs.end(), child) == knobs.end()
            && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            others.push_back (child);

    area.removeFromTop (gap);
    const auto rows = juce::jmax (1, area.getHeight() / cellHeight);
    const auto columns = juce::jmax (1, ((int) others.size() + rows - 1) / rows);
    const auto cellWidth = area.getWidth() / columns;

    for (size_t i = 0; i < others.size(); ++i)
    {
        const auto row = (int) i / columns, column = (int) i % columns;
        others[i]->setBounds (area.getX() + column * cellWidth, area.getY() + row * cellHeight, cellWidth - gap,
                              cellHeight - gap);
    }
}
