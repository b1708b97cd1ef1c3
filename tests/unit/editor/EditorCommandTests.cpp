#include "EditorFixtures.h"

using editorFixtures::clickInWindow;
using editorFixtures::dispatchPendingMessages;
using editorFixtures::EditorFixture;
using editorFixtures::parameter;
using editorFixtures::plainValue;
using editorFixtures::selectAllAndType;
using editorFixtures::WindowedEditorFixture;
using View = EditorTestAccess::View;

namespace
{
    void click (LiveMasterProcessorEditor& editor, const char* name)
    {
        SCOPED_TRACE (name);
        clickInWindow (editor, EditorTestAccess::control (editor, name));
    }

    // The field reports Return through the message queue.
    void pressReturn (juce::TextEditor& field)
    {
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        dispatchPendingMessages();
    }

    // Counts the changes a parameter announces, as a host would see them.
    struct ChangeCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}

        int changes = 0;
    };
} // namespace

// CALIBRATE, ANALYZE, the learn buttons and CLEAR each leave one request for the audio thread.
TEST_F (EditorFixture, RequestButtonsLeaveTheirRequests)
{
    auto& engine = processor.getAdaptiveHitEngine();

    click (*editor, "calibrateButton");
    EXPECT_TRUE (processor.isCalibrationRequested());

    EditorTestAccess::showView (*editor, View::engine);
    click (*editor, "analyzeButton");
    EXPECT_TRUE (processor.isAnalysisRequested());

    EditorTestAccess::showView (*editor, View::control);
    const std::pair<const char*, int> learnButtons[] { { "learnKickButton", 1 },
                                                       { "learnSnareButton", 2 },
                                                       { "learnHiHatButton", 3 } };

    for (const auto& [name, hitClass] : learnButtons)
    {
        click (*editor, name);
        EXPECT_EQ (engine.learnRequest.load(), hitClass) << name;
    }

    click (*editor, "clearLearnButton");
    EXPECT_TRUE (engine.clearRequested.load());
}

TEST_F (EditorFixture, HelpButtonOpensAndClosesTheCalibrationHelp)
{
    click (*editor, "helpButton");
    EXPECT_TRUE (EditorTestAccess::state (*editor).calibrationHelpOpen);
    click (*editor, "helpButton");
    EXPECT_FALSE (EditorTestAccess::state (*editor).calibrationHelpOpen);
}

// SAVE, LOAD and RENAME address the selected slot, the first when none is selected, and say what
// they did.
TEST_F (WindowedEditorFixture, ProfileCommandsWorkOnTheSelectedSlot)
{
    EditorTestAccess::showView (*editor, View::output);
    auto& slots = EditorTestAccess::presetSlotBox (*editor);
    auto& name = EditorTestAccess::presetNameEditor (*editor);
    name.grabKeyboardFocus();

    slots.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (name.getText(), "Profile 3");

    // A long name with blanks around it is stored trimmed and cut to 30 characters.
    const juce::String longName ("Battle Round Two Closing Set With Echoes");
    ASSERT_EQ (longName.length(), 40);
    selectAllAndType (name, "  " + longName + " ");
    pressReturn (name);

    const auto stored = longName.substring (0, 30).trim();
    EXPECT_EQ (processor.getProfileName (2), stored);
    EXPECT_EQ (name.getText(), stored);
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Renamed slot to " + stored);
    // Set to 140; the running timer may have counted a tick since.
    EXPECT_GE (EditorTestAccess::state (*editor).statusTicks, 138);

    parameter (processor, ids::macro::gate).setValueNotifyingHost (0.7f);
    click (*editor, "saveButton");
    EXPECT_TRUE (processor.isProfileUsed (2));
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Saved to " + stored);

    parameter (processor, ids::macro::gate).setValueNotifyingHost (0.1f);
    EditorTestAccess::tick (*editor);
    click (*editor, "loadButton");
    EXPECT_NEAR (plainValue (processor, ids::macro::gate), 0.7f, 1.0e-6f);
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Loaded " + stored);

    // The RENAME button does what Return does; an empty name stores the slot's default.
    selectAllAndType (name, "   ");
    click (*editor, "renameButton");
    EXPECT_EQ (processor.getProfileName (2), "Profile 3");
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Renamed slot to Profile 3");

    // With no slot selected, the first one is meant.
    slots.setSelectedId (0, juce::sendNotificationSync);
    click (*editor, "saveButton");
    EXPECT_TRUE (processor.isProfileUsed (0));
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Saved to Profile 1");
}

