// The macro knobs and every bar slider: their styles, tooltips and bindings.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    constexpr juce::uint32 knobValueTextColour = 0xffeceff5;
    constexpr int barTextBoxWidth = 76, barTextBoxHeight = 22;
    constexpr int blendTextBoxWidth = 56, blendTextBoxHeight = 24;

    const juce::String reverbWidthTooltip = "Stereo width for this reverb tail only (0% = mono tail, 100% = widest). "
                                            "Independent from the main WIDTH control.";
} // namespace

void LiveMasterProcessorEditor::useKnobLookAndFeel (juce::Component& component, juce::LookAndFeel& lookAndFeelToUse)
{
    if (&component.getLookAndFeel() != &lookAndFeelToUse)
        component.setLookAndFeel (&lookAndFeelToUse);
}

void LiveMasterProcessorEditor::bindSlider (juce::Slider& slider, const char* parameterID)
{
    sliderAttachments.add (new SliderAttachment (processorRef.parameters, parameterID, slider));
}

void LiveMasterProcessorEditor::styleMacroKnob (juce::Slider& knob, juce::LookAndFeel& lookAndFeelToUse, bool large)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (0.0, 1.0, 0.0);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, large ? 78 : 56, large ? 24 : 20);
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (knobValueTextColour));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setMouseDragSensitivity (large ? 210 : 180);
    knob.setNumDecimalPlacesToDisplay (0);
    knob.setScrollWheelEnabled (false);
    useKnobLookAndFeel (knob, lookAndFeelToUse);
}

void LiveMasterProcessorEditor::addMacroKnob (juce::Slider& knob, const char* parameterID, bool large)
{
    styleMacroKnob (knob, knobLookAndFeel, large);
    addAndMakeVisible (knob);
    bindSlider (knob, parameterID);
}

void LiveMasterProcessorEditor::addBar (juce::Slider& bar, double minimum, double maximum, double step, int decimals,
                                        const juce::String& suffix, const char* parameterID)
{
    useKnobLookAndFeel (bar, knobLookAndFeel);
    bar.setSliderStyle (juce::Slider::LinearHorizontal);
    bar.setTextBoxStyle (juce::Slider::TextBoxRight, false, barTextBoxWidth, barTextBoxHeight);
    bar.setRange (minimum, maximum, step);
    bar.setNumDecimalPlacesToDisplay (decimals);

    if (suffix.isNotEmpty())
        bar.setTextValueSuffix (suffix);

    addAndMakeVisible (bar);
    bindSlider (bar, parameterID);
}

void LiveMasterProcessorEditor::addReverbSlider (juce::Slider& slider, double minimum, double maximum, double step)
{
    useKnobLookAndFeel (slider, knobLookAndFeel);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, barTextBoxWidth, barTextBoxHeight);
    slider.setRange (minimum, maximum, step);
    slider.setNumDecimalPlacesToDisplay (0);
    slider.setTextValueSuffix ({});
    addAndMakeVisible (slider);
}

void LiveMasterProcessorEditor::addBlendSlider (juce::Slider& slider, const char* parameterID,
                                                const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, blendTextBoxWidth, blendTextBoxHeight);
    slider.setRange (0.0, 1.0, 0.0);
    slider.setTooltip (tooltip);
    useKnobLookAndFeel (slider, knobLookAndFeel);
    addAndMakeVisible (slider);
    bindSlider (slider, parameterID);
}

//==============================================================================
void LiveMasterProcessorEditor::addSmallMacroKnobs()
{
    addMacroKnob (gateKnob, "gate", false);
    addMacroKnob (smackKnob, "smack", false);
    addMacroKnob (loudnessKnob, "loudness", false);
    addMacroKnob (widthKnob, "width", false);
    addMacroKnob (airKnob, "air", false);
    airKnob.setTooltip ("High shelf brightness plus a level-aware harmonic exciter on very highs (~9.8 kHz+); "
                        "quiets down when there is little real HF signal so hiss does not get exaggerated.");
    addMacroKnob (smartKnob, "smart", false);
    addMacroKnob (liveKnob, "live", false);
    addMacroKnob (flavourKnob, "flavour", false);
}

void LiveMasterProcessorEditor::addLargeMacroKnobs()
{
    addMacroKnob (beastKnob, "beast", true);
    addMacroKnob (subKnob, "sub", true);
    addMacroKnob (detailKnob, "detail", true);
}

void LiveMasterProcessorEditor::addInputBars()
{
    addBar (adaptMixSlider, 0.0, 1.0, 0.001, 2, {}, "adaptmix");
    addBar (inputGainSlider, -18.0, 18.0, 0.01, 1, " dB", "inputgain");
    addBar (eqLowSlider, -12.0, 12.0, 0.01, 1, " dB", "eqlow");
    addBar (eqMidSlider, -12.0, 12.0, 0.01, 1, " dB", "eqmid");
    addBar (eqHighSlider, -12.0, 12.0, 0.01, 1, " dB", "eqhigh");
}

void LiveMasterProcessorEditor::addOutputBars()
{
    addBar (outputGainSlider, -24.0, 12.0, 0.01, 1, {}, "outputgain");
    addBar (limiterCeilingSlider, -6.0, 0.0, 0.01, 1, {}, "limiterceiling");
}

