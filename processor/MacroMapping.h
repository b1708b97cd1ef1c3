#pragma once

#include "processor/AdaptiveHitEngine.h"
#include "processor/ParameterCatalogue.h"

// Knob values of one block as the macro mapping receives them: a knob whose switch is off
// already enters as its "off" value (0, or sustain 1 for the transient pair).
struct MacroKnobs
{
    bool gateOn = false, smackOn = false, punchOn = false, loudOn = false, widthOn = false, airOn = false;
    bool smartOn = false, liveOn = false, flavourOn = false, beastOn = false, subOn = false, detailOn = false;

    float gate = 0.0f, smack = 0.0f, transientAttack = 0.0f, transientSustain = 1.0f, beast = 0.0f;
    float sub = 0.0f, detail = 0.0f, loudness = 0.0f, width = 0.0f, air = 0.0f, smart = 0.0f;
    float live = 0.0f, flavour = 0.0f;
};

// The macro values every stage of one block receives.
struct MacroValues
{
    float gate = 0.0f;
    float smack = 0.0f;
    float transient = 0.0f;
    float punch = 0.0f;
    float attack = 0.0f;
    float sustain = 1.0f;
    float beast = 0.0f;
    float sub = 0.0f;
    float detail = 0.0f;
    float loudness = 0.0f;
    float width = 0.0f;
    float air = 0.0f;
    float smart = 0.0f;
    float live = 0.0f;
    float flavourTaper = 0.0f; // decides whether the Flavour send runs
    float flavourKnob = 0.0f;  // the gated raw knob that shapes its level
};

// Indices of the Adaptive Hit offsets, in the order the processor keeps them.
enum AdaptiveOffsetIndex
{
    offsetSub = 0,
    offsetDetail,
    offsetSmack,
    offsetAir,
    offsetLoudness,
    numAdaptiveOffsets
};

float logTaper (float x) noexcept;
float macroTaper (float x) noexcept;
float kneeCurve (float x, float knee, float power1, float power2) noexcept;
float responseCurve (float x, int profile, float powerSubtle, float powerBalanced, float powerAggressive,
                     float scaleSubtle, float scaleBalanced, float scaleAggressive) noexcept;

// The knobs as the block captured them; a knob whose switch is off is not read at all, so automation
// of it has no effect.
MacroKnobs readKnobs (const ParameterRefs& parameters) noexcept;

// The curved macro values of a block, before the Adaptive Hit offsets.
MacroValues mapMacros (const MacroKnobs& knobs, ResponseProfile responseProfile) noexcept;

// The macro mapping of consecutive blocks: the curves are worked out again only when a knob, a switch
// or the response profile differs from the block before, bit for bit, so the values are those of
// mapMacros() without a dozen powers and logarithms in every block of a performance.
class MacroMapper
{
public:
    const MacroValues& map (const MacroKnobs& knobs, ResponseProfile responseProfile) noexcept;

private:
    MacroKnobs lastKnobs;
    ResponseProfile lastProfile = ResponseProfile::balanced;
    MacroValues lastValues;
    bool mapped = false;
};

// Moves the five offsets one block toward the targets of the detected hit ("adaptivehit" on),
// or back toward 0 when the engine is off or missing.
void glideAdaptiveOffsets (float (&offsets)[numAdaptiveOffsets], const HitDetection& hit, bool adaptiveOn,
                           float adaptMix) noexcept;

// Adds the offsets to the curved sub, detail, smack, air and loudness, clamped to 0..1.
void applyAdaptiveOffsets (MacroValues& macros, const float (&offsets)[numAdaptiveOffsets]) noexcept;
