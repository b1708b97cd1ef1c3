/*
 * Gives tests access to the editor's controls and view state by name, and supplies the fixtures
 * and input helpers the editor tests share. EditorTestAccess pairs each control's name with its
 * member and, for bound controls, with a parameter ID; the lookups scan those tables and, on an
 * unknown name, record a failure but still return a valid reference. showView writes the view
 * flags straight into the editor and then calls refreshControlStates, so visibility follows the
 * flags and nothing depends on click handlers. The editorFixtures helpers deliver synthetic mouse
 * and key events, run the message loop, and drive the processor through calibration and analysis
 * on silent blocks. The fixtures create the editor after the processor and destroy it first; the
 * window is destroyed before the editor.
 */
#pragma once

#include "editor/LiveMasterProcessorEditor.h"

#include "RecordingWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

// The framework's own step of its message loop (a plug-in build has no modal loops to call).
namespace juce
{
    // With true, this returns false instead of waiting when no message is queued; pumpMessages and
    // dispatchPendingMessages both rely on that to know the queue is empty.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Reaches the editor's controls by name for the tests. The tables here are the tests' own account
// of which control is bound to which parameter.
struct EditorTestAccess
{
    using Editor = LiveMasterProcessorEditor;

    // The form a slider is expected to take, so tests can check each control against its kind.
    enum class SliderKind
    {
        smallKnob,
        largeKnob,
        bar
    };

    // One row of the slider table: the name that slider() matches, the member inside the editor
    // that was passed to sliders(), and the parameter it is meant to drive.
    struct SliderBinding
    {
        const char* name;
        // Points into the editor given to sliders(), so it is only usable while that editor lives.
        juce::Slider* slider;
        const char* parameterID;
        SliderKind kind;
    };

    // Same layout as SliderBinding, for on/off buttons.
    struct ButtonBinding
    {
        const char* name;
        juce::Button* button;
        const char* parameterID;
    };

    // Same layout again, for combo boxes whose choice maps to a parameter.
    struct SelectorBinding
    {
        const char* name;
        juce::ComboBox* box;
        const char* parameterID;
    };

