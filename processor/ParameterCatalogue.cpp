/*
 * Builds the plugin's parameter layout and the audio-thread snapshot of its values.
 * createParameterLayout registers each parameter with its range, default and ParameterID version
 * number, and the order of the add calls sets the parameters' order in the layout. ParameterRefs
 * then binds a CapturedValue to each parameter ID it lists, and each CapturedValue enrols itself
 * in the shared captured list while it is constructed. capture() refreshes those values in one
 * pass, and find maps a raw atomic back to its CapturedValue. Choices are read as rounded, clamped
 * indices through choiceIndexFromRaw.
 */
#include "processor/ParameterCatalogue.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // The arguments are start, end, interval and skew. An interval of 0 means no snapping, and a
    // skew of 1 means a linear control.
    const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f, 0.0f, 1.0f };
    // A skew below 1 gives more of the control's travel to the short end of the range, here short
    // decays.
    const juce::NormalisableRange<float> decayRange { 0.3f, 8.0f, 0.01f, 0.4f };
    const juce::NormalisableRange<float> preDelayRange { 0.0f, 120.0f, 0.1f, 0.55f };
    // Damping cut-offs run from 1.2 kHz to 18 kHz in 1 Hz steps, skewed toward the low end.
    const juce::NormalisableRange<float> dampingRange { 1200.0f, 18000.0f, 1.0f, 0.45f };
    const juce::NormalisableRange<float> lowCutRange { 20.0f, 600.0f, 1.0f, 0.45f };
    const juce::NormalisableRange<float> inputGainRange { -18.0f, 18.0f, 0.01f, 1.0f };
    const juce::NormalisableRange<float> outputGainRange { -24.0f, 12.0f, 0.01f, 1.0f };
    const juce::NormalisableRange<float> eqBandRange { -12.0f, 12.0f, 0.01f, 1.0f };
    // A ceiling of -6..0 dB, which outputCeilingDb compares against the target's own ceiling.
    const juce::NormalisableRange<float> ceilingRange { -6.0f, 0.0f, 0.01f, 1.0f };

    // Index 0 turns the notch off; indices 1..18 pick a frequency, so readers clamp at 18.
    const juce::StringArray notchItems { "Off",      "160 Hz",  "200 Hz",  "250 Hz",   "315 Hz",  "400 Hz",  "500 Hz",
                                         "630 Hz",   "800 Hz",  "1.0 kHz", "1.25 kHz", "1.6 kHz", "2.0 kHz", "2.5 kHz",
                                         "3.15 kHz", "4.0 kHz", "5.0 kHz", "6.3 kHz",  "8.0 kHz" };

    // The final int is passed into juce::ParameterID as that parameter's version number.
    void addFloat (Layout& layout, const char* id, const char* name, const juce::NormalisableRange<float>& range,
                   float defaultValue, int version)
    {
        // The layout takes ownership of the new parameter.
        layout.add (
            std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, version }, name, range, defaultValue));
    }

    void addSwitch (Layout& layout, const char* id, const char* name, bool defaultValue, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, version }, name, defaultValue));
    }

    void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& items, int defaultIndex,
                    int version)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name, items,
                                                                  defaultIndex));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    addFloat (layout, ids::macro::gate, "Gate", unitRange, 0.04f, 101);
    addFloat (layout, ids::macro::smack, "Smack", unitRange, 0.48f, 102);
    // kickPunch is registered here but is not among ParameterRefs' macro values, so find returns
    // nullptr for its atomic.
    addFloat (layout, ids::macro::kickPunch, "Kick Punch", unitRange, 0.42f, 114);
    addFloat (layout, ids::macro::transientAttack, "Transient Attack", unitRange, 0.38f, 191);
    addFloat (layout, ids::macro::transientSustain, "Transient Sustain", unitRange, 0.66f, 192);
    addFloat (layout, ids::macro::beast, "Beast", unitRange, 0.36f, 103);
    addFloat (layout, ids::macro::sub, "Sub", unitRange, 0.52f, 104);
    addFloat (layout, ids::macro::detail, "Detail", unitRange, 0.64f, 105);
    addFloat (layout, ids::macro::loudness, "Loudness", unitRange, 0.42f, 106);
    addFloat (layout, ids::macro::width, "Width", unitRange, 0.28f, 107);
    addFloat (layout, ids::macro::air, "Air", unitRange, 0.30f, 108);
    addFloat (layout, ids::macro::smart, "Smart Auto", unitRange, 0.76f, 109);
    addFloat (layout, ids::macro::live, "Live Space", unitRange, 0.12f, 110);
    addFloat (layout, ids::macro::flavour, "Flavour", unitRange, 0.10f, 111);

    addFloat (layout, ids::reverb::decay, "Reverb Decay", decayRange, 2.1f, 127);
    // The pre-delay parameters are likewise not captured by ParameterRefs.
    addFloat (layout, ids::reverb::preDelay, "Reverb Pre-Delay", preDelayRange, 0.0f, 128);
    addFloat (layout, ids::reverb::damping, "Reverb Damping", dampingRange, 6800.0f, 129);
    addFloat (layout, ids::reverb::liveDecay, "Live Reverb Decay", decayRange, 1.6f, 162);
    addFloat (layout, ids::reverb::livePreDelay, "Live Reverb Pre-Delay", preDelayRange, 0.0f, 163);
    addFloat (layout, ids::reverb::liveDamping, "Live Reverb Damping", dampingRange, 7600.0f, 164);
    addFloat (layout, ids::reverb::liveLowCut, "Live Reverb Low-Cut", lowCutRange, 105.0f, 165);
    addFloat (layout, ids::reverb::liveWidth, "Live Reverb Width", unitRange, 0.74f, 189);
    addFloat (layout, ids::reverb::flavourDecay, "Flavour Reverb Decay", decayRange, 3.6f, 166);
    addFloat (layout, ids::reverb::flavourPreDelay, "Flavour Reverb Pre-Delay", preDelayRange, 0.0f, 167);
    addFloat (layout, ids::reverb::flavourDamping, "Flavour Reverb Damping", dampingRange, 5400.0f, 168);
    addFloat (layout, ids::reverb::flavourLowCut, "Flavour Reverb Low-Cut", lowCutRange, 130.0f, 169);
    addFloat (layout, ids::reverb::flavourWidth, "Flavour Reverb Width", unitRange, 0.82f, 190);
    addFloat (layout, ids::reverb::duckLive, "Reverb Duck Live", unitRange, 1.0f, 160);
    addFloat (layout, ids::reverb::duckFlavour, "Reverb Duck Flavour", unitRange, 1.0f, 161);

    addFloat (layout, ids::input::gain, "Input Gain", inputGainRange, 0.0f, 130);
    addSwitch (layout, ids::output::autoGain, "Output Auto-Gain", false, 131);
    addSwitch (layout, ids::engine::wildcardMode, "ZIR Wildcard Mode", false, 132);
    addSwitch (layout, ids::engine::wildcardHybridFx, "Wildcard Hybrid FX", false, 170);
    // On by default; this switch is not among ParameterRefs' output values.
    addSwitch (layout, ids::output::loudnessMeter, "Loudness Meter", true, 135);
    addSwitch (layout, ids::engine::adaptiveHit, "Adaptive Hit Engine", false, 133);
    addFloat (layout, ids::engine::adaptMix, "Adaptive Mix", unitRange, 0.58f, 134);
    addSwitch (layout, ids::module::eq, "EQ On", true, 136);
    addSwitch (layout, ids::module::dynamics, "Dynamics On", true, 137);
    addSwitch (layout, ids::module::saturation, "Saturation On", true, 138);
    addSwitch (layout, ids::module::reverb, "Reverb On", true, 139);
    addSwitch (layout, ids::module::width, "Width On", true, 140);
    addSwitch (layout, ids::module::limiter, "Limiter On", true, 141);

    addFloat (layout, ids::amount::eq, "EQ Amount", unitRange, 0.82f, 183);
    addFloat (layout, ids::amount::dynamics, "Dynamics Amount", unitRange, 0.62f, 184);
    addFloat (layout, ids::amount::saturation, "Saturation Amount", unitRange, 0.52f, 185);
    addFloat (layout, ids::amount::reverb, "Reverb Amount", unitRange, 1.0f, 186);
    addFloat (layout, ids::amount::width, "Width Amount", unitRange, 1.0f, 187);
    addFloat (layout, ids::amount::limiter, "Limiter Amount", unitRange, 1.0f, 188);
    addFloat (layout, ids::amount::antiPop, "Anti-Pop Strength", unitRange, 1.0f, 153);
    addFloat (layout, ids::amount::makeup, "Body / Loudness Makeup", unitRange, 1.0f, 154);
    addFloat (layout, ids::amount::subHarmonics, "Sub Harmonics", unitRange, 1.0f, 155);

    // The default of -3 dB lies within the -24..12 dB range.
    addFloat (layout, ids::output::gain, "Output Gain", outputGainRange, -3.0f, 142);
    addFloat (layout, ids::reverb::lowCut, "Reverb Low-Cut", lowCutRange, 95.0f, 143);
    addFloat (layout, ids::tone::low, "EQ Low", eqBandRange, 0.0f, 147);
    addFloat (layout, ids::tone::mid, "EQ Mid", eqBandRange, 0.0f, 148);
    addFloat (layout, ids::tone::high, "EQ High", eqBandRange, 0.0f, 149);
    addSwitch (layout, ids::tone::linearPhase, "Linear Phase EQ", false, 150);

    addChoice (layout, ids::engine::responseProfile, "Response Profile", { "Subtle", "Balanced", "Aggressive" }, 1,
               144);
    // Its indices match the rows of the output-target table, and the default index 2 selects the
    // -14 LUFS row.
    addChoice (layout, ids::output::target, "Output Target",
               { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" }, 2, 145);
    // The -1 dB default sits between the table's target ceilings of -0.8 and -1.2 dB.
    addFloat (layout, ids::output::limiterCeiling, "Limiter Ceiling", ceilingRange, -1.0f, 146);
    addChoice (layout, ids::output::limiterSpeed, "Limiter Speed", { "Punch", "Balanced", "Clamp" }, 1, 112);
    addSwitch (layout, ids::engine::bypass, "Bypass", false, 126);
    addSwitch (layout, ids::input::voiceMode, "Voice Mode", false, 113);
    addChoice (layout, ids::engine::mixMode, "Beast Mode", { "Transparent", "Small Beast", "Total Beast" }, 0, 115);
    addChoice (layout, ids::input::venue, "Venue", { "Stage", "Home" }, 1, 116);
    // Fifteen items; the default, index 0, is "Flat".
    addChoice (layout, ids::input::mic, "Microphone",
               { "Flat", "Shure SM7B", "AKG D5", "Shure SM58", "Shure PGA58", "Sennheiser e835", "DPA 2028",
                 "DPA d:facto", "sE V7", "Shure Beta 58", "Audix OM7", "Shure KSM 9", "Sennheiser e945",
                 "Mackie EM-89D", "AKG D7" },
               0, 117);
    addSwitch (layout, ids::input::cupped, "Cupped Mic", false, 118);
    addSwitch (layout, ids::input::popFilter, "Pop Filter", false, 121);
    addSwitch (layout, ids::input::antiFeedback, "Anti Feedback", true, 122);

    addSwitch (layout, ids::knobOn::gate, "Gate Knob On", true, 171);
    addSwitch (layout, ids::knobOn::smack, "Smack Knob On", true, 172);
    addSwitch (layout, ids::knobOn::punch, "Transient Shaper On", true, 173);
    addSwitch (layout, ids::knobOn::loud, "Loud Knob On", true, 174);
    addSwitch (layout, ids::knobOn::width, "Width Knob On", true, 175);
    addSwitch (layout, ids::knobOn::air, "Air Knob On", true, 176);
    addSwitch (layout, ids::knobOn::smart, "Smart Knob On", true, 177);
    addSwitch (layout, ids::knobOn::live, "Live Knob On", true, 178);
    addSwitch (layout, ids::knobOn::flavour, "Flavour Knob On", true, 179);
    addSwitch (layout, ids::knobOn::beast, "Beast Knob On", true, 180);
    addSwitch (layout, ids::knobOn::sub, "Sub Knob On", true, 181);
    addSwitch (layout, ids::knobOn::detail, "Detail Knob On", true, 182);

    addChoice (layout, ids::input::feedbackFrequency1, "Feedback Freq 1", notchItems, 0, 123);
    addChoice (layout, ids::input::feedbackFrequency2, "Feedback Freq 2", notchItems, 0, 124);
    addChoice (layout, ids::input::feedbackFrequency3, "Feedback Freq 3", notchItems, 0, 125);
    // Index 0 bypasses the listening simulator; indices 1..3 pick its rows.
    addChoice (layout, ids::output::speaker, "Listening", { "Off", "Small Speaker", "Small Room", "Large Room" }, 0,
               119);
    // The default index 1 is the -3 dB pad; runOutputGain reads this choice clamped to 0..2.
    addChoice (layout, ids::output::pad, "Output", { "0 dB", "-3 dB", "-6 dB" }, 1, 120);

    return layout;
}

int choiceIndexFromRaw (float rawValue, int maxIndex) noexcept
{
    // Rounds the raw value, then clamps it to 0..maxIndex, treating a negative maxIndex as 0. A
    // raw 2.6 with maxIndex 2 rounds to 3 and returns 2; a raw -0.4 returns 0.
    return juce::jlimit (0, juce::jmax (0, maxIndex), juce::roundToInt (rawValue));
}

int getChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, int maxIndex)
{
    // The cast yields nullptr if the ID is unknown or does not name a choice parameter.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));

    if (choice == nullptr)
        return 0;

    // A real index still passes through the clamp, so a maxIndex below the item count caps it.
    return choiceIndexFromRaw ((float) choice->getIndex(), maxIndex);
}

