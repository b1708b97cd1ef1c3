// livemaster-host: loads a built .vst3 bundle through JUCE's VST3 hosting and reports on it,
// renders audio through it, and saves and restores its state.

#include "AudioFiles.h"
#include "DemoPattern.h"
#include "HostedEditor.h"
#include "HostedPlugin.h"
#include "LivePlayback.h"
#include "ParameterText.h"
#include "SignalStats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
    constexpr double defaultRate = 48000.0;
    constexpr int defaultBlock = 512;
    constexpr double defaultDemoSeconds = 4.0;
    // Renders longer than this print their progress.
    constexpr double progressThresholdSeconds = 30.0;

    void say (const juce::String& text)
    {
        std::cout << text << std::endl;
    }

    void complain (const juce::String& text)
    {
        std::cerr << "livemaster-host: " << text << std::endl;
    }

    const char* usage = R"(usage:
  livemaster-host info <bundle.vst3>
  livemaster-host render <bundle.vst3> (--in file.wav | --demo [--seconds S]) --out out.wav
                  [--rate R] [--block N] [--tail S] [--state file] [--set "Name=value"]...
  livemaster-host measure <bundle.vst3> (--in file.wav | --demo [--seconds S]) [--out state]
                  [--rate R] [--block N] [--state file] [--set "Name=value"]...
  livemaster-host save-state <bundle.vst3> <file> [--set "Name=value"]...
  livemaster-host restore-state <bundle.vst3> <file> [--out file]
  livemaster-host snapshot <bundle.vst3> --out file.png [--size WxH] [--click X,Y]... [--wait MS]
                  [--in file.wav | --demo [--seconds S]] [--state file] [--set "Name=value"]...

Parameters are named by display name ("Output Gain") or index ("51"), as "info" lists them.
A value is the parameter's own text ("-6", "On", "Live PA"), converted by the plug-in, or a
normalised value from 0 to 1 with the suffix @n ("0.25@n").

