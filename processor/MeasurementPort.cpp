/*
 * Gives the VST3 side a measurement interface. queryIAudioProcessor answers the measurement
 * interface ID with the MeasurementPort. The port's request calls only raise the processor's
 * atomic flags and return at once, while getStatus copies the flags, progress values and results
 * back out into the caller's struct.
 */
#include "processor/MeasurementPort.h"

#include "processor/LiveMasterProcessor.h"

#include <cstring>

namespace
{
    bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b) noexcept
    {
        // A TUID is a fixed 16-byte array, so the whole identifier is compared byte by byte.
        return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
    }
} // namespace

int32_t LiveMasterProcessor::queryIAudioProcessor (const Steinberg::TUID requestedIid, void** object)
{
    // Only the measurement ID is answered here, by the port's own queryInterface, which takes the
    // reference. Any other ID clears the output pointer and reports kNoInterface.
    if (sameIid (requestedIid, measurementRequestsIid))
        return measurementPort->queryInterface (requestedIid, object);

    *object = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API MeasurementPort::queryInterface (const Steinberg::TUID requestedIid, void** object)
{
    if (sameIid (requestedIid, measurementRequestsIid) || sameIid (requestedIid, Steinberg::FUnknown_iid))
    {
        // The reference is taken before the pointer is handed out, because callers following the
        // FUnknown convention release what they receive.
        addRef();
        *object = this;
        return Steinberg::kResultOk;
    }

    *object = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API MeasurementPort::requestCalibration()
{
    processor.calibrateRequested.store (true);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MeasurementPort::requestAnalysis()
{
    processor.analyzeRequested.store (true);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API MeasurementPort::getStatus (MeasurementStatus* status)
{
    // Nothing is written through a null pointer.
    if (status == nullptr)
        return Steinberg::kInvalidArgument;

    const auto& calibration = processor.calibrationResult;
    // Each value is a separate atomic load copied into a plain field, so one status can combine
    // values read at slightly different moments.
    status->calibrationRequested = processor.calibrateRequested.load() ? 1 : 0;
    status->calibrating = processor.calibrating.load() ? 1 : 0;
    status->calibrationValid = calibration.valid.load() ? 1 : 0;
    status->calibrationProgress = processor.calibrationProgress.load();
    status->gate = calibration.gate.load();
    status->loudness = calibration.loudness.load();
    status->smart = calibration.smart.load();
    status->noiseFloorDb = calibration.noiseFloorDb.load();
    status->calibrationPeakDb = calibration.peakDb.load();

    const auto& analysis = processor.analysisResult;
    status->analysisRequested = processor.analyzeRequested.load() ? 1 : 0;
    status->analyzing = processor.analyzing.load() ? 1 : 0;
    status->analysisValid = analysis.valid.load() ? 1 : 0;
    status->analysisProgress = processor.analysisProgress.load();
    status->rmsDb = analysis.rmsDb.load();
    status->analysisPeakDb = analysis.peakDb.load();
    status->programLoudness = analysis.programLoudness.load();
    status->limiterCeilingDb = analysis.limiterCeilingDb.load();
    status->transientAttack = analysis.transientAttack.load();
    status->transientSustain = analysis.transientSustain.load();
    return Steinberg::kResultOk;
}
