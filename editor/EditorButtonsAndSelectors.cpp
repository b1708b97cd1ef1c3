// The toggles, text buttons, selectors, labels and the profile name editor: their texts, tooltips,
// colours, items, bindings and handlers.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    constexpr juce::uint32 panelColour = 0xff1b2128;
    constexpr juce::uint32 accentOrange = 0xfff15a00;
    constexpr juce::uint32 accentBlue = 0xff37c4ff;
    constexpr juce::uint32 amberText = 0xfff6b05c;
    constexpr juce::uint32 lightText = 0xffd7dde7;
    constexpr juce::uint32 darkText = 0xff020304;
    constexpr juce::uint32 outlineColour = 0xff37414d;
    constexpr juce::uint32 titleColour = 0xffaab6c8;

    // The order matches addTextButton's colour array: background off, background on, text off,
    // text on.
    constexpr std::array<juce::uint32, 4> plainButtonColours { panelColour, accentOrange, lightText, darkText };

    // Section titles use the larger size, and row labels beside sliders use the smaller.
    constexpr float titleFontSize = 13.8f, rowFontSize = 13.0f;
} // namespace

// Reassigning the slot destroys any attachment it held before, so each slot links at most one
// control to one parameter in processorRef.parameters at a time.
void LiveMasterProcessorEditor::bindButton (AttachmentSlot slot, juce::Button& button, const char* parameterID)
{
    controlAttachments[(size_t) slot] =
        std::make_unique<ButtonAttachment> (processorRef.parameters, parameterID, button);
}

// Same slot rule as bindButton, with a combo box attachment.
void LiveMasterProcessorEditor::bindComboBox (AttachmentSlot slot, juce::ComboBox& box, const char* parameterID)
{
    controlAttachments[(size_t) slot] =
        std::make_unique<ComboBoxAttachment> (processorRef.parameters, parameterID, box);
}

// Same slot rule as bindButton, with a slider attachment.
void LiveMasterProcessorEditor::bindControlSlider (AttachmentSlot slot, juce::Slider& slider, const char* parameterID)
{
    controlAttachments[(size_t) slot] =
        std::make_unique<SliderAttachment> (processorRef.parameters, parameterID, slider);
}

// Only sets text, tooltip and visibility. addKnobOnToggles binds these toggles afterwards, in a
// second pass.
void LiveMasterProcessorEditor::addKnobOnButton (juce::ToggleButton& toggle, const juce::String& text,
                                                 const juce::String& tooltip)
{
    toggle.setButtonText (text);
    toggle.setTooltip (tooltip);
    addAndMakeVisible (toggle);
}

// Gives no handler and no visibility. addLearnButtons sets both after styling.
void LiveMasterProcessorEditor::styleLearnButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    // Beside the LEARN PERCUSSION switch, in the same size of text.
    button.getProperties().set (EditorUiLookAndFeel::switchSizedTextProperty, true);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (panelColour));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (accentOrange));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (lightText));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (darkText));
}

void LiveMasterProcessorEditor::styleComboBox (juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (panelColour));
    box.setColour (juce::ComboBox::textColourId, juce::Colour (lightText));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (outlineColour));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff7fa6c9));
}

// colours is read as background off, background on, text off, text on. When togglesOnClick is true
// the button latches on and off with each click, as the view tabs and the help button do.
void LiveMasterProcessorEditor::addTextButton (juce::TextButton& button, const juce::String& text, bool togglesOnClick,
                                               std::array<juce::uint32, 4> colours, const juce::String& tooltip,
                                               void (LiveMasterProcessorEditor::*handler)())
{
    button.setButtonText (text);
    button.setClickingTogglesState (togglesOnClick);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (colours[0]));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (colours[1]));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (colours[2]));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (colours[3]));

    // An empty tooltip leaves the button's tooltip as it was.
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);

    // handler is a member-function pointer, so each button calls its own editor method on this
    // editor.
    button.onClick = [this, handler] { (this->*handler)(); };
    addAndMakeVisible (button);
}

void LiveMasterProcessorEditor::addLabel (juce::Label& label, const juce::String& text, float fontSize,
                                          juce::uint32 colour, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (uiFont (fontSize, true));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (justification);
    addAndMakeVisible (label);
}