    // Builds a fresh table on each call. Parameter IDs are not unique here: ids::engine::adaptMix
    // is bound to both adaptMixSlider and adaptMixBlendSlider, ids::macro::live to both liveKnob
    // and liveReverbAmountSlider, and ids::macro::flavour to both flavourKnob and
    // flavourReverbAmountSlider. A search by parameter ID can therefore return more than one
    // control.
    static std::vector<SliderBinding> sliders (Editor& e)
    {
        // Short aliases keep the kind column of each row readable.
        constexpr auto small = SliderKind::smallKnob, large = SliderKind::largeKnob, bar = SliderKind::bar;

        return {
            { "gateKnob", &e.gateKnob, ids::macro::gate, small },
            { "smackKnob", &e.smackKnob, ids::macro::smack, small },
            { "loudnessKnob", &e.loudnessKnob, ids::macro::loudness, small },
            { "widthKnob", &e.widthKnob, ids::macro::width, small },
            { "airKnob", &e.airKnob, ids::macro::air, small },
            { "smartKnob", &e.smartKnob, ids::macro::smart, small },
            { "liveKnob", &e.liveKnob, ids::macro::live, small },
            { "flavourKnob", &e.flavourKnob, ids::macro::flavour, small },
            { "beastKnob", &e.beastKnob, ids::macro::beast, large },
            { "subKnob", &e.subKnob, ids::macro::sub, large },
            { "detailKnob", &e.detailKnob, ids::macro::detail, large },
            { "adaptMixSlider", &e.adaptMixSlider, ids::engine::adaptMix, bar },
            { "inputGainSlider", &e.inputGainSlider, ids::input::gain, bar },
            { "eqLowSlider", &e.eqLowSlider, ids::tone::low, bar },
            { "eqMidSlider", &e.eqMidSlider, ids::tone::mid, bar },
            { "eqHighSlider", &e.eqHighSlider, ids::tone::high, bar },
            { "outputGainSlider", &e.outputGainSlider, ids::output::gain, bar },
            { "limiterCeilingSlider", &e.limiterCeilingSlider, ids::output::limiterCeiling, bar },
            { "liveReverbDecaySlider", &e.liveReverbDecaySlider, ids::reverb::liveDecay, bar },
            { "liveReverbPredelaySlider", &e.liveReverbPredelaySlider, ids::reverb::livePreDelay, bar },
            { "liveReverbDampingSlider", &e.liveReverbDampingSlider, ids::reverb::liveDamping, bar },
            { "liveReverbLowCutSlider", &e.liveReverbLowCutSlider, ids::reverb::liveLowCut, bar },
            { "liveReverbAmountSlider", &e.liveReverbAmountSlider, ids::macro::live, bar },
            { "liveReverbWidthSlider", &e.liveReverbWidthSlider, ids::reverb::liveWidth, bar },
            { "liveReverbDuckSlider", &e.liveReverbDuckSlider, ids::reverb::duckLive, bar },
            { "flavourReverbDecaySlider", &e.flavourReverbDecaySlider, ids::reverb::flavourDecay, bar },
            { "flavourReverbPredelaySlider", &e.flavourReverbPredelaySlider, ids::reverb::flavourPreDelay, bar },
            { "flavourReverbDampingSlider", &e.flavourReverbDampingSlider, ids::reverb::flavourDamping, bar },
            { "flavourReverbLowCutSlider", &e.flavourReverbLowCutSlider, ids::reverb::flavourLowCut, bar },
            { "flavourReverbAmountSlider", &e.flavourReverbAmountSlider, ids::macro::flavour, bar },
            { "flavourReverbWidthSlider", &e.flavourReverbWidthSlider, ids::reverb::flavourWidth, bar },
            { "flavourReverbDuckSlider", &e.flavourReverbDuckSlider, ids::reverb::duckFlavour, bar },
            { "antiPopBlendSlider", &e.antiPopBlendSlider, ids::amount::antiPop, bar },
            { "makeupBlendSlider", &e.makeupBlendSlider, ids::amount::makeup, bar },
            { "subHarmBlendSlider", &e.subHarmBlendSlider, ids::amount::subHarmonics, bar },
            { "adaptMixBlendSlider", &e.adaptMixBlendSlider, ids::engine::adaptMix, bar },
            { "transientAttackSlider", &e.transientAttackSlider, ids::macro::transientAttack, bar },
            { "transientSustainSlider", &e.transientSustainSlider, ids::macro::transientSustain, bar },
            { "eqBlendSlider", &e.eqBlendSlider, ids::amount::eq, bar },
            { "dynBlendSlider", &e.dynBlendSlider, ids::amount::dynamics, bar },
            { "satBlendSlider", &e.satBlendSlider, ids::amount::saturation, bar },
            { "revBlendSlider", &e.revBlendSlider, ids::amount::reverb, bar },
            { "widthBlendSlider", &e.widthBlendSlider, ids::amount::width, bar },
            { "limBlendSlider", &e.limBlendSlider, ids::amount::limiter, bar },
            { "notch1Slider", &e.notch1Slider, ids::input::feedbackFrequency1, bar },
            { "notch2Slider", &e.notch2Slider, ids::input::feedbackFrequency2, bar },
            { "notch3Slider", &e.notch3Slider, ids::input::feedbackFrequency3, bar },
        };
    }

    // antiFeedbackButton has no row here; tests reach it through controls() or
    // antiFeedbackButton(). The tab, preset and action buttons are also absent, because they drive
    // no parameter.
    static std::vector<ButtonBinding> toggles (Editor& e)
    {
        return {
            { "bypassButton", &e.bypassButton, ids::engine::bypass },
            { "voiceModeButton", &e.voiceModeButton, ids::input::voiceMode },
            { "wildcardButton", &e.wildcardButton, ids::engine::wildcardMode },
            { "wildcardHybridButton", &e.wildcardHybridButton, ids::engine::wildcardHybridFx },
            { "cuppedMicButton", &e.cuppedMicButton, ids::input::cupped },
            { "popFilterButton", &e.popFilterButton, ids::input::popFilter },
            { "learnPercussionButton", &e.learnPercussionButton, ids::engine::adaptiveHit },
            { "autoGainButton", &e.autoGainButton, ids::output::autoGain },
            { "meterButton", &e.meterButton, ids::output::loudnessMeter },
            { "eqModuleButton", &e.eqModuleButton, ids::module::eq },
            { "dynModuleButton", &e.dynModuleButton, ids::module::dynamics },
            { "satModuleButton", &e.satModuleButton, ids::module::saturation },
            { "revModuleButton", &e.revModuleButton, ids::module::reverb },
            { "widthModuleButton", &e.widthModuleButton, ids::module::width },
            { "limModuleButton", &e.limModuleButton, ids::module::limiter },
            { "linearPhaseButton", &e.linearPhaseButton, ids::tone::linearPhase },
            { "gateOnButton", &e.gateOnButton, ids::knobOn::gate },
            { "smackOnButton", &e.smackOnButton, ids::knobOn::smack },
            { "punchOnButton", &e.punchOnButton, ids::knobOn::punch },
            { "loudOnButton", &e.loudOnButton, ids::knobOn::loud },
            { "widthOnButton", &e.widthOnButton, ids::knobOn::width },
            { "airOnButton", &e.airOnButton, ids::knobOn::air },
            { "smartOnButton", &e.smartOnButton, ids::knobOn::smart },
            { "liveOnButton", &e.liveOnButton, ids::knobOn::live },
            { "flavourOnButton", &e.flavourOnButton, ids::knobOn::flavour },
            { "beastOnButton", &e.beastOnButton, ids::knobOn::beast },
            { "subOnButton", &e.subOnButton, ids::knobOn::sub },
            { "detailOnButton", &e.detailOnButton, ids::knobOn::detail },
        };
    }

