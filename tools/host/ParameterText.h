#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A VST3 host sees a parameter by its index, its numeric identifier and its display name only, so
// the stand-in addresses parameters by display name or index.

// Finds a parameter by display name (ignoring case) or by its index written in digits; nullptr when
// there is none.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& nameOrIndex);

// The numeric VST3 identifier of a hosted parameter, as decimal text.
juce::String getParameterIdText (const juce::AudioProcessorParameter& parameter);

// The parameter's own text for a normalised value, with its unit label when it has one.
juce::String describeValue (const juce::AudioProcessorParameter& parameter, float normalisedValue);

struct ParameterAssignment
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalisedValue = 0.0f;
};

// The suffix that marks a value as normalised (0..1) rather than as the parameter's own text.
constexpr const char* normalisedSuffix = "@n";

// Reads "Name=value" or "Index=value". The value is either text that the parameter converts with its
// own text-to-value function ("-6", "On", "Live PA"), or a number from 0 to 1 followed by "@n",
// taken as the normalised value. Returns an empty string on success, else what is wrong.
juce::String parseAssignment (juce::AudioProcessor& processor, const juce::String& text, ParameterAssignment& result);

// Sets the parameter as a host does: inside a change gesture, through the host-side parameter.
void applyAssignment (const ParameterAssignment& assignment);
