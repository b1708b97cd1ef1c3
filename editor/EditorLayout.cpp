// Where the controls sit in the design space, how the design space is scaled into the window, and
// which module page is open.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    // The settings pages share one column right of the knob captions.
    constexpr int pageX = 494, pageWidth = 360;
    // The six ENGINE selectors start here and step 38 apart, so their tops are 118, 156, 194, 232,
    // 270 and 308. The last one ends at 338, just above the first notch slider at 342.
    constexpr int selectorTop = 118, selectorPitch = 38, selectorHeight = 30;
    // The OUTPUT rows start below the preset name editor, which ends at 184. With six rows the
    // last top is 194 + 5 × 38 = 384, so the last row ends at 412.
    constexpr int outputRowTop = 194, outputRowPitch = 38, outputRowHeight = 28;
    // There is one top per row of reverb sliders, 38 apart. It must keep as many entries as the
    // two reverb columns in layoutSettingsPages, which index into it.
    constexpr int reverbRowTops[] { 128, 166, 204, 242, 280, 318 };
    // The live column spans 494 to 724 and the flavour column 748 to 978, leaving a 24-wide gap
    // between them. The live column starts at the same x as pageX.
    constexpr int liveColumnX = 494, flavourColumnX = 748, reverbColumnWidth = 230, reverbRowHeight = 28;

    // The CONTROL page's rows, with the same margin inside the page box at either end.
    constexpr int controlLeft = 94, controlRight = 1146, rowLabelWidth = 72, rowSliderX = 174, rowSliderWidth = 962,
                  rowPitch = 29, rowHeight = 28;

    // Small knobs are 120 wide, large ones 200; each ON switch is centred under its knob.
    constexpr int smallKnobWidth = 120, smallKnobHeight = 128, smallKnobTop = 348;
    // The large knobs end at 574 + 212 = 786, and their ON switches sit 2 below that.
    constexpr int largeKnobWidth = 200, largeKnobHeight = 212, largeKnobTop = 574;
    // The small ON switch top of 478 likewise sits 2 below the small knob's bottom edge, 348 + 128
    // = 476.
    constexpr int onSwitchWidth = 52, onSwitchHeight = 22, smallOnSwitchTop = 478, largeOnSwitchTop = 788;

    // The switch is centred by half the spare width: (120 − 52) / 2 = 34 for a small knob and (200
    // − 52) / 2 = 74 for a large one, both measured from the knob's x.
    void placeKnob (juce::Component& knob, juce::Component& onSwitch, int x, bool large)
    {
        const auto width = large ? largeKnobWidth : smallKnobWidth;
        knob.setBounds (x, large ? largeKnobTop : smallKnobTop, width, large ? largeKnobHeight : smallKnobHeight);
        onSwitch.setBounds (x + (width - onSwitchWidth) / 2, large ? largeOnSwitchTop : smallOnSwitchTop, onSwitchWidth,
                            onSwitchHeight);
    }
} // namespace

// The scale is applied first and the offset after it, so a design point (x, y) lands at (x·scale +
// offsetX, y·scale + offsetY) in window pixels.
juce::AffineTransform LiveMasterProcessorEditor::DesignTransform::toAffine() const
{
    return juce::AffineTransform::scale (scale).translated ((float) offsetX, (float) offsetY);
}

// The smaller of the two ratios is taken, so the whole design always fits and the spare space on
// the other axis is split evenly. For example, a window as tall as the design but twice as wide
// gets scale 1 and offsetX = designWidth / 2.
LiveMasterProcessorEditor::DesignTransform LiveMasterProcessorEditor::designTransformFor (int width, int height)
{
    // Never zero, so that a window that has no size yet still has an invertible transform.
    constexpr float smallestScale = 0.1f;

    DesignTransform t;
    // jmin picks the fitting axis, and jmax then lifts the result to 0.1. For a 0 × 0 window this
    // gives scale 0.1 and negative offsets of about minus half of a tenth of the design size.
    t.scale = juce::jmax (juce::jmin ((float) height / (float) designHeight, (float) width / (float) designWidth),
                          smallestScale);
    // Integer division halves the leftover pixels. When the leftover is odd, the extra pixel goes
    // to the right edge, and the same happens at the bottom on the next line.
    t.offsetX = (width - juce::roundToInt (t.scale * (float) designWidth)) / 2;
    t.offsetY = (height - juce::roundToInt (t.scale * (float) designHeight)) / 2;
    return t;
}