    // presetSlotBox and micBox are left out of this table and have their own accessors below.
    static std::vector<SelectorBinding> selectors (Editor& e)
    {
        return {
            { "speakerBox", &e.speakerBox, ids::output::speaker },
            { "outputPadBox", &e.outputPadBox, ids::output::pad },
            { "lookaheadBox", &e.lookaheadBox, ids::output::limiterSpeed },
            { "responseProfileBox", &e.responseProfileBox, ids::engine::responseProfile },
            { "outputTargetBox", &e.outputTargetBox, ids::output::target },
            { "mixModeBox", &e.mixModeBox, ids::engine::mixMode },
            { "venueBox", &e.venueBox, ids::input::venue },
        };
    }

    // A linear search by exact name that rebuilds the table on each call, so it is fine for tests
    // but not meant for tight loops.
    static juce::Slider& slider (Editor& e, const juce::String& name)
    {
        for (const auto& binding : sliders (e))
            if (name == binding.name)
                return *binding.slider;

        // A non-fatal failure marks the test as failed but lets it run on, so the function must
        // still return a real reference.
        ADD_FAILURE() << "no slider " << name;
        // gateKnob is only a fallback so the caller never holds a dangling reference; checks made
        // on it after an unknown name mean nothing.
        return e.gateKnob;
    }

    // A name and its component, for controls of any type, labels included.
    struct NamedControl
    {
        const char* name;
        juce::Component* component;
    };

