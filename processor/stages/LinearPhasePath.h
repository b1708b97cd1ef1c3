#pragma once

#include "processor/dsp/LinearPhaseEq.h"
#include "processor/stages/BlockContext.h"

// a mod b in 0..b - 1, also for negative a.
juce::int64 positiveModulo (juce::int64 a, int b) noexcept;

// The microphone and tone equalisers as one linear-phase filter, while "eqon" and "lineareq" are on
// outside the wildcard path. It delays the signal by 128 samples; the dry share of the EQ amount
// comes from a ring that delays it by as much.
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

    const dsp::LinearPhaseEq& getEqualiser() const noexcept { return linearPhaseEq; }
    // Samples the delayed dry copy holds; 0 after a release.
    int getDryRingLength() const noexcept { return linearPhaseDryRing.getNumSamples(); }

private:
    void prepareDryRing (const juce::dsp::ProcessSpec& spec);

    const ParameterRefs::Tone& tone;
    const ParameterRefs::Amounts& amount;

    dsp::LinearPhaseEq linearPhaseEq;
    juce::AudioBuffer<float> linearPhaseDryRing;
    juce::int64 linearPhaseWritePos = 0;
    bool linearPhaseRingPrimed = false;
};