// The stored scale and offsets are what designToWindow rebuilds during painting, so the drawing
// and the child controls share one mapping.
void LiveMasterProcessorEditor::updateScaleTransform()
{
    const auto t = designTransformFor (getWidth(), getHeight());
    uiScale = t.scale;
    uiOffsetX = t.offsetX;
    uiOffsetY = t.offsetY;

    // Every bound set in resized is in design units, and this transform is what places the
    // children in the window.
    const auto transform = t.toAffine();

    // The framework's corner resizer works in window pixels.
    for (auto* child : getChildren())
        if (child != resizableCorner.get())
            child->setTransform (transform);
}

//==============================================================================
void LiveMasterProcessorEditor::resized()
{
    // Everything here is in design coordinates; updateScaleTransform at the end maps them to the
    // window's current size.
    infoButton.setBounds (1158, 18, 54, 24);
    updatesButton.setBounds (1064, 18, 90, 24);
    advancedButton.setBounds (34, 18, 156, 28);

    // The first four tabs step 106 apart, which is 98 wide plus an 8 gap. CONTROL is wider at 124.
    engineTabButton.setBounds (346, 20, 98, 24);
    outputTabButton.setBounds (452, 20, 98, 24);
    eqTabButton.setBounds (558, 20, 98, 24);
    reverbTabButton.setBounds (664, 20, 98, 24);
    controlTabButton.setBounds (770, 20, 124, 24);

    // Never shown, or shown without a place of their own: each blend row is labelled by its module
    // switch.
    for (auto* unplaced : std::initializer_list<juce::Component*> {
             &closeButton, &antiFeedbackButton, &meterButton, &liveReverbPredelaySlider, &flavourReverbPredelaySlider })
        unplaced->setBounds ({});

    for (auto& label : blendLabels)
        label.setBounds ({});

    // HELP starts 6 past CALIBRATE's right edge (34 + 150 = 184).
    calibrateButton.setBounds (34, 764, 150, 34);
    helpButton.setBounds (190, 764, 34, 34);
    // The same margin from the right edge as CALIBRATE keeps from the left.
    defaultButton.setBounds (1056, 764, 150, 34);
    // This sits 8 above DEFAULT, ending at 756, with the same left and right edges.
    factoryPresetButton.setBounds (1056, 722, 150, 34);

    // The settings pages are always placed, whichever page is active; showOpenPage decides which
    // of them are visible.
    layoutSettingsPages();
    // The CONTROL rows get real bounds only when that page is the active module at the time
    // resized runs; otherwise they get empty ones.
    layoutControlPage (activeModule == (int) ModulePage::control);
    layoutMacroKnobs();

    updateScaleTransform();
}