    // Every control the editor owns, in declaration order.
    static std::vector<NamedControl> controls (Editor& e)
    {
        // Array elements are named with their index, for example "pathLabels[2]"; control() must
        // be passed that exact text.
        return {
            { "gateKnob", &e.gateKnob },
            { "smackKnob", &e.smackKnob },
            { "loudnessKnob", &e.loudnessKnob },
            { "widthKnob", &e.widthKnob },
            { "airKnob", &e.airKnob },
            { "smartKnob", &e.smartKnob },
            { "liveKnob", &e.liveKnob },
            { "flavourKnob", &e.flavourKnob },
            { "beastKnob", &e.beastKnob },
            { "subKnob", &e.subKnob },
            { "detailKnob", &e.detailKnob },
            { "adaptMixSlider", &e.adaptMixSlider },
            { "eqBlendSlider", &e.eqBlendSlider },
            { "dynBlendSlider", &e.dynBlendSlider },
            { "satBlendSlider", &e.satBlendSlider },
            { "revBlendSlider", &e.revBlendSlider },
            { "widthBlendSlider", &e.widthBlendSlider },
            { "limBlendSlider", &e.limBlendSlider },
            { "antiPopBlendSlider", &e.antiPopBlendSlider },
            { "makeupBlendSlider", &e.makeupBlendSlider },
            { "subHarmBlendSlider", &e.subHarmBlendSlider },
            { "adaptMixBlendSlider", &e.adaptMixBlendSlider },
            { "transientAttackSlider", &e.transientAttackSlider },
            { "transientSustainSlider", &e.transientSustainSlider },
            { "transientTitleLabel", &e.transientTitleLabel },
            { "transientLabels[0]", &e.transientLabels[0] },
            { "transientLabels[1]", &e.transientLabels[1] },
            { "pathTitleLabel", &e.pathTitleLabel },
            { "pathLabels[0]", &e.pathLabels[0] },
            { "pathLabels[1]", &e.pathLabels[1] },
            { "pathLabels[2]", &e.pathLabels[2] },
            { "pathLabels[3]", &e.pathLabels[3] },
            { "speakerBox", &e.speakerBox },
            { "outputPadBox", &e.outputPadBox },
            { "blendTitleLabel", &e.blendTitleLabel },
            { "blendLabels[0]", &e.blendLabels[0] },
            { "blendLabels[1]", &e.blendLabels[1] },
            { "blendLabels[2]", &e.blendLabels[2] },
            { "blendLabels[3]", &e.blendLabels[3] },
            { "blendLabels[4]", &e.blendLabels[4] },
            { "blendLabels[5]", &e.blendLabels[5] },
            { "inputGainSlider", &e.inputGainSlider },
            { "eqLowSlider", &e.eqLowSlider },
            { "eqMidSlider", &e.eqMidSlider },
            { "eqHighSlider", &e.eqHighSlider },
            { "liveReverbAmountSlider", &e.liveReverbAmountSlider },
            { "liveReverbWidthSlider", &e.liveReverbWidthSlider },
            { "liveReverbDuckSlider", &e.liveReverbDuckSlider },
            { "flavourReverbAmountSlider", &e.flavourReverbAmountSlider },
            { "flavourReverbWidthSlider", &e.flavourReverbWidthSlider },
            { "flavourReverbDuckSlider", &e.flavourReverbDuckSlider },
            { "liveReverbDecaySlider", &e.liveReverbDecaySlider },
            { "liveReverbPredelaySlider", &e.liveReverbPredelaySlider },
            { "liveReverbDampingSlider", &e.liveReverbDampingSlider },
            { "liveReverbLowCutSlider", &e.liveReverbLowCutSlider },
            { "flavourReverbDecaySlider", &e.flavourReverbDecaySlider },
            { "flavourReverbPredelaySlider", &e.flavourReverbPredelaySlider },
            { "flavourReverbDampingSlider", &e.flavourReverbDampingSlider },
            { "flavourReverbLowCutSlider", &e.flavourReverbLowCutSlider },
            { "outputGainSlider", &e.outputGainSlider },
            { "limiterCeilingSlider", &e.limiterCeilingSlider },
            { "bypassButton", &e.bypassButton },
            { "voiceModeButton", &e.voiceModeButton },
            { "wildcardButton", &e.wildcardButton },
            { "wildcardHybridButton", &e.wildcardHybridButton },
            { "cuppedMicButton", &e.cuppedMicButton },
            { "popFilterButton", &e.popFilterButton },
            { "antiFeedbackButton", &e.antiFeedbackButton },
            { "learnPercussionButton", &e.learnPercussionButton },
            { "autoGainButton", &e.autoGainButton },
            { "meterButton", &e.meterButton },
            { "eqModuleButton", &e.eqModuleButton },
            { "dynModuleButton", &e.dynModuleButton },
            { "satModuleButton", &e.satModuleButton },
            { "revModuleButton", &e.revModuleButton },
            { "widthModuleButton", &e.widthModuleButton },
            { "limModuleButton", &e.limModuleButton },
            { "linearPhaseButton", &e.linearPhaseButton },
            { "gateOnButton", &e.gateOnButton },
            { "smackOnButton", &e.smackOnButton },
            { "punchOnButton", &e.punchOnButton },
            { "loudOnButton", &e.loudOnButton },
            { "widthOnButton", &e.widthOnButton },
            { "airOnButton", &e.airOnButton },
            { "smartOnButton", &e.smartOnButton },
            { "liveOnButton", &e.liveOnButton },
            { "flavourOnButton", &e.flavourOnButton },
            { "beastOnButton", &e.beastOnButton },
            { "subOnButton", &e.subOnButton },
            { "detailOnButton", &e.detailOnButton },
            { "advancedButton", &e.advancedButton },
            { "engineTabButton", &e.engineTabButton },
            { "outputTabButton", &e.outputTabButton },
            { "controlTabButton", &e.controlTabButton },
            { "eqTabButton", &e.eqTabButton },
            { "reverbTabButton", &e.reverbTabButton },
            { "closeButton", &e.closeButton },
            { "calibrateButton", &e.calibrateButton },
            { "analyzeButton", &e.analyzeButton },
            { "helpButton", &e.helpButton },
            { "learnKickButton", &e.learnKickButton },
            { "learnSnareButton", &e.learnSnareButton },
            { "learnHiHatButton", &e.learnHiHatButton },
            { "clearLearnButton", &e.clearLearnButton },
            { "defaultButton", &e.defaultButton },
            { "factoryPresetButton", &e.factoryPresetButton },
            { "saveButton", &e.saveButton },
            { "loadButton", &e.loadButton },
            { "renameButton", &e.renameButton },
            { "presetNameEditor", &e.presetNameEditor },
            { "infoButton", &e.infoButton },
            { "updatesButton", &e.updatesButton },
            { "lookaheadBox", &e.lookaheadBox },
            { "presetSlotBox", &e.presetSlotBox },
            { "responseProfileBox", &e.responseProfileBox },
            { "outputTargetBox", &e.outputTargetBox },
            { "mixModeBox", &e.mixModeBox },
            { "venueBox", &e.venueBox },
            { "micBox", &e.micBox },
            { "notch1Slider", &e.notch1Slider },
            { "notch2Slider", &e.notch2Slider },
            { "notch3Slider", &e.notch3Slider },
        };
    }

