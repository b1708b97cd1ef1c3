/*
 * Checks the macro mapping against reference formulas that are worked out again here in double
 * precision. It covers the taper curves, the knee and response curves, mapMacros at the knob ends
 * and at mid positions for each response profile, and readKnobs zeroing knobs whose switch is off.
 * It also checks that the stateful MacroMapper matches a fresh mapMacros bit for bit after every
 * single change of input. The adaptive offsets are checked too: they glide each block toward the
 * targets of the detected hit class, and are then added and clamped.
 */
#include "StageHarness.h"

#include "processor/MacroMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Every reference clamps its input first, so inputs outside the unit range, such as -1 and 2,
    // give the same value as the nearer end.
    double clamp01 (double x)
    {
        return std::clamp (x, 0.0, 1.0);
    }
    // log10(9x + 1) maps 0 to 0 and 1 to log10(10) = 1; at 0.5 it gives log10(5.5) ≈ 0.7404, the
    // value checked below.
    double refLogTaper (double x)
    {
        return std::log10 (9.0 * clamp01 (x) + 1.0);
    }
    // 1.16·x^0.82 reaches 1 at x = (1/1.16)^(1/0.82) ≈ 0.834; above that the outer clamp holds it
    // at exactly 1, so 0.9 maps to 1.
    double refMacroTaper (double x)
    {
        return clamp01 (1.16 * std::pow (clamp01 (x), 0.82));
    }
    // The two tapers chained give the shaped knob position that the mid-position expectations
    // start from.
    double refTaper (double x)
    {
        return refMacroTaper (refLogTaper (x));
    }

    // Every knob and every switch takes the same value, so one call drives all the macros to the
    // same end.
    MacroKnobs allKnobs (float value)
    {
        MacroKnobs k;
        k.gateOn = k.smackOn = k.punchOn = k.loudOn = k.widthOn = k.airOn = true;
        k.smartOn = k.liveOn = k.flavourOn = k.beastOn = k.subOn = k.detailOn = true;
        k.gate = k.smack = k.transientAttack = k.beast = k.sub = k.detail = value;
        k.loudness = k.width = k.air = k.smart = k.live = k.flavour = value;
        k.transientSustain = 1.0f - value; // the transient value T follows the attack side
        return k;
    }

    HitDetection hit (HitClass hitClass, float confidence)
    {
        return { hitClass, confidence };
    }

    // Copying the bits lets EXPECT_EQ tell -0 from +0, which float equality treats as equal.
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    // In index order, so toIndex of each profile picks its entry in the power and scale arrays
    // below.
    constexpr ResponseProfile allProfiles[] { ResponseProfile::subtle, ResponseProfile::balanced,
                                              ResponseProfile::aggressive };
} // namespace

TEST (MacroCurves, TapersMapTheUnitRangeAndClampOutsideIt)
{
    // The inputs include points outside the unit range and 0.834, close to where the macro taper
    // first reaches 1.
    const float inputs[] { -1.0f, 0.0f, 0.1f, 0.5f, 0.834f, 0.9f, 1.0f, 2.0f };

    for (const auto x : inputs)
    {
        EXPECT_NEAR (logTaper (x), refLogTaper (x), 1.0e-6) << x;
        EXPECT_NEAR (macroTaper (x), refMacroTaper (x), 1.0e-6) << x;
    }

    EXPECT_NEAR (logTaper (0.5f), 0.7404f, 1.0e-4f);
    EXPECT_NEAR (macroTaper (0.834f), 1.0f, 1.0e-3f);
    EXPECT_EQ (macroTaper (0.9f), 1.0f);
    // The clamp comes before the log, so -3 gives exactly 0 and 7 gives exactly 1.
    EXPECT_EQ (logTaper (-3.0f), 0.0f);
    EXPECT_EQ (logTaper (7.0f), 1.0f);
}