// All four settings pages share the pageX column and overlap in design space. Only visibility
// keeps them apart.
void LiveMasterProcessorEditor::layoutSettingsPages()
{
    // ENGINE
    {
        auto y = selectorTop;

        // The listed order is the top-to-bottom order on screen.
        for (auto* box : { &lookaheadBox, &responseProfileBox, &outputTargetBox, &mixModeBox, &venueBox, &micBox })
        {
            box->setBounds (pageX, y, pageWidth, selectorHeight);
            y += selectorPitch;
        }

        // The notch sliders stack with no gap, 30 apart. The adapt-mix slider follows after a gap
        // of 2.
        notch1Slider.setBounds (pageX, 342, pageWidth, 30);
        notch2Slider.setBounds (pageX, 372, pageWidth, 30);
        notch3Slider.setBounds (pageX, 402, pageWidth, 30);
        adaptMixSlider.setBounds (pageX, 434, pageWidth, 22);
        analyzeButton.setBounds (pageX, 492, pageWidth, 28);
    }

    // EQ
    linearPhaseButton.setBounds (674, 118, 180, 24);
    // The EQ sliders use the same 38 pitch as the selectors, starting at 158.
    eqLowSlider.setBounds (pageX, 158, pageWidth, 28);
    eqMidSlider.setBounds (pageX, 196, pageWidth, 28);
    eqHighSlider.setBounds (pageX, 234, pageWidth, 28);

    // OUTPUT
    presetSlotBox.setBounds (pageX, 118, 160, 30);
    // The preset box ends at 654, and save and load follow with gaps of 6 and 4.
    saveButton.setBounds (660, 118, 58, 30);
    loadButton.setBounds (722, 118, 58, 30);
    // The name editor spans 494 to 780, and RENAME at 786 + 68 ends at 854, which is pageX +
    // pageWidth.
    presetNameEditor.setBounds (pageX, 156, 286, 28);
    renameButton.setBounds (786, 156, 68, 28);

    {
        auto y = outputRowTop;

        // Buttons and boxes share the row width and height with the sliders here.
        for (auto* row : std::initializer_list<juce::Component*> { &inputGainSlider, &autoGainButton, &outputGainSlider,
                                                                   &outputPadBox, &speakerBox, &limiterCeilingSlider })
        {
            row->setBounds (pageX, y, pageWidth, outputRowHeight);
            y += outputRowPitch;
        }
    }

    // REVERB
    const std::array<juce::Slider*, 6> liveColumn { &liveReverbAmountSlider,  &liveReverbDecaySlider,
                                                    &liveReverbDampingSlider, &liveReverbLowCutSlider,
                                                    &liveReverbWidthSlider,   &liveReverbDuckSlider };
    const std::array<juce::Slider*, 6> flavourColumn { &flavourReverbAmountSlider,  &flavourReverbDecaySlider,
                                                       &flavourReverbDampingSlider, &flavourReverbLowCutSlider,
                                                       &flavourReverbWidthSlider,   &flavourReverbDuckSlider };

    // The live column's size bounds the loop, so both columns and reverbRowTops must all keep six
    // entries.
    for (size_t row = 0; row < liveColumn.size(); ++row)
    {
        liveColumn[row]->setBounds (liveColumnX, reverbRowTops[row], reverbColumnWidth, reverbRowHeight);
        flavourColumn[row]->setBounds (flavourColumnX, reverbRowTops[row], reverbColumnWidth, reverbRowHeight);
    }
}

