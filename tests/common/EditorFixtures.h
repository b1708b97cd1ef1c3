#pragma once

#include "editor/LiveMasterProcessorEditor.h"

#include "RecordingWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The framework's own step of its message loop (a plug-in build has no modal loops to call).
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Reaches the editor's controls by name for the tests. The tables here are the tests' own account
// of which control is bound to which parameter.
struct EditorTestAccess
{
    using Editor = LiveMasterProcessorEditor;

    enum class SliderKind
    {
        smallKnob,
        largeKnob,
        bar
    };

    struct SliderBinding
    {
        const char* name;
        juce::Slider* slider;
        const char* parameterID;
        SliderKind kind;
    };

    struct ButtonBinding
    {
        const char* name;
        juce::Button* button;
        const char* parameterID;
    };

    struct SelectorBinding
    {
        const char* name;
        juce::ComboBox* box;
        const char* parameterID;
    };

    static std::vector<SliderBinding> sliders (Editor& e)
    {
        constexpr auto small = SliderKind::smallKnob, large = SliderKind::largeKnob, bar = SliderKind::bar;

        return {
            { "gateKnob", &e.gateKnob, "gate", small },
            { "smackKnob", &e.smackKnob, "smack", small },
            { "loudnessKnob", &e.loudnessKnob, "loudness", small },
            { "widthKnob", &e.widthKnob, "width", small },
            { "airKnob", &e.airKnob, "air", small },
            { "smartKnob", &e.smartKnob, "smart", small },
            { "liveKnob", &e.liveKnob, "live", small },
            { "flavourKnob", &e.flavourKnob, "flavour", small },
            { "beastKnob", &e.beastKnob, "beast", large },
            { "subKnob", &e.subKnob, "sub", large },
            { "detailKnob", &e.detailKnob, "detail", large },
            { "adaptMixSlider", &e.adaptMixSlider, "adaptmix", bar },
            { "inputGainSlider", &e.inputGainSlider, "inputgain", bar },
            { "eqLowSlider", &e.eqLowSlider, "eqlow", bar },
            { "eqMidSlider", &e.eqMidSlider, "eqmid", bar },
            { "eqHighSlider", &e.eqHighSlider, "eqhigh", bar },
            { "outputGainSlider", &e.outputGainSlider, "outputgain", bar },
            { "limiterCeilingSlider", &e.limiterCeilingSlider, "limiterceiling", bar },
            { "liveReverbDecaySlider", &e.liveReverbDecaySlider, "revlivedecay", bar },
            { "liveReverbPredelaySlider", &e.liveReverbPredelaySlider, "revlivepredelay", bar },
            { "liveReverbDampingSlider", &e.liveReverbDampingSlider, "revlivedamping", bar },
            { "liveReverbLowCutSlider", &e.liveReverbLowCutSlider, "revlivelowcut", bar },
            { "liveReverbAmountSlider", &e.liveReverbAmountSlider, "live", bar },
            { "liveReverbWidthSlider", &e.liveReverbWidthSlider, "revlivewidth", bar },
            { "liveReverbDuckSlider", &e.liveReverbDuckSlider, "revducklive", bar },
            { "flavourReverbDecaySlider", &e.flavourReverbDecaySlider, "revflavourdecay", bar },
            { "flavourReverbPredelaySlider", &e.flavourReverbPredelaySlider, "revflavourpredelay", bar },
            { "flavourReverbDampingSlider", &e.flavourReverbDampingSlider, "revflavourdamping", bar },
            { "flavourReverbLowCutSlider", &e.flavourReverbLowCutSlider, "revflavourlowcut", bar },
            { "flavourReverbAmountSlider", &e.flavourReverbAmountSlider, "flavour", bar },
            { "flavourReverbWidthSlider", &e.flavourReverbWidthSlider, "revflavourwidth", bar },
            { "flavourReverbDuckSlider", &e.flavourReverbDuckSlider, "revduckflavour", bar },
            { "antiPopBlendSlider", &e.antiPopBlendSlider, "antipoppct", bar },
            { "makeupBlendSlider", &e.makeupBlendSlider, "makeuppct", bar },
            { "subHarmBlendSlider", &e.subHarmBlendSlider, "subharmpct", bar },
            { "adaptMixBlendSlider", &e.adaptMixBlendSlider, "adaptmix", bar },
            { "transientAttackSlider", &e.transientAttackSlider, "transientattack", bar },
            { "transientSustainSlider", &e.transientSustainSlider, "transientsustain", bar },
            { "eqBlendSlider", &e.eqBlendSlider, "eqpct", bar },
            { "dynBlendSlider", &e.dynBlendSlider, "dynpct", bar },
            { "satBlendSlider", &e.satBlendSlider, "satpct", bar },
            { "revBlendSlider", &e.revBlendSlider, "revpct", bar },
            { "widthBlendSlider", &e.widthBlendSlider, "widpct", bar },
            { "limBlendSlider", &e.limBlendSlider, "limpct", bar },
            { "notch1Slider", &e.notch1Slider, "fbfreq1", bar },
            { "notch2Slider", &e.notch2Slider, "fbfreq2", bar },
            { "notch3Slider", &e.notch3Slider, "fbfreq3", bar },
        };
    }

