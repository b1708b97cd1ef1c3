// The stand-in's console program as a user meets it: its refusals, and the inputs it reads.

#include "AudioFiles.h"
#include "HostTestSupport.h"
#include "HostedEditor.h"

#include "processor/ParameterCatalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace hosttest;

namespace
{
    struct ProgramRun
    {
        int exitCode = -1;
        juce::String output; // standard output and standard error together
    };

    ProgramRun runStandIn (const juce::StringArray& arguments)
    {
        juce::StringArray command { LIVEMASTER_HOST_PROGRAM };
        command.addArray (arguments);

        juce::ChildProcess process;
        ProgramRun run;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;

        run.output = process.readAllProcessOutput();

        // Its output can end a moment before the process does; its exit code is known only after.
        process.waitForProcessToFinish (-1);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    juce::String bundlePath()
    {
        return getBuiltBundle().getFullPathName();
    }

    // How the stand-in's messages name a parameter: its index and its display name in quotes.
    juce::String named (const juce::AudioProcessorParameter& parameter)
    {
        return juce::String (parameter.getParameterIndex()) + " \"" + parameter.getName (128) + "\"";
    }

    juce::StringArray stepTexts (const juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray texts;

        for (int step = 0; step < parameter.getNumSteps(); ++step)
            texts.add (parameter.getText ((float) step / (float) (parameter.getNumSteps() - 1), 128));

        return texts;
    }

    // A stereo test input that survives 16-bit storage exactly: the demo pattern, quantised.
    juce::AudioBuffer<float> makeSixteenBitInput (double rate)
    {
        auto audio = demo::makeBeatboxPattern (rate, 1.0);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            auto* samples = audio.getWritePointer (channel);

            for (int i = 0; i < audio.getNumSamples(); ++i)
                samples[i] = std::round (juce::jlimit (-1.0f, 1.0f, samples[i]) * 32767.0f) / 32768.0f;
        }

        return audio;
    }

    juce::String writeWithFormat (juce::AudioFormat& format, const juce::File& file,
                                  const juce::AudioBuffer<float>& audio, double rate, int quality)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return "cannot create " + file.getFullPathName();

        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 16, {}, quality));

        if (writer == nullptr)
            return "no " + format.getFormatName() + " writer";

        (void) stream.release(); // the writer owns the stream from here on
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) ? "" : "cannot write";
    }
} // namespace

class StandInCommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<HostedPlugin> plugin;
};

// The plug-in has a "Bypass" of its own, and the host's bypass has the same display name: the name
// alone is refused, both are listed, and either is reached by its index.
TEST_F (StandInCommandLine, ASharedNameIsRefusedWithBothCandidatesAndEitherIsReachedByIndex)
{
    auto& instance = plugin->getInstance();
    auto* hostBypass = instance.getBypassParameter();
    auto* pluginBypass = findPluginParameter (*plugin, hostBypass->getName (128));
    ASSERT_NE (hostBypass, nullptr);
    ASSERT_NE (pluginBypass, nullptr);

    const juce::TemporaryFile state (".state");
    const auto run = runStandIn (
        { "save-state", bundlePath(), state.getFile().getFullPathName(), "--set", hostBypass->getName (128) + "=On" });

    EXPECT_NE (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (named (*pluginBypass))) << run.output;
    EXPECT_TRUE (run.output.contains (named (*hostBypass) + " (the host's bypass)")) << run.output;
    EXPECT_FALSE (state.getFile().exists());

    for (auto* parameter : { hostBypass, pluginBypass })
    {
        ParameterAssignment assignment;
        EXPECT_EQ (parseAssignment (instance, juce::String (parameter->getParameterIndex()) + "=On", assignment), "");
        EXPECT_EQ (assignment.parameter, parameter);
        EXPECT_EQ (assignment.normalisedValue, 1.0f);
    }
}