// Items must be added before binding: the attachment, created last, maps the parameter's choice to
// these items and shows its current value.
void LiveMasterProcessorEditor::addBoundSelector (juce::ComboBox& box, const juce::StringArray& items, int selectedId,
                                                  const juce::String& tooltip, AttachmentSlot slot,
                                                  const char* parameterID)
{
    // Item IDs run from 1 in list order, so for the speaker box "Off" is 1 and "Large Room" is 4.
    box.addItemList (items, 1);

    // A selectedId of 0, as the engine selectors pass, preselects nothing and leaves the shown
    // choice to the attachment.
    if (selectedId > 0)
        box.setSelectedId (selectedId, juce::dontSendNotification);

    styleComboBox (box);

    if (tooltip.isNotEmpty())
        box.setTooltip (tooltip);

    addAndMakeVisible (box);
    bindComboBox (slot, box, parameterID);
}

//==============================================================================
void LiveMasterProcessorEditor::addModeToggles()
{
    // Holds the button by reference, so the aggregate set up below configures the editor's own
    // member.
    struct ModeToggle
    {
        juce::ToggleButton& toggle;
        const char* text;
        const char* tooltip;
        AttachmentSlot slot;
        const char* parameterID;
    };

    const auto addToggle = [this] (const ModeToggle& mode)
    {
        mode.toggle.setButtonText (mode.text);

        // Checks the first character. The empty tooltips given for BYPASS and VOICE MODE set no
        // tooltip.
        if (*mode.tooltip != 0)
            mode.toggle.setTooltip (mode.tooltip);

        addAndMakeVisible (mode.toggle);
        bindButton (mode.slot, mode.toggle, mode.parameterID);
    };

    // Each call shows the toggle and binds it in its own attachment slot to the named parameter.
    addToggle ({ bypassButton, "BYPASS", "", bypassSlot, ids::engine::bypass });
    addToggle ({ voiceModeButton, "VOICE MODE", "", voiceModeSlot, ids::input::voiceMode });
    addToggle ({ wildcardButton, "WILDCARD", "Hard bypass for advanced color modules to keep a strict clean chain.",
                 wildcardSlot, ids::engine::wildcardMode });
    addToggle ({ wildcardHybridButton, "WILDCARD HYBRID FX",
                 "When enabled, other modules can still run while Wildcard is ON.", wildcardHybridSlot,
                 ids::engine::wildcardHybridFx });
    addToggle ({ cuppedMicButton, "CUPPED MIC", "On when you cup the mic: less mud, more top end.", cuppedMicSlot,
                 ids::input::cupped });
    addToggle ({ popFilterButton, "POP FILTER",
                 "Enable when your microphone is used behind a pop filter. Restores clarity and a little air.",
                 popFilterSlot, ids::input::popFilter });

    // The anti-feedback switch is kept as a hidden, unbound child.
    antiFeedbackButton.setButtonText ("ANTI-FEEDBACK");
    antiFeedbackButton.setVisible (false);
    // addChildComponent adds it without making it visible, and no attachment follows its state.
    addChildComponent (antiFeedbackButton);

    addToggle ({ learnPercussionButton, "LEARN PERCUSSION",
                 "Adaptive percussion detection (kick, snare, hi-hat, inward K). Turn on to morph macros toward "
                 "each hit; use KICK / SNARE / HI-HAT to capture personal profiles.",
                 learnPercussionSlot, ids::engine::adaptiveHit });
}

void LiveMasterProcessorEditor::addLearnButtons()
{
    styleLearnButton (learnKickButton, "LEARN KICK");
    styleLearnButton (learnSnareButton, "LEARN SNARE");
    styleLearnButton (learnHiHatButton, "LEARN HI-HAT");
    styleLearnButton (clearLearnButton, "CLEAR");

    // The learn buttons are not bound to parameters. They act only through the click handlers
    // below.
    learnKickButton.setTooltip ("Record your own kick profile for Adaptive Hit.");
    learnSnareButton.setTooltip ("Record your own snare profile for Adaptive Hit.");
    learnHiHatButton.setTooltip ("Record your own hi-hat profile for Adaptive Hit.");
    clearLearnButton.setTooltip ("Clear all learned Adaptive Hit profiles.");

    // Each button runs its own editor method. CLEAR calls onClearLearnClicked.
    learnKickButton.onClick = [this] { onLearnKickClicked(); };
    learnSnareButton.onClick = [this] { onLearnSnareClicked(); };
    learnHiHatButton.onClick = [this] { onLearnHiHatClicked(); };
    clearLearnButton.onClick = [this] { onClearLearnClicked(); };

    addAndMakeVisible (learnKickButton);
    addAndMakeVisible (learnSnareButton);
    addAndMakeVisible (learnHiHatButton);
    addAndMakeVisible (clearLearnButton);
}

