#include "processor/measurement/MeasurementPort.h"

#include "processor/LiveMasterProcessor.h"

#include <cstring>

namespace
{
    bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b) noexcept
    {
        return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
    }

    // Runs one of the window's preset buttons on the plug-in's message thread, waiting for it. There
    // each change reaches the host as an edit at once, as it does from the window. Elsewhere the
    // plug-in wrapper only queues the changes for a later flush of the values then set, which would
    // undo what the host sets in the meantime. (On Linux, until a host attaches its run loop by
    // opening the window, the message thread is one of the plug-in's own, not the host's.)
    template <void (LiveMasterProcessor::*button)()>
    Steinberg::tresult pressOnMessageThread (LiveMasterProcessor& processor)
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* target) -> void*
            {
                (static_cast<LiveMasterProcessor*> (target)->*button)();
                return nullptr;
            },
            &processor);
        return Steinberg::kResultOk;
    }
} // namespace

int32_t LiveMasterProcessor::queryIAudioProcessor (const Steinberg::TUID requestedIid, void** object)
{
    if (sameIid (requestedIid, measurementRequestsIid) || sameIid (requestedIid, presetRequestsIid))
        return measurementPort->queryInterface (requestedIid, object);

    *object = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API MeasurementPort::queryInterface (const Steinberg::TUID requestedIid, void** object)
{
    // Each interface is handed out as its own base, whose table of functions is the one the caller expects.
    if (sameIid (requestedIid, measurementRequestsIid) || sameIid (requestedIid, Steinberg::FUnknown_iid))
    {
        addRef();
        *object = static_cast<IMeasurementRequests*> (this);
        return Steinberg::kResultOk;
    }

    if (sameIid (requestedIid, presetRequestsIid))
    {
        addRef();
        *object = static_cast<IPresetRequests*> (this);
        return Steinberg::kResultOk;
    }

    *object = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API MeasurementPort::requestCalibration()
{
    processor.requestCalibration();
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MeasurementPort::requestAnalysis()
{
    processor.requestAnalysis();
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MeasurementPort::getStatus (MeasurementStatus* status)
{
    if (status == nullptr)
        return Steinberg::kInvalidArgument;

    const auto& calibration = processor.getCalibrationResult();
    status->calibrationRequested = processor.isCalibrationRequested() ? 1 : 0;
    status->calibrating = processor.isCalibrating() ? 1 : 0;
    status->calibrationValid = calibration.valid.load() ? 1 : 0;
    status->calibrationProgress = processor.getCalibrationProgress();
    status->gate = calibration.gate.load();
    status->loudness = calibration.loudness.load();
    status->smart = calibration.smart.load();
    status->noiseFloorDb = calibration.noiseFloorDb.load();
    status->calibrationPeakDb = calibration.peakDb.load();

    const auto& analysis = processor.getAnalysisResult();
    status->analysisRequested = processor.isAnalysisRequested() ? 1 : 0;
    status->analyzing = processor.isAnalyzing() ? 1 : 0;
    status->analysisValid = analysis.valid.load() ? 1 : 0;
    status->analysisProgress = processor.getAnalysisProgress();
    status->rmsDb = analysis.rmsDb.load();
    status->analysisPeakDb = analysis.peakDb.load();
    status->programLoudness = analysis.programLoudness.load();
    status->limiterCeilingDb = analysis.limiterCeilingDb.load();
    status->transientAttack = analysis.transientAttack.load();
    status->transientSustain = analysis.transientSustain.load();
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MeasurementPort::applyFactoryPreset()
{
    return pressOnMessageThread<&LiveMasterProcessor::applyFactoryPreset> (processor);
}

Steinberg::tresult PLUGIN_API MeasurementPort::resetToDefaults()
{
    return pressOnMessageThread<&LiveMasterProcessor::resetToDefaults> (processor);
}
