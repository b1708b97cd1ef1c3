// The macro knobs and every bar slider: their styles, tooltips and bindings.

#include "editor/LiveMasterProcessorEditor.h"

namespace
{
    // Matches knobTextEnabled in the control-state code, so a newly styled knob starts out looking
    // enabled.
    constexpr juce::uint32 knobValueTextColour = 0xffeceff5;
    constexpr int barTextBoxWidth = 76, barTextBoxHeight = 22;
    constexpr int blendTextBoxWidth = 56, blendTextBoxHeight = 24;

    // Shared by the live and flavour width sliders.
    const juce::String reverbWidthTooltip = "Stereo width for this reverb tail only (0% = mono tail, 100% = widest). "
                                            "Independent from the main WIDTH control.";
} // namespace

// Skips setLookAndFeel when it would change nothing. The component does not own the look-and-feel,
// so it must outlive its use by the component.
void LiveMasterProcessorEditor::useKnobLookAndFeel (juce::Component& component, juce::LookAndFeel& lookAndFeelToUse)
{
    if (&component.getLookAndFeel() != &lookAndFeelToUse)
        component.setLookAndFeel (&lookAndFeelToUse);
}

// The attachment keeps the slider and the parameter in step both ways for as long as it stays in
// sliderAttachments; the parameter ID must exist in processorRef.parameters.
void LiveMasterProcessorEditor::bindSlider (juce::Slider& slider, const char* parameterID)
{
    sliderAttachments.add (new SliderAttachment (processorRef.parameters, parameterID, slider));
}

// A large knob gets a wider text box and needs 210 px of drag for its full 0–1 range instead of
// 180. The scroll wheel is off, so scrolling over a knob never changes it.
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

// Styles the knob, adds it and binds it last, in that order.
void LiveMasterProcessorEditor::addMacroKnob (juce::Slider& knob, const char* parameterID, bool large)
{
    styleMacroKnob (knob, knobLookAndFeel, large);
    addAndMakeVisible (knob);
    bindSlider (knob, parameterID);
}

// An empty suffix leaves the slider's current suffix as it is, unlike addReverbSlider, which
// always clears it.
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

// Styles and adds the slider without binding it; addReverbSliders binds each one after the whole
// table has been styled.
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

// Each blend slider runs over a normalised 0–1 range with no step.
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
    addMacroKnob (gateKnob, ids::macro::gate, false);
    addMacroKnob (smackKnob, ids::macro::smack, false);
    addMacroKnob (loudnessKnob, ids::macro::loudness, false);
    addMacroKnob (widthKnob, ids::macro::width, false);
    addMacroKnob (airKnob, ids::macro::air, false);
    // Only the AIR knob gets a tooltip among the small knobs.
    airKnob.setTooltip ("High shelf brightness plus a level-aware harmonic exciter on very highs (~9.8 kHz+); "
                        "quiets down when there is little real HF signal so hiss does not get exaggerated.");
    addMacroKnob (smartKnob, ids::macro::smart, false);
    addMacroKnob (liveKnob, ids::macro::live, false);
    addMacroKnob (flavourKnob, ids::macro::flavour, false);
}

void LiveMasterProcessorEditor::addLargeMacroKnobs()
{
    addMacroKnob (beastKnob, ids::macro::beast, true);
    addMacroKnob (subKnob, ids::macro::sub, true);
    addMacroKnob (detailKnob, ids::macro::detail, true);
}

void LiveMasterProcessorEditor::addInputBars()
{
    // adaptMix is also bound to adaptMixBlendSlider on the CONTROL page, so the two sliders drive
    // one parameter and follow each other.
    addBar (adaptMixSlider, 0.0, 1.0, 0.001, 2, {}, ids::engine::adaptMix);
    addBar (inputGainSlider, -18.0, 18.0, 0.01, 1, " dB", ids::input::gain);
    addBar (eqLowSlider, -12.0, 12.0, 0.01, 1, " dB", ids::tone::low);
    addBar (eqMidSlider, -12.0, 12.0, 0.01, 1, " dB", ids::tone::mid);
    addBar (eqHighSlider, -12.0, 12.0, 0.01, 1, " dB", ids::tone::high);
}

void LiveMasterProcessorEditor::addOutputBars()
{
    // Neither output bar gets a suffix, so any suffix set elsewhere is kept.
    addBar (outputGainSlider, -24.0, 12.0, 0.01, 1, {}, ids::output::gain);
    addBar (limiterCeilingSlider, -6.0, 0.0, 0.01, 1, {}, ids::output::limiterCeiling);
}