void LiveMasterProcessorEditor::addModuleToggles()
{
    autoGainButton.setButtonText ("AUTO GAIN");
    autoGainButton.setTooltip ("Keeps overall output level stable when tone controls change.");
    addAndMakeVisible (autoGainButton);
    // Bound like the mode toggles, with its own slot and parameter.
    bindButton (autoGainSlot, autoGainButton, ids::output::autoGain);

    meterButton.setButtonText ("METER");
    meterButton.setTooltip ("Toggles LUFS and True Peak metering. Turn off during live use to save CPU.");
    addAndMakeVisible (meterButton);
    bindButton (meterSlot, meterButton, ids::output::loudnessMeter);

    struct ModuleToggle
    {
        juce::ToggleButton& toggle;
        const char* text;
        AttachmentSlot slot;
        const char* parameterID;
    };

    // The six module switches share one setup, so each entry supplies only its button, text, slot
    // and parameter ID.
    const ModuleToggle modules[] {
        { eqModuleButton, "EQ", eqModuleSlot, ids::module::eq },
        { dynModuleButton, "DYN", dynModuleSlot, ids::module::dynamics },
        { satModuleButton, "SAT", satModuleSlot, ids::module::saturation },
        { revModuleButton, "REV", revModuleSlot, ids::module::reverb },
        { widthModuleButton, "WIDTH", widthModuleSlot, ids::module::width },
        { limModuleButton, "LIM", limModuleSlot, ids::module::limiter },
    };

    for (const auto& module : modules)
    {
        module.toggle.setButtonText (module.text);
        addAndMakeVisible (module.toggle);
        bindButton (module.slot, module.toggle, module.parameterID);
    }

    linearPhaseButton.setButtonText ("LINEAR PHASE");
    linearPhaseButton.setTooltip ("Studio mode: linear-phase FIR EQ (higher latency).");
    addAndMakeVisible (linearPhaseButton);
    // The linear phase switch is set up apart from the module switches but bound the same way.
    bindButton (linearPhaseSlot, linearPhaseButton, ids::tone::linearPhase);
}

void LiveMasterProcessorEditor::addPathLabels()
{
    addLabel (pathTitleLabel, "PATH", titleFontSize, titleColour, juce::Justification::centredLeft);

    // The loop reads texts[i] for each of pathLabels, so this list must hold as many entries as
    // pathLabels.
    const char* texts[] { "ANTI-POP", "MAKEUP", "SUB HARM", "ADAPT" };

    // Right-aligned against the sliders, so the row's whole width but the gap to them holds the text.
    for (size_t i = 0; i < pathLabels.size(); ++i)
    {
        addLabel (pathLabels[i], texts[i], rowFontSize, lightText, juce::Justification::centredRight);
        // BorderSize takes top, left, bottom, right. The five on the right is the gap to the
        // sliders.
        pathLabels[i].setBorderSize ({ 1, 0, 1, 5 });
    }
}

void LiveMasterProcessorEditor::addTransientLabels()
{
    addLabel (transientTitleLabel, "TRANSIENT SHAPER (~160 Hz)", titleFontSize, titleColour,
              juce::Justification::centredLeft);

    // Indexed by transientLabels' size, so it needs one text per label.
    const char* texts[] { "ATTACK", "SUSTAIN" };

    for (size_t i = 0; i < transientLabels.size(); ++i)
        addLabel (transientLabels[i], texts[i], rowFontSize, lightText, juce::Justification::centredRight);
}

void LiveMasterProcessorEditor::addChainBlendLabels()
{
    addLabel (blendTitleLabel, "CHAIN BLEND (%)", titleFontSize, titleColour, juce::Justification::centredLeft);

    // One text for each blend label, in the same order as the module switches.
    const char* texts[] { "EQ", "DYN", "SAT", "REV", "WIDTH", "LIM" };

    for (size_t i = 0; i < blendLabels.size(); ++i)
        addLabel (blendLabels[i], texts[i], rowFontSize, lightText, juce::Justification::centredRight);
}

void LiveMasterProcessorEditor::addOutputSelectors()
{
    // The speaker box preselects ID 1 (Off), and the pad box preselects ID 2 (-3 dB), before the
    // attachment shows the parameter's value.
    addBoundSelector (speakerBox, { "Off", "Small Speaker", "Small Room", "Large Room" }, 1,
                      "Headphone/monitor simulator: softly darkens treble.", speakerSlot, ids::output::speaker);
    addBoundSelector (outputPadBox, { "0 dB", "-3 dB", "-6 dB" }, 2,
                      "Fixed output pad before OUTPUT GAIN slider (streaming / headphone headroom).", outputPadSlot,
                      ids::output::pad);
}

