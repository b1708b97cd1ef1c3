#include "CommandSupport.h"

#include "AudioFiles.h"
#include "ParameterText.h"

namespace
{
    std::unique_ptr<AudioInput> openInput (const Options& options)
    {
        std::unique_ptr<AudioInput> input;

        if (options.demo)
        {
            input = makeDemoInput (options.rate > 0.0 ? options.rate : defaultRate, options.seconds);
        }
        else
        {
            juce::String error;
            const auto resampleTo = options.rate > 0.0 ? std::optional<double> (options.rate) : std::nullopt;
            input = openInputFile (fileFromArgument (options.input), options.input, resampleTo, error);

            if (input == nullptr)
            {
                complain (error);
                return nullptr;
            }
        }

        const auto rate = input->getSampleRate();

        if (rate < minRate || rate > maxRate)
        {
            complain (input->getDescription() + " is at " + juce::String (rate, 0) + " Hz; the plug-in runs at "
                      + formatNumber (minRate) + " to " + formatNumber (maxRate)
                      + " Hz: give --rate to resample it, e.g. --rate " + formatNumber (defaultRate));
            return nullptr;
        }

        if (input->getLength() < 1)
        {
            complain (input->getDescription() + " holds no audio");
            return nullptr;
        }

        return input;
    }

    // The last profile slot of the plug-in's saved state (its "USER_PROFILES" element), for telling
    // whether the plug-in took a state.
    constexpr const char* profilesTag = "USER_PROFILES";
    constexpr const char* profileTag = "PROFILE";
    constexpr int lastProfileSlot = 4;

    bool holdsProfileNamed (const juce::MemoryBlock& state, const juce::String& name)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* profiles = xml != nullptr ? xml->getChildByName (profilesTag) : nullptr;

        if (profiles != nullptr)
            for (auto* profile : profiles->getChildWithTagNameIterator (profileTag))
                if (profile->getStringAttribute ("name") == name)
                    return true;

        return false;
    }

    // The state with its last profile slot given this name; empty when the state is not one of the
    // plug-in's own.
    juce::MemoryBlock nameLastProfile (const juce::MemoryBlock& state, const juce::String& name)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* profiles = xml != nullptr ? xml->getChildByName (profilesTag) : nullptr;
        juce::MemoryBlock named;

        if (profiles != nullptr)
        {
            auto* profile = profiles->createNewChildElement (profileTag);
            profile->setAttribute ("slot", lastProfileSlot);
            profile->setAttribute ("name", name);
            juce::AudioProcessor::copyXmlToBinary (*xml, named);
        }

        return named;
    }

    // Hands the plug-in the state file that --state names, if any; false when it cannot be read or
    // the plug-in does not take it.
    bool restoreStateOption (HostedPlugin& plugin, const Options& options)
    {
        if (options.stateFile.isEmpty())
            return true;

        juce::MemoryBlock state;

        if (! readStateFile (options.stateFile, state) || ! restoreState (plugin, state, options.stateFile))
            return false;

        say ("Restored the state from " + options.stateFile + " (" + juce::String ((int) state.getSize()) + " bytes).");
        return true;
    }

    // Loads the factory preset or resets to the defaults when --preset or --reset asks for it, through
    // the plug-in's own interface, as its window's buttons do. False when the plug-in offers neither.
    bool applyPresetOption (HostedPlugin& plugin, const Options& options)
    {
        if (! options.factoryPreset && ! options.reset)
            return true;

        auto* presets = plugin.getPresets();

        if (presets == nullptr)
        {
            complain ("the plug-in offers no factory preset or reset to a host");
            return false;
        }

        if (options.factoryPreset)
        {
            presets->applyFactoryPreset();
            say ("Loaded the factory preset.");
        }
        else
        {
            presets->resetToDefaults();
            say ("Reset every parameter to its default.");
        }

        return true;
    }
} // namespace

std::unique_ptr<HostedPlugin> loadPlugin (const juce::String& bundlePath)
{
    juce::String error;
    auto plugin = HostedPlugin::load (fileFromArgument (bundlePath), error);

    if (plugin == nullptr)
        complain ("cannot load the plug-in: " + error);

    return plugin;
}

std::unique_ptr<HostedPlugin> setUpPlugin (const Options& options, std::optional<juce::AudioChannelSet> layout,
                                           int& exitCode)
{
    exitCode = 2;
    auto plugin = loadPlugin (options.positional[0]);

    if (plugin == nullptr)
        return nullptr;

    if (layout.has_value() && ! plugin->setLayout (*layout, *layout))
    {
        complain ("the plug-in refuses the " + layout->getDescription() + " layout");
        return nullptr;
    }

    if (! restoreStateOption (*plugin, options) || ! applyPresetOption (*plugin, options))
        return nullptr;

    if (! applyAssignments (*plugin, options.assignments))
    {
        exitCode = 1;
        return nullptr;
    }

    return plugin;
}

