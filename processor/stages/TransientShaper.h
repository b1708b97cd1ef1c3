#pragma once

#include "processor/dsp/StereoBiquad.h"
#include "processor/stages/BlockContext.h"

// The transient shaper's settings for one block: whether it shapes at all, and its attack amount A
// and sustain amount S (1 keeps the sustain untouched).
struct TransientShape
{
    bool active = false;
    float attack = 0.0f;
    float sustain = 1.0f;
};

TransientShape makeTransientShape (bool punchOn, float attack, float sustain) noexcept;

// Lifts the attack and lowers the sustain of each hit from a fast and a slow envelope of the
// 160 Hz band; outside voice mode and the wildcard path. Its envelopes and gain survive a prepare.
class TransientShaper
{
public:
    explicit TransientShaper (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    // Clears the detector, the envelopes and the gain.
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

    // One sample of the shaper on channel 0 or 1, with the block's slow coefficient as last set.
    float transientShaperGain (int channel, float x, const TransientShape& shape) noexcept;
    bool isTransientShaperSettled (size_t channel) const noexcept;
    float getGainDb (size_t channel) const noexcept { return transientGainDb[channel]; }

private:
    static constexpr int maxRunLength = 64;

    // A run of both channels while the shaper shapes both.
    void shapeBothRun (float* left, float* right, int length, const TransientShape& shape, float slowCoeff) noexcept;

    const ParameterRefs::KnobSwitches& knobOn;
    double sampleRate = 44100.0;

    // Left and right, in double precision: a 160 Hz float biquad's rounding noise, about 90 dB below
    // its signal, would make the shaper's gain follow the last bits of its input.
    dsp::StereoBiquad<double> transientDetectors;
    float transientFastEnv[2] { 0.0f, 0.0f };
    float transientSlowEnv[2] { 0.0f, 0.0f };
    float transientGainDb[2] { 0.0f, 0.0f };
    float transientAttackCoeff = 0.0f;
    float transientReleaseCoeff = 0.0f;
    float transientSlowCoeff = 0.0f;
    // The slow envelope's step while the chain resumes: envelopes that stood still would otherwise
    // take the resumed signal for a hit and lift it for as long as the slow one takes to catch up.
    float transientResumeCoeff = 0.0f;
    float transientGainCoeff = 0.0f;

    // The settings the block's shape and slow coefficient were last worked out from: most blocks
    // bring the same ones again, and their powers and exponential cost more than a short block's
    // envelopes.
    TransientShape blockShape;
    bool shapePunch = false, shapeWorkedOut = false;
    float shapeAttack = 0.0f, shapeSustain = 0.0f;
};
