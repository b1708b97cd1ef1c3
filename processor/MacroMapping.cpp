/*
 * Turns a block's knob settings into the curved macro values the processing stages read, and
 * nudges five of them by Adaptive Hit offsets. readKnobs captures the parameters and replaces a
 * switched-off knob by its off value. mapMacros sends each knob through the log and macro tapers,
 * knee curves and per-profile response curves, and MacroMapper keeps the last result, rerunning
 * mapMacros only when an input changes at the bit level. glideAdaptiveOffsets moves the offsets
 * one step per block toward the detected hit's targets. applyAdaptiveOffsets adds them to a copy
 * of the mapped values, because map() returns a const reference to its cache.
 */
#include "processor/MacroMapping.h"

#include "processor/dsp/Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Log taper, then macro taper. For example, 0.5 gives log10(5.5) ≈ 0.74, then 1.16 × 0.74^0.82
    // ≈ 0.91, and any knob above about 0.65 comes out as 1.
    float taper (float x) noexcept
    {
        return macroTaper (logTaper (x));
    }

    // Power and scale of one macro's response curve for "Subtle", "Balanced" and "Aggressive".
    struct CurveRow
    {
        float power[3];
        float scale[3];
    };

    // Subtle rows use powers above 1 and scales below 1, so low settings are pressed down and the
    // top stops short of 1 (smack peaks at 0.88). Aggressive rows use powers below 1 and scales
    // above 1, so smack's curve already reaches the clamp at an input of about 0.57.
    constexpr CurveRow smackCurve { { 1.24f, 0.94f, 0.74f }, { 0.88f, 1.18f, 1.52f } };
    constexpr CurveRow subCurve { { 1.26f, 0.96f, 0.74f }, { 0.90f, 1.18f, 1.56f } };
    constexpr CurveRow detailCurve { { 1.22f, 0.92f, 0.70f }, { 0.90f, 1.18f, 1.50f } };
    constexpr CurveRow loudnessCurve { { 1.22f, 0.94f, 0.74f }, { 0.88f, 1.16f, 1.42f } };
    constexpr CurveRow airCurve { { 1.24f, 0.94f, 0.72f }, { 0.88f, 1.18f, 1.54f } };

    float curve (float x, int profile, const CurveRow& row) noexcept
    {
        return responseCurve (x, profile, row.power[0], row.power[1], row.power[2], row.scale[0], row.scale[1],
                              row.scale[2]);
    }

    // Knee positions: the tapered punch value and air knob at their default settings.
    constexpr float punchKneeInput = 0.36f;
    // Both values are tapered again before they are used as knees: taper(0.36) ≈ 0.79 and
    // taper(0.30) ≈ 0.73.
    constexpr float airKneeInput = 0.30f;

    constexpr float strongHitThreshold = 0.01f;
    // Per-block glide factors: following closes 22 % of the remaining distance each block, while
    // release closes only 8 %. An offset of 0.2 being released therefore falls to 0.184 after one
    // block and to about half after eight blocks.
    constexpr float followRate = 0.22f;
    constexpr float releaseRate = 0.08f;

    // Offset targets per unit of Z for kick, snare, hi-hat and inward K, in offset order
    // (sub, detail, smack, air, loudness).
    constexpr float hitTargets[4][numAdaptiveOffsets] {
        { 0.24f, -0.04f, 0.0f, 0.0f, 0.10f },
        { 0.0f, 0.20f, 0.25f, 0.0f, 0.05f },
        { -0.10f, 0.16f, 0.0f, 0.28f, 0.0f },
        { 0.0f, 0.32f, 0.10f, 0.11f, 0.0f },
    };

    // Equal bits: -0 and +0 differ, and a NaN equals itself, so a mapping taken from the cache is
    // always the one the inputs would give.
    std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    bool sameBits (float a, float b) noexcept
    {
        return bitsOf (a) == bitsOf (b);
    }

    // Compares every field of MacroKnobs. A field added to that struct must be added here too, or
    // a change to it alone would leave the cached mapping stale.
    bool sameKnobs (const MacroKnobs& a, const MacroKnobs& b) noexcept
    {
        return a.gateOn == b.gateOn && a.smackOn == b.smackOn && a.punchOn == b.punchOn && a.loudOn == b.loudOn
               && a.widthOn == b.widthOn && a.airOn == b.airOn && a.smartOn == b.smartOn && a.liveOn == b.liveOn
               && a.flavourOn == b.flavourOn && a.beastOn == b.beastOn && a.subOn == b.subOn && a.detailOn == b.detailOn
               && sameBits (a.gate, b.gate) && sameBits (a.smack, b.smack)
               && sameBits (a.transientAttack, b.transientAttack) && sameBits (a.transientSustain, b.transientSustain)
               && sameBits (a.beast, b.beast) && sameBits (a.sub, b.sub) && sameBits (a.detail, b.detail)
               && sameBits (a.loudness, b.loudness) && sameBits (a.width, b.width) && sameBits (a.air, b.air)
               && sameBits (a.smart, b.smart) && sameBits (a.live, b.live) && sameBits (a.flavour, b.flavour);
    }
} // namespace

