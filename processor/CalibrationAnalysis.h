#pragma once

#include <juce_core/juce_core.h>

// What the calibration and the input analysis conclude from their measurements, and the
// parameters they set.
namespace measurement
{
    constexpr float calibrationSeconds = 4.0f;
    constexpr float analysisSeconds = 5.0f;

    // The parameters that the two runs set, as indices into writtenParameterIDs.
    enum WrittenParameter
    {
        gate,
        loudness,
        smart,
        limiterCeiling,
        transientAttack,
        transientSustain,
        punchKnobOn,
        limiterOn,
        outputTarget,
        numWrittenParameters
    };

    constexpr const char* writtenParameterIDs[numWrittenParameters] = {
        "gate",        "loudness",  "smart",        "limiterceiling", "transientattack", "transientsustain",
        "punchknobon", "limiteron", "outputtarget",
    };

    // "YouTube -14 LUFS", the output target that an analysis chooses.
    constexpr float analysisOutputTarget = 2.0f;

    struct CalibrationOutcome
    {
        float gate, loudness, smart, noiseFloorDb, peakDb;
    };

    struct AnalysisOutcome
    {
        float rmsDb, peakDb, programLoudness, limiterCeilingDb, transientAttack, transientSustain;
    };

    // From the largest magnitude, the sum of squared magnitudes over count frames and the noise
    // floor the tracker settled on.
    CalibrationOutcome concludeCalibration (float peak, double sumSquares, juce::int32 count,
                                            float noiseFloor) noexcept;

    // From the sum of squared mid samples over count frames and the largest magnitude.
    AnalysisOutcome concludeAnalysis (double sumSquares, juce::int32 count, float peak) noexcept;

    // Frames in a run of this many seconds at a rate: the single-precision product, truncated, and
    // never less than one frame.
    juce::int32 runLength (double sampleRate, float seconds) noexcept;
} // namespace measurement
