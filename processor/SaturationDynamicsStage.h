#pragma once

#include "processor/FastMath.h"

// The "Beast" waveshaper: a tanh curve with part of the clean signal kept; past a drive of 3 less of
// the clean signal is kept.
inline float saturate (float drive, float x) noexcept
{
    return drive > 3.0f ? 0.9f * fastTanh (drive * x) + 0.1f * x : 0.82f * fastTanh (drive * x) + 0.18f * x;
}

// Drive of the waveshaper for a "mixmode" index (1 "Small Beast", 2 "Total Beast") and the block's
// beast, sub and punch macros.
float saturationDrive (int mixMode, float beast, float sub, float punch) noexcept;

// The transient shaper's settings for one block: whether it shapes at all, and its attack amount A
// and sustain amount S (1 keeps the sustain untouched).
struct TransientShape
{
    bool active = false;
    float attack = 0.0f;
    float sustain = 1.0f;
};

TransientShape makeTransientShape (bool punchOn, float attack, float sustain) noexcept;
