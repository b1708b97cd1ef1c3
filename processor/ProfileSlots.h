#pragma once

#include "processor/LiveMasterProcessor.h"

// Slot helpers shared by the profile operations and the saved state.
namespace ProfileSlots
{
    inline int clampSlot (int slot) noexcept
    {
        return juce::jlimit (0, LiveMasterProcessor::numProfileSlots - 1, slot);
    }

    // The name a slot has when nobody named it: "Profile 1" for slot 0.
    inline juce::String defaultName (int slot)
    {
        return "Profile " + juce::String (clampSlot (slot) + 1);
    }
} // namespace ProfileSlots
