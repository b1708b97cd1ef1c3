#pragma once

#include "AudioInput.h"
#include "CommandLine.h"
#include "HostedPlugin.h"

#include <optional>

// The steps that several commands take alike. Each complains on the console itself when it fails.

// Loads the bundle; nullptr after complaining when it cannot be loaded.
std::unique_ptr<HostedPlugin> loadPlugin (const juce::String& bundlePath);

// Loads the bundle that the command names, switches it to the main-bus layout if one is given,
// restores --state, loads --preset factory or does --reset, and applies the --set values. Returns nullptr after
// complaining, with the exit code to give.
std::unique_ptr<HostedPlugin> setUpPlugin (const Options& options, std::optional<juce::AudioChannelSet> layout,
                                           int& exitCode);

// Opens --in or synthesises --demo into input, then sets up the plug-in for its channel layout as
// setUpPlugin does and prepares it at its rate with --block. Returns nullptr after complaining,
// with the exit code to give.
std::unique_ptr<HostedPlugin> setUpWithInput (const Options& options, std::unique_ptr<AudioInput>& input,
                                              int& exitCode);

// Applies "Name=value" assignments, saying what each set; none when one of them is wrong.
bool applyAssignments (HostedPlugin& plugin, const juce::StringArray& assignments);

// Parameter changes reach the processor both through the edit controller and through the next
// process call; one silent block makes sure both have arrived before the state is read.
void deliverParameterChanges (HostedPlugin& plugin);

// False, after complaining, when the file that an option names cannot be written: it is a
// directory, or no directory holds it. Checked before anything is done, so that nothing is touched.
bool checkOutputPath (const juce::String& option, const juce::String& path);

bool readStateFile (const juce::String& path, juce::MemoryBlock& state);
bool writeStateFile (const juce::String& path, const juce::MemoryBlock& state);

// Hands a saved state to the plug-in as a host reopening a project does; false, after complaining,
// when the plug-in did not take it (it then changes nothing).
bool restoreState (HostedPlugin& plugin, const juce::MemoryBlock& state, const juce::String& path);

// A parameter's current value as its own text, then normalised, for the listings of measure and
// restore-state.
juce::String describeCurrentValue (const juce::AudioProcessorParameter& parameter);