// The CONTROL page's controls are hidden while another page is active, and get no place then.
void LiveMasterProcessorEditor::layoutControlPage (bool placed)
{
    // An empty rectangle takes a hidden control out of hit-testing and layout entirely.
    const auto place = [placed] (juce::Component& c, int x, int y, int w, int h)
    { c.setBounds (placed ? juce::Rectangle<int> (x, y, w, h) : juce::Rectangle<int>()); };

    const std::array<juce::Component*, 4> modeSwitches { &bypassButton, &voiceModeButton, &wildcardButton,
                                                         &wildcardHybridButton };

    // Here modeWidth = (1146 − 94 − 24) / 4 = 257. The switches sit at 94, 359, 624 and 889, and
    // the last one ends exactly at 1146.
    constexpr int gap = 8, modeWidth = (controlRight - controlLeft - 3 * gap) / 4;

    for (int i = 0; i < 4; ++i)
        place (*modeSwitches[(size_t) i], controlLeft + (modeWidth + gap) * i, 146, modeWidth, 26);

    // Here halfWidth = (1052 − 8) / 2 = 522. The pop filter therefore starts at 1146 − 522 = 624,
    // lining up with the third mode switch.
    constexpr int halfWidth = (controlRight - controlLeft - gap) / 2;
    place (cuppedMicButton, controlLeft, 180, halfWidth, 26);
    place (popFilterButton, controlRight - halfWidth, 180, halfWidth, 26);
    place (learnPercussionButton, controlLeft, 214, 216, 26);

    const std::array<juce::Component*, 4> learnButtons { &learnKickButton, &learnSnareButton, &learnHiHatButton,
                                                         &clearLearnButton };

    // Here learnLeft = 94 + 216 + 8 = 318 and learnWidth = (1146 − 318 − 24) / 4 = 201. The fourth
    // button then ends at 318 + 3 × 209 + 201 = 1146.
    constexpr int learnLeft = controlLeft + 216 + gap, learnWidth = (controlRight - learnLeft - 3 * gap) / 4;

    for (int i = 0; i < 4; ++i)
        place (*learnButtons[(size_t) i], learnLeft + (learnWidth + gap) * i, 214, learnWidth, 26);

    place (transientTitleLabel, controlLeft, 254, 560, 20);
    place (punchOnButton, 308, 252, 72, 26);

    const std::array<juce::Component*, 2> transientSliders { &transientAttackSlider, &transientSustainSlider };

    for (int i = 0; i < 2; ++i)
    {
        // The label is 72 wide and the slider starts at 174 = 94 + 72 + 8. The slider ends at
        // 1136, 10 short of controlRight. The rows start at 278 and 307.
        place (transientLabels[(size_t) i], controlLeft, 278 + rowPitch * i, rowLabelWidth, rowHeight);
        place (*transientSliders[(size_t) i], rowSliderX, 278 + rowPitch * i, rowSliderWidth, rowHeight);
    }

    place (pathTitleLabel, controlLeft, 337, 440, 20);

    const std::array<juce::Component*, 4> pathSliders { &antiPopBlendSlider, &makeupBlendSlider, &subHarmBlendSlider,
                                                        &adaptMixBlendSlider };

    for (int i = 0; i < 4; ++i)
    {
        // The four path rows start at 359, 388, 417 and 446, and the last one ends at 474.
        place (pathLabels[(size_t) i], controlLeft, 359 + rowPitch * i, rowLabelWidth, rowHeight);
        place (*pathSliders[(size_t) i], rowSliderX, 359 + rowPitch * i, rowSliderWidth, rowHeight);
    }

    place (blendTitleLabel, controlLeft, 495, 440, 20);

    const std::array<juce::Component*, 6> moduleSwitches { &eqModuleButton,  &dynModuleButton,   &satModuleButton,
                                                           &revModuleButton, &widthModuleButton, &limModuleButton };
    const std::array<juce::Component*, 6> chainSliders { &eqBlendSlider,  &dynBlendSlider,   &satBlendSlider,
                                                         &revBlendSlider, &widthBlendSlider, &limBlendSlider };

    for (int i = 0; i < 6; ++i)
    {
        // Each 24-high switch sits 2 below its 28-high slider's top, so the two share a centre.
        // The sliders end at 176 + 960 = 1136, the same edge as the rows above.
        place (*moduleSwitches[(size_t) i], controlLeft, 521 + rowPitch * i, 70, 24);
        place (*chainSliders[(size_t) i], 176, 519 + rowPitch * i, 960, rowHeight);
    }
}