float logTaper (float x) noexcept
{
    // Maps 0..1 onto 0..1 (log10 1 = 0 and log10 10 = 1) with a steep start, so 0.1 already gives
    // about 0.28.
    return std::log10 (9.0f * dsp::clamp01 (x) + 1.0f);
}

float macroTaper (float x) noexcept
{
    return dsp::clamp01 (1.16f * std::pow (dsp::clamp01 (x), 0.82f));
}

float kneeCurve (float x, float knee, float power1, float power2) noexcept
{
    // Two power segments meet at (knee, knee), so the curve is continuous, and clamping the knee
    // to 0.02..0.98 keeps both divisors non-zero. With knee 0.79 and power 0.56, an input of 0.5
    // maps to 0.79 × (0.5 / 0.79)^0.56 ≈ 0.61.
    const auto c = dsp::clamp01 (x);
    const auto d = std::clamp (knee, 0.02f, 0.98f);

    if (c <= d)
        return d * std::pow (dsp::clamp01 (c / d), power1);

    return d + (1.0f - d) * std::pow (dsp::clamp01 ((c - d) / (1.0f - d)), power2);
}

float responseCurve (float x, int profile, float powerSubtle, float powerBalanced, float powerAggressive,
                     float scaleSubtle, float scaleBalanced, float scaleAggressive) noexcept
{
    const auto index = std::clamp (profile, 0, 2);
    const float powers[3] { powerSubtle, powerBalanced, powerAggressive };
    const float scales[3] { scaleSubtle, scaleBalanced, scaleAggressive };
    return dsp::clamp01 (scales[index] * std::pow (dsp::clamp01 (x), powers[index]));
}

MacroKnobs readKnobs (const ParameterRefs& parameters) noexcept
{
    const auto& on = parameters.knobOn;
    const auto& knob = parameters.macro;

    MacroKnobs k;
    k.gateOn = on.gate.get();
    k.smackOn = on.smack.get();
    k.punchOn = on.punch.get();
    k.loudOn = on.loud.get();
    k.widthOn = on.width.get();
    k.airOn = on.air.get();
    k.smartOn = on.smart.get();
    k.liveOn = on.live.get();
    k.flavourOn = on.flavour.get();
    k.beastOn = on.beast.get();
    k.subOn = on.sub.get();
    k.detailOn = on.detail.get();

    k.gate = k.gateOn ? knob.gate.get() : 0.0f;
    k.smack = k.smackOn ? knob.smack.get() : 0.0f;
    k.transientAttack = k.punchOn ? knob.transientAttack.get() : 0.0f;
    k.transientSustain = k.punchOn ? knob.transientSustain.get() : 1.0f;
    k.beast = k.beastOn ? knob.beast.get() : 0.0f;
    k.sub = k.subOn ? knob.sub.get() : 0.0f;
    k.detail = k.detailOn ? knob.detail.get() : 0.0f;
    k.loudness = k.loudOn ? knob.loudness.get() : 0.0f;
    k.width = k.widthOn ? knob.width.get() : 0.0f;
    k.air = k.airOn ? knob.air.get() : 0.0f;
    k.smart = k.smartOn ? knob.smart.get() : 0.0f;
    k.live = k.liveOn ? knob.live.get() : 0.0f;
    k.flavour = k.flavourOn ? knob.flavour.get() : 0.0f;
    return k;
}

