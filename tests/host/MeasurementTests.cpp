// Calibration and input analysis through the plug-in's own VST3 interface, on a recording read from
// a file, as a host without the plug-in's window runs them.

#include "AudioFiles.h"
#include "HostTestSupport.h"

#include "processor/ParameterCatalogue.h"

using namespace hosttest;

namespace
{
    // One row per parameter the measurements write: the identifier finds it in the saved state,
    // the display name finds it on the hosted instance, and plain and normalised are the values
    // expected in each of those two places.
    struct Expected
    {
        const char* id;
        const char* name;
        float plain, normalised;
    };

    // The parameters' values in the saved state, by identifier.
    std::map<juce::String, float> savedParameters (const juce::MemoryBlock& state)
    {
        // Filled from the PARAMS child of the state's XML. If the state does not parse or has no
        // PARAMS, the map stays empty, and the caller's operator[] then reads 0 for every
        // identifier, which fails the comparison instead of crashing.
        std::map<juce::String, float> values;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (xml != nullptr)
            if (const auto* tree = xml->getChildByName ("PARAMS"))
                for (const auto* parameter : tree->getChildIterator())
                    values[parameter->getStringAttribute ("id")] = (float) parameter->getDoubleAttribute ("value");

        return values;
    }
} // namespace

TEST (Measurements, TheHostAndTheSavedStateGetTheMeasuredValues)
{
    // A real input file: the demo pattern written to WAV and read back as a recording would be.
    const juce::TemporaryFile wav (".wav");
    ASSERT_EQ (writeWavFile (wav.getFile(), demo::makeBeatboxPattern (48000.0, 6.0), 48000.0), "");
    juce::AudioBuffer<float> recording;
    double rate = 0.0;
    ASSERT_EQ (readAudioFile (wav.getFile(), recording, rate), "");
    ASSERT_EQ (rate, 48000.0);

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    // Every parameter the runs write starts away from any value they can give it.
    for (const auto* assignment :
         { "Gate=0.9@n", "Loudness=0.95@n", "Smart Auto=0.1@n", "Limiter Ceiling=-6", "Transient Attack=0.05@n",
           "Transient Sustain=0.05@n", "Transient Shaper On=Off", "Limiter On=Off", "Output Target=Custom" })
    {
        ParameterAssignment parsed;
        ASSERT_EQ (parseAssignment (plugin->getInstance(), assignment, parsed), "") << assignment;
        applyAssignment (parsed);
    }

    plugin->prepare (rate, 512);
    auto* measurements = plugin->getMeasurements();
    ASSERT_NE (measurements, nullptr);
    // Both runs are requested before the first block, so they start together on the recording's
    // first samples.
    ASSERT_EQ (measurements->requestCalibration(), Steinberg::kResultOk);
    ASSERT_EQ (measurements->requestAnalysis(), Steinberg::kResultOk);

    MeasurementStatus status {};
    juce::AudioBuffer<float> block (2, 512);

    // Only whole 512-sample blocks are fed, so any remainder shorter than a block never reaches
    // the plug-in; both runs must finish within the blocks that are fed.
    for (int position = 0; position + 512 <= recording.getNumSamples(); position += 512)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, recording, channel, position, 512);

        plugin->process (block);
    }

    // Once the recording has been played through, both results must be valid and neither run may
    // still be going.
    ASSERT_EQ (measurements->getStatus (&status), Steinberg::kResultOk);
    ASSERT_TRUE (status.calibrationValid && status.analysisValid);
    ASSERT_FALSE (status.calibrating || status.analyzing);
    EXPECT_EQ (status.calibrationProgress, 1.0f);
    EXPECT_NEAR (status.calibrationPeakDb, -3.0f, 0.01f);

    // The expectation is the measured ceiling rounded to hundredths of a dB, so -1.234 is expected
    // as -1.23. Its normalised value maps -6..0 dB onto 0..1 through (ceiling + 6) / 6, so -1.23
    // gives about 0.795.
    const auto ceiling = std::round (status.limiterCeilingDb * 100.0f) / 100.0f;
    // The macros' plain and normalised values are the same number. The switches expect 1 (on).
    // Output Target expects its YouTube item's index divided by the number of items minus one.
    const Expected expected[] = {
        { ids::macro::gate, "Gate", status.gate, status.gate },
        { ids::macro::loudness, "Loudness", status.loudness, status.loudness },
        { ids::macro::smart, "Smart Auto", status.smart, status.smart },
        { ids::output::limiterCeiling, "Limiter Ceiling", ceiling, (ceiling + 6.0f) / 6.0f },
        { ids::macro::transientAttack, "Transient Attack", status.transientAttack, status.transientAttack },
        { ids::macro::transientSustain, "Transient Sustain", status.transientSustain, status.transientSustain },
        { ids::knobOn::punch, "Transient Shaper On", 1.0f, 1.0f },
        { ids::module::limiter, "Limiter On", 1.0f, 1.0f },
        { ids::output::target, "Output Target", plainValueOf (OutputTarget::youTube),
          plainValueOf (OutputTarget::youTube) / (float) (numChoices<OutputTarget> - 1) },
    };

    // Saved before the plug-in has announced anything to the host, and again after.
    const auto savedAtOnce = plugin->getState();
    // Lets the plug-in's queued announcements reach the host before the second save.
    HostedPlugin::pumpMessages (300);
    const auto savedLater = plugin->getState();

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        auto* parameter = findPluginParameter (*plugin, e.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getValue(), e.normalised, 1.0e-5f);

        // Both saves must already hold the measured plain values. A value present only after the
        // messages arrived would fail the first save.
        for (const auto* saved : { &savedAtOnce, &savedLater })
            EXPECT_NEAR (savedParameters (*saved)[e.id], e.plain, 1.0e-5f);
    }

    EXPECT_EQ (findPluginParameter (*plugin, "Output Target")->getCurrentValueAsText(), "YouTube -14 LUFS");
    // Byte-for-byte equality means the announcements that came in between changed nothing in the
    // state.
    EXPECT_TRUE (sameBytes (savedLater, savedAtOnce));
}
