#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The reset to defaults and the built-in preset. Both set the parameters one by one through the
// host-notifying setter, so the host records every change, and the "venue" listener answers the
// change of "venue" as it would to the window.
namespace FactoryPreset
{
    // Every parameter to its default, in layout order, the twelve knob-on switches last.
    void resetToDefaults (juce::AudioProcessorValueTreeState& parameters);

    // A reset, then the preset's 55 values in its own order.
    void apply (juce::AudioProcessorValueTreeState& parameters);
} // namespace FactoryPreset
