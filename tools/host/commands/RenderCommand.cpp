// render: plays an input through the plug-in block by block, as fast as it goes, and writes the output.

#include "Commands.h"

#include "AudioFiles.h"
#include "CommandSupport.h"
#include "SignalStats.h"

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
    say ("  output samples that are NaN: " + juce::String (outputStats.getNumNaNs()) + ", infinite: "
         + juce::String (outputStats.getNumInfs()) + ", subnormal: " + juce::String (outputStats.getNumSubnormals()));
    say ("Wrote " + options.output + " (32-bit float WAV).");
    return outputStats.isClean() ? 0 : 3;
}
