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

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        const auto error = writeWavFile (file, buffer, sampleRate);

        if (error.isNotEmpty())
            complain (error);

        return error.isEmpty();
    }

    // A parameter change that --at places within the render.
    struct TimedChange
    {
        int sample = 0;
        ParameterAssignment assignment;
    };

    bool isDecimal (const juce::String& text)
    {
        return text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789")
               && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
    }

    // Reads "SECONDS:Name=value" for a render of total samples at rate. The change falls on the first
    // sample at or after SECONDS; the name and value follow the rules of --set. Returns what is
    // wrong, or an empty string.
    juce::String parseTimedAssignment (juce::AudioProcessor& processor, const juce::String& text, double rate,
                                       int total, TimedChange& result)
    {
        const auto timeText = text.upToFirstOccurrenceOf (":", false, false).trim();
        const auto renderLength = juce::String (total / rate, 3) + " s";

        if (! text.containsChar (':') || timeText.isEmpty())
            return "--at takes SECONDS:Name=value, e.g. \"1.5:Output Gain=-6\"; \"" + text + "\" is not that";

        if (timeText.startsWithChar ('-') && isDecimal (timeText.substring (1)))
            return "--at \"" + text + "\": the time is negative; the render runs from 0 to " + renderLength;

        if (! isDecimal (timeText))
            return "--at \"" + text + "\": \"" + timeText + "\" is not a time in seconds";

        // A time meant to fall on a sample (0.1 s at 48000 Hz) must not be pushed to the next one
        // by the rounding of its product.
        constexpr double roundingAllowance = 1.0e-6;
        const auto sample = std::ceil (timeText.getDoubleValue() * rate - roundingAllowance);

        if (sample >= (double) total)
            return "--at \"" + text + "\": " + timeText + " s lies outside the render, which lasts " + renderLength;

        result.sample = juce::jmax (0, (int) sample);
        const auto error =
            parseAssignment (processor, text.fromFirstOccurrenceOf (":", false, false), result.assignment);
        return error.isEmpty() ? error : "--at \"" + text + "\": " + error;
    }

    // Every --at of the command line, in time order (those at the same sample in the order given),
    // or nullopt after complaining about the first that is wrong.
    std::optional<std::vector<TimedChange>> readTimedChanges (HostedPlugin& plugin, const Options& options, double rate,
                                                              int total)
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

    InputAudio input;
    int exitCode = 0;
    auto plugin = setUpWithInput (options, input, exitCode);

    if (plugin == nullptr)
        return exitCode;

    // A render is an export: the plug-in is told, block by block, that it runs offline.
    plugin->getInstance().setNonRealtime (true);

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
    const auto total = audio.getNumSamples();
    const auto changes = readTimedChanges (*plugin, options, rate, total);

    if (! changes.has_value())
        return 1;

    SignalStats inputStats, outputStats;
    inputStats.add (audio, numChannels, total);

    const auto showProgress = total > progressThresholdSeconds * rate;
    int firstLatency = -1, nextProgressPercent = 10;
    auto nextChange = changes->begin();

    for (int position = 0, length = 0; position < total; position += length)
    {
        // As a host delivers automation: the changes due reach the plug-in with the block that starts
        // at their sample, and a block ends where the next change is due.
        for (; nextChange != changes->end() && nextChange->sample <= position; ++nextChange)
            applyAssignment (nextChange->assignment);

        length = juce::jmin (options.block, total - position);

        if (nextChange != changes->end())
            length = juce::jmin (length, nextChange->sample - position);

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
    say ("  output samples that are NaN: " + juce::String (outputStats.getNumNaNs()) + ", infinite: "
         + juce::String (outputStats.getNumInfs()) + ", subnormal: " + juce::String (outputStats.getNumSubnormals()));
    say ("Wrote " + options.output + " (32-bit float WAV).");
    return outputStats.isClean() ? 0 : 3;
}