// The knob grid does not depend on the page: with a page open the knobs keep their places, hidden.
void LiveMasterProcessorEditor::layoutMacroKnobs()
{
    // The advanced grid relies on the order of knobsWithSwitches. Indices 0 to 7 become the small
    // row and 8 to 10 the large row.
    if (advancedView)
    {
        const auto knobs = knobsWithSwitches();

        // The small knobs sit at x = 112, 240, …, 1008, and the last one ends at 1128.
        for (size_t i = 0; i < 8; ++i)
            placeKnob (*knobs[i].first, *knobs[i].second, 112 + 128 * (int) i, false);

        // The large knobs sit at x = 230, 520 and 810.
        for (size_t i = 0; i < 3; ++i)
            placeKnob (*knobs[8 + i].first, *knobs[8 + i].second, 230 + 290 * (int) i, true);

        return;
    }

    // The width, air, live, flavour and sub knobs are hidden in the basic view and keep whatever
    // place they had.
    placeKnob (gateKnob, gateOnButton, 320, false);
    // The basic view uses a 160 pitch for the small knobs and 290 for the large ones.
    placeKnob (smackKnob, smackOnButton, 480, false);
    placeKnob (loudnessKnob, loudOnButton, 640, false);
    placeKnob (smartKnob, smartOnButton, 800, false);
    placeKnob (beastKnob, beastOnButton, 375, true);
    placeKnob (detailKnob, detailOnButton, 665, true);

    // Only the ON switches of the hidden knobs lose their places; the knobs themselves keep their
    // earlier bounds.
    for (auto* onSwitch : { &widthOnButton, &airOnButton, &liveOnButton, &flavourOnButton, &subOnButton })
        onSwitch->setBounds ({});
}

//==============================================================================
std::array<std::pair<juce::Slider*, juce::ToggleButton*>, 11> LiveMasterProcessorEditor::knobsWithSwitches()
{
    // The first eight entries are laid out as small knobs and the last three as large ones, so
    // reordering this array changes which knob is drawn large.
    return { { { &gateKnob, &gateOnButton },
               { &smackKnob, &smackOnButton },
               { &loudnessKnob, &loudOnButton },
               { &widthKnob, &widthOnButton },
               { &airKnob, &airOnButton },
               { &smartKnob, &smartOnButton },
               { &liveKnob, &liveOnButton },
               { &flavourKnob, &flavourOnButton },
               { &beastKnob, &beastOnButton },
               { &subKnob, &subOnButton },
               { &detailKnob, &detailOnButton } } };
}

// The page counts as open only in the advanced view with no info overlay, so at most one page is
// open at a time.
bool LiveMasterProcessorEditor::isPageOpen (ModulePage page) const
{
    return advancedView && ! infoOverlayOpen && page != ModulePage::none && activeModule == (int) page;
}

void LiveMasterProcessorEditor::toggleModulePage (ModulePage page)
{
    // Asking for the open page again, or asking for none, closes it. For example, with EQ open,
    // toggling EQ gives none, while toggling REVERB switches straight to REVERB.
    activeModule = (page == ModulePage::none || activeModule == (int) page) ? (int) ModulePage::none : (int) page;
    refreshControlStates();
}

// The lists feed both visibility (showOpenPage) and stacking order (openPageStack).
std::vector<juce::Component*> LiveMasterProcessorEditor::pageControls (ModulePage page)
{
    switch (page)
    {
        case ModulePage::engine:
            return { &lookaheadBox,   &responseProfileBox, &outputTargetBox, &mixModeBox,   &venueBox,    &micBox,
                     &adaptMixSlider, &analyzeButton,      &notch1Slider,    &notch2Slider, &notch3Slider };

        case ModulePage::output:
            return { &presetSlotBox, &saveButton,      &loadButton,          &presetNameEditor,
                     &renameButton,  &inputGainSlider, &autoGainButton,      &outputGainSlider,
                     &outputPadBox,  &speakerBox,      &limiterCeilingSlider };

        case ModulePage::reverb:
            return { &liveReverbAmountSlider,    &liveReverbDecaySlider,    &liveReverbDampingSlider,
                     &liveReverbLowCutSlider,    &liveReverbWidthSlider,    &liveReverbDuckSlider,
                     &flavourReverbAmountSlider, &flavourReverbDecaySlider, &flavourReverbDampingSlider,
                     &flavourReverbLowCutSlider, &flavourReverbWidthSlider, &flavourReverbDuckSlider };

        case ModulePage::control:
            return { &bypassButton,        &voiceModeButton,    &learnPercussionButton, &learnKickButton,
                     &learnSnareButton,    &learnHiHatButton,   &clearLearnButton,      &meterButton,
                     &cuppedMicButton,     &popFilterButton,    &antiFeedbackButton,    &eqModuleButton,
                     &dynModuleButton,     &satModuleButton,    &revModuleButton,       &widthModuleButton,
                     &limModuleButton,     &wildcardButton,     &wildcardHybridButton,  &blendTitleLabel,
                     &blendLabels[0],      &blendLabels[1],     &blendLabels[2],        &blendLabels[3],
                     &blendLabels[4],      &blendLabels[5],     &pathTitleLabel,        &transientTitleLabel,
                     &transientLabels[0],  &transientLabels[1], &transientAttackSlider, &transientSustainSlider,
                     &punchOnButton,       &pathLabels[0],      &pathLabels[1],         &pathLabels[2],
                     &pathLabels[3],       &antiPopBlendSlider, &makeupBlendSlider,     &subHarmBlendSlider,
                     &adaptMixBlendSlider, &eqBlendSlider,      &dynBlendSlider,        &satBlendSlider,
                     &revBlendSlider,      &widthBlendSlider,   &limBlendSlider };

        case ModulePage::eq: return { &linearPhaseButton, &eqLowSlider, &eqMidSlider, &eqHighSlider };

        // none falls through to the empty list below.
        case ModulePage::none: break;
    }

    return {};
}

