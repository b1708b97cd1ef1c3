#pragma once

#include "processor/dsp/StereoBiquad.h"
#include "processor/stages/BlockContext.h"

// The air exciter of one block: how much of the shaped air band is added (0..0.3) and how hard the
// band is driven. q is the voicing share: quieter in voice mode and behind a pop filter.
struct AirExciterShape
{
    float q = 0.0f, amount = 0.0f, drive = 0.0f;
};

// eqAmount is "eqpct" while the equaliser is on, else 1; duckerEnvelope as this block's EQ loop left it.
AirExciterShape makeAirExciterShape (float air, float eqAmount, bool voice, bool pop, float duckerEnvelope) noexcept;

// Adds a driven copy of the band above 9.8 kHz, scaled by the band's own level, while the Air knob is
// on and turned up; outside the wildcard path, and only at rates that carry the band. Its band level
// survives a prepare.
class AirExciter
{
public:
    explicit AirExciter (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const BlockContext& context, float duckerEnvelope) noexcept;

    float getMeanSquare (size_t channel) const noexcept { return airMeanSquare[channel]; }

private:
    const ParameterRefs::KnobSwitches& knobOn;
    const ParameterRefs::Modules& module;
    const ParameterRefs::Amounts& amount;
    double sampleRate = 44100.0;
    float airSmoothing; // the level's one-pole step at the prepared rate

    bool airBandExists = true;           // false at rates whose Nyquist frequency lies below the band
    dsp::StereoBiquad<float> airFilters; // the air band's high-pass, left and right side by side
    float airMeanSquare[2] { 0.0f, 0.0f };
};
