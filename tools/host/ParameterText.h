#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// A VST3 host sees a parameter by its index, its numeric identifier and its display name only, so
// the stand-in addresses parameters by display name or index.

// Every parameter of this display name (ignoring case), or the one of this index written in digits.
// A display name can be shared: the host's own bypass is called "Bypass", as is one of the plug-in's.
juce::Array<juce::AudioProcessorParameter*> findParameters (juce::AudioProcessor& processor,
                                                            const juce::String& nameOrIndex);

// The one parameter that a display name or index names; nullptr when there is none or the name is shared.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& nameOrIndex);

// A parameter as the messages name it: its index, its display name and, for the host's bypass, a note.
juce::String describeParameter (juce::AudioProcessor& processor, const juce::AudioProcessorParameter& parameter);

// The numeric VST3 identifier of a hosted parameter, as decimal text.
juce::String getParameterIdText (const juce::AudioProcessorParameter& parameter);

// The parameter's own text for a normalised value, with its unit label when it has one.
juce::String describeValue (const juce::AudioProcessorParameter& parameter, float normalisedValue);

// Unsigned decimal text, the whole text: digits with at most one point ("6", "0.25", ".5").
bool isDecimal (const juce::String& text);

// A number written as decimal text, the whole text and nothing else: an optional sign, digits with at
// most one point ("-6", "0.25", ".5"), and, when allowExponent, an exponent ("1e-3"). nullopt for
// anything else, and for a number too large to be finite.
std::optional<double> parseNumber (const juce::String& text, bool allowExponent = false);

// A number as the messages write it: at most three decimals, no trailing zeros.
juce::String formatNumber (double value);

struct ParameterAssignment
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalisedValue = 0.0f;
};

// The suffix that marks a value as normalised (0..1) rather than as the parameter's own text.
constexpr const char* normalisedSuffix = "@n";

// Reads "Name=value" or "Index=value". The value is either text that the parameter converts with its
// own text-to-value function ("-6", "On", "Live PA"), or a number from 0 to 1 followed by "@n",
// taken as the normalised value. Returns an empty string on success, else what is wrong: a name that
// names no parameter or several, or a value the parameter does not take, is refused with the
// candidates listed; a number outside a parameter's range, with the range and an example.
juce::String parseAssignment (juce::AudioProcessor& processor, const juce::String& text, ParameterAssignment& result);

// Sets the parameter as a host does: inside a change gesture, through the host-side parameter.
void applyAssignment (const ParameterAssignment& assignment);