    static std::vector<ButtonBinding> toggles (Editor& e)
    {
        return {
            { "bypassButton", &e.bypassButton, "bypass" },
            { "voiceModeButton", &e.voiceModeButton, "voicemode" },
            { "wildcardButton", &e.wildcardButton, "wildcardmode" },
            { "wildcardHybridButton", &e.wildcardHybridButton, "wildcardhybridfx" },
            { "cuppedMicButton", &e.cuppedMicButton, "cupped" },
            { "popFilterButton", &e.popFilterButton, "popfilter" },
            { "learnPercussionButton", &e.learnPercussionButton, "adaptivehit" },
            { "autoGainButton", &e.autoGainButton, "autogain" },
            { "meterButton", &e.meterButton, "loudnessmeter" },
            { "eqModuleButton", &e.eqModuleButton, "eqon" },
            { "dynModuleButton", &e.dynModuleButton, "dynamicson" },
            { "satModuleButton", &e.satModuleButton, "saturationon" },
            { "revModuleButton", &e.revModuleButton, "reverbon" },
            { "widthModuleButton", &e.widthModuleButton, "widthon" },
            { "limModuleButton", &e.limModuleButton, "limiteron" },
            { "linearPhaseButton", &e.linearPhaseButton, "lineareq" },
            { "gateOnButton", &e.gateOnButton, "gateknobon" },
            { "smackOnButton", &e.smackOnButton, "smackknobon" },
            { "punchOnButton", &e.punchOnButton, "punchknobon" },
            { "loudOnButton", &e.loudOnButton, "loudknobon" },
            { "widthOnButton", &e.widthOnButton, "widthknobon" },
            { "airOnButton", &e.airOnButton, "airknobon" },
            { "smartOnButton", &e.smartOnButton, "smartknobon" },
            { "liveOnButton", &e.liveOnButton, "liveknobon" },
            { "flavourOnButton", &e.flavourOnButton, "flavourknobon" },
            { "beastOnButton", &e.beastOnButton, "beastknobon" },
            { "subOnButton", &e.subOnButton, "subknobon" },
            { "detailOnButton", &e.detailOnButton, "detailknobon" },
        };
    }

    static std::vector<SelectorBinding> selectors (Editor& e)
    {
        return {
            { "speakerBox", &e.speakerBox, "speaker" },
            { "outputPadBox", &e.outputPadBox, "output" },
            { "lookaheadBox", &e.lookaheadBox, "lookahead" },
            { "responseProfileBox", &e.responseProfileBox, "responseprofile" },
            { "outputTargetBox", &e.outputTargetBox, "outputtarget" },
            { "mixModeBox", &e.mixModeBox, "mixmode" },
            { "venueBox", &e.venueBox, "venue" },
        };
    }

    static juce::Slider& slider (Editor& e, const juce::String& name)
    {
        for (const auto& binding : sliders (e))
            if (name == binding.name)
                return *binding.slider;

        ADD_FAILURE() << "no slider " << name;
        return e.gateKnob;
    }

    struct NamedControl
    {
        const char* name;
        juce::Component* component;
    };

    // Every control the editor owns, in declaration order.
    static std::vector<NamedControl> controls (Editor& e)
    {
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
        auto* b = dynamic_cast<juce::Button*> (&control (e, name));
        EXPECT_NE (b, nullptr) << name;
        return b != nullptr ? *b : e.advancedButton;
    }

