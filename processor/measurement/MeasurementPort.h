/*
 * Declares the object that answers a host's queries for both measurement and preset interfaces and
 * passes each call on to the processor that owns it.
 */
#pragma once

#include "processor/measurement/MeasurementInterface.h"

class LiveMasterProcessor;

// The processor's side of IMeasurementRequests and IPresetRequests. It belongs to the processor, so
// its reference count is fixed.
class MeasurementPort final : public IMeasurementRequests, public IPresetRequests
{
public:
    // The processor must outlive the port; only a reference is kept.
    explicit MeasurementPort (LiveMasterProcessor& owner) noexcept
        : processor (owner)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requestedIid, void** object) override;
    // Both counts stay at 1 and nothing is ever deleted, so a host's reference counting has no
    // effect on the port's life.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API requestCalibration() override;
    Steinberg::tresult PLUGIN_API requestAnalysis() override;
    Steinberg::tresult PLUGIN_API getStatus (MeasurementStatus* status) override;

    Steinberg::tresult PLUGIN_API applyFactoryPreset() override;
    Steinberg::tresult PLUGIN_API resetToDefaults() override;

private:
    LiveMasterProcessor& processor;
};
