// measure: runs the plug-in's calibration and input analysis on an input, as its CALIBRATE and
// ANALYZE buttons do, and reports what they measured and set.

#include "Commands.h"

#include "CommandSupport.h"
#include "ParameterText.h"

namespace
{
    // Longest stretch of input that measure feeds before it gives up on runs that do not end.
    constexpr double maxMeasureSeconds = 30.0;

    // The parameters that the two runs set, by display name.
    const char* const measuredParameters[] = { "Gate",
                                               "Loudness",
                                               "Smart Auto",
                                               "Limiter Ceiling",
                                               "Transient Attack",
                                               "Transient Sustain",
                                               "Transient Shaper On",
                                               "Limiter On",
                                               "Output Target" };
} // namespace

int runMeasure (const Options& options)
{
    if (options.positional.size() != 1 || ! options.namesOneInput())
    {
        complain ("measure takes one bundle and either --in file.wav or --demo");
        return 1;
    }

    if (options.output.isNotEmpty() && ! checkOutputPath ("--out", options.output))
        return 1;

    std::unique_ptr<AudioInput> input;
    int exitCode = 0;
    auto plugin = setUpWithInput (options, input, exitCode);

    if (plugin == nullptr)
        return exitCode;

    const auto numChannels = input->getNumChannels();
    auto* measurements = plugin->getMeasurements();

    if (measurements == nullptr)
    {
        complain ("the plug-in offers no calibration or analysis interface");
        return 2;
    }

    measurements->requestCalibration();
    measurements->requestAnalysis();

    // The runs take the first 4 s and 5 s of input; a shorter input plays again from its start.
    const auto rate = input->getSampleRate();
    const auto limit = (juce::int64) std::ceil (maxMeasureSeconds * rate);
    juce::AudioBuffer<float> block (plugin->getNumBufferChannels(), options.block);
    MeasurementStatus status {};
    juce::int64 fed = 0;

    do
    {
        block.clear();
        input->readLooped (block, options.block);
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

    const auto passes = (double) fed / (double) input->getLength();
    say ("Measured " + juce::String ((double) fed / rate, 2) + " s of " + input->getDescription() + ": "
         + juce::String (numChannels) + " channel(s) at " + juce::String (rate, 0) + " Hz in blocks of "
         + juce::String (options.block) + " samples"
         + (passes > 1.0 ? " (the input played " + juce::String (passes, 1) + " times)." : juce::String (".")));
    say ("Calibration: noise floor " + juce::String (status.noiseFloorDb, 1) + " dBFS, peak "
         + juce::String (status.calibrationPeakDb, 1) + " dBFS; Gate " + juce::String (status.gate, 4) + ", Loudness "
         + juce::String (status.loudness, 4) + ", Smart Auto " + juce::String (status.smart, 4) + ".");
    say ("Input analysis: RMS " + juce::String (status.rmsDb, 1) + " dBFS, peak "
         + juce::String (status.analysisPeakDb, 1) + " dBFS, loudness estimate "
         + juce::String (status.programLoudness, 1) + " LUFS; Limiter Ceiling "
         + juce::String (status.limiterCeilingDb, 2) + " dB, Transient Attack "
         + juce::String (status.transientAttack, 4) + ", Transient Sustain " + juce::String (status.transientSustain, 4)
         + ".");
    say ("The host now reads:");

    for (const auto* name : measuredParameters)
        if (auto* parameter = findParameter (plugin->getInstance(), name))
            say ("  " + juce::String (name).paddedRight (' ', 20) + "  " + describeCurrentValue (*parameter));

    if (options.output.isNotEmpty())
    {
        const auto state = plugin->getState();

        if (! writeStateFile (options.output, state))
            return 2;

        say ("Saved the state (" + juce::String ((int) state.getSize()) + " bytes) to " + options.output + ".");
    }

    return 0;
}
