#include "ClickMeasure.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The live changes that glide or crossfade: the module switches, the ceiling and pad, the gain
    // rides, the return from the plug-in's bypass and from the host's (also to the linear-phase EQ),
    // the linear-phase EQ, the wildcard path, voice mode, the knobs' ON switches and the listening
    // room, and the Beast mode's own moves of the saturation curve and the width (without the
    // dynamics and the saturation, whose reaction to the level the saturation brings is no click).
    bool isHeldBelowTheBound (const std::string& name)
    {
        for (const auto* held : { "Bypass off",
                                  "Bypass off (Linear Phase EQ on)",
                                  "Host bypass off",
                                  "Host bypass off (Linear Phase EQ on)",
                                  "Saturation off (Total Beast)",
                                  "Limiter Ceiling -1 to -6 dB",
                                  "Width off",
                                  "Dynamics off",
                                  "Output pad 0 to -3 dB",
                                  "Input Gain ride +0.5 dB a block",
                                  "Output Gain ride -0.5 dB a block",
                                  "Linear Phase EQ on",
                                  "Linear Phase EQ off",
                                  "Wildcard on",
                                  "Wildcard off",
                                  "Voice Mode on",
                                  "Voice Mode off",
                                  "Sub Knob On off",
                                  "Sub Knob On on, stereo",
                                  "Beast Knob On off",
                                  "Loud Knob On off",
                                  "Listening Off to Small Speaker",
                                  "Listening Small Room to Large Room",
                                  "Beast Mode Small to Total Beast, no Dynamics",
                                  "Beast Mode Transparent to Total Beast, no Dynamics",
                                  "Saturation on (Total Beast), no Dynamics",
                                  "Beast Mode on stereo, no Saturation" })
            if (name == held)
                return true;

        return false;
    }
} // namespace

TEST (Clicks, LiveChangesLeaveNoResidualAboveThreeKilohertz)
{
    constexpr int warmUpBlocks = 94, settleBlocks = 56; // half a second before, 0.3 s after
    int measured = 0;

    for (const auto& change : clicks::changes())
    {
        if (! isHeldBelowTheBound (change.name))
            continue;

        SCOPED_TRACE (change.name);
        EXPECT_LT (clicks::clickLevelDb (change, warmUpBlocks, settleBlocks), -50.0);
        ++measured;
    }

    EXPECT_EQ (measured, 27);
}

TEST (Clicks, RidingTheInputGainLeavesWhatALouderVoiceLeaves)
{
    // The transient shaper and the dynamics answer a rising level whether it comes from the input
    // gain or from the performer; the gain itself must add nothing to that, such as a step at each
    // block.
    constexpr int warmUpBlocks = 94, settleBlocks = 94;
    const auto find = [] (const std::string& name)
    {
        for (const auto& change : clicks::changes())
            if (name == change.name)
                return change;

        ADD_FAILURE() << "no change named " << name;
        return clicks::Change {};
    };

    const auto voice = clicks::clickLevelDb (find ("The voice itself +0.5 dB a block"), warmUpBlocks, settleBlocks);
    const auto gain = clicks::clickLevelDb (find ("Input Gain ride +0.5 dB a block"), warmUpBlocks, settleBlocks);

    EXPECT_GT (voice, -80.0); // the louder voice itself leaves a residual to compare with
    EXPECT_LT (gain, voice + 1.0);
}

TEST (Clicks, AnotherOutputTargetMovesTheLevelWithoutAStepAtEachBlock)
{
    // A second before the change, so that the meter's readings already steer the offset and the new
    // target moves it by several decibels.
    constexpr int warmUpBlocks = 188, settleBlocks = 56;
    int measured = 0;

    for (const auto& change : clicks::changes())
    {
        if (std::string (change.name).rfind ("Output Target", 0) != 0)
            continue;

        SCOPED_TRACE (change.name);
        EXPECT_LT (clicks::clickLevelDb (change, warmUpBlocks, settleBlocks), -60.0);
        ++measured;
    }

    EXPECT_EQ (measured, 3);
}

TEST (Clicks, TheMeasureSeesAJumpAndNothingWithoutAChange)
{
    // Nothing changed: the output is one of its own references.
    EXPECT_LT (clicks::clickLevelDb ({ "none", {}, {} }, 20, 20), -150.0);

    // Either bypass still cuts to the input at once, which the measure must catch.
    EXPECT_GT (clicks::clickLevelDb ({ "bypass on", {}, { { ids::engine::bypass, 1.0f } } }, 94, 56), -50.0);
    EXPECT_GT (clicks::clickLevelDb ({ "host bypass on", {}, { { clicks::hostBypass, 1.0f } } }, 94, 56), -50.0);
}
