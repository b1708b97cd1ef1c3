#pragma once

#include "processor/dsp/MultibandDynamics.h"
#include "processor/stages/BlockContext.h"

// What the three-band section's settings follow.
struct MultibandControls
{
    float loudness = 0.0f, smart = 0.0f, beast = 0.0f, sub = 0.0f, detail = 0.0f, smack = 0.0f, air = 0.0f;
    bool voiceMode = false, stageVenue = false;
    LimiterSpeed limiterSpeed = LimiterSpeed::balanced;
};

dsp::MultibandSettings makeMultibandSettings (const MultibandControls& controls) noexcept;

// The three-band dynamics, blended by the dynamics amount and the module's ramp; outside the
// wildcard path while the dynamics module runs.
class Multiband
{
public:
    explicit Multiband (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Returns whether it ran; the bus compressor depends on it.
    bool process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

    const dsp::MultibandDynamics& getDynamics() const noexcept { return multibandDynamics; }

private:
    const ParameterRefs::Output& output;
    const ParameterRefs::Amounts& amount;

    dsp::MultibandDynamics multibandDynamics;
};
