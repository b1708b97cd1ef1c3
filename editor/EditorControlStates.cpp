// Which controls are shown, enabled and dimmed, and the refresh that a watched parameter posts.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    // Dim enough to read as inactive, light enough that a dimmed button's text keeps 3:1 on its fill.
    constexpr float inactiveAlpha = 0.8f;
    // Used by setKnobActive through setKnobTextColour: a shown knob keeps full alpha when
    // inactive, so the greyer value text is what marks it as switched off.
    constexpr juce::uint32 knobTextEnabled = 0xffeceff5, knobTextDisabled = 0xff6c7480;

    // Applied by applyAdvancedStyle to the combo boxes and the name editor in the basic view only;
    // the advanced view swaps in its own focused outline and button colours.
    constexpr juce::uint32 basicOutline = 0xff37414d, basicFocusedOutline = 0xff37c4ff;
    constexpr juce::uint32 advancedEditorFocusedOutline = 0xfff15a00;
    constexpr juce::uint32 basicButtonAccent = 0xff37c4ff, advancedButtonText = 0xffd7dde7,
                           advancedButtonOn = 0xfff15a00;

    // The parameters that decide what is active, read once per refresh.
    struct Switches
    {
        // Reads each switch through rawValue, which gives a parameter's raw value by its name.
        template <typename RawValue>
        explicit Switches (const RawValue& rawValue)
            : wildcardMode (isOn (rawValue (ids::engine::wildcardMode)))
            , wildcardHybrid (isOn (rawValue (ids::engine::wildcardHybridFx)))
            , eq (isOn (rawValue (ids::module::eq)))
            , dynamics (isOn (rawValue (ids::module::dynamics)))
            , saturation (isOn (rawValue (ids::module::saturation)))
            , reverb (isOn (rawValue (ids::module::reverb)))
            , width (isOn (rawValue (ids::module::width)))
            , limiter (isOn (rawValue (ids::module::limiter)))
            , adaptiveHit (isOn (rawValue (ids::engine::adaptiveHit)))
            , gateKnob (isOn (rawValue (ids::knobOn::gate)))
            , smackKnob (isOn (rawValue (ids::knobOn::smack)))
            , punchKnob (isOn (rawValue (ids::knobOn::punch)))
            , loudKnob (isOn (rawValue (ids::knobOn::loud)))
            , widthKnob (isOn (rawValue (ids::knobOn::width)))
            , airKnob (isOn (rawValue (ids::knobOn::air)))
            , smartKnob (isOn (rawValue (ids::knobOn::smart)))
            , liveKnob (isOn (rawValue (ids::knobOn::live)))
            , flavourKnob (isOn (rawValue (ids::knobOn::flavour)))
            , beastKnob (isOn (rawValue (ids::knobOn::beast)))
            , subKnob (isOn (rawValue (ids::knobOn::sub)))
            , detailKnob (isOn (rawValue (ids::knobOn::detail)))
        {
        }

        // A parameter that cannot be found counts as off. The 0.5 threshold reads a stored 1 as on
        // and 0 as off; for example, 0.4 is off and 0.6 is on.
        static bool isOn (const std::atomic<float>* value) { return value != nullptr && value->load() > 0.5f; }

        // The wildcard path bypasses the colour modules unless its hybrid switch lets them run.
        bool modulesEnabled() const { return ! (wildcardMode && ! wildcardHybrid); }

        // Each flag is loaded once in the constructor, so every check in one refresh sees the same
        // value even if the audio thread changes a parameter while the refresh runs.
        bool wildcardMode, wildcardHybrid, eq, dynamics, saturation, reverb, width, limiter, adaptiveHit, gateKnob,
            smackKnob, punchKnob, loudKnob, widthKnob, airKnob, smartKnob, liveKnob, flavourKnob, beastKnob, subKnob,
            detailKnob;
    };

    // Skips the call when the text already matches, so a refresh that changes nothing leaves the
    // button untouched.
    void setTextIfChanged (juce::Button& button, const juce::String& text)
    {
        if (button.getButtonText() != text)
            button.setButtonText (text);
    }
} // namespace

