// The commands of the text buttons, the two unbound selectors and the profile name editor. Each
// runs on the message thread: requests to the audio thread are single atomic stores, profile and
// preset calls go straight to the processor, and the rest changes the editor's own view.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    // Ticks of the 60 Hz refresh for which a status message shows, about 2.2 s.
    constexpr int statusMessageTicks = 140;
} // namespace

void LiveMasterProcessorEditor::onLearnKickClicked()
{
    processorRef.startHitLearning (1);
}

void LiveMasterProcessorEditor::onLearnSnareClicked()
{
    processorRef.startHitLearning (2);
}

void LiveMasterProcessorEditor::onLearnHiHatClicked()
{
    processorRef.startHitLearning (3);
}

void LiveMasterProcessorEditor::onClearLearnClicked()
{
    processorRef.clearLearnedHits();
}

void LiveMasterProcessorEditor::onCalibrateClicked()
{
    processorRef.requestCalibration();
}

void LiveMasterProcessorEditor::onAnalyzeClicked()
{
    processorRef.requestAnalysis();
}

void LiveMasterProcessorEditor::onHelpClicked()
{
    calibrationHelpOpen = helpButton.getToggleState();
    repaint();
}

void LiveMasterProcessorEditor::onDefaultClicked()
{
    processorRef.resetToDefaults();
}

void LiveMasterProcessorEditor::showStatus (const juce::String& message)
{
    statusMessage = message;
    statusTicks = statusMessageTicks;
}

void LiveMasterProcessorEditor::onFactoryPresetClicked()
{
    processorRef.applyFactoryPreset();
    showStatus ("Loaded factory preset: Dadazud Izoze");
}

void LiveMasterProcessorEditor::onSaveClicked()
{
    const auto slot = selectedProfileSlot();
    processorRef.saveProfile (slot);
    showStatus ("Saved to " + processorRef.getProfileName (slot));
}

void LiveMasterProcessorEditor::onLoadClicked()
{
    const auto slot = selectedProfileSlot();
    const auto name = processorRef.getProfileName (slot);
    showStatus (processorRef.loadProfile (slot) ? "Loaded " + name : name + " is empty");
}

void LiveMasterProcessorEditor::onRenameClicked()
{
    const auto slot = selectedProfileSlot();
    processorRef.setProfileName (slot, presetNameEditor.getText());

    // Shows the name as stored: trimmed and cut to length.
    const auto stored = processorRef.getProfileName (slot);
    presetNameEditor.setText (stored, false);
    showStatus ("Renamed slot to " + stored);
}

void LiveMasterProcessorEditor::onPresetSlotChanged()
{
    presetNameEditor.setText (processorRef.getProfileName (selectedProfileSlot()), false);
}

void LiveMasterProcessorEditor::onAdvancedClicked()
{
    // Applied from the message queue, not inside the click; dropped if the window has closed by then.
    juce::MessageManager::callAsync (
        [safeEditor = juce::Component::SafePointer<LiveMasterProcessorEditor> (this)]
        {
            if (auto* editor = safeEditor.getComponent())
            {
                editor->advancedView = editor->advancedButton.getToggleState();
                editor->activeModule = (int) ModulePage::none;
                editor->refreshControlStates();
            }
        });
}

void LiveMasterProcessorEditor::onEngineTabClicked()
{
    toggleModulePage (ModulePage::engine);
}

void LiveMasterProcessorEditor::onOutputTabClicked()
{
    toggleModulePage (ModulePage::output);
}

void LiveMasterProcessorEditor::onControlTabClicked()
{
    toggleModulePage (ModulePage::control);
}

void LiveMasterProcessorEditor::onEqTabClicked()
{
    toggleModulePage (ModulePage::eq);
}

void LiveMasterProcessorEditor::onReverbTabClicked()
{
    toggleModulePage (ModulePage::reverb);
}

void LiveMasterProcessorEditor::onCloseClicked()
{
    toggleModulePage (ModulePage::none);
}

void LiveMasterProcessorEditor::onInfoClicked()
{
    infoOverlayOpen = infoButton.getToggleState();
    changelogOpen = false;
    updatesButton.setToggleState (false, juce::dontSendNotification);
    refreshControlStates();
}

void LiveMasterProcessorEditor::onUpdatesClicked()
{
    changelogOpen = updatesButton.getToggleState();

    // The changelog shows inside the overlay; turning it off closes the whole overlay.
    if (changelogOpen)
    {
        infoOverlayOpen = true;
        infoButton.setToggleState (true, juce::dontSendNotification);
    }
    else if (infoOverlayOpen)
    {
        infoOverlayOpen = false;
        infoButton.setToggleState (false, juce::dontSendNotification);
    }

    refreshControlStates();
    repaint();
}

void LiveMasterProcessorEditor::onMicChanged()
{
    // Item identifiers are the choice indices plus one, whatever order the items are listed in.
    const auto id = micBox.getSelectedId();
    auto* mic = processorRef.parameters.getParameter (ids::input::mic);

    if (id <= 0 || mic == nullptr)
        return;

    constexpr auto lastMicIndex = (float) (numChoices<Microphone> - 1);
    mic->setValueNotifyingHost ((float) (id - 1) / lastMicIndex);
}
