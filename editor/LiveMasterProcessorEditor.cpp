#include "editor/LiveMasterProcessorEditor.h"

LiveMasterProcessorEditor::LiveMasterProcessorEditor (LiveMasterProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processorRef (processorToEdit)
{
    setLookAndFeel (&uiLookAndFeel);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    addSmallMacroKnobs();
    addInputBars();
    addReverbSliders();
    addOutputBars();
    addLargeMacroKnobs();
    addModeToggles();
    addLearnButtons();
    addModuleToggles();
    addPathLabels();
    addPathBlendSliders();
    addTransientLabels();
    addTransientSliders();
    addOutputSelectors();
    addChainBlendSliders();
    addChainBlendLabels();
    addKnobOnToggles();
    addProfileControls();
    addViewButtons();
    addEngineSelectors();
    addMicSelector();
    addNotchSliders();

    // The tree skips an identifier it does not hold.
    for (const auto* id : watchedParameterIds)
        processorRef.parameters.addParameterListener (id, this);

    refreshControlStates();

    constexpr int refreshRateHz = 60;
    startTimerHz (refreshRateHz);

    setSize (initialWidth, initialHeight);
}

LiveMasterProcessorEditor::~LiveMasterProcessorEditor()
{
    // Leaving the name field renames the slot, but the framework reports the focus loss later,
    // when the window and its field are gone: a name typed as the window closes is kept here.
    if (presetNameEditor.hasKeyboardFocus (true))
        onRenameClicked();

    for (const auto* id : watchedParameterIds)
        processorRef.parameters.removeParameterListener (id, this);

    stopTimer();

    setLookAndFeel (nullptr);

    for (auto* child : getChildren())
        if (&child->getLookAndFeel() == &knobLookAndFeel)
            child->setLookAndFeel (nullptr);
}

// Defined beside the editor so that the processor's sources include no editor header.
juce::AudioProcessorEditor* LiveMasterProcessor::createEditor()
{
    return new LiveMasterProcessorEditor (*this);
}