std::unique_ptr<HostedPlugin> setUpWithInput (const Options& options, std::unique_ptr<AudioInput>& input, int& exitCode)
{
    input = openInput (options);

    if (input == nullptr)
    {
        exitCode = 2;
        return nullptr;
    }

    const auto layout = input->getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto plugin = setUpPlugin (options, layout, exitCode);

    if (plugin != nullptr)
        plugin->prepare (input->getSampleRate(), options.block);

    return plugin;
}

bool applyAssignments (HostedPlugin& plugin, const juce::StringArray& assignments)
{
    std::vector<ParameterAssignment> parsed;

    for (const auto& text : assignments)
    {
        ParameterAssignment assignment;
        const auto error = parseAssignment (plugin.getInstance(), text, assignment);

        if (error.isNotEmpty())
        {
            complain (error);
            return false;
        }

        parsed.push_back (assignment);
    }

    for (const auto& assignment : parsed)
    {
        applyAssignment (assignment);
        say ("Set \"" + assignment.parameter->getName (128) + "\" to "
             + describeValue (*assignment.parameter, assignment.normalisedValue) + " (normalised "
             + juce::String (assignment.normalisedValue, 4) + ").");
    }

    return true;
}

void deliverParameterChanges (HostedPlugin& plugin)
{
    if (! plugin.isPrepared())
        plugin.prepare (defaultRate, defaultBlock);

    juce::AudioBuffer<float> silence (plugin.getNumBufferChannels(), defaultBlock);
    silence.clear();
    plugin.process (silence);
    HostedPlugin::pumpMessages (20);
}

bool checkOutputPath (const juce::String& option, const juce::String& path)
{
    const auto problem = checkOutputTarget (fileFromArgument (path));

    if (problem.isNotEmpty())
        complain (option + ": " + problem);

    return problem.isEmpty();
}

bool readStateFile (const juce::String& path, juce::MemoryBlock& state)
{
    // A saved state of this plug-in takes a few kilobytes; a file far larger is no state of it, and
    // is not read into memory.
    constexpr juce::int64 maxStateBytes = 16 * 1024 * 1024;
    const auto file = fileFromArgument (path);

    if (file.getSize() > maxStateBytes)
    {
        complain (file.getFullPathName() + " holds " + juce::String (file.getSize())
                  + " bytes, more than a saved state (the stand-in reads states of up to "
                  + juce::String (maxStateBytes) + " bytes)");
        return false;
    }

    if (file.isDirectory() || ! file.loadFileAsData (state) || state.isEmpty())
    {
        complain ("cannot read a state from " + file.getFullPathName());
        return false;
    }

    return true;
}

bool writeStateFile (const juce::String& path, const juce::MemoryBlock& state)
{
    const auto file = fileFromArgument (path);

    if (state.isEmpty() || writeOutputFile (file, state.getData(), state.getSize()).isNotEmpty())
    {
        complain ("cannot write the state to " + file.getFullPathName());
        return false;
    }

    return true;
}

bool restoreState (HostedPlugin& plugin, const juce::MemoryBlock& state, const juce::String& path)
{
    // VST3 reports no refusal: the plug-in takes any bytes and ignores what is not its state. A state
    // that it takes always empties its five profile slots first, and one that it refuses changes
    // nothing; so the last slot is first given a name of the stand-in's own, through a state made
    // from the plug-in's own, and afterwards that name tells. (Comparing the states before and after
    // alone cannot tell a refused file from one that restores what was already there.)
    const auto marker = "host check " + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    const auto marked = nameLastProfile (plugin.getState(), marker);

    if (! marked.isEmpty())
        plugin.setState (marked);

    const auto before = plugin.getState();
    const auto canTell = holdsProfileNamed (before, marker);
    plugin.setState (state);
    const auto after = plugin.getState();
    const auto taken = canTell ? ! holdsProfileNamed (after, marker) : (after != before || after == state);

    if (! taken)
        complain ("the plug-in did not take " + fileFromArgument (path).getFullPathName()
                  + " as its state (it is not a state the plug-in saved); nothing was restored");

    return taken;
}

juce::String describeCurrentValue (const juce::AudioProcessorParameter& parameter)
{
    return describeValue (parameter, parameter.getValue()).paddedRight (' ', 18) + " (normalised "
           + juce::String (parameter.getValue(), 6) + ")";
}