MacroValues mapMacros (const MacroKnobs& knobs, ResponseProfile profile) noexcept
{
    const auto responseProfile = toIndex (profile);
    MacroValues m;

    m.gate = taper (knobs.gate);

    m.attack = knobs.transientAttack;
    m.sustain = knobs.transientSustain;
    // Attack weighs 0.62 and inverted sustain 0.38. Attack 1 with sustain 0 gives 1, and attack
    // 0.5 with sustain 1 gives 0.31. With the punch switch off, the transient is 0.
    m.transient = knobs.punchOn ? dsp::clamp01 (0.62f * m.attack + 0.38f * (1.0f - m.sustain)) : 0.0f;

    const auto punchKnee = kneeCurve (taper (m.transient), taper (punchKneeInput), 0.56f, 0.56f);
    const auto punchBody = macroTaper (std::pow (dsp::clamp01 (logTaper (m.transient)), 0.54f));
    // With a transient of 0, both parts are 0, so punch never falls below 0.078, even with its
    // switch off.
    m.punch = dsp::clamp01 (1.38f * (0.28f * punchKnee + 0.72f * punchBody) + 0.078f);

    const auto beast = taper (knobs.beast);
    // The 0.035 lift applies only above 0.001, so a knob at 0 still maps to exactly 0. The 1.38
    // gain reaches the clamp at a tapered value of about 0.7.
    m.beast = dsp::clamp01 (1.38f * beast + (beast > 0.001f ? 0.035f : 0.0f));

    const auto width = taper (knobs.width);
    m.width = dsp::clamp01 (1.32f * width + (width > 0.001f ? 0.055f * (1.0f - width) : 0.0f));

    m.smart = taper (knobs.smart);
    m.live = logTaper (knobs.live);
    m.flavourTaper = logTaper (knobs.flavour);
    m.flavourKnob = knobs.flavour;

    // Smack, and air below, keep floors of 0.06 and 0.07 even when their knobs are at 0 or
    // switched off.
    m.smack = dsp::clamp01 (1.22f * curve (taper (knobs.smack), responseProfile, smackCurve) + 0.06f);
    m.sub = curve (taper (knobs.sub), responseProfile, subCurve);
    m.detail = curve (taper (knobs.detail), responseProfile, detailCurve);
    m.loudness = curve (taper (knobs.loudness), responseProfile, loudnessCurve);

    const auto airKnee = kneeCurve (taper (knobs.air), taper (airKneeInput), 0.58f, 0.58f);
    m.air = dsp::clamp01 (1.26f * curve (airKnee, responseProfile, airCurve) + 0.07f);

    return m;
}

const MacroValues& MacroMapper::map (const MacroKnobs& knobs, ResponseProfile responseProfile) noexcept
{
    if (! mapped || responseProfile != lastProfile || ! sameKnobs (knobs, lastKnobs))
    {
        lastValues = mapMacros (knobs, responseProfile);
        lastKnobs = knobs;
        lastProfile = responseProfile;
        mapped = true;
    }

    return lastValues;
}

void glideAdaptiveOffsets (float (&offsets)[numAdaptiveOffsets], const HitDetection& hit, bool adaptiveOn,
                           float adaptMix) noexcept
{
    if (! adaptiveOn)
    {
        for (auto& offset : offsets)
            offset += (0.0f - offset) * releaseRate;

        return;
    }

    // z scales the targets. A hit confidence of 0.5 with the mix at 1 (logTaper of 1 is 1) gives z
    // = 0.5, so a kick's sub target is 0.24 × 0.5 = 0.12, and the first block moves that offset
    // from 0 to about 0.026.
    const auto z = hit.confidence * logTaper (adaptMix);
    // Hit class 0 becomes −1 and matches no row; classes 1 to 4 select the kick, snare, hi-hat and
    // inward-K rows.
    const auto hitIndex = static_cast<int> (hit.hitClass) - 1;
    const bool follows = hit.confidence > strongHitThreshold && hitIndex >= 0 && hitIndex < 4;

    for (int i = 0; i < numAdaptiveOffsets; ++i)
    {
        // A weak or unmatched hit aims every offset at 0, but glides there at the follow rate, not
        // the slower release rate.
        const auto target = follows ? hitTargets[hitIndex][i] * z : 0.0f;
        offsets[i] += (target - offsets[i]) * followRate;
    }
}

void applyAdaptiveOffsets (MacroValues& macros, const float (&offsets)[numAdaptiveOffsets]) noexcept
{
    macros.sub = dsp::clamp01 (macros.sub + offsets[offsetSub]);
    macros.detail = dsp::clamp01 (macros.detail + offsets[offsetDetail]);
    macros.smack = dsp::clamp01 (macros.smack + offsets[offsetSmack]);
    macros.air = dsp::clamp01 (macros.air + offsets[offsetAir]);
    macros.loudness = dsp::clamp01 (macros.loudness + offsets[offsetLoudness]);
}
