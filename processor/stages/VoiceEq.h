#pragma once

#include "processor/dsp/MicEqCurve.h"
#include "processor/dsp/StereoBiquadCascade.h"
#include "processor/stages/BlockContext.h"
#include "processor/stages/VoiceFilterBank.h"

#include <array>

// The microphone equaliser of one block, from the microphone, the venue, voice mode, the pop
// filter and the smart, detail, smack and air macros.
dsp::MicEqCurve makeMicEqCurve (Microphone mic, const BlockFlags& flags, const MacroValues& macros) noexcept;

// The body makeup weight of a microphone.
float micMakeupWeight (Microphone mic) noexcept;

// Cut-off of the wildcard path's clean high-pass for a microphone high-pass frequency.
float cleanHighPassHz (float highPassHz) noexcept;

// Notch frequency of a feedback choice; 0 (no notch) for "Off".
float notchFrequencyHz (FeedbackNotch notch) noexcept;

// The equaliser loop: the microphone correction (the voice filter bank's microphone equaliser, or
// the clean equaliser on the wildcard path), the cupped-mic correction gliding in and out, the
// feedback notches, the ducker keyed by the 6.2 kHz band and the tone equaliser, blended by the EQ
// amount. On the linear-phase path the two equalisers are left to that path's kernel.
class VoiceEq
{
public:
    explicit VoiceEq (const ParameterRefs& parameters);

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Designs the block's equalisers, moves the cupped-mic share one block on and runs the loop.
    // Returns the sum of (left^2 + right^2) / 2 over the block as it entered, measured whether or
    // not the equaliser is on.
    double process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

    // The block's microphone curve, which the linear-phase path folds into its kernel.
    const dsp::MicEqCurve& getMicEqCurve() const noexcept { return voiceEq; }
    // The ducker's envelope as the last block left it; the air exciter ducks with it.
    float getDuckerEnvelope() const noexcept { return duckerEnvelope; }
    float getCuppedMix() const noexcept { return cuppedMix; }

    // The microphone and tone equalisers alone, in place on two channels: what the linear-phase
    // kernel stands in for, run beside it while the one crossfades into the other.
    void runEqualisers (float* left, float* right, int numSamples) noexcept;

private:
    void design (const BlockContext& context) noexcept;
    void runLoop (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

    const ParameterRefs::Input& input;
    const ParameterRefs::Tone& tone;
    const ParameterRefs::Modules& module;
    const ParameterRefs::Amounts& amount;

    double sampleRate = 44100.0;

    // The clean microphone equaliser (high-pass, presence peak, high shelf) and the tone equaliser
    // (low shelf, peak, high shelf): each a chain of three inline sections for left and right, with
    // the framework designs they were last given.
    dsp::StereoBiquadCascade<3> micEqFilters;
    dsp::StereoBiquadCascade<3> toneEqFilters;
    std::array<juce::dsp::IIR::Coefficients<float>, 3> micEqDesigns, toneEqDesigns;
    // What the clean and tone equalisers were last designed from.
    std::array<float, 5> cleanEqSettings {};
    std::array<float, 3> toneEqSettings {};
    bool cleanEqDesigned = false;
    VoiceFilterBank voiceFilters;
    dsp::MicEqCurve voiceEq;
    float cuppedMix = 0.0f;
    float duckerEnvelope = 0.0f;
};