void LiveMasterProcessorEditor::addReverbSliders()
{
    // Holds a reference to an editor member, so the table below is only valid while this call
    // runs.
    struct ReverbSlider
    {
        juce::Slider& slider;
        double minimum, maximum, step;
    };

    // Fourteen sliders, each live setting paired with the matching flavour setting, with the two
    // duck sliders last.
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

    bindSlider (liveReverbDecaySlider, ids::reverb::liveDecay);
    bindSlider (liveReverbPredelaySlider, ids::reverb::livePreDelay);
    bindSlider (liveReverbDampingSlider, ids::reverb::liveDamping);
    bindSlider (liveReverbLowCutSlider, ids::reverb::liveLowCut);
    bindSlider (liveReverbWidthSlider, ids::reverb::liveWidth);
    // The live and flavour amount sliders share the LIVE and FLAVOUR macro parameters with
    // liveKnob and flavourKnob, so each slider moves with its knob.
    bindSlider (liveReverbAmountSlider, ids::macro::live);
    bindSlider (flavourReverbDecaySlider, ids::reverb::flavourDecay);
    bindSlider (flavourReverbPredelaySlider, ids::reverb::flavourPreDelay);
    bindSlider (flavourReverbDampingSlider, ids::reverb::flavourDamping);
    bindSlider (flavourReverbLowCutSlider, ids::reverb::flavourLowCut);
    bindSlider (flavourReverbWidthSlider, ids::reverb::flavourWidth);
    bindSlider (flavourReverbAmountSlider, ids::macro::flavour);
    bindSlider (liveReverbDuckSlider, ids::reverb::duckLive);
    bindSlider (flavourReverbDuckSlider, ids::reverb::duckFlavour);
}

void LiveMasterProcessorEditor::addPathBlendSliders()
{
    addBlendSlider (antiPopBlendSlider, ids::amount::antiPop,
                    "Anti-pop high-pass (~35 Hz) blend toward dry. Lower = retain more low-end transients.");
    addBlendSlider (makeupBlendSlider, ids::amount::makeup,
                    "Scales dynamics body + loudness makeup gain toward unity. Tame macro loudness boosts.");
    addBlendSlider (subHarmBlendSlider, ids::amount::subHarmonics,
                    "Harmonic enhancement under the SUB macro: 100% follows Sub knob harmonic amount.");
    // The second binding of adaptMix, alongside adaptMixSlider on the ENGINE page.
    addBlendSlider (adaptMixBlendSlider, ids::engine::adaptMix,
                    "Adaptive Hit modulation depth (duplicate of ENGINE). Only active when Adaptive Hit is on.");
}

void LiveMasterProcessorEditor::addTransientSliders()
{
    // Both transient sliders are enabled by the PUNCH knob switch in refreshControlStates, not by
    // a module switch.
    addBlendSlider (transientAttackSlider, ids::macro::transientAttack,
                    "Boosts low-band attack energy in the first ~20 ms (follower release). Up to +15 dB at 100%.");
    addBlendSlider (transientSustainSlider, ids::macro::transientSustain,
                    "Controls perceived decay length after the transient: lower = shorter, drier tail (combine "
                    "with high Attack for a very tight slap); higher = longer body.");
}

void LiveMasterProcessorEditor::addChainBlendSliders()
{
    // Each chain blend slider is enabled in refreshControlStates by its module switch together
    // with modulesEnabled.
    addBlendSlider (eqBlendSlider, ids::amount::eq,
                    "EQ path blend (percentage). Maps how much shaping from the EQ chain is applied; 100% = full.");
    addBlendSlider (dynBlendSlider, ids::amount::dynamics,
                    "Multiband dynamics + tone compressor blend. 100% = full processed.");
    addBlendSlider (satBlendSlider, ids::amount::saturation, "Beast saturation blend (when Beast mode is active).");
    addBlendSlider (revBlendSlider, ids::amount::reverb,
                    "Reverb wet blend (both Live and Flavour busses scale with this).");
    addBlendSlider (widthBlendSlider, ids::amount::width, "Stereo width processing blend.");
    addBlendSlider (limBlendSlider, ids::amount::limiter,
                    "Limiter stage blend when LIMITER is on (dry vs clipped). Ignored when limiter is off (safety "
                    "clip still applies).");
}

void LiveMasterProcessorEditor::addNotchSliders()
{
    // Only the look-and-feel is set here; the notch sliders' style and range are not set by this
    // helper.
    useKnobLookAndFeel (notch1Slider, knobLookAndFeel);
    useKnobLookAndFeel (notch2Slider, knobLookAndFeel);
    useKnobLookAndFeel (notch3Slider, knobLookAndFeel);
    addAndMakeVisible (notch1Slider);
    addAndMakeVisible (notch2Slider);
    addAndMakeVisible (notch3Slider);
    // Each notch slider is bound through its own slot with bindControlSlider instead of
    // bindSlider.
    bindControlSlider (notch1Slot, notch1Slider, ids::input::feedbackFrequency1);
    bindControlSlider (notch2Slot, notch2Slider, ids::input::feedbackFrequency2);
    bindControlSlider (notch3Slot, notch3Slider, ids::input::feedbackFrequency3);
}
