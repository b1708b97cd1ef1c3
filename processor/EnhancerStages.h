#pragma once

#include "processor/FastMath.h"

// Settings of the bus compressor for one block, from the loudness and smart macros.
struct BusCompressorSettings
{
    float attackMs = 0.0f, releaseMs = 0.0f, ratio = 1.0f, thresholdDb = 0.0f;
};

BusCompressorSettings makeBusCompressorSettings (float loudness, float smart) noexcept;

// The air exciter of one block: how much of the shaped air band is added (0..0.3) and how hard the
// band is driven. q is the voicing share: quieter in voice mode and behind a pop filter.
struct AirExciterShape
{
    float q = 0.0f, amount = 0.0f, drive = 0.0f;
};

// eqAmount is "eqpct" while the equaliser is on, else 1; duckerEnvelope as this block's EQ loop left it.
AirExciterShape makeAirExciterShape (float air, float eqAmount, bool voice, bool pop, float duckerEnvelope) noexcept;

// The body and loudness makeup gain of one block for the microphone's makeup weight.
float makeupGain (bool voice, bool pop, float makeupWeight, float loudness, float sub, float makeupPct) noexcept;

// How far the width stage scales the side content above its split, by "mixmode" (0 "Transparent",
// 1 "Small Beast", 2 "Total Beast") and the width macro.
float widthFactor (bool voice, int mixMode, float width) noexcept;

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
