#pragma once

#include "processor/FastMath.h"

// The loudness an output target steers toward, in LUFS ("Custom" and unknown indices: -14).
float targetLoudnessLufs (int target) noexcept;

// The fixed gain offset of an output target, in dB (0 for "Custom" and unknown indices).
float targetGainOffsetDb (int target) noexcept;

// The ceiling an output target asks for, in dBFS (0 for "Custom" and unknown indices).
float targetCeilingDb (int target) noexcept;

// The pad of an "output" choice: "0 dB", "-3 dB", "-6 dB".
float outputTrimDb (int outputChoice) noexcept;

// The ceiling of the block: the target's, or "limiterceiling" when that is lower.
float outputCeilingDb (int target, float limiterCeilingDb) noexcept;

// The gain the measured programme loudness takes off an output target other than "Custom": 35 % of
// how far it is above the target, at most 6 dB; never a boost, so no reading (-70) gives 0.
float loudnessCorrectionDb (int target, float measuredLufs) noexcept;

// The automatic level's correction for the level the chain took away (positive ratioDb, the input's
// level over the output's) or added: 55 % of a loss or 45 % of a gain beyond a 1 dB dead band,
// within -4..+3 dB.
float autoLevelCorrectionDb (float ratioDb) noexcept;

// The soft clipper: ceiling c, threshold t above which it bends, knee k.
struct SoftClipShape
{
    float ceiling = 1.0f, threshold = 0.94f, knee = 0.06f;
};

// With the limiter on, the clipper bends from 78 % of the ceiling; off, from 94 % of 0 dBFS.
SoftClipShape makeSoftClipShape (bool limiterOn, float ceilingDb) noexcept;

// x below the threshold; above it, a tanh knee that never passes the ceiling. Written with min and
// max and a select, so that a loop over it vectorises.
inline float softClip (const SoftClipShape& shape, float x) noexcept
{
    const auto magnitude = std::abs (x);
    const auto bent =
        std::min (shape.ceiling, shape.threshold + shape.knee * fastTanh ((magnitude - shape.threshold) / shape.knee));
    return magnitude <= shape.threshold ? x : std::copysign (bent, x);
}

// One row of the listening simulator: how much of the low-passed signal is heard, the low-pass
// cut-off and the level.
struct ListeningRoom
{
    float mix, cutoffHz, gainDb;
};

// The row of a "speaker" choice 1..3 ("Small Speaker", "Small Room", "Large Room"); larger indices
// take the last.
const ListeningRoom& listeningRoom (int speaker) noexcept;
