#include "EditorFixtures.h"

using editorFixtures::EditorFixture;
using editorFixtures::MeasurementRun;
using editorFixtures::parameter;
using editorFixtures::selectAllAndType;
using editorFixtures::typeText;
using editorFixtures::WindowedEditorFixture;
using View = EditorTestAccess::View;

namespace
{
    void publishLearning (LiveMasterProcessor& processor, int learningClass, float progress, int learnedMask)
    {
        auto& engine = processor.getAdaptiveHitEngine();
        engine.learningClass.store (learningClass);
        engine.learnProgress.store (progress);
        engine.learnedMask.store (learnedMask);
    }

    void publishHit (LiveMasterProcessor& processor, int hitClass, float strength)
    {
        processor.detectedHitClass.store (hitClass);
        processor.detectedHitStrength.store (strength);
    }

    juce::String text (LiveMasterProcessorEditor& editor, const char* buttonName)
    {
        return EditorTestAccess::button (editor, buttonName).getButtonText();
    }
} // namespace

// While a class is learned its button counts the progress in whole percent, a half going to the
// even neighbour; the others show LEARN, marked when learned.
TEST_F (EditorFixture, LearnButtonsShowProgressAndLearnedMarks)
{
    struct Case
    {
        int learningClass;
        float progress;
        int learnedMask;
        const char *kick, *snare, *hiHat;
    };

    const Case cases[] {
        { 2, 0.426f, 0b101, "LEARN KICK *", "SNARE 43%", "LEARN HI-HAT *" },
        { 1, 0.125f, 0, "KICK 12%", "LEARN SNARE", "LEARN HI-HAT" },
        { 3, 0.135f, 0b010, "LEARN KICK", "LEARN SNARE *", "HI-HAT 14%" },
        { 1, 0.005f, 0b001, "KICK 0%", "LEARN SNARE", "LEARN HI-HAT" },
        { 3, 1.0f, 0b111, "LEARN KICK *", "LEARN SNARE *", "HI-HAT 100%" },
        { 0, 0.5f, 0b111, "LEARN KICK *", "LEARN SNARE *", "LEARN HI-HAT *" },
        { 0, 0.0f, 0, "LEARN KICK", "LEARN SNARE", "LEARN HI-HAT" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.learningClass) + " at " + juce::String (c.progress));
        publishLearning (processor, c.learningClass, c.progress, c.learnedMask);
        EditorTestAccess::tick (*editor);

        EXPECT_EQ (text (*editor, "learnKickButton"), c.kick);
        EXPECT_EQ (text (*editor, "learnSnareButton"), c.snare);
        EXPECT_EQ (text (*editor, "learnHiHatButton"), c.hiHat);
        EXPECT_EQ (text (*editor, "clearLearnButton"), "CLEAR");
    }
}

// A strong enough kick, snare or hi-hat lights its chip at once, and the chip then fades by 0.86 a
// tick; an inward K, a weak hit or no hit lights none. A learn window lights the learned class.
TEST_F (EditorFixture, HitsFlashTheirIndicators)
{
    struct Case
    {
        int learningClass, detectedClass;
        float strength;
        int litChip;
    };

    const Case cases[] {
        { 0, 1, 0.9f, 0 },   { 0, 2, 0.9f, 1 },    { 0, 3, 0.9f, 2 }, { 0, 4, 0.9f, -1 }, { 0, 0, 0.9f, -1 },
        { 0, 2, 0.24f, -1 }, { 0, 2, 0.2401f, 1 }, { 3, 1, 0.5f, 2 }, { 1, 4, 0.5f, 0 },  { 2, 0, 0.5f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.learningClass) + ", " + juce::String (c.detectedClass) + ", "
                      + juce::String (c.strength));
        publishLearning (processor, c.learningClass, 0.0f, 0);
        publishHit (processor, 0, 0.0f);

        // Dark chips to start from.
        for (int i = 0; i < 100; ++i)
            EditorTestAccess::tick (*editor);

        publishHit (processor, c.detectedClass, c.strength);
        EditorTestAccess::tick (*editor);

        for (int chip = 0; chip < 3; ++chip)
        {
            const auto flash = EditorTestAccess::state (*editor).hitFlash[(size_t) chip];

            if (chip == c.litChip)
                EXPECT_EQ (flash, 1.0f) << "chip " << chip;
            else
                EXPECT_NEAR (flash, 0.0f, 1.0e-6f) << "chip " << chip;
        }

        if (c.litChip >= 0)
        {
            publishHit (processor, 0, 0.0f);
            EditorTestAccess::tick (*editor);
            EditorTestAccess::tick (*editor);
            EXPECT_FLOAT_EQ (EditorTestAccess::state (*editor).hitFlash[(size_t) c.litChip], 0.86f * 0.86f);
        }
    }
}

