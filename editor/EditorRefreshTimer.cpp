// The 60 Hz refresh of the window: it follows what the processor publishes and never writes to it.

#include "editor/DesignSpace.h"
#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    // Each tick closes 17% of the gap to the new level. Example: starting at 0 with a target of 1,
    // the shown level goes 0.17, then 0.311.
    constexpr float levelSmoothing = 0.17f;
    // Per tick, the phase grows by level × 0.18 + 0.036, so the wave moves even in silence.
    constexpr float wavePhasePerLevel = 0.18f, wavePhasePerTick = 0.036f;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    // A lit flash falls to 0.86^10 ≈ 0.22 after ten ticks. A hit stronger than 0.24 relights it to
    // full.
    constexpr float hitFlashDecay = 0.86f, hitStrengthThreshold = 0.24f;
    constexpr float loadUnavailableAlpha = 0.45f;

    // Which hit indicator lights: the class being learned, else the detected class when it is a
    // kick, snare or hi-hat (an inward K lights none).
    int indicatorClass (int learningClass, const juce::String& detectedHitName)
    {
        // Any positive learning class wins, whatever the detected name says.
        if (learningClass >= 1)
            return learningClass;

        // The match is case-insensitive and by substring, checked in this order. For example,
        // "Hi-Hat" contains "hat" and gives 3, and a name holding both "kick" and "snare" gives 1.
        const auto name = detectedHitName.toLowerCase();

        if (name.contains ("kick"))
            return 1;

        if (name.contains ("snare"))
            return 2;

        if (name.contains ("hat"))
            return 3;

        return 0;
    }

    juce::String learnButtonText (const char* learningText, const char* idleText, bool learning, int percent,
                                  bool learned)
    {
        // Example: a kick at 42% while learning reads "KICK 42%". When idle and learned, it reads
        // "LEARN KICK *".
        if (learning)
            return learningText + juce::String (" ") + juce::String (percent) + "%";

        return learned ? juce::String (idleText) + " *" : juce::String (idleText);
    }
} // namespace

int LiveMasterProcessorEditor::selectedProfileSlot() const
{
    // Item IDs start at 1 and map to slot ID - 1. With no selection the ID is 0, which also gives
    // slot 0.
    return juce::jmax (0, presetSlotBox.getSelectedId() - 1);
}