void LiveMasterProcessorEditor::addKnobOnToggles()
{
    struct KnobOnToggle
    {
        juce::ToggleButton& toggle;
        const char* tooltip;
        const char* parameterID;
    };

    const KnobOnToggle toggles[] {
        { gateOnButton, "Enable/disable Gate knob processing.", ids::knobOn::gate },
        { smackOnButton, "Enable/disable Smack knob processing.", ids::knobOn::smack },
        { punchOnButton, "Enable/disable transient shaper (Attack / Sustain sliders below).", ids::knobOn::punch },
        { loudOnButton, "Enable/disable Loud knob processing.", ids::knobOn::loud },
        { widthOnButton, "Enable/disable Width knob processing.", ids::knobOn::width },
        { airOnButton, "Enable/disable Air knob processing.", ids::knobOn::air },
        { smartOnButton, "Enable/disable Smart knob processing.", ids::knobOn::smart },
        { liveOnButton, "Enable/disable Live reverb amount knob.", ids::knobOn::live },
        { flavourOnButton, "Enable/disable Flavour reverb amount knob.", ids::knobOn::flavour },
        { beastOnButton, "Enable/disable Beast knob processing.", ids::knobOn::beast },
        { subOnButton, "Enable/disable Sub knob processing.", ids::knobOn::sub },
        { detailOnButton, "Enable/disable Detail knob processing.", ids::knobOn::detail },
    };

    for (const auto& toggle : toggles)
        addKnobOnButton (toggle.toggle, "ON", toggle.tooltip);

    // Knob-on slots are taken one after another from firstKnobOnSlot, in array order. Gate gets
    // firstKnobOnSlot, and detail, the twelfth, gets firstKnobOnSlot + 11. Reordering the array
    // changes which slot each toggle uses.
    auto slot = (int) firstKnobOnSlot;

    for (const auto& toggle : toggles)
        bindButton ((AttachmentSlot) slot++, toggle.toggle, toggle.parameterID);
}

void LiveMasterProcessorEditor::addProfileControls()
{
    using Editor = LiveMasterProcessorEditor;

    // An empty tooltip is passed, so CALIBRATE keeps none.
    addTextButton (calibrateButton, "CALIBRATE", false, { panelColour, accentOrange, accentOrange, darkText }, {},
                   &Editor::onCalibrateClicked);
    addTextButton (analyzeButton, "ANALYZE", false, { panelColour, accentOrange, amberText, darkText },
                   "Measures 5 seconds of incoming audio (RMS + peak), then sets limiter ceiling, transient "
                   "Attack/Sustain, and Output Target for YouTube -14 LUFS.",
                   &Editor::onAnalyzeClicked);
    // The "i" button latches, so its on colour shows while the help is open.
    addTextButton (helpButton, "i", true, { 0xff111419, accentOrange, lightText, darkText }, {},
                   &Editor::onHelpClicked);
    addTextButton (defaultButton, "DEFAULT", false, { panelColour, accentBlue, accentBlue, darkText }, {},
                   &Editor::onDefaultClicked);
    addTextButton (factoryPresetButton, "DADAZUD IZOZE", false, { panelColour, accentOrange, amberText, darkText }, {},
                   &Editor::onFactoryPresetClicked);
    addTextButton (saveButton, "SAVE", false, plainButtonColours, {}, &Editor::onSaveClicked);
    addTextButton (loadButton, "LOAD", false, plainButtonColours, {}, &Editor::onLoadClicked);

    // Single line, and Return does not insert a newline, so the Return key can commit the name
    // through onReturnKey below.
    presetNameEditor.setMultiLine (false);
    presetNameEditor.setReturnKeyStartsNewLine (false);
    presetNameEditor.setScrollToShowCursor (false);
    presetNameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff5c6570));
    presetNameEditor.setJustification (juce::Justification::centredLeft);
    presetNameEditor.setIndents (8, 0);
    presetNameEditor.setFont (uiFont (12.0f, false));
    presetNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff12161d));
    presetNameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (lightText));
    presetNameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (outlineColour));
    presetNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (accentOrange));
    addAndMakeVisible (presetNameEditor);

    addTextButton (renameButton, "RENAME", false, { panelColour, amberText, lightText, darkText }, {},
                   &Editor::onRenameClicked);

    // Item IDs are slot + 1, because a ComboBox item ID of 0 is not allowed. So the selected ID
    // minus one is the slot.
    for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
        presetSlotBox.addItem (processorRef.getProfileName (slot), slot + 1);

    // Preselected without notification, and before onChange is assigned, so setup never calls
    // onPresetSlotChanged.
    presetSlotBox.setSelectedId (1, juce::dontSendNotification);
    styleComboBox (presetSlotBox);
    addAndMakeVisible (presetSlotBox);
    presetSlotBox.onChange = [this] { onPresetSlotChanged(); };

    // Shows slot 0's name, matching the preselected item.
    presetNameEditor.setText (processorRef.getProfileName (0), false);
    // Return and loss of focus both commit the name through onRenameClicked. Pressing Return and
    // then leaving the editor calls it once for each event.
    presetNameEditor.onReturnKey = [this] { onRenameClicked(); };
    presetNameEditor.onFocusLost = [this] { onRenameClicked(); };
}