// Text that names no parameter, or no step of a choice, is refused with what it could have meant;
// a number given to a choice is no step of it either, however the plug-in reads it.
TEST_F (StandInCommandLine, UnknownNamesAndChoiceTextsAreRefusedWithTheCandidates)
{
    auto* outputTarget = findPluginParameter (*plugin, "Output Target");
    auto* outputGain = findPluginParameter (*plugin, "Output Gain");
    auto* venue = findPluginParameter (*plugin, "Venue");
    ASSERT_NE (outputTarget, nullptr);
    ASSERT_NE (outputGain, nullptr);
    ASSERT_NE (venue, nullptr);

    struct Case
    {
        juce::String assignment;
        juce::StringArray candidates;
    };

    const Case cases[] = {
        { "Output Target=-14", stepTexts (*outputTarget) },
        { "Output Target=Loud", stepTexts (*outputTarget) },
        // A choice of two items is no switch: the number of an item is none of its texts.
        { "Venue=" + juce::String (toIndex (Venue::home)), stepTexts (*venue) },
        { "Output Targt=Custom", { named (*outputTarget), named (*outputGain) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        const juce::TemporaryFile state (".state");
        const auto run =
            runStandIn ({ "save-state", bundlePath(), state.getFile().getFullPathName(), "--set", c.assignment });

        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_FALSE (state.getFile().exists());

        for (const auto& candidate : c.candidates)
            EXPECT_TRUE (run.output.contains (candidate)) << candidate << " missing from: " << run.output;
    }
}

// A switch still takes 0 and 1 as off and on.
TEST_F (StandInCommandLine, ASwitchTakesZeroAndOne)
{
    auto* eqOn = findPluginParameter (*plugin, "EQ On");
    ASSERT_NE (eqOn, nullptr);

    for (const auto on : { false, true })
    {
        ParameterAssignment assignment;
        EXPECT_EQ (parseAssignment (plugin->getInstance(),
                                    juce::String (eqOn->getParameterIndex()) + "=" + (on ? "1" : "0"), assignment),
                   "");
        EXPECT_EQ (assignment.normalisedValue, on ? 1.0f : 0.0f);
    }
}

// info marks the parameters whose values reach no sample of the output, and only those.
TEST_F (StandInCommandLine, InfoMarksTheParametersTheChainDoesNotRead)
{
    const auto run = runStandIn ({ "info", bundlePath() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto lineOf = [&] (const juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray lines;
        lines.addLines (run.output);

        for (const auto& line : lines)
            if (line.trimStart().startsWith (juce::String (parameter.getParameterIndex()) + " "))
                return line;

        return juce::String();
    };

    for (const auto* name : { "Kick Punch", "Reverb Pre-Delay", "Live Reverb Pre-Delay", "Flavour Reverb Pre-Delay",
                              "Loudness Meter", "Anti Feedback" })
    {
        auto* parameter = findPluginParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_TRUE (lineOf (*parameter).contains ("not read by the chain")) << lineOf (*parameter);
    }

    for (const auto* name : { "Output Gain", "Reverb Amount", "Bypass" })
    {
        auto* parameter = findPluginParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_FALSE (lineOf (*parameter).contains ("not read")) << lineOf (*parameter);
    }
}

// A FLAC file is lossless: rendered, it gives exactly the samples that the same audio gives as WAV.
TEST_F (StandInCommandLine, AFlacInputRendersAsTheSameAudioAsAWav)
{
    constexpr double rate = 48000.0;
    const auto audio = makeSixteenBitInput (rate);
    const juce::TemporaryFile wav (".wav"), flac (".flac"), fromWav (".wav"), fromFlac (".wav");

    juce::WavAudioFormat wavFormat;
    juce::FlacAudioFormat flacFormat;
    ASSERT_EQ (writeWithFormat (wavFormat, wav.getFile(), audio, rate, 0), "");
    ASSERT_EQ (writeWithFormat (flacFormat, flac.getFile(), audio, rate, 5), "");

    for (const auto& [input, output] : { std::pair (&wav, &fromWav), std::pair (&flac, &fromFlac) })
    {
        const auto run = runStandIn ({ "render", bundlePath(), "--in", input->getFile().getFullPathName(), "--out",
                                       output->getFile().getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    juce::AudioBuffer<float> renderedWav, renderedFlac;
    double wavRate = 0.0, flacRate = 0.0;
    ASSERT_EQ (readAudioFile (fromWav.getFile(), renderedWav, wavRate), "");
    ASSERT_EQ (readAudioFile (fromFlac.getFile(), renderedFlac, flacRate), "");

    EXPECT_EQ (flacRate, wavRate);
    ASSERT_EQ (renderedFlac.getNumChannels(), renderedWav.getNumChannels());
    ASSERT_EQ (renderedFlac.getNumSamples(), renderedWav.getNumSamples());
    ASSERT_EQ (renderedWav.getNumSamples(), audio.getNumSamples());

    for (int channel = 0; channel < renderedWav.getNumChannels(); ++channel)
        for (int i = 0; i < renderedWav.getNumSamples(); ++i)
            ASSERT_EQ (renderedFlac.getSample (channel, i), renderedWav.getSample (channel, i))
                << "channel " << channel << ", sample " << i;
}

// Ogg Vorbis is lossy, so only its shape is compared; a file in no known format says which formats
// are read.
TEST (StandInAudioFiles, OggVorbisIsReadAndAnUnknownFormatIsNamed)
{
    constexpr double rate = 44100.0;
    const auto audio = makeSixteenBitInput (rate);
    const juce::TemporaryFile ogg (".ogg"), text (".wav");

    juce::OggVorbisAudioFormat oggFormat;
    ASSERT_EQ (writeWithFormat (oggFormat, ogg.getFile(), audio, rate, 5), "");

    juce::AudioBuffer<float> read;
    double readRate = 0.0;
    ASSERT_EQ (readAudioFile (ogg.getFile(), read, readRate), "");
    EXPECT_EQ (readRate, rate);
    EXPECT_EQ (read.getNumChannels(), audio.getNumChannels());
    EXPECT_EQ (read.getNumSamples(), audio.getNumSamples());

    ASSERT_TRUE (text.getFile().replaceWithText ("not audio"));
    const auto error = readAudioFile (text.getFile(), read, readRate);
    EXPECT_TRUE (error.contains ("FLAC") && error.contains ("Ogg Vorbis")) << error;
}

// A window larger than the screen cannot be read back: the stand-in says so before it opens one,
// and leaves no file behind.
TEST (StandInSnapshot, ASizeLargerThanTheScreenIsRefusedAndWritesNoFile)
{
    juce::String error;
    const auto screen = HostedEditor::getScreenBounds (error);
    ASSERT_FALSE (screen.isEmpty()) << error;

    const auto png = juce::File::createTempFile (".png");
    const auto tooLarge = juce::String (screen.getWidth()) + "x" + juce::String (screen.getHeight() + 60);
    const auto run = runStandIn ({ "snapshot", bundlePath(), "--out", png.getFullPathName(), "--size", tooLarge });

    EXPECT_NE (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("does not fit the screen")) << run.output;
    EXPECT_FALSE (png.exists());
    png.deleteFile();
}