render: --demo synthesises a deterministic beatbox pattern (kicks, snares, hi-hats, inward K)
directly at the chosen rate (48000 Hz unless --rate says otherwise), stereo, 4 s unless --seconds
says otherwise. A WAV input is rendered at its own rate, or resampled to --rate. Mono input runs
through the plug-in's mono layout; inputs with more channels use their first two. --tail appends
seconds of silence. --state restores a state file before the --set values are applied. The output
is a 32-bit float WAV file of the same length as the (padded) input.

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

    struct Options
    {
        juce::StringArray positional;
        juce::StringArray assignments;
        juce::String input, output, stateFile;
        bool demo = false;
        double rate = 0.0;
        int block = defaultBlock;
        double seconds = defaultDemoSeconds;
        double tailSeconds = 0.0;
        juce::Point<int> size;
        std::vector<juce::Point<int>> clicks;
        int waitMilliseconds = 400;
    };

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

    bool parseOptions (const juce::StringArray& args, Options& options, juce::String& error)
    {
        for (int i = 1; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto needsValue = arg == "--in" || arg == "--out" || arg == "--rate" || arg == "--block"
                                    || arg == "--set" || arg == "--state" || arg == "--seconds" || arg == "--tail"
                                    || arg == "--size" || arg == "--click" || arg == "--wait";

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

    std::unique_ptr<HostedPlugin> loadOrComplain (const juce::String& bundlePath)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (fileFromArgument (bundlePath), error);

        if (plugin == nullptr)
            complain ("cannot load the plug-in: " + error);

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

    bool readStateFile (const juce::File& file, juce::MemoryBlock& state)
    {
        if (! file.loadFileAsData (state) || state.isEmpty())
        {
            complain ("cannot read a state from " + file.getFullPathName());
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

        if (! readStateFile (fileFromArgument (options.stateFile), state))
            return false;

        plugin.setState (state);
        say ("Restored the state from " + options.stateFile + " (" + juce::String ((int) state.getSize()) + " bytes).");
        return true;
    }

    bool writeStateFile (const juce::File& file, const juce::MemoryBlock& state)
    {
        if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
        {
            complain ("cannot write the state to " + file.getFullPathName());
            return false;
        }

        return true;
    }

    // Parameter changes reach the processor both through the edit controller and through the next
    // process call; one silent block makes sure both have arrived before the state is read.
    void deliverParameterChanges (HostedPlugin& plugin)
    {
        if (! plugin.isPrepared())
            plugin.prepare (defaultRate, defaultBlock);

        juce::AudioBuffer<float> silence (plugin.getNumBufferChannels(), defaultBlock);
        silence.clear();
        plugin.process (silence);
        HostedPlugin::pumpMessages (20);
    }

    //==============================================================================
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

    void printParameters (juce::AudioPluginInstance& instance)
    {
        const auto& parameters = instance.getParameters();
        say ("Parameters (" + juce::String (parameters.size()) + "):");
        say ("  index  id           name                          default              at 0                 at 1       "
             "          steps");

        for (auto* parameter : parameters)
        {
            const auto steps = parameter->isDiscrete() ? juce::String (parameter->getNumSteps()) : juce::String ("-");
            const auto note = parameter == instance.getBypassParameter() ? "  (the host's bypass)" : "";

            say ("  " + juce::String (parameter->getParameterIndex()).paddedLeft (' ', 5) + "  "
                 + getParameterIdText (*parameter).paddedRight (' ', 11) + "  "
                 + parameter->getName (128).paddedRight (' ', 28) + "  "
                 + describeValue (*parameter, parameter->getDefaultValue()).paddedRight (' ', 19) + "  "
                 + describeValue (*parameter, 0.0f).paddedRight (' ', 19) + "  "
                 + describeValue (*parameter, 1.0f).paddedRight (' ', 19) + "  " + steps + note);
        }
    }

    int runInfo (const Options& options)
    {
        if (options.positional.size() != 1)
        {
            complain ("info takes one bundle");
            return 1;
        }

        auto plugin = loadOrComplain (options.positional[0]);

        if (plugin == nullptr)
            return 2;

        const auto& factory = plugin->getFactoryInfo();
        say ("Bundle: " + plugin->getBundle().getFullPathName());
        say ("Module: " + getModuleFileOfBundle (plugin->getBundle()).getFullPathName());
        say ("Factory: vendor \"" + factory.vendor + "\", url \"" + factory.url + "\", email \"" + factory.email
             + "\", flags " + describeFlags (factory.flags));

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

        plugin->prepare (defaultRate, defaultBlock);
        say ("Prepared at " + juce::String (defaultRate, 0) + " Hz with " + juce::String (defaultBlock)
             + "-sample blocks: latency " + juce::String (plugin->getLatencySamples()) + " samples, tail "
             + juce::String (plugin->getTailSamples()) + " samples.");

        printParameters (instance);
        return 0;
    }

    //==============================================================================
    bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
    {
        const auto error = readAudioFile (file, buffer, sampleRate);

        if (error.isNotEmpty())
            complain (error);

        return error.isEmpty();
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        const auto error = writeWavFile (file, buffer, sampleRate);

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

    juce::String levelText (const SignalStats& stats)
    {
        return "peak " + juce::String (stats.getPeakDb(), 1) + " dBFS, RMS " + juce::String (stats.getRmsDb(), 1)
               + " dBFS";
    }

    // The audio of render and measure: a WAV file or the demo pattern, at the rate it runs at.
    struct Input
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        juce::String source;
    };

    bool loadInput (const Options& options, Input& input)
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

            if (! readWav (fileFromArgument (options.input), audio, fileRate))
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

    // Loads the plug-in for the input's channel layout, restores --state, applies the --set values
    // and prepares it. Returns nullptr after complaining, with the exit code to give.
    std::unique_ptr<HostedPlugin> setUpForInput (const Options& options, int numChannels, double rate, int& exitCode)
    {
        exitCode = 2;
        auto plugin = loadOrComplain (options.positional[0]);

        if (plugin == nullptr)
            return nullptr;

        const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        if (! plugin->setLayout (layout, layout))
        {
            complain ("the plug-in refuses the " + layout.getDescription() + " layout");
            return nullptr;
        }

        if (! restoreStateOption (*plugin, options))
            return nullptr;

        if (! applyAssignments (*plugin, options.assignments))
        {
            exitCode = 1;
            return nullptr;
        }

        plugin->prepare (rate, options.block);
        return plugin;
    }

    int runRender (const Options& options)
    {
        if (options.positional.size() != 1 || options.output.isEmpty() || options.demo == options.input.isNotEmpty())
        {
            complain ("render takes one bundle, either --in file.wav or --demo, and --out file.wav");
            return 1;
        }

        Input input;

        if (! loadInput (options, input))
            return 2;

        auto& audio = input.audio;
        const auto rate = input.rate;
        const auto& source = input.source;

        if (options.tailSeconds > 0.0)
        {
            const auto length = audio.getNumSamples();
            audio.setSize (audio.getNumChannels(), length + (int) std::lround (options.tailSeconds * rate), true, true);
            audio.clear (length, audio.getNumSamples() - length);
        }

        const auto numChannels = audio.getNumChannels();
        int exitCode = 0;
        auto plugin = setUpForInput (options, numChannels, rate, exitCode);

        if (plugin == nullptr)
            return exitCode;

        SignalStats inputStats, outputStats;
        inputStats.add (audio, numChannels, audio.getNumSamples());

        const auto total = audio.getNumSamples();
        const auto showProgress = total > progressThresholdSeconds * rate;
        int firstLatency = -1, nextProgressPercent = 10;

        for (int position = 0; position < total; position += options.block)
        {
            const auto length = juce::jmin (options.block, total - position);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, position, length);
            plugin->process (block);

            if (firstLatency < 0)
                firstLatency = plugin->getLatencySamples();

            const auto percent = (int) ((juce::int64) (position + length) * 100 / total);

            if (showProgress && percent >= nextProgressPercent)
            {
                say ("  " + juce::String (percent) + " % (" + juce::String ((position + length) / rate, 1) + " s)");
                nextProgressPercent = (percent / 10 + 1) * 10;
            }
        }

        outputStats.add (audio, numChannels, total);
        const auto lastLatency = plugin->getLatencySamples();

        if (! writeWav (fileFromArgument (options.output), audio, rate))
            return 2;

        say ("Rendered " + juce::String (total / rate, 2) + " s of " + source + " through \""
             + plugin->getInstance().getName() + "\": " + juce::String (numChannels) + " channel(s) at "
             + juce::String (rate, 0) + " Hz in blocks of " + juce::String (options.block) + " samples.");
        say ("  input:  " + levelText (inputStats));
        say ("  output: " + levelText (outputStats));
        say ("  reported latency: " + juce::String (lastLatency) + " samples ("
             + juce::String (1000.0 * lastLatency / rate, 2) + " ms)"
             + (firstLatency != lastLatency ? ", " + juce::String (firstLatency) + " after the first block"
                                            : juce::String()));
        say ("  output samples that are NaN: " + juce::String (outputStats.getNumNaNs())
             + ", infinite: " + juce::String (outputStats.getNumInfs())
             + ", subnormal: " + juce::String (outputStats.getNumSubnormals()));
        say ("Wrote " + options.output + " (32-bit float WAV).");
        return outputStats.isClean() ? 0 : 3;
    }

    //==============================================================================
    // Longest stretch of input that measure feeds before it gives up on runs that do not end.
    constexpr double maxMeasureSeconds = 30.0;

    // The parameters that the two runs set, by display name.
    const char* const measuredParameters[] = { "Gate",           "Loudness",          "Smart Auto",
                                               "Limiter Ceiling", "Transient Attack",  "Transient Sustain",
                                               "Transient Shaper On", "Limiter On", "Output Target" };

    int runMeasure (const Options& options)
    {
        if (options.positional.size() != 1 || options.demo == options.input.isNotEmpty())
        {
            complain ("measure takes one bundle and either --in file.wav or --demo");
            return 1;
        }

        Input input;

        if (! loadInput (options, input))
            return 2;

        const auto numChannels = input.audio.getNumChannels();
        int exitCode = 0;
        auto plugin = setUpForInput (options, numChannels, input.rate, exitCode);

        if (plugin == nullptr)
            return exitCode;

        auto* measurements = plugin->getMeasurements();

        if (measurements == nullptr)
        {
            complain ("the plug-in offers no calibration or analysis interface");
            return 2;
        }

        measurements->requestCalibration();
        measurements->requestAnalysis();

        // The runs take the first 4 s and 5 s of input; a shorter input plays again from its start.
        const auto& audio = input.audio;
        const auto length = audio.getNumSamples();
        const auto limit = (juce::int64) std::ceil (maxMeasureSeconds * input.rate);
        juce::AudioBuffer<float> block (plugin->getNumBufferChannels(), options.block);
        MeasurementStatus status {};
        juce::int64 fed = 0;

        do
        {
            block.clear();

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < options.block; ++i)
                    block.setSample (channel, i, audio.getSample (channel, (int) ((fed + i) % length)));

            plugin->process (block);
            fed += options.block;
            measurements->getStatus (&status);
        } while ((status.calibrationRequested || status.analysisRequested || status.calibrating || status.analyzing)
                 && fed < limit);

        if (! (status.calibrationValid && status.analysisValid) || status.calibrating || status.analyzing)
        {
            complain ("the measurements did not finish within " + juce::String (maxMeasureSeconds, 0)
                      + " s of input (is the plug-in bypassed?)");
            return 3;
        }

        // The plug-in tells the host of the values it set from its message thread.
        HostedPlugin::pumpMessages (300);

        const auto passes = (double) fed / length;
        say ("Measured " + juce::String (fed / input.rate, 2) + " s of " + input.source + ": "
             + juce::String (numChannels) + " channel(s) at " + juce::String (input.rate, 0) + " Hz in blocks of "
             + juce::String (options.block) + " samples"
             + (passes > 1.0 ? " (the input played " + juce::String (passes, 1) + " times)." : juce::String (".")));
        say ("Calibration: noise floor " + juce::String (status.noiseFloorDb, 1) + " dBFS, peak "
             + juce::String (status.calibrationPeakDb, 1) + " dBFS; Gate " + juce::String (status.gate, 4)
             + ", Loudness " + juce::String (status.loudness, 4) + ", Smart Auto " + juce::String (status.smart, 4) + ".");
        say ("Input analysis: RMS " + juce::String (status.rmsDb, 1) + " dBFS, peak " + juce::String (status.analysisPeakDb, 1)
             + " dBFS, loudness estimate " + juce::String (status.programLoudness, 1) + " LUFS; Limiter Ceiling "
             + juce::String (status.limiterCeilingDb, 2) + " dB, Transient Attack " + juce::String (status.transientAttack, 4)
             + ", Transient Sustain " + juce::String (status.transientSustain, 4) + ".");
        say ("The host now reads:");

        for (const auto* name : measuredParameters)
            if (auto* parameter = findParameter (plugin->getInstance(), name))
                say ("  " + juce::String (name).paddedRight (' ', 20) + "  "
                     + describeValue (*parameter, parameter->getValue()).paddedRight (' ', 18) + " (normalised "
                     + juce::String (parameter->getValue(), 6) + ")");

        if (options.output.isNotEmpty())
        {
            const auto state = plugin->getState();

            if (! writeStateFile (fileFromArgument (options.output), state))
                return 2;

            say ("Saved the state (" + juce::String ((int) state.getSize()) + " bytes) to " + options.output + ".");
        }

        return 0;
    }

    //==============================================================================
    int runSaveState (const Options& options)
    {
        if (options.positional.size() != 2)
        {
            complain ("save-state takes a bundle and a file");
            return 1;
        }

        auto plugin = loadOrComplain (options.positional[0]);

        if (plugin == nullptr)
            return 2;

        if (! applyAssignments (*plugin, options.assignments))
            return 1;

        deliverParameterChanges (*plugin);
        const auto state = plugin->getState();

        if (! writeStateFile (fileFromArgument (options.positional[1]), state))
            return 2;

        say ("Saved the component state (" + juce::String ((int) state.getSize()) + " bytes) to "
             + options.positional[1] + ".");
        return 0;
    }

    int runRestoreState (const Options& options)
    {
        if (options.positional.size() != 2)
        {
            complain ("restore-state takes a bundle and a file");
            return 1;
        }

        auto plugin = loadOrComplain (options.positional[0]);

        if (plugin == nullptr)
            return 2;

        juce::MemoryBlock state;

        if (! readStateFile (fileFromArgument (options.positional[1]), state))
            return 2;

        plugin->prepare (defaultRate, defaultBlock);
        plugin->setState (state);
        deliverParameterChanges (*plugin);
        say ("Restored " + juce::String ((int) state.getSize()) + " bytes of state from " + options.positional[1]
             + ".");

        for (auto* parameter : plugin->getInstance().getParameters())
            say ("  " + juce::String (parameter->getParameterIndex()).paddedLeft (' ', 3) + "  "
                 + parameter->getName (128).paddedRight (' ', 28) + "  "
                 + describeValue (*parameter, parameter->getValue()).paddedRight (' ', 18) + " (normalised "
                 + juce::String (parameter->getValue(), 6) + ")");

        if (options.output.isNotEmpty())
        {
            const auto again = plugin->getState();

            if (! writeStateFile (fileFromArgument (options.output), again))
                return 2;

            say ("Saved the state again (" + juce::String ((int) again.getSize()) + " bytes) to " + options.output
                 + ": " + (again == state ? "identical to the restored file." : "it differs from the restored file."));
        }

        return 0;
    }

    //==============================================================================
    int runSnapshot (const Options& options)
    {
        if (options.positional.size() != 1 || options.output.isEmpty())
        {
            complain ("snapshot takes one bundle and --out file.png");
            return 1;
        }

        // With an input, it plays through the plug-in at a live pace while the window is open, so
        // that the window shows levels and its CALIBRATE and ANALYZE buttons measure it.
        const auto live = options.demo || options.input.isNotEmpty();
        Input input;
        std::unique_ptr<HostedPlugin> plugin;

        if (live)
        {
            if (! loadInput (options, input))
                return 2;

            int exitCode = 0;
            plugin = setUpForInput (options, input.audio.getNumChannels(), input.rate, exitCode);

            if (plugin == nullptr)
                return exitCode;
        }
        else
        {
            plugin = loadOrComplain (options.positional[0]);

            if (plugin == nullptr)
                return 2;

            if (! restoreStateOption (*plugin, options))
                return 2;

            if (! applyAssignments (*plugin, options.assignments))
                return 1;
        }

        deliverParameterChanges (*plugin);

        std::unique_ptr<LivePlayback> playback;

        if (live)
        {
            auto* hosted = plugin.get();
            playback = std::make_unique<LivePlayback> (
                input.audio, input.rate, options.block, plugin->getNumBufferChannels(),
                [hosted] (juce::AudioBuffer<float>& block) { hosted->process (block); });
            say ("Playing " + input.source + " through the plug-in at a live pace.");
        }

        juce::String error;
        auto editor = HostedEditor::open (*plugin, error);

        if (editor == nullptr)
        {
            complain ("cannot open the editor: " + error);
            return 2;
        }

        say ("Opened the editor at " + juce::String (editor->getBounds().getWidth()) + " x "
             + juce::String (editor->getBounds().getHeight()) + ".");

        if (options.size != juce::Point<int>())
        {
            const auto accepted = editor->resize (options.size.x, options.size.y);
            say ("Asked for " + juce::String (options.size.x) + " x " + juce::String (options.size.y)
                 + "; the editor took " + juce::String (accepted.getWidth()) + " x "
                 + juce::String (accepted.getHeight()) + ".");
        }

        for (const auto& point : options.clicks)
        {
            editor->click (point);
            say ("Clicked at " + point.toString() + ".");
        }

        const auto image = editor->capture (options.waitMilliseconds);
        const auto file = fileFromArgument (options.output);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! image.isValid() || ! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            complain ("cannot write the snapshot to " + file.getFullPathName());
            return 2;
        }

        say ("Wrote " + options.output + " (" + juce::String (image.getWidth()) + " x "
             + juce::String (image.getHeight()) + " pixels).");
        return 0;
    }
} // namespace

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
        say (usage);
        return args.isEmpty() ? 1 : 0;
    }

    Options options;
    juce::String error;

    if (! parseOptions (args, options, error))
    {
        complain (error);
        return 1;
    }

    const auto& command = args[0];

    if (command == "info")
        return runInfo (options);

    if (command == "render")
        return runRender (options);

    if (command == "measure")
        return runMeasure (options);

    if (command == "save-state")
        return runSaveState (options);

    if (command == "restore-state")
        return runRestoreState (options);

    if (command == "snapshot")
        return runSnapshot (options);

    complain ("unknown command \"" + command + "\"\n" + usage);
    return 1;
}
