/*
 * Parses the host's command line into Options and builds its help text from one table of commands,
 * so the full usage, each command's --help and the refusals share one wording. Numeric options are
 * NumberOption records whose names, units and ranges serve both readNumber's checks and
 * describeRange's text. getUsage walks the command table twice, first for synopses and the
 * distinct numeric options, then for descriptions. parseOptions walks the arguments once and stops
 * at the first it cannot take, leaving the message in error. say and complain print to standard
 * output and standard error.
 */
#include "CommandLine.h"

#include "AudioFiles.h"
#include "ParameterText.h"

#include <iostream>

namespace
{
    // name is the option as typed, unit names what the number counts in messages, the range is
    // inclusive at both ends, and whole refuses any text with a decimal point.
    struct NumberOption
    {
        const char* name;
        const char* unit;
        double minimum, maximum;
        bool whole;
    };

    constexpr NumberOption rateOption { "--rate", "Hz", minRate, maxRate, true };
    constexpr NumberOption blockOption { "--block", "samples", minBlock, maxBlock, true };
    constexpr NumberOption secondsOption { "--seconds", "seconds", minSeconds, maxSeconds, false };
    constexpr NumberOption tailOption { "--tail", "seconds", 0.0, maxTailSeconds, false };
    constexpr NumberOption waitOption { "--wait", "milliseconds", 0.0, maxWaitMilliseconds, true };
    constexpr NumberOption windowSideOption { "--size", "pixels", 1.0, maxWindowSide, true };
    // A click coordinate is at most one less than the largest window side, so it can lie within a
    // window of that size.
    constexpr NumberOption clickOption { "--click", "pixels", 0.0, maxWindowSide - 1, true };

    // For --tail this reads "a number of seconds from 0 to " and the maximum as formatNumber
    // writes it; the same text serves help and refusals.
    juce::String describeRange (const NumberOption& option)
    {
        return juce::String (option.whole ? "a whole number of " : "a number of ") + option.unit + " from "
               + formatNumber (option.minimum) + " to " + formatNumber (option.maximum);
    }

    // Plain decimal text, the whole of it, within the option's range.
    bool readNumber (const NumberOption& option, const juce::String& text, double& value)
    {
        const auto number = parseNumber (text);

        // A whole option refuses any '.', even with only zeros after it, so "48000.0" is refused
        // for --rate; value is left untouched on any refusal.
        if (! number.has_value() || (option.whole && text.containsChar ('.')) || *number < option.minimum
            || *number > option.maximum)
            return false;

        value = *number;
        return true;
    }

    juce::String refusal (const NumberOption& option, const juce::String& text)
    {
        // For "--block abc" this gives: --block takes a whole number of samples from the minimum
        // to the maximum, not "abc".
        return juce::String (option.name) + " takes " + describeRange (option) + ", not \"" + text + "\"";
    }

    // Reads "AxB" (size) or "A,B" (point), each part a whole number within the option's range.
    bool parsePair (const juce::String& text, juce::juce_wchar separator, const NumberOption& option,
                    juce::Point<int>& result)
    {
        const auto separatorText = juce::String::charToString (separator);
        double first = 0.0, second = 0.0;

        // The text splits at the first separator only, and each side must pass readNumber alone,
        // so "1240x", "x840" and text without the separator are all refused.
        if (! text.containsChar (separator)
            || ! readNumber (option, text.upToFirstOccurrenceOf (separatorText, false, false), first)
            || ! readNumber (option, text.fromFirstOccurrenceOf (separatorText, false, false), second))
            return false;

        // result changes only once both parts are accepted.
        result = { (int) first, (int) second };
        return true;
    }

