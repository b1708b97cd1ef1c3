#pragma once

#include <juce_core/juce_core.h>

// Microphone-equaliser settings of one block, shared by the minimum-phase chain and the
// linear-phase kernel so both follow the same curve.
struct VoiceEqSettings
{
    float highPassHz = 0.0f;
    float lowMidDb = 0.0f;
    float presenceHz = 0.0f;
    float presenceQ = 0.0f;
    float presenceDb = 0.0f;
    float shelfHz = 0.0f;
    float shelfDb = 0.0f;
};

// Notch frequency of a feedback choice; 0 (no notch) for "Off" and negative indices.
float notchFrequencyHz (int index) noexcept;

// a mod b in 0..b - 1, also for negative a.
juce::int64 positiveModulo (juce::int64 a, int b) noexcept;