// A slot emptied after the last tick (here by the host restoring a project) still offers LOAD; it
// then changes nothing and says so.
TEST_F (EditorFixture, LoadingASlotEmptiedMeanwhileSaysItIsEmpty)
{
    juce::MemoryBlock withoutProfiles;
    processor.getStateInformation (withoutProfiles);

    EditorTestAccess::showView (*editor, View::output);
    EditorTestAccess::presetSlotBox (*editor).setSelectedId (2, juce::sendNotificationSync);
    click (*editor, "saveButton");
    EditorTestAccess::tick (*editor);

    processor.setStateInformation (withoutProfiles.getData(), (int) withoutProfiles.getSize());
    parameter (processor, ids::macro::gate).setValueNotifyingHost (0.9f);
    click (*editor, "loadButton");

    EXPECT_NEAR (plainValue (processor, ids::macro::gate), 0.9f, 1.0e-6f);
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Profile 2 is empty");

    EditorTestAccess::tick (*editor);
    EXPECT_FALSE (EditorTestAccess::button (*editor, "loadButton").isEnabled());
}

// A tab opens its page, closes it when clicked again, and switches straight to another page.
TEST_F (EditorFixture, TabsOpenCloseAndSwitchPages)
{
    EditorTestAccess::showView (*editor, View::advanced);

    click (*editor, "engineTabButton");
    EXPECT_EQ (EditorTestAccess::state (*editor).activeModule, (int) ModulePage::engine);
    EXPECT_TRUE (EditorTestAccess::control (*editor, "micBox").isVisible());

    click (*editor, "engineTabButton");
    EXPECT_EQ (EditorTestAccess::state (*editor).activeModule, (int) ModulePage::none);
    EXPECT_FALSE (EditorTestAccess::control (*editor, "micBox").isVisible());

    const std::pair<const char*, ModulePage> tabs[] { { "outputTabButton", ModulePage::output },
                                                      { "eqTabButton", ModulePage::eq },
                                                      { "reverbTabButton", ModulePage::reverb },
                                                      { "controlTabButton", ModulePage::control },
                                                      { "engineTabButton", ModulePage::engine } };

    for (const auto& [tab, page] : tabs)
    {
        click (*editor, tab);
        EXPECT_EQ (EditorTestAccess::state (*editor).activeModule, (int) page) << tab;
        EXPECT_TRUE (EditorTestAccess::button (*editor, tab).getToggleState()) << tab;
    }
}

// The view changes after the click, from the message queue; either way it closes the open page.
TEST_F (EditorFixture, AdvancedViewChangesFromTheQueueAndClosesThePage)
{
    click (*editor, "advancedButton");
    EXPECT_FALSE (EditorTestAccess::state (*editor).advancedView);
    dispatchPendingMessages();
    EXPECT_TRUE (EditorTestAccess::state (*editor).advancedView);
    EXPECT_EQ (EditorTestAccess::button (*editor, "advancedButton").getButtonText(), "HIDE ADVANCED");

    click (*editor, "controlTabButton");
    ASSERT_EQ (EditorTestAccess::state (*editor).activeModule, (int) ModulePage::control);

    click (*editor, "advancedButton");
    dispatchPendingMessages();
    EXPECT_FALSE (EditorTestAccess::state (*editor).advancedView);
    EXPECT_EQ (EditorTestAccess::state (*editor).activeModule, (int) ModulePage::none);
    EXPECT_FALSE (EditorTestAccess::control (*editor, "bypassButton").isVisible());
    EXPECT_TRUE (EditorTestAccess::control (*editor, "bypassButton").getBounds().isEmpty());

    click (*editor, "advancedButton");
    dispatchPendingMessages();
    EXPECT_TRUE (EditorTestAccess::state (*editor).advancedView);
    EXPECT_EQ (EditorTestAccess::state (*editor).activeModule, (int) ModulePage::none);
}

TEST (EditorCommands, AViewChangeArrivingAfterTheWindowClosedIsDropped)
{
    LiveMasterProcessor processor;
    auto editor = std::make_unique<LiveMasterProcessorEditor> (processor);
    clickInWindow (*editor, EditorTestAccess::control (*editor, "advancedButton"));
    editor = nullptr;
    dispatchPendingMessages();
}