    // Added to each command's help that takes parameters and once to the full usage.
    const char* const parameterHelp =
        R"(Parameters are named by display name ("Output Gain") or index ("51"), as "info" lists them. A
name that two parameters share (the plug-in's "Bypass" and the host's own) is refused: give the
index of the one meant. A value is the parameter's own text ("-6", "On", "Live PA"), converted by
the plug-in, or a normalised value from 0 to 1 with the suffix @n ("0.25@n"). A number outside
the parameter's range is refused with its range.)";

    // Built on each call since it names the file limits from AudioFiles.h and the --rate minimum.
    juce::String getInputHelp()
    {
        return "Input files are WAV, AIFF, FLAC or Ogg Vorbis, of 1 to " + juce::String (maxFileChannels)
               + " channels at " + formatNumber (minFileRate) + " to " + formatNumber (maxFileRate)
               + " Hz;\none at a rate below " + formatNumber (minRate)
               + R"( Hz is played only resampled to --rate. A WAV or AIFF header is checked
against the file before it is read: a channel count, rate, sample format or length of audio that
the file cannot hold is refused, naming the field. Of more than two channels, the first two are
played through the plug-in and the rest are left out of the output. Mono input runs through the
plug-in's mono layout.)";
    }

    // numbers lists the options whose ranges this command's help shows; takesParameters and
    // takesInput add the parameter and input paragraphs to describe's text.
    struct CommandHelp
    {
        const char* name;
        const char* synopsis;
        const char* description;
        std::vector<const NumberOption*> numbers;
        bool takesParameters, takesInput;
    };

    const std::vector<CommandHelp>& getCommandHelp()
    {
        // Built once, on first call, and shared by both getUsage overloads; the order here is the
        // order the full usage lists synopses and descriptions.
        static const std::vector<CommandHelp> help {
            { "info",
              "livemaster-host info <bundle.vst3>",
              R"(info lists what the bundle's factory declares and how a host sees the plug-in: its buses, its
latency and every parameter with its index, default and range.)",
              {},
              false,
              false },
            { "render",
              R"(livemaster-host render <bundle.vst3> (--in file.wav | --demo [--seconds S]) --out out.wav
                  [--rate R] [--block N] [--tail S] [--state file] [--preset factory | --reset]
                  [--set "Name=value"]... [--at "SECONDS:Name=value"]...)",
              R"(render: --demo synthesises a deterministic beatbox pattern (kicks, snares, hi-hats, inward K)
directly at the chosen rate (48000 Hz unless --rate says otherwise), stereo, 4 s unless --seconds
says otherwise. An input file is rendered at its own rate, or resampled to --rate. --tail appends
seconds of silence. --state restores a state file; then --preset factory loads the factory preset
or --reset sets every parameter to its default, as the window's buttons do; then the --set values
are applied. Each --at changes a parameter during the render, as a host's automation does: the
block is split there, and the value holds from the first sample at or after SECONDS (counted from
the start of the input). The render streams: the input is read, processed and written a block at
a time, so a long input, --seconds or --tail costs time, not memory. The output is a 32-bit float
WAV file of the same length as the (padded) input; it is written beside --out and takes the place
of --out only when the render succeeds, so a refused or failed render leaves --out as it was.)",
              { &rateOption, &blockOption, &secondsOption, &tailOption },
              true,
              true },
            { "measure",
              R"(livemaster-host measure <bundle.vst3> (--in file.wav | --demo [--seconds S]) [--out state]
                  [--rate R] [--block N] [--state file] [--preset factory | --reset] [--set "Name=value"]...)",
              R"(measure runs a calibration and an input analysis on the input, as the plug-in's CALIBRATE and
