#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The command line of livemaster-host: its options, read once for every command, its usage text,
// and how it speaks to the console.

constexpr double defaultRate = 48000.0;
constexpr int defaultBlock = 512;
constexpr double defaultDemoSeconds = 4.0;

// What the program prints for help, and after an unknown command.
extern const char* const usage;

// Every option any command takes; each command reads the ones it needs and ignores the rest.
struct Options
{
    juce::StringArray positional;
    juce::StringArray assignments;
    juce::StringArray timedAssignments; // "SECONDS:Name=value", as given
    juce::String input, output, stateFile;
    bool factoryPreset = false, reset = false;
    bool demo = false;
    double rate = 0.0;
    int block = defaultBlock;
    double seconds = defaultDemoSeconds;
    double tailSeconds = 0.0;
    juce::Point<int> size;
    std::vector<juce::Point<int>> clicks;
    int waitMilliseconds = 400;

    // Exactly one source of audio, as render and measure need.
    bool namesOneInput() const noexcept { return demo != input.isNotEmpty(); }
};

// Reads every argument after args[0], the command's name. Returns false and sets error when one is
// unknown, lacks its value or is out of range.
bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error);

// Paths on the command line are relative to the working directory.
juce::File fileFromArgument (const juce::String& path);

void say (const juce::String& text);
void complain (const juce::String& text);