// Both arguments are ignored because the refresh rereads every switch through Switches, whichever
// parameter changed.
void LiveMasterProcessorEditor::parameterChanged (const juce::String&, float)
{
    // This runs on the thread that made the change: the host's audio thread when it delivers
    // automation inside its process call. A new message per change would allocate there, and fast
    // automation would pile up refreshes faster than the message thread runs them. One pending
    // refresh serves every change made before it runs, since the refresh reads everything afresh; it
    // is dropped with the editor.
    refreshRequest.triggerAsyncUpdate();
}

// Unlike setControlActive, a shown knob always stays fully opaque and shows that it is inactive
// through its value text colour. A hidden knob is disabled and made transparent whatever enabled
// says.
void LiveMasterProcessorEditor::setKnobActive (juce::Slider& knob, bool enabled, bool shown)
{
    // The text colour is left as it was; it is set again the next time the knob is shown.
    if (! shown)
    {
        knob.setEnabled (false);
        knob.setAlpha (0.0f);
        return;
    }

    knob.setAlpha (1.0f);
    knob.setEnabled (enabled);
    setKnobTextColour (knob, enabled ? knobTextEnabled : knobTextDisabled);
}

// Remembers the last colour given to each knob in knobTextColours, searched linearly, so setColour
// runs only on a real change. The list gains one entry per distinct knob and never shrinks, and it
// holds raw pointers to the editor's own sliders.
void LiveMasterProcessorEditor::setKnobTextColour (juce::Slider& knob, juce::uint32 colour)
{
    const auto known = std::find_if (knobTextColours.begin(), knobTextColours.end(),
                                     [&knob] (const auto& entry) { return entry.first == &knob; });

    // Same colour as last time, so there is nothing to do.
    if (known != knobTextColours.end() && known->second == colour)
        return;

    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (colour));

    // The first call for a knob adds its entry, and later calls update it in place.
    if (known != knobTextColours.end())
        known->second = colour;
    else
        knobTextColours.emplace_back (&knob, colour);
}

// Sets only enabled and alpha, never visibility. A hidden control still takes the given enabled
// state, while its alpha drops to 0.
void LiveMasterProcessorEditor::setControlActive (juce::Component& control, bool enabled, bool shown)
{
    control.setEnabled (enabled);
    // Shown and enabled gives 1, shown and disabled gives 0.8, and hidden gives 0 whatever the
    // enabled state.
    control.setAlpha (shown ? (enabled ? 1.0f : inactiveAlpha) : 0.0f);
}