    // Same search and fallback as slider(), but over every control in controls().
    static juce::Component& control (Editor& e, const juce::String& name)
    {
        for (const auto& c : controls (e))
            if (name == c.name)
                return *c.component;

        ADD_FAILURE() << "no control " << name;
        return e.gateKnob;
    }

    static juce::Button& button (Editor& e, const juce::String& name)
    {
        // The cast fails for a control that is not a button, such as "speakerBox"; the expectation
        // then records the name, and advancedButton is returned in its place.
        auto* b = dynamic_cast<juce::Button*> (&control (e, name));
        EXPECT_NE (b, nullptr) << name;
        return b != nullptr ? *b : e.advancedButton;
    }

    // The views a user can reach, each with the page it opens.
    enum class View
    {
        // The only view that clears advancedView in showView.
        basic,
        advanced,
        engine,
        output,
        eq,
        reverb,
        control,
        // The info overlay; it opens no page of its own and instead keeps whichever page showView
        // is given underneath it.
        overlay
    };

    // Only the five page views map to a ModulePage; basic, advanced and overlay all give
    // ModulePage::none.
    static ModulePage pageOf (View view)
    {
        switch (view)
        {
            case View::engine: return ModulePage::engine;
            case View::output: return ModulePage::output;
            case View::eq: return ModulePage::eq;
            case View::reverb: return ModulePage::reverb;
            case View::control: return ModulePage::control;
            case View::basic:
            case View::advanced:
            case View::overlay: break;
        }

        return ModulePage::none;
    }

    // Puts the editor into a view as its commands leave it; the overlay keeps the page that was open.
    static void showView (Editor& e, View view, ModulePage pageUnderOverlay = ModulePage::none)
    {
        const auto overlay = view == View::overlay;
        // Every view except basic counts as advanced, the overlay included.
        e.advancedView = view != View::basic;
        // The toggle is set without notifying listeners, so the button's own click handling does
        // not run and undo the state being set here.
        e.advancedButton.setToggleState (e.advancedView, juce::dontSendNotification);
        // For the overlay the page comes from the caller, so pageUnderOverlay = ModulePage::eq
        // shows the info overlay on top of the EQ page.
        e.activeModule = (int) (overlay ? pageUnderOverlay : pageOf (view));
        e.infoOverlayOpen = overlay;
        e.infoButton.setToggleState (overlay, juce::dontSendNotification);
        // The changelog is always closed here; showChangelog opens it again afterwards.
        e.changelogOpen = false;
        // This runs last so that visibility reflects all of the flags set above.
        e.refreshControlStates();
    }

    // Opens the first view that shows a control, so that it can be clicked as a user would; false
    // when no view shows it.
    static bool showControl (Editor& e, juce::Component& c)
    {
        // Views are tried from basic outwards, so the first view that shows the control wins; the
        // overlay is never tried.
        for (auto view :
             { View::basic, View::advanced, View::engine, View::output, View::eq, View::reverb, View::control })
        {
            // Each try changes the editor, so on a false result the editor is left in the control
            // view.
            showView (e, view);

            if (c.isVisible())
                return true;
        }

        return false;
    }

    // Runs one timer step at once, without waiting for the timer's interval.
    static void tick (Editor& e) { e.timerCallback(); }
    // Forwards to the editor's own static rule for enabling and showing a control.
    static void setControlActive (juce::Component& c, bool enabled, bool shown)
    {
        Editor::setControlActive (c, enabled, shown);
    }
    static void refreshControlStates (Editor& e) { e.refreshControlStates(); }

    // What the view state members hold.
    struct ViewState
    {
        // A plain copy of the editor's view members, taken so a test can compare them before and
        // after a call.
        bool advancedView, infoOverlayOpen, changelogOpen, calibrationHelpOpen;
        int activeModule;
        juce::String statusMessage, calibrationStatusText;
        int statusTicks;
        // Copied element by element in state(), in kick, snare, hi-hat order.
        std::array<float, 3> hitFlash;
        float displayLevel, wavePhase, uiScale;
        int uiOffsetX, uiOffsetY;
    };

    // Returns a copy by value; changing the editor afterwards does not change a snapshot already
    // taken.
    static ViewState state (Editor& e)
    {
        return { e.advancedView,
                 e.infoOverlayOpen,
                 e.changelogOpen,
                 e.calibrationHelpOpen,
                 e.activeModule,
                 e.statusMessage,
                 e.calibrationStatusText,
                 e.statusTicks,
                 { e.hitFlash[0], e.hitFlash[1], e.hitFlash[2] },
                 e.displayLevel,
                 e.wavePhase,
                 e.uiScale,
                 e.uiOffsetX,
                 e.uiOffsetY };
    }

