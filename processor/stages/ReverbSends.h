#pragma once

#include "processor/dsp/FdnReverb.h"
#include "processor/dsp/OnChange.h"
#include "processor/stages/BlockContext.h"

// Decay, damping and low-cut of one reverb, its own controls scaled by the three global ones (each
// 1 at its default); the damping range 1200..18000 Hz is mapped onto the reverb's own range.
struct ReverbRoom
{
    float decaySeconds = 0.0f, dampingHz = 0.0f, lowCutHz = 0.0f;
};

struct GlobalReverbControls
{
    float decaySeconds = 0.0f, dampingHz = 0.0f, lowCutHz = 0.0f;
};

ReverbRoom liveReverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz,
                           float lowCutHz) noexcept;
ReverbRoom flavourReverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz,
                              float lowCutHz) noexcept;

// Share of a send left by the ducker: duckAmount is the send's "revduck" control, duck the block's
// level measure (0..0.96), duckScale how strongly the send follows it.
float sendDuckShare (float duckAmount, float duck, float duckScale) noexcept;

// Send level of the Flavour reverb for the (switch-gated) raw knob: a gentle rise to 0.08 at 0.2, then
// to 1 at the knob's end.
float flavourSendLevel (float knob) noexcept;

// Level of the block for the reverb sends' ducking: six times channel 0's RMS, at most 0.96.
float duckLevel (double leftSumOfSquares, int numSamples) noexcept;

// The "Live Space" and "Flavour" reverbs, each fed by its macro and added to the block; their sends
// duck under the performer's level. Outside voice mode and the wildcard path, while the reverb
// module runs.
class ReverbSends
{
public:
    static constexpr float liveReverbSize = 0.84f, flavourReverbSize = 1.56f;

    explicit ReverbSends (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    // duck is the block's level measure before either reverb adds to it (duckLevel()).
    void process (juce::AudioBuffer<float>& block, const BlockContext& context, float duck) noexcept;

    const dsp::FdnReverb& getLiveReverb() const noexcept { return liveReverb; }
    const dsp::FdnReverb& getFlavourReverb() const noexcept { return flavourReverb; }

private:
    const ParameterRefs::Reverb& reverb;
    const ParameterRefs::Amounts& amount;

    dsp::FdnReverb liveReverb { liveReverbSize };
    dsp::FdnReverb flavourReverb { flavourReverbSize };

    // The sends' pows, each recomputed only when its control changes.
    dsp::OnChange<> liveWidth, flavourWidth, flavourLevel;
};
