// save-state and restore-state: the component state as a DAW stores it in a project and hands it
// back when the project is reopened.

#include "Commands.h"

#include "CommandSupport.h"

// Exit codes: 1 for a wrong command line, a bad output path or a rejected --set, and 2 when the
// plug-in fails to load or the file cannot be written.
int runSaveState (const Options& options)
{
    if (options.positional.size() != 2)
    {
        complain ("save-state takes a bundle and a file");
        return 1;
    }

    // The path is checked before the plug-in is loaded, so a bad path fails without loading it.
    if (! checkOutputPath ("save-state", options.positional[1]))
        return 1;

    auto plugin = loadPlugin (options.positional[0]);

    if (plugin == nullptr)
        return 2;

    if (! applyAssignments (*plugin, options.assignments))
        return 1;

    // The --set values are delivered before the state is read, so the saved state carries them.
    deliverParameterChanges (*plugin);
    const auto state = plugin->getState();

    if (! writeStateFile (options.positional[1], state))
        return 2;

    say ("Saved the component state (" + juce::String ((int) state.getSize()) + " bytes) to " + options.positional[1]
         + ".");
    return 0;
}

int runRestoreState (const Options& options)
{
    if (options.positional.size() != 2)
    {
        complain ("restore-state takes a bundle and a file");
        return 1;
    }

    // --out is optional and its path is checked only when it is given.
    if (options.output.isNotEmpty() && ! checkOutputPath ("--out", options.output))
        return 1;

    auto plugin = loadPlugin (options.positional[0]);

    if (plugin == nullptr)
        return 2;

    juce::MemoryBlock state;

    if (! readStateFile (options.positional[1], state))
        return 2;

    // The plug-in is prepared at defaultRate and defaultBlock before the state is handed back.
    plugin->prepare (defaultRate, defaultBlock);

    if (! restoreState (*plugin, state, options.positional[1]))
        return 2;

    deliverParameterChanges (*plugin);
    say ("Restored " + juce::String ((int) state.getSize()) + " bytes of state from " + options.positional[1] + ".");

    for (auto* parameter : plugin->getInstance().getParameters())
        say ("  " + juce::String (parameter->getParameterIndex()).paddedLeft (' ', 3) + "  "
             + parameter->getName (128).paddedRight (' ', 28) + "  " + describeCurrentValue (*parameter));

    if (options.output.isNotEmpty())
    {
        // The state is read again and compared byte for byte with the file; a difference is only
        // reported, and the command still returns 0.
        const auto again = plugin->getState();

        if (! writeStateFile (options.output, again))
            return 2;

        say ("Saved the state again (" + juce::String ((int) again.getSize()) + " bytes) to " + options.output + ": "
             + (again == state ? "identical to the restored file." : "it differs from the restored file."));
    }

    return 0;
}