TEST_F (EditorFixture, CalibrationStatusNamesTheHitBeingHeard)
{
    struct Case
    {
        bool calibrating;
        int detectedClass;
        const char* status;
    };

    const Case cases[] {
        { true, 1, "Analyzing Kick transients..." },           { true, 2, "Analyzing Snare transients..." },
        { true, 3, "Analyzing Hi-Hat transients..." },         { true, 4, "Listening for Kick / Snare / Hi-Hat..." },
        { true, 0, "Listening for Kick / Snare / Hi-Hat..." }, { false, 1, "" },
    };

    MeasurementRun run (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        run.calibrateTo (c.calibrating ? 0.5f : 1.0f);
        ASSERT_EQ (processor.isCalibrating(), c.calibrating);
        publishHit (processor, c.detectedClass, 0.1f);
        EditorTestAccess::tick (*editor);

        EXPECT_EQ (EditorTestAccess::state (*editor).calibrationStatusText, c.status);
        EXPECT_EQ (EditorTestAccess::button (*editor, "calibrateButton").getToggleState(), c.calibrating);
        EXPECT_EQ (text (*editor, "calibrateButton"), "CALIBRATE");
    }
}

TEST_F (EditorFixture, AnalyzeButtonCountsTheAnalysis)
{
    MeasurementRun run (processor);
    run.analyseTo (0.426f);
    EditorTestAccess::tick (*editor);
    EXPECT_EQ (text (*editor, "analyzeButton"), "ANALYZE 43%");
    EXPECT_TRUE (EditorTestAccess::button (*editor, "analyzeButton").getToggleState());

    run.analyseTo (1.0f);
    EditorTestAccess::tick (*editor);
    EXPECT_EQ (text (*editor, "analyzeButton"), "ANALYZE");
    EXPECT_FALSE (EditorTestAccess::button (*editor, "analyzeButton").getToggleState());
}

// The display level glides toward the mean of the two output levels by 0.17 a tick; the wave's
// phase moves on by the level and a constant and wraps once past a full turn.
TEST_F (EditorFixture, LevelGlidesAndTheWaveMovesOn)
{
    EditorTestAccess::setDisplayLevel (*editor, 0.5f, 1.0f);
    processor.outputLevelLeft.store (0.0f);
    processor.outputLevelRight.store (0.0f);
    EditorTestAccess::tick (*editor);

    auto state = EditorTestAccess::state (*editor);
    EXPECT_FLOAT_EQ (state.displayLevel, 0.5f * 0.83f);
    EXPECT_FLOAT_EQ (state.wavePhase, 1.0f + state.displayLevel * 0.18f + 0.036f);

    processor.outputLevelLeft.store (1.0f);
    processor.outputLevelRight.store (0.6f);
    EditorTestAccess::setDisplayLevel (*editor, 0.0f, 6.28f);
    EditorTestAccess::tick (*editor);

    state = EditorTestAccess::state (*editor);
    EXPECT_FLOAT_EQ (state.displayLevel, 0.8f * 0.17f);
    EXPECT_NEAR (state.wavePhase, 6.28f + 0.136f * 0.18f + 0.036f - juce::MathConstants<float>::twoPi, 1.0e-5f);
}

// The microphone selector follows the parameter by item identifier, the raw value rounded and kept
// within the fifteen microphones, and never writes back.
TEST_F (EditorFixture, MicrophoneSelectorFollowsTheParameter)
{
    auto& box = EditorTestAccess::micBox (*editor);
    auto* raw = processor.parameters.getRawParameterValue (ids::input::mic);

    // Raw values past the ends and between the items.
    const std::pair<float, Microphone> cases[] { { plainValueOf (Microphone::shureSm58), Microphone::shureSm58 },
                                                 { 14.4f, Microphone::akgD7 },
                                                 { -1.0f, Microphone::flat },
                                                 { 9.6f, Microphone::audixOm7 },
                                                 { 0.0f, Microphone::flat } };

    for (const auto& [value, microphone] : cases)
    {
        raw->store (value);
        EditorTestAccess::tick (*editor);
        EXPECT_EQ (box.getSelectedId(), editorFixtures::microphoneItemId (microphone)) << value;
        EXPECT_EQ (raw->load(), value);
    }
}

