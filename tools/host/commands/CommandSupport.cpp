#include "CommandSupport.h"

#include "AudioFiles.h"
#include "DemoPattern.h"
#include "ParameterText.h"

namespace
{
    bool readInputFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
    {
        const auto error = readAudioFile (file, buffer, sampleRate);

        if (error.isNotEmpty())
            complain (error);

        return error.isEmpty();
    }

    juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
    {
        const auto ratio = fromRate / toRate;
        const auto outputLength = (int) std::floor (input.getNumSamples() / ratio);
        juce::AudioBuffer<float> output (input.getNumChannels(), outputLength);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            juce::WindowedSincInterpolator interpolator;
            interpolator.process (ratio, input.getReadPointer (channel), output.getWritePointer (channel), outputLength,
                                  input.getNumSamples(), 0);
        }

        return output;
    }

    bool loadInput (const Options& options, InputAudio& input)
    {
        auto& audio = input.audio;
        auto& rate = input.rate;
        rate = options.rate > 0.0 ? options.rate : defaultRate;

        if (options.demo)
        {
            audio = demo::makeBeatboxPattern (rate, options.seconds);
            input.source = "the built-in demo pattern (synthesised at " + juce::String (rate, 0) + " Hz)";
        }
        else
        {
            double fileRate = 0.0;

            if (! readInputFile (fileFromArgument (options.input), audio, fileRate))
                return false;

            input.source = options.input;

            if (options.rate > 0.0 && std::abs (options.rate - fileRate) > 0.5)
            {
                audio = resample (audio, fileRate, options.rate);
                say ("Resampled the input from " + juce::String (fileRate, 0) + " Hz to "
                     + juce::String (options.rate, 0) + " Hz (windowed sinc).");
            }
            else
            {
                rate = fileRate;
            }

            if (audio.getNumChannels() > 2)
            {
                say ("The input has " + juce::String (audio.getNumChannels()) + " channels; using the first two.");
                audio.setSize (2, audio.getNumSamples(), true);
            }
        }

        if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        {
            complain ("the input holds no audio");
            return false;
        }

        return true;
    }

    // Hands the plug-in the state file that --state names, if any; false when it cannot be read.
    bool restoreStateOption (HostedPlugin& plugin, const Options& options)
    {
        if (options.stateFile.isEmpty())
            return true;

        juce::MemoryBlock state;

        if (! readStateFile (options.stateFile, state))
            return false;

        plugin.setState (state);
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

std::unique_ptr<HostedPlugin> setUpWithInput (const Options& options, InputAudio& input, int& exitCode)
{
    if (! loadInput (options, input))
    {
        exitCode = 2;
        return nullptr;
    }

    const auto layout =
        input.audio.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto plugin = setUpPlugin (options, layout, exitCode);

    if (plugin != nullptr)
        plugin->prepare (input.rate, options.block);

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

bool readStateFile (const juce::String& path, juce::MemoryBlock& state)
{
    const auto file = fileFromArgument (path);

    if (! file.loadFileAsData (state) || state.isEmpty())
    {
        complain ("cannot read a state from " + file.getFullPathName());
        return false;
    }

    return true;
}

bool writeStateFile (const juce::String& path, const juce::MemoryBlock& state)
{
    const auto file = fileFromArgument (path);

    if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
    {
        complain ("cannot write the state to " + file.getFullPathName());
        return false;
    }

    return true;
}

juce::String describeCurrentValue (const juce::AudioProcessorParameter& parameter)
{
    return describeValue (parameter, parameter.getValue()).paddedRight (' ', 18) + " (normalised "
           + juce::String (parameter.getValue(), 6) + ")";
}