// INFO and UPDATES open and close the overlay together: the changelog shows inside it, turning the
// changelog off closes it, and INFO closes both.
TEST_F (EditorFixture, OverlayButtonsFollowTheirRules)
{
    EditorTestAccess::showView (*editor, View::reverb);
    auto& info = EditorTestAccess::button (*editor, "infoButton");
    auto& updates = EditorTestAccess::button (*editor, "updatesButton");

    const auto expectOverlay = [&] (bool open, bool changelog)
    {
        const auto state = EditorTestAccess::state (*editor);
        EXPECT_EQ (state.infoOverlayOpen, open);
        EXPECT_EQ (state.changelogOpen, changelog);
        EXPECT_EQ (info.getToggleState(), open);
        EXPECT_EQ (updates.getToggleState(), changelog);
        EXPECT_EQ (info.getButtonText(), open ? "X" : "?");
        // The page stays active under the overlay and shows again once it closes.
        EXPECT_EQ (state.activeModule, (int) ModulePage::reverb);
        EXPECT_EQ (EditorTestAccess::control (*editor, "liveReverbDecaySlider").isVisible(), ! open);
    };

    click (*editor, "updatesButton");
    expectOverlay (true, true);
    click (*editor, "updatesButton");
    expectOverlay (false, false);

    click (*editor, "infoButton");
    expectOverlay (true, false);
    click (*editor, "updatesButton");
    expectOverlay (true, true);
    click (*editor, "infoButton");
    expectOverlay (false, false);
}

// The microphone items write the choice their identifier names, whatever their place in the list;
// following the host writes nothing back.
TEST_F (EditorFixture, MicrophoneChoiceWritesTheItemsChoice)
{
    auto& box = EditorTestAccess::micBox (*editor);
    auto& mic = parameter (processor, ids::input::mic);

    for (const auto microphone : { Microphone::akgD7, Microphone::flat, Microphone::shurePga58 })
    {
        box.setSelectedId (editorFixtures::microphoneItemId (microphone), juce::sendNotificationSync);
        EXPECT_NEAR (mic.getValue(), editorFixtures::normalisedChoice (microphone), 1.0e-6f) << toIndex (microphone);
    }

    // "Shure SM58", the third item listed, is the fourth choice.
    box.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (plainValue (processor, ids::input::mic), plainValueOf (Microphone::shureSm58));

    ChangeCounter counter;
    mic.addListener (&counter);
    mic.setValueNotifyingHost (editorFixtures::normalisedChoice (Microphone::dpaDFacto));
    EditorTestAccess::tick (*editor);
    EXPECT_EQ (box.getSelectedId(), editorFixtures::microphoneItemId (Microphone::dpaDFacto));
    EXPECT_EQ (counter.changes, 1);
    mic.removeListener (&counter);
}

// The factory preset, then DEFAULT: every parameter back at its default except the loudness, which the
// move of the venue back home sets to 0.28; the preset's message keeps counting down.
TEST_F (EditorFixture, FactoryPresetThenDefaultLeavesTheDefaults)
{
    click (*editor, "factoryPresetButton");
    EXPECT_EQ (EditorTestAccess::state (*editor).statusMessage, "Loaded factory preset: Dadazud Izoze");
    EXPECT_NEAR (plainValue (processor, ids::macro::smart), 0.74f, 1.0e-6f);

    EditorTestAccess::tick (*editor);
    click (*editor, "defaultButton");

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);

        if (ranged->paramID == ids::macro::loudness)
            EXPECT_NEAR (plainValue (processor, ids::macro::loudness), 0.28f, 1.0e-6f);
        else
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    }

    const auto state = EditorTestAccess::state (*editor);
    EXPECT_EQ (state.statusMessage, "Loaded factory preset: Dadazud Izoze");
    EXPECT_EQ (state.statusTicks, 139);
}

// DEFAULT and the factory preset button give the same "Loudness" however often they are pressed: a
// reset from Home its default, one from Stage (chosen in the window) 0.28 and then, from Home, the
// default; the preset 0.09.
TEST_F (EditorFixture, ResetAndFactoryPresetButtonsGiveTheSameLoudnessOnEveryPress)
{
    struct Case
    {
        const char* button;
        bool fromStage;
        std::vector<float> loudnessAfterEachPress;
    };

    const Case cases[] = {
        { "defaultButton", false, { 0.42f, 0.42f, 0.42f } },
        { "defaultButton", true, { 0.28f, 0.42f, 0.42f } },
        { "factoryPresetButton", false, { 0.09f, 0.09f, 0.09f } },
        { "factoryPresetButton", true, { 0.09f, 0.09f, 0.09f } },
    };

    auto* venueBox = dynamic_cast<juce::ComboBox*> (&EditorTestAccess::control (*editor, "venueBox"));
    ASSERT_NE (venueBox, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.button << (c.fromStage ? " from Stage" : " from Home"));

        if (c.fromStage)
        {
            venueBox->setText ("Stage", juce::sendNotificationSync);
            ASSERT_EQ (plainValue (processor, ids::input::venue), plainValueOf (Venue::stage));
        }

        for (const auto expected : c.loudnessAfterEachPress)
        {
            click (*editor, c.button);
            EditorTestAccess::tick (*editor);
            EXPECT_NEAR (plainValue (processor, ids::macro::loudness), expected, 1.0e-6f);
        }

        // The next case starts from Home, as a fresh instance does.
        processor.resetToDefaults();
    }
}
