// info: what the bundle's factory declares and how a host sees the plug-in it holds.

#include "Commands.h"

#include "CommandSupport.h"
#include "ParameterText.h"

namespace
{
    // Names the VST3 factory flag bits 1, 2, 8 and 16; other set bits show only in the hex. For
    // example, 16 gives "0x10 (Unicode)" and 0 gives "0x0".
    juce::String describeFlags (juce::int32 flags)
    {
        juce::StringArray names;

        if ((flags & 1) != 0)
            names.add ("classes discardable");
        if ((flags & 2) != 0)
            names.add ("licence check");
        if ((flags & 8) != 0)
            names.add ("component non-discardable");
        if ((flags & 16) != 0)
            names.add ("Unicode");

        return "0x" + juce::String::toHexString (flags)
               + (names.isEmpty() ? "" : " (" + names.joinIntoString (", ") + ")");
    }

    // Prints one line per bus on the chosen side, with its current layout and whether it is
    // enabled by default.
    void printBuses (juce::AudioPluginInstance& instance, bool isInput)
    {
        for (int i = 0; i < instance.getBusCount (isInput); ++i)
        {
            auto* bus = instance.getBus (isInput, i);
            say (juce::String ("  ") + (isInput ? "input " : "output ") + juce::String (i) + " \"" + bus->getName()
                 + "\": " + juce::String (bus->getNumberOfChannels()) + " channel(s), "
                 + bus->getCurrentLayout().getDescription()
                 + (bus->isEnabledByDefault() ? ", enabled by default" : ", disabled by default"));
        }
    }

    // Parameters the host sees and saves but the audio chain does not read: setting them changes no
    // sample of the output. Kept for the window and for saved states.
    struct UnreadParameter
    {
        const char* name;
        const char* note;
    };

    // Matched against each parameter's display name exactly, case included, so a renamed parameter
    // loses its note.
    constexpr UnreadParameter unreadParameters[] = {
        { "Kick Punch", "not read by the chain" },
        { "Reverb Pre-Delay", "not read by the chain" },
        { "Live Reverb Pre-Delay", "not read by the chain" },
        { "Flavour Reverb Pre-Delay", "not read by the chain" },
        { "Loudness Meter", "not read by the chain" },
        { "Anti Feedback", "not read by the chain; set to On whenever the plug-in is prepared" },
    };

    // The note starts with two spaces because it is appended straight after the steps column;
    // parameters with no note get an empty string.
    juce::String describeNote (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter)
    {
        if (&parameter == instance.getBypassParameter())
            return "  (the host's bypass)";

        for (const auto& unread : unreadParameters)
            if (parameter.getName (128) == unread.name)
                return juce::String ("  (") + unread.note + ")";

        return {};
    }

    void printParameters (juce::AudioPluginInstance& instance)
    {
        const auto& parameters = instance.getParameters();
        say ("Parameters (" + juce::String (parameters.size()) + "):");
        // The column widths of this header match the padding used in each row below.
        say ("  index  id           name                          default              at 0                 at 1       "
             "          steps");

        for (auto* parameter : parameters)
        {
            // Continuous parameters print "-" in place of a step count.
            const auto steps = parameter->isDiscrete() ? juce::String (parameter->getNumSteps()) : juce::String ("-");
            const auto note = describeNote (instance, *parameter);

            // Printing the text at the default, at 0 and at 1 shows each parameter's range in its
            // own units.
            say ("  " + juce::String (parameter->getParameterIndex()).paddedLeft (' ', 5) + "  "
                 + getParameterIdText (*parameter).paddedRight (' ', 11) + "  "
                 + parameter->getName (128).paddedRight (' ', 28) + "  "
                 + describeValue (*parameter, parameter->getDefaultValue()).paddedRight (' ', 19) + "  "
                 + describeValue (*parameter, 0.0f).paddedRight (' ', 19) + "  "
                 + describeValue (*parameter, 1.0f).paddedRight (' ', 19) + "  " + steps + note);
        }
    }
} // namespace

// Exits with 1 unless exactly one bundle is given, and with 2 when the bundle will not load;
// otherwise it prints the factory, each class, the hosted description, buses, MIDI, programs, the
// prepared latency and tail, and the parameters, then exits with 0.
int runInfo (const Options& options)
{
    if (options.positional.size() != 1)
    {
        complain ("info takes one bundle");
        return 1;
    }

    auto plugin = loadPlugin (options.positional[0]);

    if (plugin == nullptr)
        return 2;

    // The factory data printed here is what the bundle itself declares, separate from the hosted
    // description printed further down.
    const auto& factory = plugin->getFactoryInfo();
    say ("Bundle: " + plugin->getBundle().getFullPathName());
    say ("Module: " + getModuleFileOfBundle (plugin->getBundle()).getFullPathName());
    say ("Factory: vendor \"" + factory.vendor + "\", url \"" + factory.url + "\", email \"" + factory.email
         + "\", flags " + describeFlags (factory.flags));

    // The classes are indexed from 0 in the order the factory lists them.
    for (size_t i = 0; i < factory.classes.size(); ++i)
    {
        const auto& c = factory.classes[i];
        const auto kind = c.isAudioModule() ? juce::String (" (an audio-module effect)") : juce::String();
        say ("Class " + juce::String ((int) i) + ": \"" + c.name + "\"");
        say ("  category \"" + c.category + "\"" + kind + ", subcategories \"" + c.subCategories + "\"");
        say ("  vendor \"" + c.vendor + "\", version \"" + c.version + "\", SDK \"" + c.sdkVersion + "\"");
        say ("  class id " + c.classId + ", cardinality " + juce::String (c.cardinality) + ", flags 0x"
             + juce::String::toHexString ((int) c.classFlags));
    }

    auto& instance = plugin->getInstance();
    say ("Hosted as \"" + instance.getName() + "\" by " + plugin->getDescription().manufacturerName + ", version "
         + plugin->getDescription().version + ", category \"" + plugin->getDescription().category + "\"");
    say ("Buses:");
    printBuses (instance, true);
    printBuses (instance, false);
    say (juce::String ("MIDI: ") + (instance.acceptsMidi() ? "takes MIDI" : "takes no MIDI") + ", "
         + (instance.producesMidi() ? "produces MIDI" : "produces no MIDI"));
    // A single program is not exposed to the host as a program list.
    say ("Program list: "
         + (instance.getNumPrograms() > 0 ? juce::String (instance.getNumPrograms()) + " programs"
                                          : juce::String ("none")));

    // The plug-in is prepared at the default rate and block size before latency and tail are read,
    // so those two figures hold for that configuration.
    plugin->prepare (defaultRate, defaultBlock);
    say ("Prepared at " + juce::String (defaultRate, 0) + " Hz with " + juce::String (defaultBlock)
         + "-sample blocks: latency " + juce::String (plugin->getLatencySamples()) + " samples, tail "
         + juce::String (plugin->getTailSamples()) + " samples.");

    // The parameter list comes last, after preparing, so the table shows the plug-in as prepared.
    printParameters (instance);
    return 0;
}
