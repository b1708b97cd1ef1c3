#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The plug-in's own VST3 interface, through which a host without the plug-in's window can start a
// calibration and an input analysis and read their progress and results. The audio-processor
// component answers queryInterface for it; the interface lives as long as that component.

struct MeasurementStatus
{
    Steinberg::int32 calibrationRequested, calibrating, calibrationValid;
    float calibrationProgress, gate, loudness, smart, noiseFloorDb, calibrationPeakDb;

    Steinberg::int32 analysisRequested, analyzing, analysisValid;
    float analysisProgress, rmsDb, analysisPeakDb, programLoudness, limiterCeilingDb, transientAttack, transientSustain;
};

class IMeasurementRequests : public Steinberg::FUnknown
{
public:
    // Both requests are taken by the next processed block that is not bypassed.
    virtual Steinberg::tresult PLUGIN_API requestCalibration() = 0;
    virtual Steinberg::tresult PLUGIN_API requestAnalysis() = 0;
    virtual Steinberg::tresult PLUGIN_API getStatus (MeasurementStatus* status) = 0;
};

inline constexpr Steinberg::TUID measurementRequestsIid = INLINE_UID (0x4b41d2a7, 0x5e3c4f19, 0x9b6e0c72, 0x31f8a5d4);