ANALYZE buttons do, prints what they measured and the parameter values the host reads afterwards,
and with --out saves the plug-in's state. The runs take 4 s and 5 s of input; a shorter input is
played again from its start.)",
              { &rateOption, &blockOption, &secondsOption },
              true,
              true },
            { "save-state",
              R"(livemaster-host save-state <bundle.vst3> <file> [--set "Name=value"]...)",
              R"(save-state writes the component state exactly as the plug-in hands it to a host
(IComponent::getState).)",
              {},
              true,
              false },
            { "restore-state",
              "livemaster-host restore-state <bundle.vst3> <file> [--out file]",
              R"(restore-state hands a saved state back the way a host reopening a project does, prints every
parameter, and with --out saves the state again so the two files can be compared. A file that the
plug-in does not take as its state (it then changes nothing) is reported, and nothing is written.)",
              {},
              false,
              false },
            { "snapshot",
              R"(livemaster-host snapshot <bundle.vst3> --out file.png [--size WxH] [--click X,Y]... [--wait MS]
                  [--in file.wav | --demo [--seconds S]] [--rate R] [--block N] [--state file]
                  [--preset factory | --reset] [--set "Name=value"]...)",
              R"(snapshot opens the plug-in's own editor through the VST3 interface (IPlugView) in a window, as a
DAW does, and writes a PNG of what the window shows. It needs an X display: run it under
xvfb-run -a -s "-screen 0 1920x1080x24". --size asks for another window size (the plug-in keeps
its window between 900 x 620 and 1680 x 1140; the size it takes is printed). Each --click presses
the left mouse button at a point of the window (window pixels, from its top left), in order, before
the picture is taken, so that views reached by clicking can be shown. --wait is how long the editor
runs before the picture is taken (400 ms unless said otherwise). --state and --set prepare the
parameters first. With --in or --demo the input plays through the plug-in, again and again, at
the pace of a live input while the window is open: the window then shows its levels, and its
CALIBRATE and ANALYZE buttons measure the input (wait 4 s or 5 s after clicking one to see its
result).)",
              { &rateOption, &blockOption, &secondsOption, &windowSideOption, &clickOption, &waitOption },
              true,
              true },
        };

        return help;
    }

    juce::String describeNumbers (const std::vector<const NumberOption*>& numbers)
    {
        juce::String text ("Numbers are plain decimal text (no units, no exponent) within their ranges:");

        for (const auto* option : numbers)
        {
            // Names are padded to 10 columns so the ranges line up beneath each other.
            text << "\n  " << juce::String (option->name).paddedRight (' ', 10) << " " << describeRange (*option);

            if (option == &windowSideOption)
                text << ", for the width and the height";
            else if (option == &clickOption)
                text << ", for X and Y, within the window";
        }

        // Only render lists --tail, so the --at line appears for render and in the full usage; its
        // range depends on the padded input's length, which no fixed NumberOption can hold.
        if (std::find (numbers.begin(), numbers.end(), &tailOption) != numbers.end())
            text << "\n  --at       a number of seconds from 0 up to the end of the (padded) input";

        return text;
    }

    juce::String describe (const CommandHelp& command)
    {
        juce::String text;
        // The sections follow in a fixed order: synopsis, description, input files, numbers,
        // parameters, each set off by a blank line.
        text << "usage:\n  " << command.synopsis << "\n\n" << command.description;

        if (command.takesInput)
            text << "\n\n" << getInputHelp();

        if (! command.numbers.empty())
            text << "\n\n" << describeNumbers (command.numbers);

        if (command.takesParameters)
            text << "\n\n" << parameterHelp;

        return text;
    }
} // namespace

juce::String getUsage()
{
    juce::String text ("usage:");
    std::vector<const NumberOption*> numbers;

    // Each option is kept once, in the order first met: --rate, shared by render, measure and
    // snapshot, is described once.
    for (const auto& command : getCommandHelp())
    {
        text << "\n  " << command.synopsis;

        for (const auto* option : command.numbers)
            if (std::find (numbers.begin(), numbers.end(), option) == numbers.end())
                numbers.push_back (option);
    }

    text << "\n\n" << parameterHelp;

    // A second pass, so every synopsis comes before any description.
    for (const auto& command : getCommandHelp())
        text << "\n\n" << command.description;

    text << "\n\n"
         << getInputHelp() << "\n\n"
         << describeNumbers (numbers) << "\n\nlivemaster-host <command> --help prints one command's usage.";
    return text;
}

