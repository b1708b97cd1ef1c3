// render: plays an input through the plug-in block by block, as fast as it goes, and writes the output.

#include "Commands.h"

#include "AudioFiles.h"
#include "CommandSupport.h"
#include "ParameterText.h"
#include "SignalStats.h"

#include <algorithm>

namespace
{
    // Renders longer than this print their progress.
    constexpr double progressThresholdSeconds = 30.0;

    // A parameter change that --at places within the render.
    struct TimedChange
    {
        juce::int64 sample = 0;
        ParameterAssignment assignment;
    };

    // Reads "SECONDS:Name=value" for a render of total samples at rate. The change falls on the first
    // sample at or after SECONDS; the name and value follow the rules of --set. Returns what is
    // wrong, or an empty string.
    juce::String parseTimedAssignment (juce::AudioProcessor& processor, const juce::String& text, double rate,
                                       juce::int64 total, TimedChange& result)
    {
        const auto timeText = text.upToFirstOccurrenceOf (":", false, false).trim();
        const auto range = "; the render runs from 0 to " + juce::String ((double) total / rate, 3) + " s";

        if (! text.containsChar (':') || timeText.isEmpty())
            return "--at takes SECONDS:Name=value, e.g. \"1.5:Output Gain=-6\"; \"" + text + "\" is not that";

        if (timeText.startsWithChar ('-') && isDecimal (timeText.substring (1)))
            return "--at \"" + text + "\": the time is negative" + range;

        if (! isDecimal (timeText))
            return "--at \"" + text + "\": \"" + timeText + "\" is not a time in seconds" + range;

        // A time meant to fall on a sample (0.1 s at 48000 Hz) must not be pushed to the next one
        // by the rounding of its product.
        constexpr double roundingAllowance = 1.0e-6;
        const auto sample = std::ceil (timeText.getDoubleValue() * rate - roundingAllowance);

        if (sample >= (double) total)
            return "--at \"" + text + "\": " + timeText + " s lies outside the render" + range;

        result.sample = juce::jmax ((juce::int64) 0, (juce::int64) sample);
        const auto error =
            parseAssignment (processor, text.fromFirstOccurrenceOf (":", false, false), result.assignment);
        return error.isEmpty() ? error : "--at \"" + text + "\": " + error;
    }

    // Every --at of the command line, in time order (those at the same sample in the order given),
    // or nullopt after complaining about the first that is wrong.
    std::optional<std::vector<TimedChange>> readTimedChanges (HostedPlugin& plugin, const Options& options, double rate,
                                                              juce::int64 total)
    {
        std::vector<TimedChange> changes;

        for (const auto& text : options.timedAssignments)
        {
            TimedChange change;
            const auto error = parseTimedAssignment (plugin.getInstance(), text, rate, total, change);

            if (error.isNotEmpty())
            {
                complain (error);
                return std::nullopt;
            }

            changes.push_back (change);
        }

        std::stable_sort (changes.begin(), changes.end(),
                          [] (const TimedChange& a, const TimedChange& b) { return a.sample < b.sample; });

        for (const auto& change : changes)
            say ("At " + juce::String (change.sample / rate, 4) + " s (sample " + juce::String (change.sample) + "), \""
                 + change.assignment.parameter->getName (128) + "\" goes to "
                 + describeValue (*change.assignment.parameter, change.assignment.normalisedValue) + ".");

        return changes;
    }

    juce::String levelText (const SignalStats& stats)
    {
        return "peak " + juce::String (stats.getPeakDb(), 1) + " dBFS, RMS " + juce::String (stats.getRmsDb(), 1)
               + " dBFS";
    }
} // namespace

int runRender (const Options& options)
{
    if (options.positional.size() != 1 || options.output.isEmpty() || ! options.namesOneInput())
    {
        complain ("render takes one bundle, either --in file.wav or --demo, and --out file.wav");
        return 1;
    }

    if (! checkOutputPath ("--out", options.output))
        return 1;

    std::unique_ptr<AudioInput> input;
    int exitCode = 0;
    auto plugin = setUpWithInput (options, input, exitCode);

    if (plugin == nullptr)
        return exitCode;

    // A render is an export: the plug-in is told, block by block, that it runs offline.
    plugin->getInstance().setNonRealtime (true);

    const auto rate = input->getSampleRate();
    const auto numChannels = input->getNumChannels();
    const auto total = input->getLength() + (juce::int64) std::llround (options.tailSeconds * rate);
    const auto changes = readTimedChanges (*plugin, options, rate, total);

    if (! changes.has_value())
        return 1;

    // The output goes to a file beside --out, which takes its place only once the render is done.
    WavFileWriter writer;
    auto problem = writer.open (fileFromArgument (options.output), rate, numChannels);

    if (problem.isNotEmpty())
    {
        complain (problem);
        return 2;
    }

    SignalStats inputStats, outputStats;
    juce::AudioBuffer<float> storage (numChannels, options.block);
    const auto showProgress = total > progressThresholdSeconds * rate;
    int firstLatency = -1, nextProgressPercent = 10;
    auto nextChange = changes->begin();

    for (juce::int64 position = 0; position < total;)
    {
        // As a host delivers automation: the changes due reach the plug-in with the block that starts
        // at their sample, and a block ends where the next change is due.
        for (; nextChange != changes->end() && nextChange->sample <= position; ++nextChange)
            applyAssignment (nextChange->assignment);

        auto length = juce::jmin ((juce::int64) options.block, total - position);

        if (nextChange != changes->end())
            length = juce::jmin (length, nextChange->sample - position);

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), numChannels, 0, (int) length);
        input->read (block, block.getNumSamples());
        inputStats.add (block, numChannels, block.getNumSamples());
        plugin->process (block);
        outputStats.add (block, numChannels, block.getNumSamples());
        problem = writer.write (block, block.getNumSamples());

        if (problem.isNotEmpty())
        {
            complain (problem);
            return 2;
        }

        if (firstLatency < 0)
            firstLatency = plugin->getLatencySamples();

        position += length;
        const auto percent = (int) (position * 100 / total);

        if (showProgress && percent >= nextProgressPercent)
        {
            say ("  " + juce::String (percent) + " % (" + juce::String ((double) position / rate, 1) + " s)");
            nextProgressPercent = (percent / 10 + 1) * 10;
        }
    }

    const auto lastLatency = plugin->getLatencySamples();
    problem = writer.finish();

    if (problem.isNotEmpty())
    {
        complain (problem);
        return 2;
    }

    say ("Rendered " + juce::String ((double) total / rate, 2) + " s of " + input->getDescription() + " through \""
         + plugin->getInstance().getName() + "\": " + juce::String (numChannels) + " channel(s) at "
         + juce::String (rate, 0) + " Hz in blocks of " + juce::String (options.block) + " samples.");
    say ("  input:  " + levelText (inputStats));
    say ("  output: " + levelText (outputStats));
    say ("  reported latency: " + juce::String (lastLatency) + " samples ("
         + juce::String (1000.0 * lastLatency / rate, 2) + " ms)"
         + (firstLatency != lastLatency ? ", " + juce::String (firstLatency) + " after the first block"
                                        : juce::String()));
    say ("  output samples that are NaN: " + juce::String (outputStats.getNumNaNs()) + ", infinite: "
         + juce::String (outputStats.getNumInfs()) + ", subnormal: " + juce::String (outputStats.getNumSubnormals()));
    say ("Wrote " + options.output + " (32-bit float WAV).");
    return outputStats.isClean() ? 0 : 3;
}
