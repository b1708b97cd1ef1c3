// The 60 Hz refresh of the window: it follows what the processor publishes and never writes to it.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    constexpr float levelSmoothing = 0.17f;
    constexpr float wavePhasePerLevel = 0.18f, wavePhasePerTick = 0.036f;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float hitFlashDecay = 0.86f, hitStrengthThreshold = 0.24f;
    constexpr float loadUnavailableAlpha = 0.45f;
    constexpr int numMicrophones = 15;

    // Which hit indicator lights: the class being learned, else the detected class when it is a
    // kick, snare or hi-hat (an inward K lights none).
    int indicatorClass (int learningClass, const juce::String& detectedHitName)
    {
        if (learningClass >= 1)
            return learningClass;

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
        if (learning)
            return learningText + juce::String (" ") + juce::String (percent) + "%";

        return learned ? juce::String (idleText) + " *" : juce::String (idleText);
    }
} // namespace

int LiveMasterProcessorEditor::selectedProfileSlot() const
{
    return juce::jmax (0, presetSlotBox.getSelectedId() - 1);
}

void LiveMasterProcessorEditor::timerCallback()
{
    displayLevel += ((processorRef.outputLevelLeft.load() + processorRef.outputLevelRight.load()) * 0.5f - displayLevel)
                    * levelSmoothing;

    wavePhase += displayLevel * wavePhasePerLevel + wavePhasePerTick;

    if (wavePhase > twoPi)
        wavePhase -= twoPi;

    // Not bound to its parameter (the items are grouped by maker): this is how it follows the host.
    if (const auto* mic = processorRef.parameters.getRawParameterValue ("mic"))
        micBox.setSelectedId (juce::jlimit (0, numMicrophones - 1, juce::roundToInt (mic->load())) + 1,
                              juce::dontSendNotification);

    const auto selectedSlot = selectedProfileSlot();

    for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
    {
        const auto name = processorRef.getProfileName (slot);

        if (presetSlotBox.getItemText (slot) != name)
        {
            presetSlotBox.changeItemText (slot + 1, name);

            // The selection stays; this shows the selected item's new name.
            if (presetSlotBox.getSelectedId() == slot + 1)
                presetSlotBox.setSelectedId (slot + 1, juce::dontSendNotification);
        }
    }

    // While the user types a name, it is theirs.
    if (! presetNameEditor.hasKeyboardFocus (true))
    {
        const auto name = processorRef.getProfileName (selectedSlot);

        if (presetNameEditor.getText() != name)
            presetNameEditor.setText (name, false);
    }

    const auto loadable =
        processorRef.isProfileUsed (juce::jmin (selectedSlot, LiveMasterProcessor::numProfileSlots - 1));
    loadButton.setEnabled (loadable);
    loadButton.setAlpha (loadable ? 1.0f : loadUnavailableAlpha);

    if (statusTicks > 0)
        --statusTicks;

    const auto learning = processorRef.getHitLearningClass();
    const auto learnedMask = processorRef.getLearnedHitMask();
    const auto learnPercent = juce::roundToInt (processorRef.getHitLearnProgress() * 100.0f);

    learnKickButton.setButtonText (
        learnButtonText ("KICK", "LEARN KICK", learning == 1, learnPercent, (learnedMask & 1) != 0));
    learnSnareButton.setButtonText (
        learnButtonText ("SNARE", "LEARN SNARE", learning == 2, learnPercent, (learnedMask & 2) != 0));
    learnHiHatButton.setButtonText (
        learnButtonText ("HI-HAT", "LEARN HI-HAT", learning == 3, learnPercent, (learnedMask & 4) != 0));
    clearLearnButton.setButtonText ("CLEAR");

    const auto indicator = indicatorClass (processorRef.getHitLearningClass(), processorRef.getDetectedHitName());

    for (auto& flash : hitFlash)
        flash = juce::jmax (0.0f, flash * hitFlashDecay);

    if (processorRef.detectedHitStrength.load() > hitStrengthThreshold && indicator >= 1 && indicator <= 3)
        hitFlash[indicator - 1] = 1.0f;

    if (processorRef.calibrating.load())
    {
        static const char* const statusTexts[] { "Listening for Kick / Snare / Hi-Hat...",
                                                 "Analyzing Kick transients...", "Analyzing Snare transients...",
                                                 "Analyzing Hi-Hat transients..." };
        calibrationStatusText = statusTexts[juce::jlimit (0, 3, indicator)];
    }
    else
    {
        calibrationStatusText.clear();
    }

    // This also shows the open page's controls.
    refreshControlStates();

    calibrateButton.setToggleState (processorRef.calibrating.load(), juce::dontSendNotification);
    calibrateButton.setButtonText ("CALIBRATE");

    const auto analyzing = processorRef.analyzing.load();
    analyzeButton.setToggleState (analyzing, juce::dontSendNotification);
    analyzeButton.setButtonText (
        analyzing ? "ANALYZE " + juce::String (juce::roundToInt (processorRef.analysisProgress.load() * 100.0f)) + "%"
                  : juce::String ("ANALYZE"));

    repaint();
}
