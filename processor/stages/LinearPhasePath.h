#pragma once

#include "processor/dsp/LinearPhaseEq.h"
#include "processor/stages/BlockContext.h"
#include "processor/stages/VoiceEq.h"

// a mod b in 0..b - 1, also for negative a.
juce::int64 positiveModulo (juce::int64 a, int b) noexcept;

// The microphone and tone equalisers as one linear-phase filter, while "eqon" and "lineareq" are on
// outside the wildcard path. It delays the signal by 128 samples; the dry share of the EQ amount
// comes from a ring that delays it by as much.
//
// "lineareq" switched while the EQ module runs crossfades over 20 ms between the kernel and the
// equalisers it stands in for. The two are not aligned: the equalisers' output would have to jump by
// the kernel's delay at one end of the fade or the other, so the fade meets them in level and lets
// them differ in time for its 20 ms; the latency the host is told follows the switch at once.
// During the fade the equalisers filter the kernel's input, after the notches and the ducker rather
// than before them: for 20 ms the difference is far below the fade itself.
class LinearPhasePath
{
public:
    static constexpr int latencySamples = dsp::LinearPhaseEq::latencySamples;

    explicit LinearPhasePath (const ParameterRefs& parameters) noexcept;

    // Without a curve the path is a pure delay until the first block asks for its kernel; with one,
    // the kernel for the tone settings and that curve is designed here, so the first block runs it.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void prepare (const juce::dsp::ProcessSpec& spec, const dsp::MicEqCurve& micEq);
    // Clears the filter's history and gives the ring's storage back.
    void release();
    void process (juce::AudioBuffer<float>& block, const BlockContext& context, const dsp::MicEqCurve& micEq) noexcept;
    // The same, crossfaded with the voice loop's equalisers while a switch fades.
    void process (juce::AudioBuffer<float>& block, const BlockContext& context, VoiceEq& equalisers) noexcept;

    // Moves the crossfade one block of numSamples on and returns whether the kernel runs in that
    // block: on the path, or fading to or from it. Where it may not fade (the EQ module off, the
    // wildcard path) and in the first block after a prepare the path switches at once.
    bool advanceCrossfade (bool linearPhase, bool mayFade, int numSamples) noexcept;
    bool isCrossfading() const noexcept { return kernelShareFrom != kernelShare || kernelShare != kernelTarget; }

    const dsp::LinearPhaseEq& getEqualiser() const noexcept { return linearPhaseEq; }
    // Samples the delayed dry copy holds; 0 after a release.
    int getDryRingLength() const noexcept { return linearPhaseDryRing.getNumSamples(); }

private:
    void prepareDryRing (const juce::dsp::ProcessSpec& spec);
    void run (juce::AudioBuffer<float>& block, const BlockContext& context, const dsp::MicEqCurve& micEq,
              VoiceEq* equalisers) noexcept;
    void crossfade (juce::AudioBuffer<float>& block, const DryBuffer& dryBuffer, VoiceEq& equalisers) noexcept;

    const ParameterRefs::Tone& tone;
    const ParameterRefs::Amounts& amount;

    dsp::LinearPhaseEq linearPhaseEq;
    juce::AudioBuffer<float> linearPhaseDryRing;
    juce::int64 linearPhaseWritePos = 0;
    bool linearPhaseRingPrimed = false;

    double sampleRate = 44100.0;
    // The kernel's share of the output at the start and the end of the last block, 0..1.
    float kernelShareFrom = 0.0f, kernelShare = 0.0f, kernelTarget = 0.0f;
    bool kernelShareSettled = false;
    // Samples the kernel has run since the path last started, up to its length.
    int kernelWarmSamples = 0;
    // The kernel's input of a crossfading block, run through the equalisers; made at prepare.
    juce::AudioBuffer<float> equalised;
};