CapturedValue::CapturedValue (const ParameterSource& source, const char* parameterID)
    : raw (source.tree.getRawParameterValue (parameterID))
{
    jassert (raw != nullptr);
    // Seeding the value here makes it readable before the first capture().
    value = raw->load();
    // The list stores this object's address, so the object must stay where it was built for
    // capture() and find to reach it.
    source.captured.push_back (this);
}

// Members are built in declaration order, and each CapturedValue pushes itself into captured
// through source. As a result, captured lists the values in construction order.
ParameterRefs::ParameterRefs (juce::AudioProcessorValueTreeState& tree)
    : source { tree, captured }
    , macro { { source, ids::macro::gate },
              { source, ids::macro::smack },
              { source, ids::macro::transientAttack },
              { source, ids::macro::transientSustain },
              { source, ids::macro::beast },
              { source, ids::macro::sub },
              { source, ids::macro::detail },
              { source, ids::macro::loudness },
              { source, ids::macro::width },
              { source, ids::macro::air },
              { source, ids::macro::smart },
              { source, ids::macro::live },
              { source, ids::macro::flavour } }
    , knobOn { { source, ids::knobOn::gate },  { source, ids::knobOn::smack }, { source, ids::knobOn::punch },
               { source, ids::knobOn::loud },  { source, ids::knobOn::width }, { source, ids::knobOn::air },
               { source, ids::knobOn::smart }, { source, ids::knobOn::live },  { source, ids::knobOn::flavour },
               { source, ids::knobOn::beast }, { source, ids::knobOn::sub },   { source, ids::knobOn::detail } }
    , reverb { { source, ids::reverb::decay },          { source, ids::reverb::damping },
               { source, ids::reverb::lowCut },         { source, ids::reverb::liveDecay },
               { source, ids::reverb::liveDamping },    { source, ids::reverb::liveLowCut },
               { source, ids::reverb::liveWidth },      { source, ids::reverb::flavourDecay },
               { source, ids::reverb::flavourDamping }, { source, ids::reverb::flavourLowCut },
               { source, ids::reverb::flavourWidth },   { source, ids::reverb::duckLive },
               { source, ids::reverb::duckFlavour } }
    , module { { source, ids::module::eq },     { source, ids::module::dynamics }, { source, ids::module::saturation },
               { source, ids::module::reverb }, { source, ids::module::width },    { source, ids::module::limiter } }
    , amount { { source, ids::amount::eq },          { source, ids::amount::dynamics },
               { source, ids::amount::saturation },  { source, ids::amount::reverb },
               { source, ids::amount::width },       { source, ids::amount::limiter },
               { source, ids::amount::antiPop },     { source, ids::amount::makeup },
               { source, ids::amount::subHarmonics } }
    , input { { source, ids::input::gain },
              { source, ids::input::mic },
              { source, ids::input::venue },
              { source, ids::input::voiceMode },
              { source, ids::input::cupped },
              { source, ids::input::popFilter },
              { source, ids::input::feedbackFrequency1 },
              { source, ids::input::feedbackFrequency2 },
              { source, ids::input::feedbackFrequency3 } }
    , tone { { source, ids::tone::low },
             { source, ids::tone::mid },
             { source, ids::tone::high },
             { source, ids::tone::linearPhase } }
    , engine { { source, ids::engine::responseProfile }, { source, ids::engine::mixMode },
               { source, ids::engine::adaptiveHit },     { source, ids::engine::adaptMix },
               { source, ids::engine::wildcardMode },    { source, ids::engine::wildcardHybridFx },
               { source, ids::engine::bypass } }
    , output { { source, ids::output::gain },         { source, ids::output::autoGain },
               { source, ids::output::target },       { source, ids::output::limiterCeiling },
               { source, ids::output::limiterSpeed }, { source, ids::output::pad },
               { source, ids::output::speaker } }
{
}

void ParameterRefs::capture() noexcept
{
    for (auto* value : captured)
        value->capture();
}

CapturedValue* ParameterRefs::find (const std::atomic<float>* raw) const noexcept
{
    // A linear search that returns the first value reading from raw, or nullptr for a parameter
    // that was never captured.
    for (auto* value : captured)
        if (value->readsFrom (raw))
            return value;

    return nullptr;
}