void LiveMasterProcessorEditor::addViewButtons()
{
    using Editor = LiveMasterProcessorEditor;

    addTextButton (advancedButton, "SHOW ADVANCED", true, plainButtonColours, {}, &Editor::onAdvancedClicked);

    struct PageTab
    {
        juce::TextButton& tab;
        const char* text;
        void (Editor::*handler)();
    };

    const PageTab tabs[] {
        { engineTabButton, "ENGINE", &Editor::onEngineTabClicked },
        { outputTabButton, "OUTPUT", &Editor::onOutputTabClicked },
        { controlTabButton, "CONTROL", &Editor::onControlTabClicked },
        { eqTabButton, "EQ", &Editor::onEqTabClicked },
        { reverbTabButton, "REVERB", &Editor::onReverbTabClicked },
    };

    for (const auto& tab : tabs)
    {
        // Each tab starts off. Because the tabs latch, each click flips its state before the
        // handler runs.
        tab.tab.setToggleState (false, juce::dontSendNotification);
        addTextButton (tab.tab, tab.text, true, plainButtonColours, {}, tab.handler);
    }

    addTextButton (closeButton, "CLOSE", false, plainButtonColours, {}, &Editor::onCloseClicked);
    // The info button is given empty text here.
    addTextButton (infoButton, {}, true, plainButtonColours, {}, &Editor::onInfoClicked);
    addTextButton (updatesButton, "UPDATES", true, { panelColour, accentBlue, lightText, darkText }, {},
                   &Editor::onUpdatesClicked);
}

void LiveMasterProcessorEditor::addEngineSelectors()
{
    // No preselection here: each engine selector shows what its attachment reads from the
    // parameter.
    addBoundSelector (lookaheadBox, { "Punch", "Balanced", "Clamp" }, 0, {}, lookaheadSlot, ids::output::limiterSpeed);
    addBoundSelector (responseProfileBox, { "Subtle", "Balanced", "Aggressive" }, 0, {}, responseProfileSlot,
                      ids::engine::responseProfile);
    addBoundSelector (outputTargetBox,
                      { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" }, 0, {},
                      outputTargetSlot, ids::output::target);
    addBoundSelector (mixModeBox, { "Transparent", "Small Beast", "Total Beast" }, 0, {}, mixModeSlot,
                      ids::engine::mixMode);
    addBoundSelector (venueBox, { "Stage", "Home" }, 0, {}, venueSlot, ids::input::venue);
}

void LiveMasterProcessorEditor::addMicSelector()
{
    // Grouped by maker; each item's identifier is 1 + the microphone's choice index.
    const std::pair<const char*, Microphone> microphones[] {
        { "Flat", Microphone::flat },
        { "Shure SM7B", Microphone::shureSm7b },
        { "Shure SM58", Microphone::shureSm58 },
        { "Shure PGA58", Microphone::shurePga58 },
        { "Shure Beta 58", Microphone::shureBeta58 },
        { "Shure KSM 9", Microphone::shureKsm9 },
        { "AKG D5", Microphone::akgD5 },
        { "AKG D7", Microphone::akgD7 },
        { "Sennheiser e835", Microphone::sennheiserE835 },
        { "Sennheiser e945", Microphone::sennheiserE945 },
        { "DPA 2028", Microphone::dpa2028 },
        { "DPA d:facto", Microphone::dpaDFacto },
        { "Audix OM7", Microphone::audixOm7 },
        { "sE V7", Microphone::seV7 },
        { "Mackie EM-89D", Microphone::mackieEm89d },
    };

    // Each item's ID is the microphone's choice index + 1, so list order sets only the display
    // order, not the IDs. No item is preselected here.
    for (const auto& [name, mic] : microphones)
        micBox.addItem (name, toIndex (mic) + 1);

    styleComboBox (micBox);
    addAndMakeVisible (micBox);
    // The mic box has no attachment. A change of selection reaches the editor only through
    // onMicChanged.
    micBox.onChange = [this] { onMicChanged(); };
}