// Called from the click handlers and from the pending refresh. It derives the view flags, reads
// the switches, sets visibility, then enabled state and alpha, then texts and toggles, then
// z-order and style, and ends with a new layout and repaint.
void LiveMasterProcessorEditor::refreshControlStates()
{
    // The info overlay overrides the advanced view without clearing advancedView, so closing the
    // overlay brings the advanced view back.
    const auto overlay = infoOverlayOpen;
    const auto advanced = advancedView && ! overlay;
    // For example, with advancedView on, the overlay closed and the EQ page active: advanced and
    // pageOpen are true, and mainShown and gridShown are both false.
    const auto pageOpen = advanced && activeModule != (int) ModulePage::none;
    const auto controlPage = isPageOpen (ModulePage::control);
    const auto outputPage = isPageOpen (ModulePage::output);
    const auto enginePage = isPageOpen (ModulePage::engine);
    const auto eqPage = isPageOpen (ModulePage::eq);
    // mainShown and gridShown are both true in the advanced grid with no page open, and only
    // mainShown is true in the basic view.
    const auto mainShown = ! overlay && ! pageOpen;
    const auto gridShown = advanced && ! pageOpen;

    // The lambda forwards each ID to rawParameter, which yields the atomic value or null that
    // Switches::isOn expects.
    const Switches on ([this] (const char* parameterID) { return rawParameter (parameterID); });
    const auto modulesEnabled = on.modulesEnabled();
    // Every module's activeness also needs modulesEnabled, so turning wildcard mode on without
    // hybrid makes all five inactive at once.
    const auto eqActive = on.eq && modulesEnabled;
    const auto dynActive = on.dynamics && modulesEnabled;
    const auto satActive = on.saturation && modulesEnabled;
    const auto revActive = on.reverb && modulesEnabled;
    const auto widthActive = on.width && modulesEnabled;

    // Visibility of everything the open page does not decide.
    const auto knobs = knobsWithSwitches();

    // The basic knobs show outside the overlay and pages, and the grid-only knobs show only in the
    // advanced grid.
    for (auto* knob : { &gateKnob, &smackKnob, &loudnessKnob, &smartKnob, &beastKnob, &detailKnob })
        knob->setVisible (mainShown);

    for (auto* knob : { &widthKnob, &airKnob, &liveKnob, &flavourKnob, &subKnob })
        knob->setVisible (gridShown);

    // Must come after the two loops above, because each switch copies its knob's visibility as
    // those loops have just set it.
    for (auto& [knob, onSwitch] : knobs)
        onSwitch->setVisible (knob->isVisible());

    // Tied to the CONTROL page; its enabled state and alpha are set later from this visibility.
    punchOnButton.setVisible (controlPage);

    for (auto* header : { &advancedButton, &updatesButton, &infoButton })
        header->setVisible (true);

    for (auto* tab : { &engineTabButton, &outputTabButton, &controlTabButton, &eqTabButton, &reverbTabButton })
        tab->setVisible (advanced);

    // The four basic-view buttons follow the same rule as the basic knobs.
    for (auto* button : { &calibrateButton, &helpButton, &defaultButton, &factoryPresetButton })
        button->setVisible (mainShown);

    // The CONTROL page's own controls, less the two switches that are never shown.
    for (auto* c : pageControls (ModulePage::control))
        c->setVisible (controlPage && c != &meterButton && c != &antiFeedbackButton);

    // Their enabled state and alpha are set inside the advanced block, where both are always
    // enabled.
    speakerBox.setVisible (outputPage);
    outputPadBox.setVisible (outputPage);

    // Runs after the page loop so these stay hidden whatever the page list contains.
    for (auto* never : std::initializer_list<juce::Component*> { &closeButton, &meterButton, &antiFeedbackButton })
        never->setVisible (false);

    showOpenPage();

    // The page controls keep their last state while hidden in the basic view or under the overlay.
    if (advanced)
    {
        // These CONTROL-page controls depend only on modulesEnabled and not on any single module's
        // switch.
        for (auto* c : std::initializer_list<juce::Component*> {
                 &satModuleButton, &widthModuleButton, &learnPercussionButton, &learnKickButton, &learnSnareButton,
                 &learnHiHatButton, &clearLearnButton, &cuppedMicButton, &popFilterButton, &blendTitleLabel,
                 &antiPopBlendSlider, &subHarmBlendSlider })
            setControlActive (*c, modulesEnabled, controlPage);

        for (auto* c :
             std::initializer_list<juce::Component*> { &adaptMixSlider, &notch1Slider, &notch2Slider, &notch3Slider })
            setControlActive (*c, modulesEnabled, enginePage);

        setControlActive (inputGainSlider, modulesEnabled, outputPage);
        setControlActive (autoGainButton, modulesEnabled, outputPage);

        // Each blend slider needs its own module switched on as well as modulesEnabled; the
        // transient sliders follow the PUNCH knob switch instead of a module switch.
        setControlActive (eqBlendSlider, eqActive, controlPage);
        setControlActive (dynBlendSlider, dynActive, controlPage);
        setControlActive (satBlendSlider, satActive, controlPage);
        setControlActive (revBlendSlider, revActive, controlPage);
        setControlActive (widthBlendSlider, widthActive, controlPage);
        setControlActive (limBlendSlider, on.limiter && modulesEnabled, controlPage);
        setControlActive (transientAttackSlider, on.punchKnob && modulesEnabled, controlPage);
        setControlActive (transientSustainSlider, on.punchKnob && modulesEnabled, controlPage);
        setControlActive (adaptMixBlendSlider, on.adaptiveHit && modulesEnabled, controlPage);

        // Always enabled while the CONTROL page shows. The hybrid button in particular has to stay
        // usable: with wildcard on and hybrid off, modulesEnabled is false, and this button is the
        // way to turn it back on.
        for (auto* c : std::initializer_list<juce::Component*> {
                 &wildcardHybridButton, &transientTitleLabel, &transientLabels[0], &transientLabels[1], &pathTitleLabel,
                 &pathLabels[0], &pathLabels[1], &pathLabels[2], &pathLabels[3], &makeupBlendSlider })
            setControlActive (*c, true, controlPage);

        // The same alpha rule as setControlActive, applied to each blend label.
        for (auto& label : blendLabels)
        {
            label.setEnabled (modulesEnabled);
            label.setAlpha (controlPage ? (modulesEnabled ? 1.0f : inactiveAlpha) : 0.0f);
        }

        for (auto* box : { &speakerBox, &outputPadBox })
            setControlActive (*box, true, outputPage);
    }

    // AIR belongs to the EQ module, so it needs both eqActive and its own switch; it shows
    // whenever the advanced view is up.
    setKnobActive (airKnob, eqActive && on.airKnob, advanced);

    for (auto* c :
         std::initializer_list<juce::Component*> { &eqLowSlider, &eqMidSlider, &eqHighSlider, &linearPhaseButton })
        setControlActive (*c, eqActive, eqPage);

    // Gate, loudness, smart, detail and beast keep their alpha outside the overlay, while smack's
    // alpha follows mainShown; their visibility was set above from mainShown.
    setKnobActive (gateKnob, dynActive && on.gateKnob, ! overlay);
    setKnobActive (smackKnob, dynActive && on.smackKnob, mainShown);
    setKnobActive (loudnessKnob, dynActive && on.loudKnob, ! overlay);
    setKnobActive (smartKnob, dynActive && on.smartKnob, ! overlay);
    setKnobActive (detailKnob, dynActive && on.detailKnob, ! overlay);
    setKnobActive (beastKnob, satActive && on.beastKnob, ! overlay);
    setKnobActive (subKnob, satActive && on.subKnob, advanced);
    setKnobActive (liveKnob, revActive && on.liveKnob, advanced);
    setKnobActive (flavourKnob, revActive && on.flavourKnob, advanced);

    // Every reverb slider follows the reverb module alone, not the LIVE or FLAVOUR knob switches,
    // and shows with the advanced view.
    for (auto* slider : std::initializer_list<juce::Component*> {
             &liveReverbDecaySlider, &liveReverbDampingSlider, &liveReverbLowCutSlider, &liveReverbAmountSlider,
             &liveReverbWidthSlider, &liveReverbDuckSlider, &flavourReverbDecaySlider, &flavourReverbDampingSlider,
             &flavourReverbLowCutSlider, &flavourReverbAmountSlider, &flavourReverbWidthSlider,
             &flavourReverbDuckSlider })
        setControlActive (*slider, revActive, advanced);

    setKnobActive (widthKnob, widthActive && on.widthKnob, advanced);

    // A knob's own switch stays usable, so that the knob can be switched on again.
    for (auto& [knob, onSwitch] : knobs)
    {
        // The switch stays enabled even when its knob is inactive, so that the knob can be turned
        // back on; only its visibility decides its alpha.
        onSwitch->setEnabled (true);
        onSwitch->setAlpha (onSwitch->isVisible() ? 1.0f : 0.0f);
    }

    // Reads back the visibility set from controlPage earlier in this refresh.
    setControlActive (punchOnButton, modulesEnabled, punchOnButton.isVisible());

    setTextIfChanged (advancedButton, advancedView ? "HIDE ADVANCED" : "SHOW ADVANCED");

    const std::array<std::pair<juce::TextButton*, ModulePage>, 5> tabs { {
        { &engineTabButton, ModulePage::engine },
        { &outputTabButton, ModulePage::output },
        { &controlTabButton, ModulePage::control },
        { &eqTabButton, ModulePage::eq },
        { &reverbTabButton, ModulePage::reverb },
    } };

    // dontSendNotification keeps the toggles from firing click handlers and entering another
    // refresh. No tab is toggled when activeModule is none.
    for (auto& [tab, page] : tabs)
        tab->setToggleState (activeModule == (int) page, juce::dontSendNotification);

    setTextIfChanged (engineTabButton, "ENGINE");
    setTextIfChanged (outputTabButton, "OUTPUT");
    setTextIfChanged (eqTabButton, "EQ");
    setTextIfChanged (reverbTabButton, "REVERB");
    setTextIfChanged (infoButton, infoOverlayOpen ? "X" : "?");
    updatesButton.setToggleState (changelogOpen, juce::dontSendNotification);
    setTextIfChanged (updatesButton, "UPDATES");

    // Starts from the open page's components, then the header and switch controls are added so
    // that they end up above the page.
    auto stack = openPageStack();

    for (auto* c : std::initializer_list<juce::Component*> {
             &advancedButton,  &engineTabButton, &outputTabButton, &controlTabButton, &eqTabButton,   &reverbTabButton,
             &helpButton,      &analyzeButton,   &updatesButton,   &infoButton,       &gateOnButton,  &smackOnButton,
             &punchOnButton,   &loudOnButton,    &widthOnButton,   &airOnButton,      &smartOnButton, &liveOnButton,
             &flavourOnButton, &beastOnButton,   &subOnButton,     &detailOnButton })
        stack.push_back (c);

    // The module buttons join the stack only in the advanced view.
    if (advanced)
        for (auto* c : { &eqModuleButton, &dynModuleButton, &satModuleButton, &revModuleButton, &widthModuleButton,
                         &limModuleButton })
            stack.push_back (c);

    // The open page first, then the header and the switches above it.
    bringToFrontInOrder (stack);

    applyAdvancedStyle();

    // The layout is redone after visibility and the active page change, and before the repaint.
    resized();
    repaintWhatChanged();
}