void LiveMasterProcessorEditor::timerCallback()
{
    // Smooths the mean of the left and right output levels.
    displayLevel += ((processorRef.outputLevelLeft.load() + processorRef.outputLevelRight.load()) * 0.5f - displayLevel)
                    * levelSmoothing;

    wavePhase += displayLevel * wavePhasePerLevel + wavePhasePerTick;

    // One subtraction is enough while a tick's step stays below 2π.
    if (wavePhase > twoPi)
        wavePhase -= twoPi;

    // Not bound to its parameter (the items are grouped by maker): this is how it follows the host.
    if (const auto* mic = rawParameter (ids::input::mic))
        micBox.setSelectedId (choiceIndexFromRaw (mic->load(), numChoices<Microphone> - 1) + 1,
                              juce::dontSendNotification);

    // Read before any item changes its text: the selector reports no selection while the shown text
    // differs from the selected item's.
    const auto selectedId = presetSlotBox.getSelectedId();
    const auto selectedSlot = selectedProfileSlot();

    // getItemText takes an index, while changeItemText and setSelectedId take an ID, which is slot
    // + 1.
    for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
    {
        const auto name = processorRef.getProfileName (slot);

        if (presetSlotBox.getItemText (slot) != name)
        {
            presetSlotBox.changeItemText (slot + 1, name);

            // The selection stays; this shows the selected item's new name.
            if (selectedId == slot + 1)
                presetSlotBox.setSelectedId (selectedId, juce::dontSendNotification);
        }
    }

    // While the user types a name, it is theirs.
    if (! presetNameEditor.hasKeyboardFocus (true))
    {
        // The name follows the slot read before the loop.
        const auto name = processorRef.getProfileName (selectedSlot);

        if (presetNameEditor.getText() != name)
            presetNameEditor.setText (name, false);
    }

    // selectedProfileSlot is already at least 0. The jmin also keeps the slot below
    // numProfileSlots.
    const auto loadable =
        processorRef.isProfileUsed (juce::jmin (selectedSlot, LiveMasterProcessor::numProfileSlots - 1));
    loadButton.setEnabled (loadable);
    loadButton.setAlpha (loadable ? 1.0f : loadUnavailableAlpha);

    // Counts down once per tick and stops at 0.
    if (statusTicks > 0)
        --statusTicks;

    const auto learning = processorRef.getHitLearningClass();
    // Bits 1, 2 and 4 mark a learned kick, snare and hi-hat.
    const auto learnedMask = processorRef.getLearnedHitMask();
    // All three buttons get the same percent, but only the one whose class is being learned shows
    // it.
    const auto learnPercent = juce::roundToInt (processorRef.getHitLearnProgress() * 100.0f);

    learnKickButton.setButtonText (
        learnButtonText ("KICK", "LEARN KICK", learning == 1, learnPercent, (learnedMask & 1) != 0));
    learnSnareButton.setButtonText (
        learnButtonText ("SNARE", "LEARN SNARE", learning == 2, learnPercent, (learnedMask & 2) != 0));
    learnHiHatButton.setButtonText (
        learnButtonText ("HI-HAT", "LEARN HI-HAT", learning == 3, learnPercent, (learnedMask & 4) != 0));
    clearLearnButton.setButtonText ("CLEAR");

    const auto indicator = indicatorClass (processorRef.getHitLearningClass(), processorRef.getDetectedHitName());

    // All three flashes decay every tick. The jmax keeps them from going below 0.
    for (auto& flash : hitFlash)
        flash = juce::jmax (0.0f, flash * hitFlashDecay);

    // Classes 1 to 3 light hitFlash indices 0 to 2.
    if (processorRef.detectedHitStrength.load() > hitStrengthThreshold && indicator >= 1 && indicator <= 3)
        hitFlash[indicator - 1] = 1.0f;

    if (processorRef.isCalibrating())
    {
        static const char* const statusTexts[] { "Listening for Kick / Snare / Hi-Hat...",
                                                 "Analyzing Kick transients...", "Analyzing Snare transients...",
                                                 "Analyzing Hi-Hat transients..." };
        // An indicator of 0, with nothing identified, picks the general listening text.
        calibrationStatusText = statusTexts[juce::jlimit (0, 3, indicator)];
    }
    else
    {
        // Cleared so that the panel shows its fallback text at the next calibration's start.
        calibrationStatusText.clear();
    }

    // This also shows the open page's controls, and repaints what the steps above changed.
    refreshControlStates();

    calibrateButton.setToggleState (processorRef.isCalibrating(), juce::dontSendNotification);
    calibrateButton.setButtonText ("CALIBRATE");

    const auto analyzing = processorRef.isAnalyzing();
    analyzeButton.setToggleState (analyzing, juce::dontSendNotification);
    // Shows the rounded percent while a run is going, for example "ANALYZE 37%".
    analyzeButton.setButtonText (
        analyzing ? "ANALYZE " + juce::String (juce::roundToInt (processorRef.getAnalysisProgress() * 100.0f)) + "%"
                  : juce::String ("ANALYZE"));

    // Called last, so the snapshot it compares sees every change made above.
    repaintWhatChanged();
}

//==============================================================================
LiveMasterProcessorEditor::PaintedState LiveMasterProcessorEditor::capturePaintedState() const
{
    // Gathers everything that the wave, status, calibration and analysis painting depend on, so
    // that repaintWhatChanged can compare two ticks.
    PaintedState state;
    state.advancedView = advancedView;
    state.infoOverlayOpen = infoOverlayOpen;
    state.changelogOpen = changelogOpen;
    state.calibrationHelpOpen = calibrationHelpOpen;
    state.activeModule = activeModule;

    // The advanced captions name every knob switch that any caption shows.
    auto bit = 1;
    // Each caption gets its own bit, small captions first and then large, so one int comparison
    // finds a change in any switch.
    const auto noteSwitches = [&] (const auto& captions)
    {
        for (const auto& caption : captions)
        {
            if (isSwitchOn (caption.switchID))
                state.knobSwitches |= bit;

            bit <<= 1;
        }
    };

    noteSwitches (designSpace::advancedSmallCaptions);
    noteSwitches (designSpace::advancedLargeCaptions);

    state.displayLevel = displayLevel;
    state.wavePhase = wavePhase;
    state.statusMessage = statusMessage;
    state.statusTicks = statusTicks;

    // While a run goes on, its panel shows the progress (and the calibration's hit chips); after it,
    // the last result.
    state.calibrating = processorRef.isCalibrating();

    // During a run only the first slot carries the progress. After a run, the first slot holds the
    // valid flag as 1 or 0.
    if (state.calibrating)
    {
        state.calibration[0] = processorRef.getCalibrationProgress();
        state.calibrationStatusText = calibrationStatusText;
        std::copy (std::begin (hitFlash), std::end (hitFlash), state.hitFlash.begin());
    }
    else
    {
        const auto& result = processorRef.getCalibrationResult();
        state.calibration = { result.valid.load() ? 1.0f : 0.0f,
                              result.gate.load(),
                              result.loudness.load(),
                              result.smart.load(),
                              result.noiseFloorDb.load(),
                              result.peakDb.load(),
                              0.0f };
    }

    state.analyzing = processorRef.isAnalyzing();

    if (state.analyzing)
    {
        state.analysis[0] = processorRef.getAnalysisProgress();
    }
    else
    {
        const auto& result = processorRef.getAnalysisResult();
        state.analysis = { result.valid.load() ? 1.0f : 0.0f,
                           result.programLoudness.load(),
                           result.rmsDb.load(),
                           result.peakDb.load(),
                           result.limiterCeilingDb.load(),
                           result.transientAttack.load(),
                           result.transientSustain.load(),
                           0.0f };
    }

    return state;
}