juce::String getUsage (const juce::String& command)
{
    for (const auto& help : getCommandHelp())
        if (command == help.name)
            return describe (help);

    // An empty string tells the caller no command has that name.
    return {};
}

bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error)
{
    // Starts at 1, so the first argument is never read as an option or a positional.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // --help ends parsing at once: later arguments go unchecked, and a --preset with --reset
        // is not refused.
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            return true;
        }

        const auto needsValue = arg == "--in" || arg == "--out" || arg == "--rate" || arg == "--block" || arg == "--set"
                                || arg == "--state" || arg == "--seconds" || arg == "--tail" || arg == "--size"
                                || arg == "--click" || arg == "--wait" || arg == "--preset" || arg == "--at";

        // Checked before any args[++i] below, so each option that takes a value finds one; "render
        // x.vst3 --out" stops here.
        if (needsValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return false;
        }

        // Consumes the next argument and, once readNumber accepts it, casts it to the field's own
        // type.
        const auto readOption = [&] (const NumberOption& option, auto& field)
        {
            double value = 0.0;

            if (! readNumber (option, args[++i], value))
            {
                error = refusal (option, args[i]);
                return false;
            }

            field = static_cast<std::remove_reference_t<decltype (field)>> (value);
            return true;
        };

        // A repeated --in, --out, --state or numeric option keeps its last value; --set, --at and
        // --click collect every occurrence in order.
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
                // args[i] is the value here, since ++i ran in the condition above.
                error = "--preset takes \"factory\", the plug-in's one built-in preset, not \"" + args[i] + "\"";
                return false;
            }

            options.factoryPreset = true;
        }
        else if (arg == "--reset")
            options.reset = true;
        else if (arg == "--rate")
        {
            if (! readOption (rateOption, options.rate))
                return false;
        }
        else if (arg == "--block")
        {
            if (! readOption (blockOption, options.block))
                return false;
        }
        else if (arg == "--seconds")
        {
            if (! readOption (secondsOption, options.seconds))
                return false;
        }
        else if (arg == "--tail")
        {
            if (! readOption (tailOption, options.tailSeconds))
                return false;
        }
        else if (arg == "--wait")
        {
            if (! readOption (waitOption, options.waitMilliseconds))
                return false;
        }
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--size")
        {
            // The size is written into options only when both sides pass, so a refused --size
            // leaves any earlier one.
            if (! parsePair (args[++i], 'x', windowSideOption, options.size))
            {
                error = "--size takes WIDTHxHEIGHT, each " + describeRange (windowSideOption)
                        + ", e.g. 1240x840, not \"" + args[i] + "\"";
                return false;
            }
        }
        else if (arg == "--click")
        {
            juce::Point<int> point;

            if (! parsePair (args[++i], ',', clickOption, point))
            {
                error = "--click takes X,Y in window pixels, each " + describeRange (clickOption)
                        + ", e.g. 100,30, not \"" + args[i] + "\"";
                return false;
            }

            options.clicks.push_back (point);
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else
            options.positional.add (arg);
    }

    // Checked after the loop, so the refusal holds whichever of the two comes first.
    if (options.factoryPreset && options.reset)
    {
        error = "--preset and --reset each set every parameter: give one of them";
        return false;
    }

    return true;
}

juce::File fileFromArgument (const juce::String& path)
{
    // A relative path is taken from the current directory; getChildFile keeps an absolute path as
    // given.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void say (const juce::String& text)
{
    // std::endl flushes, so each message shows as soon as it is said, even with output piped.
    std::cout << text << std::endl;
}

void complain (const juce::String& text)
{
    // Errors go to standard error, prefixed with the program's name, apart from what say prints.
    std::cerr << "livemaster-host: " << text << std::endl;
}
