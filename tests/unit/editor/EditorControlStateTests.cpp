/*
 * Tests that the editor shows, enables and dims its controls according to the current view and the
 * processor's switch parameters. Each test changes parameters through setSwitch, puts the editor
 * in a view with EditorTestAccess::showView, and then reads components back by name through
 * EditorTestAccess. Sets of control names, merged with unite, describe what each view should
 * expose, and visibleControls collects what is actually visible so the two can be compared. Tests
 * that turn a switch off turn it back on before the next case, so each case starts with every
 * switch on.
 */
#include "EditorFixtures.h"

#include <set>

using editorFixtures::EditorFixture;
using editorFixtures::parameter;
using View = EditorTestAccess::View;

namespace
{
    // Writes the normalised extremes, 1.0 for on and 0.0 for off, through setValueNotifyingHost so
    // that the parameter's listeners are told of the change just as they are for any other edit.
    void setSwitch (LiveMasterProcessor& processor, const char* id, bool on)
    {
        parameter (processor, id).setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // Collects the names of all registered controls whose own visibility flag is set. Because the
    // result is a set, its order does not matter when it is compared with an expected set, and
    // duplicate names collapse into one.
    std::set<juce::String> visibleControls (LiveMasterProcessorEditor& editor)
    {
        std::set<juce::String> names;

        for (const auto& c : EditorTestAccess::controls (editor))
            if (c.component->isVisible())
                names.insert (c.name);

        return names;
    }

    // The three header buttons expected in every view, including the overlay, which shows nothing
    // else.
    const std::set<juce::String> header { "advancedButton", "updatesButton", "infoButton" };
    const std::set<juce::String> tabs { "engineTabButton", "outputTabButton", "controlTabButton", "eqTabButton",
                                        "reverbTabButton" };
    // The six macro knobs with their ON switches, shown in both the basic and the advanced grid.
    const std::set<juce::String> basicKnobs { "gateKnob",     "smackKnob",     "loudnessKnob",  "smartKnob",
                                              "beastKnob",    "detailKnob",    "gateOnButton",  "smackOnButton",
                                              "loudOnButton", "smartOnButton", "beastOnButton", "detailOnButton" };
    // The five macros, with their switches, that only the advanced grid adds to the basic six.
    const std::set<juce::String> gridOnlyKnobs { "widthKnob",       "airKnob",       "liveKnob",    "flavourKnob",
                                                 "subKnob",         "widthOnButton", "airOnButton", "liveOnButton",
                                                 "flavourOnButton", "subOnButton" };
    const std::set<juce::String> bottomButtons { "calibrateButton", "helpButton", "defaultButton",
                                                 "factoryPresetButton" };

    // Merges any number of name sets; a name found in several sets appears once.
    std::set<juce::String> unite (std::initializer_list<std::set<juce::String>> sets)
    {
        std::set<juce::String> all;

        for (const auto& s : sets)
            all.insert (s.begin(), s.end());

        return all;
    }

    // Components keep their alpha in eight bits.
    constexpr float alphaTolerance = 0.5f / 255.0f;

    // The dimmed state of a shown control: it ignores input and is drawn at 0.8.
    void expectActive (juce::Component& c, const char* name, bool active)
    {
        EXPECT_EQ (c.isEnabled(), active) << name;
        EXPECT_NEAR (c.getAlpha(), active ? 1.0f : 0.8f, alphaTolerance) << name;
    }

    // All eleven macro knobs, which are the six basic ones plus the five grid-only ones, used
    // where a test must visit every macro.
    const char* const macroKnobs[] { "gateKnob", "smackKnob",   "loudnessKnob", "widthKnob", "airKnob",   "smartKnob",
                                     "liveKnob", "flavourKnob", "beastKnob",    "subKnob",   "detailKnob" };
    // Six parameters for each of the two reverbs. The list serves as the reverb page's expected
    // contents and also as part of what the reverb module switch steers.
    const char* const reverbSliders[] {
        "liveReverbAmountSlider",    "liveReverbDecaySlider",    "liveReverbDampingSlider",
        "liveReverbLowCutSlider",    "liveReverbWidthSlider",    "liveReverbDuckSlider",
        "flavourReverbAmountSlider", "flavourReverbDecaySlider", "flavourReverbDampingSlider",
        "flavourReverbLowCutSlider", "flavourReverbWidthSlider", "flavourReverbDuckSlider",
    };
} // namespace

// Which controls each view shows; everything else is hidden, METER, ANTI-FEEDBACK and CLOSE always.
TEST_F (EditorFixture, EachViewShowsItsControlsAndNothingElse)
{
    // Every page under the tabs shows the header and all five tabs above its own controls, unlike
    // the basic view, which has no tabs.
    const auto withHeader = [] (const std::set<juce::String>& page) { return unite ({ header, tabs, page }); };

    const std::pair<View, std::set<juce::String>> views[] {
        { View::basic, unite ({ header, basicKnobs, bottomButtons }) },
        { View::advanced, unite ({ header, tabs, basicKnobs, gridOnlyKnobs, bottomButtons }) },
        { View::engine,
          withHeader ({ "lookaheadBox", "responseProfileBox", "outputTargetBox", "mixModeBox", "venueBox", "micBox",
                        "adaptMixSlider", "analyzeButton", "notch1Slider", "notch2Slider", "notch3Slider" }) },
        { View::output, withHeader ({ "presetSlotBox", "saveButton", "loadButton", "presetNameEditor", "renameButton",
                                      "inputGainSlider", "autoGainButton", "outputGainSlider", "outputPadBox",
                                      "speakerBox", "limiterCeilingSlider" }) },
        { View::eq, withHeader ({ "linearPhaseButton", "eqLowSlider", "eqMidSlider", "eqHighSlider" }) },
        { View::reverb, withHeader (std::set<juce::String> (std::begin (reverbSliders), std::end (reverbSliders))) },
        { View::control,
          withHeader (
              { "bypassButton",          "voiceModeButton",        "wildcardButton",        "wildcardHybridButton",
                "cuppedMicButton",       "popFilterButton",        "learnPercussionButton", "learnKickButton",
                "learnSnareButton",      "learnHiHatButton",       "clearLearnButton",      "eqModuleButton",
                "dynModuleButton",       "satModuleButton",        "revModuleButton",       "widthModuleButton",
                "limModuleButton",       "transientTitleLabel",    "transientLabels[0]",    "transientLabels[1]",
                "transientAttackSlider", "transientSustainSlider", "punchOnButton",         "pathTitleLabel",
                "pathLabels[0]",         "pathLabels[1]",          "pathLabels[2]",         "pathLabels[3]",
                "antiPopBlendSlider",    "makeupBlendSlider",      "subHarmBlendSlider",    "adaptMixBlendSlider",
                "blendTitleLabel",       "blendLabels[0]",         "blendLabels[1]",        "blendLabels[2]",
                "blendLabels[3]",        "blendLabels[4]",         "blendLabels[5]",        "eqBlendSlider",
                "dynBlendSlider",        "satBlendSlider",         "revBlendSlider",        "widthBlendSlider",
                "limBlendSlider" }) },
        { View::overlay, header },
    };

    // Checks both directions: every expected name must be visible and every visible name must be
    // expected, so an extra control fails just as a missing one does.
    for (const auto& [view, expected] : views)
    {
        SCOPED_TRACE ((int) view);
        // ModulePage::engine is passed as the page argument for every view here.
        EditorTestAccess::showView (*editor, view, ModulePage::engine);
        const auto shown = visibleControls (*editor);

        for (const auto& name : expected)
            EXPECT_TRUE (shown.count (name) > 0) << name << " is hidden";

        for (const auto& name : shown)
            EXPECT_TRUE (expected.count (name) > 0) << name << " is shown";
    }
}

// The tabs show which page is active, also under the overlay; the header texts follow the view.
TEST_F (EditorFixture, TabsAndHeaderTextsFollowTheView)
{
    // A null tabOn means that no tab may be toggled, which is the case for the basic and advanced
    // views.
    struct Case
    {
        View view;
        ModulePage pageUnderOverlay;
        const char* tabOn;
        const char* advancedText;
        const char* infoText;
    };

    const Case cases[] {
        { View::basic, ModulePage::none, nullptr, "SHOW ADVANCED", "?" },
        { View::advanced, ModulePage::none, nullptr, "HIDE ADVANCED", "?" },
        { View::engine, ModulePage::none, "engineTabButton", "HIDE ADVANCED", "?" },
        { View::output, ModulePage::none, "outputTabButton", "HIDE ADVANCED", "?" },
        { View::eq, ModulePage::none, "eqTabButton", "HIDE ADVANCED", "?" },
        { View::reverb, ModulePage::none, "reverbTabButton", "HIDE ADVANCED", "?" },
        { View::control, ModulePage::none, "controlTabButton", "HIDE ADVANCED", "?" },
        { View::overlay, ModulePage::reverb, "reverbTabButton", "HIDE ADVANCED", "X" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.view);
        EditorTestAccess::showView (*editor, c.view, c.pageUnderOverlay);

        // Exactly one tab must be toggled when tabOn is set. With the reverb page under the
        // overlay, the reverb tab stays toggled. The comparison tab == c.tabOn compares string
        // contents, not pointers.
        for (const auto& tab : tabs)
            EXPECT_EQ (EditorTestAccess::button (*editor, tab).getToggleState(), c.tabOn != nullptr && tab == c.tabOn)
                << tab;

        // The advanced button reads SHOW ADVANCED only in the basic view, and the info button
        // becomes X only while the overlay is up. The tab labels are checked to stay fixed in
        // every view.
        EXPECT_EQ (EditorTestAccess::button (*editor, "advancedButton").getButtonText(), c.advancedText);
        EXPECT_EQ (EditorTestAccess::button (*editor, "infoButton").getButtonText(), c.infoText);
        EXPECT_EQ (EditorTestAccess::button (*editor, "engineTabButton").getButtonText(), "ENGINE");
        EXPECT_EQ (EditorTestAccess::button (*editor, "controlTabButton").getButtonText(), "CONTROL");
    }
}

// The wildcard path without its hybrid switch bypasses the colour modules: everything they steer
// dims and ignores input, while the path's own switches and the unaffected modules stay live.
TEST_F (EditorFixture, WildcardPathDimsWhatItBypasses)
{
    // Both switches stay on for the two passes below, so only the hybrid switch varies between
    // them.
    setSwitch (processor, ids::engine::adaptiveHit, true);
    setSwitch (processor, ids::engine::wildcardMode, true);

    for (const auto hybrid : { false, true })
    {
        SCOPED_TRACE (hybrid ? "hybrid" : "hard bypass");
        setSwitch (processor, ids::engine::wildcardHybridFx, hybrid);
        // The first pass has hybrid off, so bypassed is true there and every control in the first
        // list must be dimmed.
        const auto bypassed = ! hybrid;

        EditorTestAccess::showView (*editor, View::control);

        // Controls that the bypass steers are dimmed and ignore input when bypassed, and they are
        // fully live again once hybrid is on.
        for (const auto* name :
             { "satModuleButton",       "widthModuleButton",     "cuppedMicButton",        "popFilterButton",
               "learnPercussionButton", "learnKickButton",       "learnSnareButton",       "learnHiHatButton",
               "clearLearnButton",      "transientAttackSlider", "transientSustainSlider", "antiPopBlendSlider",
               "subHarmBlendSlider",    "adaptMixBlendSlider",   "eqBlendSlider",          "dynBlendSlider",
               "satBlendSlider",        "revBlendSlider",        "widthBlendSlider",       "limBlendSlider",
               "blendTitleLabel",       "punchOnButton",         "blendLabels[2]" })
            expectActive (EditorTestAccess::control (*editor, name), name, ! bypassed);

        // These stay live in both passes, including the wildcard and hybrid switches themselves,
        // so the path can still be changed while its bypass dims everything else.
        for (const auto* name :
             { "bypassButton", "voiceModeButton", "wildcardButton", "wildcardHybridButton", "eqModuleButton",
               "dynModuleButton", "revModuleButton", "limModuleButton", "makeupBlendSlider", "transientTitleLabel",
               "pathTitleLabel", "pathLabels[1]", "transientLabels[0]" })
            expectActive (EditorTestAccess::control (*editor, name), name, true);

        // Controls on the other pages follow the same rule, so each page is shown in turn before
        // its controls are checked.
        const std::pair<View, std::vector<const char*>> pages[] {
            { View::engine, { "adaptMixSlider", "notch1Slider", "notch2Slider", "notch3Slider" } },
            { View::output, { "inputGainSlider", "autoGainButton" } },
            { View::eq, { "eqLowSlider", "eqMidSlider", "eqHighSlider", "linearPhaseButton" } },
            { View::reverb, { "liveReverbDecaySlider", "flavourReverbDuckSlider" } },
        };

        for (const auto& [view, names] : pages)
        {
            EditorTestAccess::showView (*editor, view);

            for (const auto* name : names)
                expectActive (EditorTestAccess::control (*editor, name), name, ! bypassed);
        }

        // Every macro knob stays fully drawn, but takes no input and dims its value text.
        EditorTestAccess::showView (*editor, View::advanced);

        // The reference dynamic_cast throws std::bad_cast if a macro is not a Slider. Unlike
        // expectActive, alpha must stay 1.0 here; only the enabled flag and the text box colour
        // change with the bypass.
        for (const auto* name : macroKnobs)
        {
            auto& knob = dynamic_cast<juce::Slider&> (EditorTestAccess::control (*editor, name));
            EXPECT_EQ (knob.isEnabled(), ! bypassed) << name;
            EXPECT_FLOAT_EQ (knob.getAlpha(), 1.0f) << name;
            EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId),
                       juce::Colour (bypassed ? 0xff6c7480 : 0xffeceff5))
                << name;
        }
    }
}

