#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The plug-in's own VST3 interfaces, through which a host without the plug-in's window can start a
// calibration and an input analysis and read their progress and results, and load the factory
// preset or reset to the defaults. The audio-processor component answers queryInterface for them;
// they live as long as that component. An interface, once published, keeps its layout: what comes
// later gets an interface of its own.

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

// The window's factory-preset and DEFAULT buttons. Each call does exactly what its button does and
// belongs, like the button, to the message thread; every parameter it changes reaches the host as
// an edit, as a change made in the window does.
class IPresetRequests : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API applyFactoryPreset() = 0;
    virtual Steinberg::tresult PLUGIN_API resetToDefaults() = 0;
};

inline constexpr Steinberg::TUID presetRequestsIid = INLINE_UID (0x4bf403b8, 0x06f94e30, 0xb2a944ec, 0x4963666e);