void LiveMasterProcessorEditor::addReverbSliders()
{
    struct ReverbSlider
    {
        juce::Slider& slider;
        double minimum, maximum, step;
    };

    const ReverbSlider reverbSliders[] {
        { liveReverbDecaySlider, 0.3, 8.0, 0.01 },
        { liveReverbPredelaySlider, 0.0, 120.0, 0.1 },
        { liveReverbDampingSlider, 1200.0, 18000.0, 1.0 },
        { liveReverbLowCutSlider, 20.0, 600.0, 1.0 },
        { liveReverbAmountSlider, 0.0, 1.0, 0.001 },
        { liveReverbWidthSlider, 0.0, 1.0, 0.001 },
        { flavourReverbDecaySlider, 0.3, 8.0, 0.01 },
        { flavourReverbPredelaySlider, 0.0, 120.0, 0.1 },
        { flavourReverbDampingSlider, 1200.0, 18000.0, 1.0 },
        { flavourReverbLowCutSlider, 20.0, 600.0, 1.0 },
        { flavourReverbAmountSlider, 0.0, 1.0, 0.001 },
        { flavourReverbWidthSlider, 0.0, 1.0, 0.001 },
        { liveReverbDuckSlider, 0.0, 1.0, 0.001 },
        { flavourReverbDuckSlider, 0.0, 1.0, 0.001 },
    };

    for (const auto& reverbSlider : reverbSliders)
        addReverbSlider (reverbSlider.slider, reverbSlider.minimum, reverbSlider.maximum, reverbSlider.step);

    liveReverbWidthSlider.setTooltip (reverbWidthTooltip);
    flavourReverbWidthSlider.setTooltip (reverbWidthTooltip);

    bindSlider (liveReverbDecaySlider, "revlivedecay");
    bindSlider (liveReverbPredelaySlider, "revlivepredelay");
    bindSlider (liveReverbDampingSlider, "revlivedamping");
    bindSlider (liveReverbLowCutSlider, "revlivelowcut");
    bindSlider (liveReverbWidthSlider, "revlivewidth");
    bindSlider (liveReverbAmountSlider, "live");
    bindSlider (flavourReverbDecaySlider, "revflavourdecay");
    bindSlider (flavourReverbPredelaySlider, "revflavourpredelay");
    bindSlider (flavourReverbDampingSlider, "revflavourdamping");
    bindSlider (flavourReverbLowCutSlider, "revflavourlowcut");
    bindSlider (flavourReverbWidthSlider, "revflavourwidth");
    bindSlider (flavourReverbAmountSlider, "flavour");
    bindSlider (liveReverbDuckSlider, "revducklive");
    bindSlider (flavourReverbDuckSlider, "revduckflavour");
}

void LiveMasterProcessorEditor::addPathBlendSliders()
{
    addBlendSlider (antiPopBlendSlider, "antipoppct",
                    "Anti-pop high-pass (~35 Hz) blend toward dry. Lower = retain more low-end transients.");
    addBlendSlider (makeupBlendSlider, "makeuppct",
                    "Scales dynamics body + loudness makeup gain toward unity. Tame macro loudness boosts.");
    addBlendSlider (subHarmBlendSlider, "subharmpct",
                    "Harmonic enhancement under the SUB macro: 100% follows Sub knob harmonic amount.");
    addBlendSlider (adaptMixBlendSlider, "adaptmix",
                    "Adaptive Hit modulation depth (duplicate of ENGINE). Only active when Adaptive Hit is on.");
}

void LiveMasterProcessorEditor::addTransientSliders()
{
    addBlendSlider (transientAttackSlider, "transientattack",
                    "Boosts low-band attack energy in the first ~20 ms (follower release). Up to +15 dB at 100%.");
    addBlendSlider (transientSustainSlider, "transientsustain",
                    "Controls perceived decay length after the transient: lower = shorter, drier tail (combine "
                    "with high Attack for a very tight slap); higher = longer body.");
}

void LiveMasterProcessorEditor::addChainBlendSliders()
{
    addBlendSlider (eqBlendSlider, "eqpct",
                    "EQ path blend (percentage). Maps how much shaping from the EQ chain is applied; 100% = full.");
    addBlendSlider (dynBlendSlider, "dynpct", "Multiband dynamics + tone compressor blend. 100% = full processed.");
    addBlendSlider (satBlendSlider, "satpct", "Beast saturation blend (when Beast mode is active).");
    addBlendSlider (revBlendSlider, "revpct", "Reverb wet blend (both Live and Flavour busses scale with this).");
    addBlendSlider (widthBlendSlider, "widpct", "Stereo width processing blend.");
    addBlendSlider (limBlendSlider, "limpct",
                    "Limiter stage blend when LIMITER is on (dry vs clipped). Ignored when limiter is off (safety "
                    "clip still applies).");
}

void LiveMasterProcessorEditor::addNotchSliders()
{
    useKnobLookAndFeel (notch1Slider, knobLookAndFeel);
    useKnobLookAndFeel (notch2Slider, knobLookAndFeel);
    useKnobLookAndFeel (notch3Slider, knobLookAndFeel);
    addAndMakeVisible (notch1Slider);
    addAndMakeVisible (notch2Slider);
    addAndMakeVisible (notch3Slider);
    bindControlSlider (notch1Slot, notch1Slider, "fbfreq1");
    bindControlSlider (notch2Slot, notch2Slider, "fbfreq2");
    bindControlSlider (notch3Slot, notch3Slider, "fbfreq3");
}