void LiveMasterProcessorEditor::repaintDesignArea (juce::Rectangle<int> area)
{
    // Maps the design rectangle through the UI scale and offsets, then rounds outward and adds a
    // pixel, so pixels partly inside the rectangle are also repainted.
    const auto transform = DesignTransform { uiScale, uiOffsetX, uiOffsetY }.toAffine();
    repaint (area.toFloat().transformedBy (transform).getSmallestIntegerContainer().expanded (1));
}

// Splits the area along x only. Example: an area spanning x 0 to 1240 beside a box from 42 to 1198
// repaints 0 to 42 and 1198 to 1240.
void LiveMasterProcessorEditor::repaintBeside (juce::Rectangle<int> area, juce::Rectangle<int> opaqueBox)
{
    if (opaqueBox.isEmpty())
    {
        repaintDesignArea (area);
        return;
    }

    // The jlimit keeps each cut inside the area. A box wholly to one side leaves one part empty
    // and the other the whole area.
    const auto left = area.withRight (juce::jlimit (area.getX(), area.getRight(), opaqueBox.getX()));
    const auto right = area.withLeft (juce::jlimit (area.getX(), area.getRight(), opaqueBox.getRight()));

    for (const auto& part : { left, right })
        if (! part.isEmpty())
            repaintDesignArea (part);
}

void LiveMasterProcessorEditor::repaintWhatChanged()
{
    const auto now = capturePaintedState();
    const auto& before = painted;

    // On the first call, or after any view change, the whole window is repainted.
    const auto viewChanged =
        ! paintedStateKnown || now.advancedView != before.advancedView || now.infoOverlayOpen != before.infoOverlayOpen
        || now.changelogOpen != before.changelogOpen || now.calibrationHelpOpen != before.calibrationHelpOpen
        || now.activeModule != before.activeModule || now.knobSwitches != before.knobSwitches;

    if (viewChanged)
    {
        repaint();
    }
    else
    {
        // The overlay's panel or an open page's box, both opaque, hides the wave except at the
        // window's sides; the overlay's panel hides the calibration panel except at its left end.
        const auto pageBox =
            activeModule == (int) ModulePage::control ? designSpace::controlPageBox : designSpace::pageBox;
        // An open overlay takes precedence over an open page. With neither open, the empty
        // rectangle repaints the whole band.
        const auto waveCover = infoOverlayOpen                          ? designSpace::overlayPanel
                               : isPageOpen ((ModulePage) activeModule) ? pageBox
                                                                        : juce::Rectangle<int>();

        if (now.displayLevel != before.displayLevel || now.wavePhase != before.wavePhase)
            repaintBeside (designSpace::waveBand, waveCover);

        if (now.statusMessage != before.statusMessage || now.statusTicks != before.statusTicks)
            repaintDesignArea (designSpace::statusBox);

        // The CONTROL page shows no calibration panel.
        const auto calibrationChanged = now.calibrating != before.calibrating || now.calibration != before.calibration
                                        || now.calibrationStatusText != before.calibrationStatusText
                                        || now.hitFlash != before.hitFlash;

        if (calibrationChanged && ! isPageOpen (ModulePage::control))
            repaintBeside (designSpace::calibrationPanel,
                           infoOverlayOpen ? designSpace::overlayPanel : juce::Rectangle<int>());

        // The analysis area is repainted in full, with no cover taken into account.
        if (now.analyzing != before.analyzing || now.analysis != before.analysis)
            repaintDesignArea (designSpace::analysisArea);
    }

    // Stores this tick's snapshot so that the next tick compares against what was just requested.
    painted = now;
    paintedStateKnown = true;
}