TEST_F (EditorFixture, StatusMessageCountsDownOncePerTick)
{
    EditorTestAccess::setStatusTicks (*editor, 140);

    for (int i = 0; i < 139; ++i)
        EditorTestAccess::tick (*editor);

    EXPECT_EQ (EditorTestAccess::state (*editor).statusTicks, 1);

    for (int i = 0; i < 5; ++i)
        EditorTestAccess::tick (*editor);

    EXPECT_EQ (EditorTestAccess::state (*editor).statusTicks, 0);
}

// LOAD is usable only while the selected slot holds a saved profile; with no slot selected the
// first one counts.
TEST_F (EditorFixture, LoadIsAvailableForAUsedSlotOnly)
{
    auto& load = EditorTestAccess::button (*editor, "loadButton");
    auto& slots = EditorTestAccess::presetSlotBox (*editor);
    processor.saveProfile (2);

    const std::pair<int, bool> cases[] { { 1, false }, { 3, true }, { 0, false } };

    for (const auto& [id, loadable] : cases)
    {
        slots.setSelectedId (id, juce::dontSendNotification);
        EditorTestAccess::tick (*editor);
        EXPECT_EQ (load.isEnabled(), loadable) << id;
        EXPECT_NEAR (load.getAlpha(), loadable ? 1.0f : 0.45f, 0.5f / 255.0f) << id;
    }

    processor.saveProfile (0);
    EditorTestAccess::tick (*editor);
    EXPECT_TRUE (load.isEnabled());
}

// Slot names follow the processor; the selection stays on its slot and shows the new name.
TEST_F (EditorFixture, SlotNamesFollowTheProcessor)
{
    auto& slots = EditorTestAccess::presetSlotBox (*editor);
    auto& name = EditorTestAccess::presetNameEditor (*editor);
    slots.setSelectedId (4, juce::sendNotificationSync);

    processor.setProfileName (3, "Battle set");
    processor.setProfileName (1, "Warm-up");
    EditorTestAccess::tick (*editor);

    EXPECT_EQ (slots.getSelectedId(), 4);
    EXPECT_EQ (slots.getText(), "Battle set");
    EXPECT_EQ (slots.getItemText (1), "Warm-up");
    EXPECT_EQ (name.getText(), "Battle set");
}

// The timer leaves the name field alone while the user types in it.
TEST_F (WindowedEditorFixture, NameFieldKeepsWhatIsTypedWhileFocused)
{
    EditorTestAccess::showView (*editor, View::output);
    auto& name = EditorTestAccess::presetNameEditor (*editor);
    name.grabKeyboardFocus();
    ASSERT_TRUE (name.hasKeyboardFocus (true));

    selectAllAndType (name, "Encore");
    processor.setProfileName (0, "Changed elsewhere");

    for (int i = 0; i < 5; ++i)
        EditorTestAccess::tick (*editor);

    EXPECT_EQ (name.getText(), "Encore");
    typeText (name, " 2");
    EditorTestAccess::tick (*editor);
    EXPECT_EQ (name.getText(), "Encore 2");

    // Without the focus the field shows the stored name again.
    editor->unfocusAllComponents();
    editorFixtures::dispatchPendingMessages();
    EditorTestAccess::tick (*editor);
    EXPECT_EQ (name.getText(), processor.getProfileName (0));
}

// A plug-in's window closes with its editor still inside it: a name being typed then is kept, as
// leaving the field would keep it.
TEST_F (WindowedEditorFixture, ANameTypedAsTheWindowClosesIsKept)
{
    EditorTestAccess::showView (*editor, View::output);
    auto& name = EditorTestAccess::presetNameEditor (*editor);
    name.grabKeyboardFocus();
    selectAllAndType (name, "Last call");

    editor = nullptr;
    editorFixtures::dispatchPendingMessages();
    EXPECT_EQ (processor.getProfileName (0), "Last call");
}
