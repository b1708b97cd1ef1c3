/*
 * Builds the processor's parameter layout: 86 parameters, added in the order the host lists them.
 * Each one is made through one of three helpers, which wrap a JUCE float, bool or choice parameter
 * with an identifier and a version hint. Shared ranges and the notch list sit at namespace scope
 * so that several parameters use one definition. The identifier strings must match those in ids,
 * because the typed references and the presets look parameters up by them. Each choice list must
 * run in the order of its enum, because ChoiceRef casts the rounded index straight to that enum.
 */
#include "processor/LiveMasterProcessor.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // The range arguments are start, end, step and skew: a step of 0 makes the knob continuous,
    // and a skew of 1 keeps the mapping linear.
    const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f, 0.0f, 1.0f };
    // A skew below 1 gives the low end more of the knob's travel, since the plain value is start
    // plus span times the normalised value raised to 1/skew; a knob at 0.5 gives 0.3 + 7.7 ×
    // 0.5^2.5 ≈ 1.66 after the 0.01 step.
    const juce::NormalisableRange<float> decayRange { 0.3f, 8.0f, 0.01f, 0.4f };
    // With a skew of 0.55, the middle of the knob lands near 34 of 120.
    const juce::NormalisableRange<float> preDelayRange { 0.0f, 120.0f, 0.1f, 0.55f };
    // Halfway along this knob gives about 4800, since 0.5^(1/0.45) ≈ 0.214 of the 16800 span is
    // added to 1200.
    const juce::NormalisableRange<float> dampingRange { 1200.0f, 18000.0f, 1.0f, 0.45f };
    const juce::NormalisableRange<float> lowCutRange { 20.0f, 600.0f, 1.0f, 0.45f };
    const juce::NormalisableRange<float> inputGainRange { -18.0f, 18.0f, 0.01f, 1.0f };
    const juce::NormalisableRange<float> outputGainRange { -24.0f, 12.0f, 0.01f, 1.0f };
    const juce::NormalisableRange<float> eqBandRange { -12.0f, 12.0f, 0.01f, 1.0f };
    const juce::NormalisableRange<float> ceilingRange { -6.0f, 0.0f, 0.01f, 1.0f };

    // Nineteen items, Off and then eighteen frequencies, in the order of FeedbackNotch; the count
    // has to stay equal to numChoices<FeedbackNotch>, and all three notch choices share this one
    // list.
    const juce::StringArray notchItems { "Off", "160 Hz", "200 Hz", "250 Hz", "315 Hz", "400 Hz", "500 Hz",
                                         "630 Hz", "800 Hz", "1.0 kHz", "1.25 kHz", "1.6 kHz", "2.0 kHz",
                                         "2.5 kHz", "3.15 kHz", "4.0 kHz", "5.0 kHz", "6.3 kHz", "8.0 kHz" };

    // Each helper hands ownership of the new parameter to the layout; the int is JUCE's version
    // hint, passed together with the identifier as a ParameterID.
    void addFloat (Layout& layout, const char* id, const char* name, const juce::NormalisableRange<float>& range,
                   float defaultValue, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, version }, name, range,
                                                                 defaultValue));
    }

    void addSwitch (Layout& layout, const char* id, const char* name, bool defaultValue, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, version }, name,
                                                                defaultValue));
    }

    void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& items,
                    int defaultIndex, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name, items,
                                                                  defaultIndex));
    }
} // namespace