    // The setters below write members directly, skipping whatever the editor does when it sets
    // them itself.
    static void setStatusTicks (Editor& e, int ticks) { e.statusTicks = ticks; }
    static void setDisplayLevel (Editor& e, float level, float phase)
    {
        e.displayLevel = level;
        e.wavePhase = phase;
    }

    // Sets both the text and how many timer ticks it stays for, as the editor's own status updates
    // do.
    static void setStatus (Editor& e, const juce::String& message, int ticks)
    {
        e.statusMessage = message;
        e.statusTicks = ticks;
    }

    // Index 0 is kick, 1 is snare and 2 is hi-hat, matching the order used by state().
    static void setHitFlash (Editor& e, float kick, float snare, float hiHat)
    {
        e.hitFlash[0] = kick;
        e.hitFlash[1] = snare;
        e.hitFlash[2] = hiHat;
    }

    static void setCalibrationStatusText (Editor& e, const juce::String& text) { e.calibrationStatusText = text; }
    static void setCalibrationHelpOpen (Editor& e, bool open) { e.calibrationHelpOpen = open; }

    static void showChangelog (Editor& e)
    {
        // showView clears changelogOpen, so the flag can only be set after it and the controls
        // must be refreshed a second time.
        showView (e, View::overlay);
        e.changelogOpen = true;
        e.refreshControlStates();
    }

    // Forwards the editor's static row helper; area is passed by reference, so any change the
    // editor makes to it reaches the caller.
    static juce::Rectangle<int> takeRow (int rowHeight, juce::Rectangle<int>& area)
    {
        return Editor::takeRow (rowHeight, area);
    }

    static void drawGuideEntry (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& title,
                                const juce::String& body)
    {
        Editor::drawGuideEntry (g, row, title, body);
    }

    // Read from the editor's timer, so it reflects whatever interval the editor started.
    static int timerInterval (Editor& e) { return e.getTimerInterval(); }
    // Direct accessors for members that the binding tables leave out, and for the look-and-feel
    // objects, which are not controls.
    static juce::ToggleButton& antiFeedbackButton (Editor& e) { return e.antiFeedbackButton; }
    static juce::ComboBox& micBox (Editor& e) { return e.micBox; }
    static juce::ComboBox& presetSlotBox (Editor& e) { return e.presetSlotBox; }
    static juce::TextEditor& presetNameEditor (Editor& e) { return e.presetNameEditor; }
    static juce::TextButton& infoButton (Editor& e) { return e.infoButton; }
    static EditorUiLookAndFeel& uiLookAndFeel (Editor& e) { return e.uiLookAndFeel; }
    static EditorKnobLookAndFeel& knobLookAndFeel (Editor& e) { return e.knobLookAndFeel; }
};

namespace editorFixtures
{
    using View = EditorTestAccess::View;

    // The window sizes every layout check runs at: the design's own, the largest and the smallest.
    inline const juce::Point<int> referenceSizes[] { { 1080, 732 }, { 1680, 1140 }, { 900, 620 } };
    // Lists every View in declaration order, so a parameterised test covers each one once.
    inline constexpr View allViews[] { View::basic, View::advanced, View::engine,  View::output,
                                       View::eq,    View::reverb,   View::control, View::overlay };

    inline const char* viewName (View view)
    {
        // Must follow the order of View's enumerators, because the lookup indexes this array by
        // the enum's integer value.
        constexpr const char* names[] { "basic", "advanced", "engine", "output", "eq", "reverb", "control", "overlay" };
        return names[(int) view];
    }

    // Names the cases of a test run over every size and view.
    inline std::string sizeAndViewName (const ::testing::TestParamInfo<std::tuple<juce::Point<int>, View>>& test)
    {
        // Size {1080, 732} with View::eq gives "1080x732_eq", which uses only characters that
        // gtest accepts in a test name.
        const auto size = std::get<0> (test.param);
        return std::to_string (size.x) + "x" + std::to_string (size.y) + "_" + viewName (std::get<1> (test.param));
    }