// A module switch turned off disables what that module steers, and nothing else.
TEST_F (EditorFixture, ModuleSwitchesDisableWhatTheySteer)
{
    setSwitch (processor, ids::engine::adaptiveHit, true);

    // Each module switch id is paired with exactly the controls it steers; the reverb module adds
    // both reverbs' sliders to its own knobs and blend.
    const std::pair<const char*, std::set<juce::String>> modules[] {
        { ids::module::dynamics,
          { "gateKnob", "smackKnob", "loudnessKnob", "smartKnob", "detailKnob", "dynBlendSlider" } },
        { ids::module::saturation, { "beastKnob", "subKnob", "satBlendSlider" } },
        { ids::module::reverb,
          unite ({ { "liveKnob", "flavourKnob", "revBlendSlider" },
                   std::set<juce::String> (std::begin (reverbSliders), std::end (reverbSliders)) }) },
        { ids::module::width, { "widthKnob", "widthBlendSlider" } },
        { ids::module::eq,
          { "airKnob", "eqLowSlider", "eqMidSlider", "eqHighSlider", "linearPhaseButton", "eqBlendSlider" } },
        { ids::module::limiter, { "limBlendSlider" } },
    };

    // The union of everything any module steers. Only these controls are examined below, so
    // controls outside every module are never checked against a switch.
    std::set<juce::String> steered;

    for (const auto& module : modules)
        steered.insert (module.second.begin(), module.second.end());

    // Modules are turned off one at a time. Among the steered controls, exactly those in the
    // module's own set must be disabled, and the switch is restored at the end of the case so the
    // next module starts with all modules on.
    for (const auto& [id, disabled] : modules)
    {
        SCOPED_TRACE (id);
        setSwitch (processor, id, false);

        for (auto view : { View::advanced, View::control, View::eq, View::reverb })
        {
            EditorTestAccess::showView (*editor, view);

            for (const auto& name : steered)
            {
                auto& c = EditorTestAccess::control (*editor, name);

                // Each view shows only part of the steered controls, so only visible ones are
                // checked; a control hidden in one view is covered in another view that shows it.
                if (c.isVisible())
                {
                    EXPECT_EQ (c.isEnabled(), disabled.count (name) == 0) << name;
                }
            }
        }

        setSwitch (processor, id, true);
    }
}