TEST (MacroCurves, KneeCurvePassesThroughItsKneeAndTheCorners)
{
    struct Case
    {
        float knee, p1, p2;
    };

    const Case cases[] { { 0.3f, 0.58f, 0.58f }, { 0.5f, 2.0f, 0.5f }, { 0.01f, 0.56f, 0.56f }, { 0.99f, 0.7f, 1.3f } };

    for (const auto& c : cases)
    {
        // A knee outside [0.02, 0.98] is expected to act as the nearest bound, so the 0.01 and
        // 0.99 cases pass through 0.02 and 0.98.
        const auto d = std::clamp (c.knee, 0.02f, 0.98f);
        EXPECT_NEAR (kneeCurve (d, c.knee, c.p1, c.p2), d, 1.0e-6f);
        EXPECT_EQ (kneeCurve (0.0f, c.knee, c.p1, c.p2), 0.0f);
        EXPECT_NEAR (kneeCurve (1.0f, c.knee, c.p1, c.p2), 1.0f, 1.0e-6f);
        // Inputs below 0 and above 1 are expected to land on the corners.
        EXPECT_EQ (kneeCurve (-0.5f, c.knee, c.p1, c.p2), 0.0f);
        EXPECT_NEAR (kneeCurve (1.5f, c.knee, c.p1, c.p2), 1.0f, 1.0e-6f);
    }

    // Powers below 1 lift both segments above the diagonal.
    EXPECT_GT (kneeCurve (0.15f, 0.3f, 0.58f, 0.58f), 0.15f);
    EXPECT_GT (kneeCurve (0.65f, 0.3f, 0.58f, 0.58f), 0.65f);
}

TEST (MacroCurves, ResponseCurveUsesTheProfilesPair)
{
    // responseCurve gets all six constants and uses the pair at the profile's index; for example
    // balanced at 0.6 gives 1.18·0.6^0.94 ≈ 0.730, and aggressive at 1 gives 1.52, clamped to 1.
    const double powers[numChoices<ResponseProfile>] { 1.24, 0.94, 0.74 };
    const double scales[numChoices<ResponseProfile>] { 0.88, 1.18, 1.52 };

    for (const auto profile : allProfiles)
    {
        const auto index = toIndex (profile);

        for (const auto x : { 0.0f, 0.2f, 0.6f, 1.0f, 1.4f })
            EXPECT_NEAR (responseCurve (x, index, 1.24f, 0.94f, 0.74f, 0.88f, 1.18f, 1.52f),
                         clamp01 (scales[index] * std::pow (clamp01 (x), powers[index])), 1.0e-6)
                << index << " " << x;
    }
}

TEST (MacroMapping, EveryKnobAtZero)
{
    for (const auto profile : allProfiles)
    {
        // The curves give 0 at 0 for every profile, so only the smack, punch and air floors
        // remain; they are the same in all three profiles.
        const auto m = mapMacros (allKnobs (0.0f), profile);
        EXPECT_EQ (m.gate, 0.0f);
        EXPECT_NEAR (m.smack, 0.06f, 1.0e-7f);
        EXPECT_NEAR (m.punch, 0.078f, 1.0e-7f);
        EXPECT_EQ (m.beast, 0.0f);
        EXPECT_EQ (m.sub, 0.0f);
        EXPECT_EQ (m.detail, 0.0f);
        EXPECT_EQ (m.loudness, 0.0f);
        EXPECT_EQ (m.width, 0.0f);
        EXPECT_NEAR (m.air, 0.07f, 1.0e-7f);
        EXPECT_EQ (m.smart, 0.0f);
        EXPECT_EQ (m.live, 0.0f);
        EXPECT_EQ (m.flavourTaper, 0.0f);
    }
}

TEST (MacroMapping, EveryKnobAtOne)
{
    // Aggressive scales by 1.52, so every macro reaches its clamp of 1 at full knob.
    const auto aggressive = mapMacros (allKnobs (1.0f), ResponseProfile::aggressive);

    for (const auto value : { aggressive.gate, aggressive.smack, aggressive.punch, aggressive.beast, aggressive.sub,
                              aggressive.detail, aggressive.loudness, aggressive.width, aggressive.air,
                              aggressive.smart, aggressive.live, aggressive.flavourTaper })
        EXPECT_NEAR (value, 1.0f, 1.0e-6f);

    // Subtle ends below 1 on every curved macro without a post-mapping.
    const auto subtle = mapMacros (allKnobs (1.0f), ResponseProfile::subtle);
    EXPECT_NEAR (subtle.sub, 0.90f, 1.0e-6f);
    EXPECT_NEAR (subtle.detail, 0.90f, 1.0e-6f);
    EXPECT_NEAR (subtle.loudness, 0.88f, 1.0e-6f);
    // Smack and air still reach 1 under subtle, through their own scale and floor: 1.22·0.88 +
    // 0.06 ≈ 1.13 and 1.26·0.88 + 0.07 ≈ 1.18 both clamp to 1.
    EXPECT_NEAR (subtle.smack, clamp01 (1.22 * 0.88 + 0.06), 1.0e-6f);
    EXPECT_NEAR (subtle.air, clamp01 (1.26 * 0.88 + 0.07), 1.0e-6f);
}

