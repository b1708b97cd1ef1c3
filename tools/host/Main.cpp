// livemaster-host: loads a built .vst3 bundle through JUCE's VST3 hosting and reports on it,
// renders audio through it, and saves and restores its state. Each command has its own source file
// under commands/; the options they share are read in CommandLine.cpp.

#include "CommandLine.h"
#include "commands/Commands.h"

#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    // The main thread becomes JUCE's message thread, which VST3 hosting requires for loading,
    // preparing and the state calls. Only the snapshot command, which opens the editor, needs a display.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        say (getUsage());
        return args.isEmpty() ? 1 : 0;
    }

    const auto& command = args[0];
    const auto commandUsage = getUsage (command);

    if (commandUsage.isEmpty())
    {
        complain ("unknown command \"" + command + "\"\n" + getUsage());
        return 1;
    }

    Options options;
    juce::String error;

    if (! parseOptions (args, options, error))
    {
        complain (error + "\n(livemaster-host " + command + " --help prints its usage)");
        return 1;
    }

    if (options.help)
    {
        say (commandUsage);
        return 0;
    }

    const struct
    {
        const char* name;
        int (*run) (const Options&);
    } commands[] = { { "info", runInfo },
                     { "render", runRender },
                     { "measure", runMeasure },
                     { "save-state", runSaveState },
                     { "restore-state", runRestoreState },
                     { "snapshot", runSnapshot } };

    for (const auto& [name, run] : commands)
        if (command == name)
            return run (options);

    jassertfalse; // every command with a usage has a function
    return 1;
}
