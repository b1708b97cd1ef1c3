// The commands of the text buttons, the two unbound selectors and the profile name editor. The
// constructor binds each of them; their actions on the processor and the view come with the commands.

#include "editor/LiveMasterProcessorEditor.h"

void LiveMasterProcessorEditor::onLearnKickClicked() {}
void LiveMasterProcessorEditor::onLearnSnareClicked() {}
void LiveMasterProcessorEditor::onLearnHiHatClicked() {}
void LiveMasterProcessorEditor::onClearLearnClicked() {}
void LiveMasterProcessorEditor::onCalibrateClicked() {}
void LiveMasterProcessorEditor::onAnalyzeClicked() {}
void LiveMasterProcessorEditor::onHelpClicked() {}
void LiveMasterProcessorEditor::onDefaultClicked() {}
void LiveMasterProcessorEditor::onFactoryPresetClicked() {}
void LiveMasterProcessorEditor::onSaveClicked() {}
void LiveMasterProcessorEditor::onLoadClicked() {}
void LiveMasterProcessorEditor::onRenameClicked() {}
void LiveMasterProcessorEditor::onPresetSlotChanged() {}
void LiveMasterProcessorEditor::onAdvancedClicked() {}
void LiveMasterProcessorEditor::onEngineTabClicked() {}
void LiveMasterProcessorEditor::onOutputTabClicked() {}
void LiveMasterProcessorEditor::onControlTabClicked() {}
void LiveMasterProcessorEditor::onEqTabClicked() {}
void LiveMasterProcessorEditor::onReverbTabClicked() {}
void LiveMasterProcessorEditor::onCloseClicked() {}
void LiveMasterProcessorEditor::onInfoClicked() {}
void LiveMasterProcessorEditor::onUpdatesClicked() {}
void LiveMasterProcessorEditor::onMicChanged() {}