// The look-and-feel flag is set on every call. The colours are set only when styledView shows the
// view has changed: 1 for advanced and 0 for basic.
void LiveMasterProcessorEditor::applyAdvancedStyle()
{
    uiLookAndFeel.advancedStyle = advancedView;

    if (styledView == (advancedView ? 1 : 0))
        return;

    styledView = advancedView ? 1 : 0;

    // In the advanced view both outlines of the combo boxes get a zero colour value, so no outline
    // shows.
    const auto outline = juce::Colour (advancedView ? 0x00000000u : basicOutline);
    const auto boxFocusedOutline = juce::Colour (advancedView ? 0x00000000u : basicFocusedOutline);

    // All nine combo boxes get the same pair of outline colours.
    for (auto* box : { &lookaheadBox, &presetSlotBox, &responseProfileBox, &outputTargetBox, &mixModeBox, &venueBox,
                       &micBox, &speakerBox, &outputPadBox })
    {
        box->setColour (juce::ComboBox::outlineColourId, outline);
        box->setColour (juce::ComboBox::focusedOutlineColourId, boxFocusedOutline);
    }

    // The name editor keeps a visible focused outline in both views, with a different colour in
    // each.
    presetNameEditor.setColour (juce::TextEditor::outlineColourId, outline);
    presetNameEditor.setColour (juce::TextEditor::focusedOutlineColourId,
                                juce::Colour (advancedView ? advancedEditorFocusedOutline : basicFocusedOutline));

    // Only these two buttons change their text and on colours between the views.
    for (auto* button : { &defaultButton, &updatesButton })
    {
        button->setColour (juce::TextButton::textColourOffId,
                           juce::Colour (advancedView ? advancedButtonText : basicButtonAccent));
        button->setColour (juce::TextButton::buttonOnColourId,
                           juce::Colour (advancedView ? advancedButtonOn : basicButtonAccent));
    }
}