    // The views a user can reach, each with the page it opens.
    enum class View
    {
        basic,
        advanced,
        engine,
        output,
        eq,
        reverb,
        control,
        overlay
    };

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
        e.advancedView = view != View::basic;
        e.advancedButton.setToggleState (e.advancedView, juce::dontSendNotification);
        e.activeModule = (int) (overlay ? pageUnderOverlay : pageOf (view));
        e.infoOverlayOpen = overlay;
        e.infoButton.setToggleState (overlay, juce::dontSendNotification);
        e.changelogOpen = false;
        e.refreshControlStates();
    }

    // Opens the first view that shows a control, so that it can be clicked as a user would; false
    // when no view shows it.
    static bool showControl (Editor& e, juce::Component& c)
    {
        for (auto view :
             { View::basic, View::advanced, View::engine, View::output, View::eq, View::reverb, View::control })
        {
            showView (e, view);

            if (c.isVisible())
                return true;
        }

        return false;
    }

    static void tick (Editor& e) { e.timerCallback(); }
    static void refreshControlStates (Editor& e) { e.refreshControlStates(); }

    // What the view state members hold.
    struct ViewState
    {
        bool advancedView, infoOverlayOpen, changelogOpen, calibrationHelpOpen;
        int activeModule;
        juce::String statusMessage, calibrationStatusText;
        int statusTicks;
        std::array<float, 3> hitFlash;
        float displayLevel, wavePhase, uiScale;
        int uiOffsetX, uiOffsetY;
    };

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

    static void setStatusTicks (Editor& e, int ticks) { e.statusTicks = ticks; }
    static void setDisplayLevel (Editor& e, float level, float phase)
    {
        e.displayLevel = level;
        e.wavePhase = phase;
    }

    static void setStatus (Editor& e, const juce::String& message, int ticks)
    {
        e.statusMessage = message;
        e.statusTicks = ticks;
    }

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
        showView (e, View::overlay);
        e.changelogOpen = true;
        e.refreshControlStates();
    }

    static juce::Rectangle<int> takeRow (int rowHeight, juce::Rectangle<int>& area)
    {
        return Editor::takeRow (rowHeight, area);
    }

    static void drawGuideEntry (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& title,
                                const juce::String& body)
    {
        Editor::drawGuideEntry (g, row, title, body);
    }

    static int timerInterval (Editor& e) { return e.getTimerInterval(); }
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
    // Runs the message loop on this (the message) thread for a while.
    inline void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // A mouse event on a component, as the framework would deliver it.
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                          juce::ModifierKeys modifiers, bool dragged = false,
                                          juce::Point<float> downPosition = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, dragged ? downPosition : position, now, 1, dragged);
    }

    inline juce::MouseEvent mouseEventAtCentre (juce::Component& component, juce::ModifierKeys modifiers)
    {
        return mouseEventAt (component, component.getLocalBounds().getCentre().toFloat(), modifiers);
    }

    // Presses and releases the left button over a component.
    inline void click (juce::Component& component, juce::ModifierKeys extraModifiers = {})
    {
        const auto down = juce::ModifierKeys (extraModifiers.getRawFlags() | juce::ModifierKeys::leftButtonModifier);
        component.mouseDown (mouseEventAtCentre (component, down));
        component.mouseUp (mouseEventAtCentre (component, extraModifiers));
    }

    inline juce::RangedAudioParameter& parameter (LiveMasterProcessor& processor, const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    inline float plainValue (LiveMasterProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // Clicks the middle of a control where the window shows it, through whatever the window has at
    // that point, as a user's click would land: it fails when the control is hidden, outside the
    // window or covered by another.
    inline void clickInWindow (LiveMasterProcessorEditor& editor, juce::Component& control)
    {
        editor.setVisible (true);
        const auto centre = control.getBoundsInParent().getCentre();
        auto* target = editor.getComponentAt (centre);
        ASSERT_TRUE (target != nullptr && (target == &control || control.isParentOf (target)))
            << "something else lies over the control at " << centre.toString();

        const auto local = target->getLocalPoint (&editor, centre.toFloat());
        target->mouseDown (mouseEventAt (*target, local, juce::ModifierKeys::leftButtonModifier));
        target->mouseUp (mouseEventAt (*target, local, {}));
    }

    // Types into a text field as the keyboard would.
    inline void typeText (juce::TextEditor& field, const juce::String& text)
    {
        for (auto character : text)
            field.keyPressed (juce::KeyPress ((int) character, {}, character));
    }

    inline void selectAllAndType (juce::TextEditor& field, const juce::String& text)
    {
        field.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (field, text);
    }

    // Runs only the messages already waiting, such as the editor's deferred calls.
    inline void dispatchPendingMessages ()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // A processor with its editor open; the editor goes first, as the framework closes it.
    struct EditorFixture : ::testing::Test
    {
        void SetUp () override { editor = std::make_unique<LiveMasterProcessorEditor> (processor); }
        void TearDown () override { editor = nullptr; }

        LiveMasterProcessor processor;
        std::unique_ptr<LiveMasterProcessorEditor> editor;
    };

    // The editor in a window of its own, which can take keyboard focus and records repaints.
    struct WindowedEditorFixture : EditorFixture
    {
        void SetUp () override
        {
            EditorFixture::SetUp();
            window = std::make_unique<RecordingWindow> (*editor);
        }

        void TearDown () override
        {
            window = nullptr;
            EditorFixture::TearDown();
        }

        std::unique_ptr<RecordingWindow> window;
    };
} // namespace editorFixtures
