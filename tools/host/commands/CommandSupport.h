#pragma once

#include "CommandLine.h"
#include "HostedPlugin.h"

#include <optional>

// The steps that several commands take alike. Each complains on the console itself when it fails.

// The audio of render, measure and snapshot: a WAV file or the demo pattern, at the rate it runs at.
struct InputAudio
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String source;
};

// Loads the bundle; nullptr after complaining when it cannot be loaded.
std::unique_ptr<HostedPlugin> loadPlugin (const juce::String& bundlePath);

// Loads the bundle that the command names, switches it to the main-bus layout if one is given,
// restores --state, loads --preset factory or does --reset, and applies the --set values. Returns nullptr after
// complaining, with the exit code to give.
std::unique_ptr<HostedPlugin> setUpPlugin (const Options& options, std::optional<juce::AudioChannelSet> layout,
                                           int& exitCode);

// Reads --in or synthesises --demo into input, then sets up the plug-in for its channel layout as
// setUpPlugin does and prepares it at its rate with --block. Returns nullptr after complaining,
// with the exit code to give.
std::unique_ptr<HostedPlugin> setUpWithInput (const Options& options, InputAudio& input, int& exitCode);

// Applies "Name=value" assignments, saying what each set; none when one of them is wrong.
bool applyAssignments (HostedPlugin& plugin, const juce::StringArray& assignments);

// Parameter changes reach the processor both through the edit controller and through the next
// process call; one silent block makes sure both have arrived before the state is read.
void deliverParameterChanges (HostedPlugin& plugin);

bool readStateFile (const juce::String& path, juce::MemoryBlock& state);
bool writeStateFile (const juce::String& path, const juce::MemoryBlock& state);

// A parameter's current value as its own text, then normalised, for the listings of measure and
// restore-state.
juce::String describeCurrentValue (const juce::AudioProcessorParameter& parameter);
