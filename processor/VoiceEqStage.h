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

// The microphone equaliser of one block, from the microphone choice, the venue, voice mode, the
// pop filter and the smart, detail, smack and air macros.
VoiceEqSettings makeVoiceEqSettings (int micIndex, bool stage, bool voice, bool pop, float smart, float detail,
                                     float smack, float air) noexcept;

// The body makeup weight of a microphone choice.
float micMakeupWeight (int micIndex) noexcept;

// Cut-off of the wildcard path's clean high-pass for a microphone high-pass frequency.
float cleanHighPassHz (float highPassHz) noexcept;

// Notch frequency of a feedback choice; 0 (no notch) for "Off" and negative indices.
float notchFrequencyHz (int index) noexcept;

// a mod b in 0..b - 1, also for negative a.
juce::int64 positiveModulo (juce::int64 a, int b) noexcept;