// The order of the add calls is the order in which hosts list the parameters, so a new parameter
// goes where it should appear; the version hints are not sorted and follow no order here.
juce::AudioProcessorValueTreeState::ParameterLayout LiveMasterProcessor::createParameterLayout()
{
    Layout layout;

    // Macro knobs run from 0 to 1, and these defaults are what a new instance or a reset to
    // defaults starts from; the factory preset resets first and then overwrites most of them.
    addFloat (layout, "gate", "Gate", unitRange, 0.04f, 101);
    addFloat (layout, "smack", "Smack", unitRange, 0.48f, 102);
    addFloat (layout, "kickpunch", "Kick Punch", unitRange, 0.42f, 114);
    addFloat (layout, "transientattack", "Transient Attack", unitRange, 0.38f, 191);
    addFloat (layout, "transientsustain", "Transient Sustain", unitRange, 0.66f, 192);
    addFloat (layout, "beast", "Beast", unitRange, 0.36f, 103);
    addFloat (layout, "sub", "Sub", unitRange, 0.52f, 104);
    addFloat (layout, "detail", "Detail", unitRange, 0.64f, 105);
    addFloat (layout, "loudness", "Loudness", unitRange, 0.42f, 106);
    addFloat (layout, "width", "Width", unitRange, 0.28f, 107);
    addFloat (layout, "air", "Air", unitRange, 0.30f, 108);
    addFloat (layout, "smart", "Smart Auto", unitRange, 0.76f, 109);
    addFloat (layout, "live", "Live Space", unitRange, 0.12f, 110);
    addFloat (layout, "flavour", "Flavour", unitRange, 0.10f, 111);

    // The global reverb and both named reverbs share the decay, pre-delay, damping and low-cut
    // ranges and differ only in their defaults, for example a decay of 2.1 for the global one, 1.6
    // for live and 3.6 for flavour.
    addFloat (layout, "revdecay", "Reverb Decay", decayRange, 2.1f, 127);
    addFloat (layout, "revpredelay", "Reverb Pre-Delay", preDelayRange, 0.0f, 128);
    addFloat (layout, "revdamping", "Reverb Damping", dampingRange, 6800.0f, 129);
    addFloat (layout, "revlivedecay", "Live Reverb Decay", decayRange, 1.6f, 162);
    addFloat (layout, "revlivepredelay", "Live Reverb Pre-Delay", preDelayRange, 0.0f, 163);
    addFloat (layout, "revlivedamping", "Live Reverb Damping", dampingRange, 7600.0f, 164);
    addFloat (layout, "revlivelowcut", "Live Reverb Low-Cut", lowCutRange, 105.0f, 165);
    addFloat (layout, "revlivewidth", "Live Reverb Width", unitRange, 0.74f, 189);
    addFloat (layout, "revflavourdecay", "Flavour Reverb Decay", decayRange, 3.6f, 166);
    addFloat (layout, "revflavourpredelay", "Flavour Reverb Pre-Delay", preDelayRange, 0.0f, 167);
    addFloat (layout, "revflavourdamping", "Flavour Reverb Damping", dampingRange, 5400.0f, 168);
    addFloat (layout, "revflavourlowcut", "Flavour Reverb Low-Cut", lowCutRange, 130.0f, 169);
    addFloat (layout, "revflavourwidth", "Flavour Reverb Width", unitRange, 0.82f, 190);
    addFloat (layout, "revducklive", "Reverb Duck Live", unitRange, 1.0f, 160);
    addFloat (layout, "revduckflavour", "Reverb Duck Flavour", unitRange, 1.0f, 161);

    addFloat (layout, "inputgain", "Input Gain", inputGainRange, 0.0f, 130);
    addSwitch (layout, "autogain", "Output Auto-Gain", false, 131);
    addSwitch (layout, "wildcardmode", "ZIR Wildcard Mode", false, 132);
    addSwitch (layout, "wildcardhybridfx", "Wildcard Hybrid FX", false, 170);
    addSwitch (layout, "loudnessmeter", "Loudness Meter", true, 135);
    addSwitch (layout, "adaptivehit", "Adaptive Hit Engine", false, 133);
    addFloat (layout, "adaptmix", "Adaptive Mix", unitRange, 0.58f, 134);
    // All six module switches start on.
    addSwitch (layout, "eqon", "EQ On", true, 136);
    addSwitch (layout, "dynamicson", "Dynamics On", true, 137);
    addSwitch (layout, "saturationon", "Saturation On", true, 138);
    addSwitch (layout, "reverbon", "Reverb On", true, 139);
    addSwitch (layout, "widthon", "Width On", true, 140);
    addSwitch (layout, "limiteron", "Limiter On", true, 141);

    addFloat (layout, "eqpct", "EQ Amount", unitRange, 0.82f, 183);
    addFloat (layout, "dynpct", "Dynamics Amount", unitRange, 0.62f, 184);
    addFloat (layout, "satpct", "Saturation Amount", unitRange, 0.52f, 185);
    addFloat (layout, "revpct", "Reverb Amount", unitRange, 1.0f, 186);
    addFloat (layout, "widpct", "Width Amount", unitRange, 1.0f, 187);
    addFloat (layout, "limpct", "Limiter Amount", unitRange, 1.0f, 188);
    addFloat (layout, "antipoppct", "Anti-Pop Strength", unitRange, 1.0f, 153);
    addFloat (layout, "makeuppct", "Body / Loudness Makeup", unitRange, 1.0f, 154);
    addFloat (layout, "subharmpct", "Sub Harmonics", unitRange, 1.0f, 155);

    // Output gain starts at -3 on a linear range of -24 to +12, which puts the default at 21/36 ≈
    // 0.583 of the knob's travel.
    addFloat (layout, "outputgain", "Output Gain", outputGainRange, -3.0f, 142);
    addFloat (layout, "revlowcut", "Reverb Low-Cut", lowCutRange, 95.0f, 143);
    addFloat (layout, "eqlow", "EQ Low", eqBandRange, 0.0f, 147);
    addFloat (layout, "eqmid", "EQ Mid", eqBandRange, 0.0f, 148);
    addFloat (layout, "eqhigh", "EQ High", eqBandRange, 0.0f, 149);
    addSwitch (layout, "lineareq", "Linear Phase EQ", false, 150);

    // Choice defaults are item indices: 1 here picks Balanced, and the output target's 2 picks
    // YouTube -14 LUFS.
    addChoice (layout, "responseprofile", "Response Profile", { "Subtle", "Balanced", "Aggressive" }, 1, 144);
    addChoice (layout, "outputtarget", "Output Target",
               { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" }, 2, 145);
    addFloat (layout, "limiterceiling", "Limiter Ceiling", ceilingRange, -1.0f, 146);
    addChoice (layout, "lookahead", "Limiter Speed", { "Punch", "Balanced", "Clamp" }, 1, 112);
    addSwitch (layout, "bypass", "Bypass", false, 126);
    addSwitch (layout, "voicemode", "Voice Mode", false, 113);
    // Beast Mode defaults to item 0, Transparent, while the venue defaults to item 1, Home.
    addChoice (layout, "mixmode", "Beast Mode", { "Transparent", "Small Beast", "Total Beast" }, 0, 115);
    addChoice (layout, "venue", "Venue", { "Stage", "Home" }, 1, 116);
    // Fifteen items, in the order of the Microphone enum, which matches its numChoices of 15.
    addChoice (layout, "mic", "Microphone",
               { "Flat", "Shure SM7B", "AKG D5", "Shure SM58", "Shure PGA58", "Sennheiser e835", "DPA 2028",
                 "DPA d:facto", "sE V7", "Shure Beta 58", "Audix OM7", "Shure KSM 9", "Sennheiser e945",
                 "Mackie EM-89D", "AKG D7" },
               0, 117);
    addSwitch (layout, "cupped", "Cupped Mic", false, 118);
    addSwitch (layout, "popfilter", "Pop Filter", false, 121);
    // Anti Feedback defaults to on, and prepareToPlay also sets it on every time the processor is
    // prepared.
    addSwitch (layout, "antifeedback", "Anti Feedback", true, 122);

    // resetToDefaults resets these twelve switches in a second pass, after every other parameter,
    // including the notches, the listening choice and the pad that come later in this layout.
    addSwitch (layout, "gateknobon", "Gate Knob On", true, 171);
    addSwitch (layout, "smackknobon", "Smack Knob On", true, 172);
    addSwitch (layout, "punchknobon", "Transient Shaper On", true, 173);
    addSwitch (layout, "loudknobon", "Loud Knob On", true, 174);
    addSwitch (layout, "widthknobon", "Width Knob On", true, 175);
    addSwitch (layout, "airknobon", "Air Knob On", true, 176);
    addSwitch (layout, "smartknobon", "Smart Knob On", true, 177);
    addSwitch (layout, "liveknobon", "Live Knob On", true, 178);
    addSwitch (layout, "flavourknobon", "Flavour Knob On", true, 179);
    addSwitch (layout, "beastknobon", "Beast Knob On", true, 180);
    addSwitch (layout, "subknobon", "Sub Knob On", true, 181);
    addSwitch (layout, "detailknobon", "Detail Knob On", true, 182);

    addChoice (layout, "fbfreq1", "Feedback Freq 1", notchItems, 0, 123);
    addChoice (layout, "fbfreq2", "Feedback Freq 2", notchItems, 0, 124);
    addChoice (layout, "fbfreq3", "Feedback Freq 3", notchItems, 0, 125);
    // The four listening items follow Speaker; the pad below defaults to item 1, which is -3 dB
    // and matches OutputPad::minus3Db.
    addChoice (layout, "speaker", "Listening", { "Off", "Small Speaker", "Small Room", "Large Room" }, 0, 119);
    addChoice (layout, "output", "Output", { "0 dB", "-3 dB", "-6 dB" }, 1, 120);

    return layout;
}
