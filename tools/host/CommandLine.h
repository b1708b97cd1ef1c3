#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The command line of livemaster-host: its options, read once for every command, its usage text,
// and how it speaks to the console.

constexpr double defaultRate = 48000.0;
constexpr int defaultBlock = 512;
constexpr double defaultDemoSeconds = 4.0;

// The ranges of the numeric options, which the usage states and the refusals quote. The plug-in's
// chain holds filters up to 18 kHz, which need a rate of 22050 Hz or more; the largest block is the
// largest that hosts commonly use; the demo and the tail cost time, not memory, and stop at an hour.
constexpr double minRate = 22050.0, maxRate = 384000.0;
constexpr int minBlock = 1, maxBlock = 8192;
constexpr double minSeconds = 0.1, maxSeconds = 3600.0;
constexpr double maxTailSeconds = 3600.0;
constexpr int maxWaitMilliseconds = 60000;
constexpr int maxWindowSide = 16384;

// The usage of every command, printed for --help and after an unknown command.
juce::String getUsage();

// The usage of one command; empty when there is no such command.
juce::String getUsage (const juce::String& command);

// Every option any command takes; each command reads the ones it needs and ignores the rest.
struct Options
{
    juce::StringArray positional;
    juce::StringArray assignments;
    juce::StringArray timedAssignments; // "SECONDS:Name=value", as given
    juce::String input, output, stateFile;
    bool factoryPreset = false, reset = false;
    bool demo = false;
    bool help = false;
    double rate = 0.0; // 0 when not given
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