// A knob's own ON switch disables only that knob; the switch stays usable to turn it on again.
TEST_F (EditorFixture, KnobSwitchDisablesOnlyItsKnob)
{
    // Each entry holds the parameter id, the knob it gates and the ON switch that carries it.
    const std::tuple<const char*, const char*, const char*> knobs[] {
        { ids::knobOn::gate, "gateKnob", "gateOnButton" },
        { ids::knobOn::smack, "smackKnob", "smackOnButton" },
        { ids::knobOn::loud, "loudnessKnob", "loudOnButton" },
        { ids::knobOn::width, "widthKnob", "widthOnButton" },
        { ids::knobOn::air, "airKnob", "airOnButton" },
        { ids::knobOn::smart, "smartKnob", "smartOnButton" },
        { ids::knobOn::live, "liveKnob", "liveOnButton" },
        { ids::knobOn::flavour, "flavourKnob", "flavourOnButton" },
        { ids::knobOn::beast, "beastKnob", "beastOnButton" },
        { ids::knobOn::sub, "subKnob", "subOnButton" },
        { ids::knobOn::detail, "detailKnob", "detailOnButton" },
    };

    for (const auto& [id, knobName, switchName] : knobs)
    {
        SCOPED_TRACE (id);
        setSwitch (processor, id, false);
        EditorTestAccess::showView (*editor, View::advanced);

        // Only the knob whose switch is off may be disabled; all ten other macros must stay
        // enabled.
        for (const auto* other : macroKnobs)
            EXPECT_EQ (EditorTestAccess::control (*editor, other).isEnabled(), juce::String (other) != knobName)
                << other;

        // The ON switch itself must stay enabled and fully drawn, otherwise the knob could not be
        // turned back on.
        auto& onSwitch = EditorTestAccess::control (*editor, switchName);
        EXPECT_TRUE (onSwitch.isEnabled());
        EXPECT_FLOAT_EQ (onSwitch.getAlpha(), 1.0f);

        setSwitch (processor, id, true);
    }

    // The transient shaper's switch, on the CONTROL page, steers the two transient sliders.
    setSwitch (processor, ids::knobOn::punch, false);
    EditorTestAccess::showView (*editor, View::control);
    // Only the attack slider and the punch switch are checked: the slider dims while the switch
    // stays live.
    expectActive (EditorTestAccess::control (*editor, "transientAttackSlider"), "attack", false);
    expectActive (EditorTestAccess::control (*editor, "punchOnButton"), "punchOnButton", true);
}

// The editor does not listen to the limiter switch; the next tick of its refresh carries a host's change
// to the LIM blend.
TEST_F (EditorFixture, HostChangeOfTheLimiterReachesItsBlendWithinOneTick)
{
    EditorTestAccess::showView (*editor, View::control);
    auto& blend = EditorTestAccess::control (*editor, "limBlendSlider");
    expectActive (blend, "limBlendSlider", true);

    // The blend is checked only after a tick, because the editor does not listen to this switch;
    // its state changes on the next refresh.
    setSwitch (processor, ids::module::limiter, false);
    EditorTestAccess::tick (*editor);
    expectActive (blend, "limBlendSlider", false);

    setSwitch (processor, ids::module::limiter, true);
    EditorTestAccess::tick (*editor);
    expectActive (blend, "limBlendSlider", true);
}
