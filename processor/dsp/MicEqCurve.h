#pragma once

// The microphone equaliser of one block: a high-pass, a low-mid peak, a presence peak and an air
// shelf. The voice filter bank runs it as saturating biquads; the linear-phase equaliser folds it
// into its kernel, so that both follow the same curve.
namespace dsp
{
    struct MicEqCurve
    {
        float highPassHz = 0.0f;
        float lowMidDb = 0.0f;
        float presenceHz = 0.0f;
        float presenceQ = 0.0f;
        float presenceDb = 0.0f;
        float shelfHz = 0.0f;
        float shelfDb = 0.0f;
    };

    // The shapes of the sections that the curve does not set.
    namespace micEqShape
    {
        constexpr float highPassQ = 0.707f;
        constexpr float lowMidHz = 320.0f;
        constexpr float lowMidQ = 1.0f;
        constexpr float shelfSlope = 0.72f;
    } // namespace micEqShape
} // namespace dsp