TEST (MacroMapping, MidPositionsFollowTheFormulas)
{
    MacroKnobs k = allKnobs (0.0f);
    k.smack = 0.3f;
    k.sub = 0.4f;
    k.width = 0.2f;
    k.beast = 0.25f;
    k.air = 0.3f;
    k.transientAttack = 0.38f;
    k.transientSustain = 0.66f;

    const auto m = mapMacros (k, ResponseProfile::balanced);
    // Traced: refTaper(0.3) ≈ 0.730, the balanced curve gives ≈ 0.877, and 1.22·0.877 + 0.06 ≈
    // 1.13 clamps to 1.
    EXPECT_NEAR (m.smack, clamp01 (1.22 * clamp01 (1.18 * std::pow (refTaper (0.3), 0.94)) + 0.06), 1.0e-5);
    EXPECT_NEAR (m.sub, clamp01 (1.18 * std::pow (refTaper (0.4), 0.96)), 1.0e-5);
    const auto wt = refTaper (0.2);
    // With wt = refTaper(0.2) ≈ 0.600 this is 1.32·0.600 + 0.055·0.400 ≈ 0.813.
    EXPECT_NEAR (m.width, clamp01 (1.32 * wt + 0.055 * (1.0 - wt)), 1.0e-5);
    EXPECT_NEAR (m.beast, clamp01 (1.38 * refTaper (0.25) + 0.035), 1.0e-5);

    // At its default the air knob sits on its knee, so the knee leaves it unchanged.
    EXPECT_NEAR (m.air, clamp01 (1.26 * clamp01 (1.18 * std::pow (refTaper (0.3), 0.94)) + 0.07), 1.0e-5);

    // No taper is applied to the transient pair: 0.62·0.38 + 0.38·(1 − 0.66) ≈ 0.365.
    const auto t = clamp01 (0.62 * 0.38 + 0.38 * (1.0 - 0.66));
    EXPECT_NEAR (m.transient, t, 1.0e-6);
}

TEST (MacroMapping, KnobsAreIgnoredWhileTheirSwitchIsOff)
{
    fixtures::ParameterHost host;
    const std::pair<const char*, const char*> knobs[] { { ids::macro::smack, ids::knobOn::smack },
                                                        { ids::macro::sub, ids::knobOn::sub },
                                                        { ids::macro::air, ids::knobOn::air },
                                                        { ids::macro::transientAttack, ids::knobOn::punch } };

    for (const auto& [knob, toggle] : knobs)
    {
        host.set (knob, 1.0f);
        host.set (toggle, 0.0f);
    }

    // With the punch switch off, a sustain of 0 reads back as 1, the counterpart of attack 0, so
    // the transient comes out 0 below.
    host.set (ids::macro::transientSustain, 0.0f);
    const auto knobValues = readKnobs (host.refs);
    EXPECT_EQ (knobValues.smack, 0.0f);
    EXPECT_EQ (knobValues.sub, 0.0f);
    EXPECT_EQ (knobValues.air, 0.0f);
    EXPECT_EQ (knobValues.transientAttack, 0.0f);
    EXPECT_EQ (knobValues.transientSustain, 1.0f);

    // With their knobs read as 0, punch and smack fall back to the same floors as in
    // EveryKnobAtZero.
    const auto m = mapMacros (knobValues, host.refs.engine.responseProfile.get());
    EXPECT_EQ (m.transient, 0.0f);
    EXPECT_NEAR (m.punch, 0.078f, 1.0e-7f);
    EXPECT_NEAR (m.smack, 0.06f, 1.0e-7f);
}