// The settings pages; the CONTROL page and the output selectors are shown by the refresh.
void LiveMasterProcessorEditor::showOpenPage()
{
    // The CONTROL page is left out of this loop, as are the two output selectors, whose visibility
    // the refresh sets.
    for (auto page : { ModulePage::engine, ModulePage::output, ModulePage::reverb, ModulePage::eq })
        for (auto* c : pageControls (page))
            if (c != &speakerBox && c != &outputPadBox)
                c->setVisible (isPageOpen (page));

    // Bound, but with no control on screen.
    liveReverbPredelaySlider.setVisible (false);
    flavourReverbPredelaySlider.setVisible (false);
}

// Since activeModule holds a single page, at most one entry can match. The result is empty in the
// basic view, under the overlay, or when no page is open.
std::vector<juce::Component*> LiveMasterProcessorEditor::openPageStack()
{
    for (auto page :
         { ModulePage::engine, ModulePage::output, ModulePage::reverb, ModulePage::control, ModulePage::eq })
        if (isPageOpen (page))
            return pageControls (page);

    return {};
}

void LiveMasterProcessorEditor::updateModulePanels()
{
    showOpenPage();
    // Visibility is settled first, then the open page's controls are stacked above the others.
    bringToFrontInOrder (openPageStack());
}

// A sequence {A, B, A} leaves B and then A on top, because A's last occurrence comes later.
void LiveMasterProcessorEditor::bringToFrontInOrder (const std::vector<juce::Component*>& sequence)
{
    // Bringing each to the front in turn leaves them last, ordered by where each last occurs.
    std::vector<juce::Component*> finalOrder;

    // An element is kept only if it does not occur again after index i, which keeps the last
    // occurrence of each.
    for (size_t i = 0; i < sequence.size(); ++i)
        if (std::find (sequence.begin() + (std::ptrdiff_t) i + 1, sequence.end(), sequence[i]) == sequence.end())
            finalOrder.push_back (sequence[i]);

    // Children that stay on top (the corner resizer) always follow the others.
    std::vector<juce::Component*> ordinary;

    for (auto* child : getChildren())
        if (! child->isAlwaysOnTop())
            ordinary.push_back (child);

    // The size check comes first so that subtracting from ordinary.end() never steps before its
    // beginning. When the top of the stack already matches, the toFront calls are skipped.
    if (ordinary.size() >= finalOrder.size()
        && std::equal (finalOrder.begin(), finalOrder.end(), ordinary.end() - (std::ptrdiff_t) finalOrder.size()))
        return;

    // The full sequence is replayed, duplicates included, which yields exactly finalOrder. Passing
    // false keeps keyboard focus where it is.
    for (auto* c : sequence)
        c->toFront (false);
}