    // Runs the message loop on this (the message) thread for a while.
    inline void pumpMessages (int milliseconds)
    {
        // The deadline is taken from the millisecond counter; for 50 ms starting at counter value
        // 1000, the loop runs until the counter reaches 1050.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        // Runs one message at a time and sleeps 1 ms when the queue is empty, so the loop always
        // lasts the full time rather than ending when the queue runs dry.
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // A mouse event on a component, as the framework would deliver it.
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                          juce::ModifierKeys modifiers, bool dragged = false,
                                          juce::Point<float> downPosition = {})
    {
        // One timestamp serves as both the event time and the mouse-down time.
        const auto now = juce::Time::getCurrentTime();
        // Default pressure and zero orientation, rotation and tilt. The component is both the
        // event component and the originator, the click count is 1, and the mouse-down position
        // equals the event position unless the event is marked as dragged.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, dragged ? downPosition : position, now, 1, dragged);
    }

    // The centre in the component's own coordinates, not its parent's.
    inline juce::MouseEvent mouseEventAtCentre (juce::Component& component, juce::ModifierKeys modifiers)
    {
        return mouseEventAt (component, component.getLocalBounds().getCentre().toFloat(), modifiers);
    }

    // Presses and releases the left button over a component.
    inline void click (juce::Component& component, juce::ModifierKeys extraModifiers = {})
    {
        // The press carries the left button plus any extra keys; the release carries only the
        // extra keys.
        const auto down = juce::ModifierKeys (extraModifiers.getRawFlags() | juce::ModifierKeys::leftButtonModifier);
        // Calls the handlers directly, with no hit testing, so this clicks even a hidden or
        // covered control; use clickInWindow to click as the window would.
        component.mouseDown (mouseEventAtCentre (component, down));
        component.mouseUp (mouseEventAtCentre (component, extraModifiers));
    }