TEST (MacroMapping, TheMapperGivesTheMappingOfEveryNewInputBitForBit)
{
    constexpr float MacroKnobs::*knobs[] {
        &MacroKnobs::gate,   &MacroKnobs::smack, &MacroKnobs::transientAttack, &MacroKnobs::transientSustain,
        &MacroKnobs::beast,  &MacroKnobs::sub,   &MacroKnobs::detail,          &MacroKnobs::loudness,
        &MacroKnobs::width,  &MacroKnobs::air,   &MacroKnobs::smart,           &MacroKnobs::live,
        &MacroKnobs::flavour
    };
    constexpr bool MacroKnobs::*switches[] { &MacroKnobs::gateOn,  &MacroKnobs::smackOn, &MacroKnobs::punchOn,
                                             &MacroKnobs::loudOn,  &MacroKnobs::widthOn, &MacroKnobs::airOn,
                                             &MacroKnobs::smartOn, &MacroKnobs::liveOn,  &MacroKnobs::flavourOn,
                                             &MacroKnobs::beastOn, &MacroKnobs::subOn,   &MacroKnobs::detailOn };

    constexpr float MacroValues::*values[] { &MacroValues::gate,       &MacroValues::smack,  &MacroValues::transient,
                                             &MacroValues::punch,      &MacroValues::attack, &MacroValues::sustain,
                                             &MacroValues::beast,      &MacroValues::sub,    &MacroValues::detail,
                                             &MacroValues::loudness,   &MacroValues::width,  &MacroValues::air,
                                             &MacroValues::smart,      &MacroValues::live,   &MacroValues::flavourTaper,
                                             &MacroValues::flavourKnob };

    // A single mapper is reused for every step, so any value it keeps from an earlier call and
    // fails to update would show as a mismatch.
    MacroMapper mapper;
    int step = 0;

    const auto expectMapped = [&] (const MacroKnobs& k, ResponseProfile profile)
    {
        const auto expected = mapMacros (k, profile);
        // map returns a reference, which is compared before the next call to map.
        const auto& mapped = mapper.map (k, profile);

        for (const auto value : values)
            EXPECT_EQ (bitsOf (mapped.*value), bitsOf (expected.*value)) << "step " << step;

        ++step;
    };

    auto k = allKnobs (0.5f);
    expectMapped (k, ResponseProfile::balanced);

    // Each input moved alone, then put back: a mapping kept from the block before would show.
    for (const auto knob : knobs)
    {
        // The last value in the inner loop puts the knob back, so each knob moves away from the
        // same baseline at 0.5.
        const auto before = k.*knob;

        // -0 is a value of its own: the transient pair passes it through.
        for (const auto value : { 0.9f, 0.0f, -0.0f, before })
        {
            k.*knob = value;
            expectMapped (k, ResponseProfile::balanced);
        }
    }

    // Each switch is turned off and then on again, which leaves the baseline as it was for the
    // next switch.
    for (const auto toggle : switches)
    {
        k.*toggle = false;
        expectMapped (k, ResponseProfile::balanced);
        k.*toggle = true;
        expectMapped (k, ResponseProfile::balanced);
    }

    // Only the profile changes here, with the knobs unchanged.
    for (const auto profile : allProfiles)
        expectMapped (k, profile);
}

