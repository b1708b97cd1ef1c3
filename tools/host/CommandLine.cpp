#include "CommandLine.h"

#include <iostream>

const char* const usage = R"(usage:
  livemaster-host info <bundle.vst3>
  livemaster-host render <bundle.vst3> (--in file.wav | --demo [--seconds S]) --out out.wav
                  [--rate R] [--block N] [--tail S] [--state file] [--preset factory | --reset]
                  [--set "Name=value"]... [--at "SECONDS:Name=value"]...
  livemaster-host measure <bundle.vst3> (--in file.wav | --demo [--seconds S]) [--out state]
                  [--rate R] [--block N] [--state file] [--set "Name=value"]...
  livemaster-host save-state <bundle.vst3> <file> [--set "Name=value"]...
  livemaster-host restore-state <bundle.vst3> <file> [--out file]
  livemaster-host snapshot <bundle.vst3> --out file.png [--size WxH] [--click X,Y]... [--wait MS]
                  [--in file.wav | --demo [--seconds S]] [--state file] [--set "Name=value"]...

Parameters are named by display name ("Output Gain") or index ("51"), as "info" lists them. A
name that two parameters share (the plug-in's "Bypass" and the host's own) is refused: give the
index of the one meant.
A value is the parameter's own text ("-6", "On", "Live PA"), converted by the plug-in, or a
normalised value from 0 to 1 with the suffix @n ("0.25@n").

render: --demo synthesises a deterministic beatbox pattern (kicks, snares, hi-hats, inward K)
directly at the chosen rate (48000 Hz unless --rate says otherwise), stereo, 4 s unless --seconds
says otherwise. An input file (WAV, AIFF, FLAC or Ogg Vorbis) is rendered at its own rate, or
resampled to --rate. Mono input runs
through the plug-in's mono layout; inputs with more channels use their first two. --tail appends
seconds of silence. --state restores a state file; then --preset factory loads the factory preset or
--reset sets every parameter to its default, as the window's buttons do; then the --set values are
applied. Each --at changes a parameter during the render, as a host's automation does: the block is
split there, and the value holds from the first sample at or after SECONDS (counted from the start of
the input). The output is a 32-bit float WAV file of the same length as the (padded) input. measure
and snapshot take --preset factory or --reset as render does.

measure runs a calibration and an input analysis on the input, as the plug-in's CALIBRATE and
ANALYZE buttons do, prints what they measured and the parameter values the host reads afterwards,
and with --out saves the plug-in's state. The runs take 4 s and 5 s of input; a shorter input is
played again from its start.

save-state writes the component state exactly as the plug-in hands it to a host (IComponent::getState);
restore-state hands it back the way a host reopening a project does, prints every parameter, and
with --out saves the state again so the two files can be compared.

snapshot opens the plug-in's own editor through the VST3 interface (IPlugView) in a window, as a
DAW does, and writes a PNG of what the window shows. It needs an X display: run it under
xvfb-run -a -s "-screen 0 1920x1080x24". --size asks for another window size (the plug-in may
constrain it; the size it takes is printed). Each --click presses the left mouse button at a point
of the window (window pixels, from its top left), in order, before the picture is taken, so that
views reached by clicking can be shown. --wait is how long the editor runs before the picture is
taken (400 ms unless said otherwise). --state and --set prepare the parameters first. With --in or
--demo the input plays through the plug-in, again and again, at the pace of a live input while the
window is open: the window then shows its levels, and its CALIBRATE and ANALYZE buttons measure the
input (wait 4 s or 5 s after clicking one to see its result).)";

namespace
{
    // Reads "AxB" (size) or "A,B" (point) into two non-negative integers.
    bool parsePair (const juce::String& text, juce::juce_wchar separator, juce::Point<int>& result)
    {
        const auto first = text.upToFirstOccurrenceOf (juce::String::charToString (separator), false, false);
        const auto second = text.fromFirstOccurrenceOf (juce::String::charToString (separator), false, false);

        if (! first.containsOnly ("0123456789") || ! second.containsOnly ("0123456789") || first.isEmpty()
            || second.isEmpty())
            return false;

        result = { first.getIntValue(), second.getIntValue() };
        return true;
    }
} // namespace

bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needsValue = arg == "--in" || arg == "--out" || arg == "--rate" || arg == "--block" || arg == "--set"
                                || arg == "--state" || arg == "--seconds" || arg == "--tail" || arg == "--size"
                                || arg == "--click" || arg == "--wait" || arg == "--preset" || arg == "--at";

        if (needsValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return false;
        }

        if (arg == "--in")
            options.input = args[++i];
        else if (arg == "--out")
            options.output = args[++i];
        else if (arg == "--state")
            options.stateFile = args[++i];
        else if (arg == "--set")
            options.assignments.add (args[++i]);
        else if (arg == "--at")
            options.timedAssignments.add (args[++i]);
        else if (arg == "--preset")
        {
            // The plug-in has one built-in preset; the name leaves room for more.
            if (args[++i] != "factory")
            {
                error = "--preset takes \"factory\", the plug-in's one built-in preset, not \"" + args[i] + "\"";
                return false;
            }

            options.factoryPreset = true;
        }
        else if (arg == "--reset")
            options.reset = true;
        else if (arg == "--rate")
            options.rate = args[++i].getDoubleValue();
        else if (arg == "--block")
            options.block = args[++i].getIntValue();
        else if (arg == "--seconds")
            options.seconds = args[++i].getDoubleValue();
        else if (arg == "--tail")
            options.tailSeconds = args[++i].getDoubleValue();
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--size")
        {
            if (! parsePair (args[++i], 'x', options.size))
            {
                error = "--size takes WIDTHxHEIGHT, e.g. 1240x840";
                return false;
            }
        }
        else if (arg == "--click")
        {
            juce::Point<int> point;

            if (! parsePair (args[++i], ',', point))
            {
                error = "--click takes X,Y in window pixels, e.g. 100,30";
                return false;
            }

            options.clicks.push_back (point);
        }
        else if (arg == "--wait")
            options.waitMilliseconds = args[++i].getIntValue();
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else
            options.positional.add (arg);
    }

    if (options.factoryPreset && options.reset)
    {
        error = "--preset and --reset each set every parameter: give one of them";
        return false;
    }

    if (options.block < 1 || options.rate < 0.0 || options.seconds <= 0.0 || options.tailSeconds < 0.0
        || options.waitMilliseconds < 0)
    {
        error = "block size, rate, --seconds, --tail and --wait must be positive";
        return false;
    }

    return true;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void say (const juce::String& text)
{
    std::cout << text << std::endl;
}

void complain (const juce::String& text)
{
    std::cerr << "livemaster-host: " << text << std::endl;
}
