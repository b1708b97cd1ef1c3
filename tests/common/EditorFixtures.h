#pragma once

#include "editor/LiveMasterProcessorEditor.h"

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

    // A processor with its editor open; the editor goes first, as the framework closes it.
    struct EditorFixture : ::testing::Test
    {
        void SetUp () override { editor = std::make_unique<LiveMasterProcessorEditor> (processor); }
        void TearDown () override { editor = nullptr; }

        LiveMasterProcessor processor;
        std::unique_ptr<LiveMasterProcessorEditor> editor;
    };
} // namespace editorFixtures