TEST (AdaptiveOffsets, GlideTowardTheTargetsOfTheDetectedHit)
{
    struct Case
    {
        HitClass hitClass;
        float targets[numAdaptiveOffsets]; // per unit of Z: sub, detail, smack, air, loudness
    };

    const Case cases[] {
        { HitClass::kick, { 0.24f, -0.04f, 0.0f, 0.0f, 0.10f } },
        { HitClass::snare, { 0.0f, 0.20f, 0.25f, 0.0f, 0.05f } },
        { HitClass::hiHat, { -0.10f, 0.16f, 0.0f, 0.28f, 0.0f } },
        { HitClass::inwardK, { 0.0f, 0.32f, 0.10f, 0.11f, 0.0f } },
        { HitClass::none, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    };

    const auto strength = 0.8f;
    const auto adaptMix = 0.58f;
    // z = 0.8·log10(9·0.58 + 1) ≈ 0.635, the scale applied to each target.
    const auto z = strength * (float) refLogTaper (adaptMix);

    for (const auto& c : cases)
    {
        float offsets[numAdaptiveOffsets] { 0.05f, 0.05f, 0.05f, 0.05f, 0.05f };
        glideAdaptiveOffsets (offsets, hit (c.hitClass, strength), true, adaptMix);

        // One call moves each offset 22 % of the way toward target·z; for a kick's sub this is
        // 0.05 + (0.24·0.635 − 0.05)·0.22 ≈ 0.0725. A hit class of none pulls every offset toward
        // 0.
        for (int i = 0; i < numAdaptiveOffsets; ++i)
            EXPECT_NEAR (offsets[i], 0.05f + (c.targets[i] * z - 0.05f) * 0.22f, 1.0e-6f)
                << (int) c.hitClass << " offset " << i;
    }
}

TEST (AdaptiveOffsets, WeakHitsZeroMixAndSwitchingOffPullThemBack)
{
    float offsets[numAdaptiveOffsets] { 0.2f, 0.2f, 0.2f, 0.2f, 0.2f };

    // A confidence of 0.01 counts as no hit, so the target is 0 and the offset keeps 0.78 of its
    // value; a mix of 0 does the same.
    glideAdaptiveOffsets (offsets, hit (HitClass::kick, 0.01f), true, 1.0f);
    EXPECT_NEAR (offsets[0], 0.2f * 0.78f, 1.0e-6f);

    glideAdaptiveOffsets (offsets, hit (HitClass::kick, 0.9f), true, 0.0f);
    EXPECT_NEAR (offsets[0], 0.2f * 0.78f * 0.78f, 1.0e-6f);

    // Switched off, the pull back is slower, keeping 0.92 of the offset per call.
    glideAdaptiveOffsets (offsets, hit (HitClass::kick, 0.9f), false, 1.0f);
    EXPECT_NEAR (offsets[0], 0.2f * 0.78f * 0.78f * 0.92f, 1.0e-6f);

    // Per block, not per second: about 90 % of the way in nine blocks, 10 % left after 28 releases.
    float follow[numAdaptiveOffsets] {};
    // Starting from 0, nine blocks reach 1 − 0.78^9 ≈ 0.893 of the kick's sub target.
    for (int block = 0; block < 9; ++block)
        glideAdaptiveOffsets (follow, hit (HitClass::kick, 1.0f), true, 1.0f);
    EXPECT_NEAR (follow[0] / 0.24f, 1.0f - std::pow (0.78f, 9.0f), 1.0e-5f);
    EXPECT_GT (follow[0] / 0.24f, 0.89f);

    // Then 0.92^28 ≈ 0.097 of that remains, about 0.087 of the target.
    for (int block = 0; block < 28; ++block)
        glideAdaptiveOffsets (follow, hit (HitClass::kick, 1.0f), false, 1.0f);
    EXPECT_LT (follow[0] / 0.24f, 0.11f);
}

TEST (AdaptiveOffsets, AreAddedAndClampedToTheUnitRange)
{
    MacroValues m;
    m.sub = 0.05f;
    m.detail = 0.02f;
    m.smack = 0.95f;
    m.air = 0.5f;
    m.loudness = 0.3f;
    const float offsets[numAdaptiveOffsets] { -0.1f, -0.04f, 0.25f, 0.28f, 0.1f };
    // The offsets are added in the order sub, detail, smack, air, loudness and each sum is
    // clamped: 0.05 − 0.1 gives 0, 0.95 + 0.25 gives 1, and 0.5 + 0.28 gives 0.78.
    applyAdaptiveOffsets (m, offsets);
    EXPECT_EQ (m.sub, 0.0f);
    EXPECT_EQ (m.detail, 0.0f);
    EXPECT_EQ (m.smack, 1.0f);
    EXPECT_NEAR (m.air, 0.78f, 1.0e-6f);
    EXPECT_NEAR (m.loudness, 0.4f, 1.0e-6f);
}