    inline juce::RangedAudioParameter& parameter (LiveMasterProcessor& processor, const juce::String& id)
    {
        // Looked up by ID in the processor's parameter tree.
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // The microphone selector's item identifier for a microphone: its choice index plus one.
    inline int microphoneItemId (Microphone microphone) noexcept
    {
        // Choice index 0 becomes item ID 1; a ComboBox reserves ID 0 to mean no selection.
        return toIndex (microphone) + 1;
    }

    // A choice's normalised value: the items spread evenly over 0..1.
    template <typename Choice>
    float normalisedChoice (Choice choice) noexcept
    {
        // For a choice whose plain value is 2, out of 5 choices, this gives 2 / 4 = 0.5, so the
        // first choice maps to 0 and the last to 1.
        return plainValueOf (choice) / (float) (numChoices<Choice> - 1);
    }

    inline float plainValue (LiveMasterProcessor& processor, const juce::String& id)
    {
        // The raw value is the plain value, not the normalised one, read atomically.
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // Clicks the middle of a control where the window shows it, through whatever the window has at
    // that point, as a user's click would land: it fails when the control is hidden, outside the
    // window or covered by another.
    inline void clickInWindow (LiveMasterProcessorEditor& editor, juce::Component& control)
    {
        // A hidden editor finds no component at any point, so it must be made visible before hit
        // testing.
        editor.setVisible (true);
        // Bounds in the parent are in editor coordinates only when the control is a direct child
        // of the editor.
        const auto centre = control.getBoundsInParent().getCentre();
        // Returns the topmost visible component at that point, which may be a child of the
        // control.
        auto* target = editor.getComponentAt (centre);
        // In a void helper a failed ASSERT returns only from this function; the calling test still
        // goes on and must check HasFatalFailure() if it needs to stop.
        ASSERT_TRUE (target != nullptr && (target == &control || control.isParentOf (target)))
            << "something else lies over the control at " << centre.toString();

        // The click point is converted into the coordinates of the component that actually
        // receives the events.
        const auto local = target->getLocalPoint (&editor, centre.toFloat());
        target->mouseDown (mouseEventAt (*target, local, juce::ModifierKeys::leftButtonModifier));
        target->mouseUp (mouseEventAt (*target, local, {}));
    }

    // Types into a text field as the keyboard would.
    inline void typeText (juce::TextEditor& field, const juce::String& text)
    {
        // Each character is sent as a key press whose key code and text character are that
        // character, with no modifiers.
        for (auto character : text)
            field.keyPressed (juce::KeyPress ((int) character, {}, character));
    }

    inline void selectAllAndType (juce::TextEditor& field, const juce::String& text)
    {
        // Command-A selects everything first, so the typed text replaces the field's contents
        // rather than being added to them.
        field.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (field, text);
    }

    // Runs only the messages already waiting, such as the editor's deferred calls.
    inline void dispatchPendingMessages()
    {
        // Stops as soon as the queue is empty, but messages posted while it runs are also run, so
        // a handler that posts again every time keeps the loop going.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Runs the processor's own calibration and input analysis over silent blocks, so that the window
    // is shown a run part of the way through, or its end, just as the audio thread leaves them.
    class MeasurementRun
    {
    public:
        // The fixed rate used both to prepare the processor and to turn seconds into frame counts.
        static constexpr double sampleRate = 44100.0;
        // Blocks are at most this long; the last block of a run can be shorter.
        static constexpr int blockSize = 512;

        explicit MeasurementRun (LiveMasterProcessor& processorToRun)
            : processor (processorToRun)
        {
            // The processor is prepared in the constructor, so every later processBlock call sees
            // a prepared processor.
            processor.prepareToPlay (sampleRate, blockSize);
        }

        // Starts a calibration unless one runs, then processes until the given share of it is done;
        // a share of 1 ends it. A run just started has done one frame, which no bar shows.
        void calibrateTo (float share)
        {
            // While a calibration is running, its start frame is kept, so later shares are
            // measured from the same first frame.
            if (! processor.isCalibrating())
            {
                processor.requestCalibration();
                // The start is recorded as a count of frames processed since the processor was
                // prepared.
                calibrationStart = framesProcessed;
            }

            runTo (share, measurement::calibrationSeconds, calibrationStart);
        }

        // Works like calibrateTo, but for the input analysis and its own length.
        void analyseTo (float share)
        {
            if (! processor.isAnalyzing())
            {
                processor.requestAnalysis();
                analysisStart = framesProcessed;
            }

            runTo (share, measurement::analysisSeconds, analysisStart);
        }

        // The last frame before the run would end: its progress is as near 1 as a running one gets.
        void calibrateToLastFrame() { runToFrame (measurement::calibrationSeconds, calibrationStart, -1); }

    private:
        // Works out the target frame inside a run and processes up to it.
        void runTo (float share, float seconds, juce::int64 start)
        {
            // The run's length in frames, taken from the shared measurement rule.
            const auto total = measurement::runLength (sampleRate, seconds);
            // For a total of T frames, share 0.5 targets round(0.5 × T); share 0 is clamped to
            // frame 1, and any share above 1 is clamped to T.
            const auto target = juce::jlimit (1, total, juce::roundToInt (share * (float) total));
            // If the count has already passed the target, the frame count is zero or negative and
            // nothing is processed.
            process (start + target - framesProcessed);
        }

        void runToFrame (float seconds, juce::int64 start, int offsetFromEnd)
        {
            // An offset of -1 stops one frame short of the run's full length.
            process (start + measurement::runLength (sampleRate, seconds) + offsetFromEnd - framesProcessed);
        }

        void process (juce::int64 frames)
        {
            // The stereo buffer is allocated once at full block size and then only resized within
            // that size.
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            while (frames > 0)
            {
                const auto length = (int) juce::jmin ((juce::int64) blockSize, frames);
                // The resize keeps the allocation and discards the old content; clear() then makes
                // the block silent, so the processor only ever sees zeros.
                block.setSize (2, length, false, false, true);
                block.clear();
                processor.processBlock (block, midi);
                // Subtracting the length actually processed keeps framesProcessed exact even when
                // the last block is short.
                frames -= length;
                framesProcessed += length;
            }
        }

        LiveMasterProcessor& processor;
        // All of these are frame positions on one count that starts from prepareToPlay.
        juce::int64 framesProcessed = 0, calibrationStart = 0, analysisStart = 0;
    };

    // A processor with its editor open; the editor goes first, as the framework closes it.
    struct EditorFixture : ::testing::Test
    {
        // The editor is made in SetUp, after the processor member has been constructed.
        void SetUp() override { editor = std::make_unique<LiveMasterProcessorEditor> (processor); }
        // Resetting here destroys the editor before the processor, which is declared first and so
        // is destroyed last anyway.
        void TearDown() override { editor = nullptr; }

        LiveMasterProcessor processor;
        std::unique_ptr<LiveMasterProcessorEditor> editor;
    };

    // The editor in a window of its own, which can take keyboard focus and records repaints.
    struct WindowedEditorFixture : EditorFixture
    {
        // The steps run in order: base setup creates the editor, sizeEditor gives it a size, and
        // only then is the window built around it.
        void SetUp() override
        {
            EditorFixture::SetUp();
            sizeEditor();
            window = std::make_unique<RecordingWindow> (*editor);
        }

        // Gives the editor its size before the window around it is made.
        virtual void sizeEditor() {}

        void TearDown() override
        {
            // The window holds a reference to the editor, so it must be destroyed before the base
            // TearDown destroys the editor.
            window = nullptr;
            EditorFixture::TearDown();
        }

        // Created in SetUp and reset first in TearDown.
        std::unique_ptr<RecordingWindow> window;
    };
} // namespace editorFixtures
