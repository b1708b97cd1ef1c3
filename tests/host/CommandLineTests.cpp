// The stand-in's console program as a user meets it: its refusals, and the inputs it reads.

#include "AudioFiles.h"
#include "HostTestSupport.h"
#include "HostedEditor.h"
#include "HostileAudioFiles.h"

#include "processor/ParameterCatalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hosttest;

namespace
{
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

    // The demo pattern through the stand-in's render with these further options; the audio it wrote,
    // or no channels when it failed (the run says why).
    struct Render
    {
        ProgramRun run;
        juce::AudioBuffer<float> audio;
    };

    constexpr double renderRate = 48000.0;
    constexpr int renderBlock = 512;
    // A gain change glides from its old value, so it shows in the output within a few samples of its block's start.
    constexpr int glideOnset = 16;

    Render renderDemo (const juce::StringArray& options)
    {
        const juce::TemporaryFile output (".wav");
        juce::StringArray arguments {
            "render", bundlePath(), "--demo", "--seconds", "1", "--out", output.getFile().getFullPathName()
        };
        arguments.addArray (options);

        Render render;
        render.run = runStandIn (arguments);

        if (render.run.exitCode == 0)
        {
            double rate = 0.0;

            if (readAudioFile (output.getFile(), render.audio, rate).isNotEmpty())
                render.audio.setSize (0, 0);
        }

        return render;
    }

    // The first sample frame at which two renders differ in any channel; -1 when they are identical.
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
        EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
        const auto numSamples = juce::jmin (a.getNumSamples(), b.getNumSamples());

        for (int i = 0; i < numSamples; ++i)
            for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
                if (a.getSample (channel, i) != b.getSample (channel, i))
                    return i;

        return -1;
    }

    // A normalised value as --set and --at take it, written so that it reads back as the same float.
    juce::String exactNormalised (float value)
    {
        return juce::String::formatted ("%.9g", (double) value) + normalisedSuffix;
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

// A click that misses the window would press nothing: the stand-in says where the window ends and
// writes no snapshot of a window that was never clicked.
TEST (StandInSnapshot, AClickOutsideTheWindowIsRefusedAndWritesNoFile)
{
    const auto png = juce::File::createTempFile (".png");
    const auto run = runStandIn ({ "snapshot", bundlePath(), "--out", png.getFullPathName(), "--size", "900x620",
                                   "--click", "10,10", "--click", "900,10" });

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("--click 900,10 lies outside the window of 900 x 620")) << run.output;
    EXPECT_FALSE (run.output.contains ("Clicked")) << run.output;
    EXPECT_FALSE (png.exists());
    png.deleteFile();
}

// --preset factory does what the window's button does, before the --set values: the render equals
// one in which every parameter is set, one by one, to the value the button leaves it at ("Venue"
// first, so that its move of "Loudness" is set over), with the same --set on top.
TEST_F (StandInCommandLine, TheFactoryPresetComesBetweenTheStateAndTheSetValues)
{
    auto* presets = plugin->getPresets();
    ASSERT_NE (presets, nullptr);
    ASSERT_EQ (presets->applyFactoryPreset(), Steinberg::kResultOk);
    HostedPlugin::pumpMessages (50);

    auto& instance = plugin->getInstance();
    auto* venue = findPluginParameter (*plugin, "Venue");
    auto* outputGain = findPluginParameter (*plugin, "Output Gain");
    ASSERT_NE (venue, nullptr);
    ASSERT_NE (outputGain, nullptr);

    const auto overridden = juce::String (outputGain->getParameterIndex()) + "=-12";
    juce::StringArray everyValue { "--set", juce::String (venue->getParameterIndex()) + "="
                                                + exactNormalised (venue->getValue()) };
    int numMoved = 0;

    for (auto* parameter : instance.getParameters())
    {
        if (parameter == instance.getBypassParameter() || parameter == venue)
            continue;

        numMoved += parameter->getValue() != parameter->getDefaultValue() ? 1 : 0;
        everyValue.addArray ({ "--set", parameter == outputGain ? overridden
                                                                : juce::String (parameter->getParameterIndex()) + "="
                                                                      + exactNormalised (parameter->getValue()) });
    }

    ASSERT_GT (numMoved, 10) << "the factory preset should move many parameters from their defaults";

    const juce::TemporaryFile state (".state");
    const auto saved = runStandIn (
        { "save-state", bundlePath(), state.getFile().getFullPathName(), "--set", outputGain->getName (128) + "=6" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto preset =
        renderDemo ({ "--state", state.getFile().getFullPathName(), "--preset", "factory", "--set", overridden });
    const auto oneByOne = renderDemo (everyValue);
    const auto overrideOnly = renderDemo ({ "--set", overridden });
    ASSERT_EQ (preset.run.exitCode, 0) << preset.run.output;
    ASSERT_EQ (oneByOne.run.exitCode, 0) << oneByOne.run.output;
    ASSERT_EQ (overrideOnly.run.exitCode, 0) << overrideOnly.run.output;

    EXPECT_EQ (firstDifference (preset.audio, oneByOne.audio), -1);
    EXPECT_NE (firstDifference (preset.audio, overrideOnly.audio), -1);
}

// --reset does what the window's DEFAULT button does: whatever state was restored before it, the render
// is the one of a fresh instance that was reset. A --set after it has the last word: with "Loudness"
// at its default the render is the plain one.
TEST_F (StandInCommandLine, AResetAfterAStateRendersAsAResetOfAFreshInstance)
{
    auto* loudness = findPluginParameter (*plugin, "Loudness");
    ASSERT_NE (loudness, nullptr);

    const juce::TemporaryFile state (".state");
    const auto saved =
        runStandIn ({ "save-state", bundlePath(), state.getFile().getFullPathName(), "--set", "Output Gain=-9", "--set",
                      "Venue=Home", "--set", "EQ On=0", "--set", "Beast=0.8@n" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto restored = renderDemo ({ "--state", state.getFile().getFullPathName() });
    const auto restoredThenReset = renderDemo ({ "--state", state.getFile().getFullPathName(), "--reset" });
    const auto freshReset = renderDemo ({ "--reset" });
    const auto resetThenDefaultLoudness =
        renderDemo ({ "--state", state.getFile().getFullPathName(), "--reset", "--set",
                      loudness->getName (128) + "=" + exactNormalised (loudness->getDefaultValue()) });
    const auto plain = renderDemo ({});

    for (const auto* render : { &restored, &restoredThenReset, &freshReset, &resetThenDefaultLoudness, &plain })
        ASSERT_EQ (render->run.exitCode, 0) << render->run.output;

    EXPECT_EQ (firstDifference (restoredThenReset.audio, freshReset.audio), -1);
    EXPECT_NE (firstDifference (restored.audio, freshReset.audio), -1);
    EXPECT_EQ (firstDifference (resetThenDefaultLoudness.audio, plain.audio), -1);
}

// --reset and --preset leave "Loudness" where the window's buttons do: a reset from Home (a fresh
// instance) at its default, one from Stage (a restored state) at 0.28, the factory preset at 0.09.
// Each render equals one in which only "Loudness" is set to that value over the same start.
TEST_F (StandInCommandLine, TheResetAndTheFactoryPresetLeaveLoudnessWhereTheButtonsDo)
{
    const juce::TemporaryFile stageState (".state");
    const auto saved =
        runStandIn ({ "save-state", bundlePath(), stageState.getFile().getFullPathName(), "--set", "Venue=Stage" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    struct Case
    {
        const char* name;
        juce::StringArray command, loudnessOnly;
    };

    const Case cases[] = {
        { "reset from Home", { "--reset" }, { "--set", "Loudness=0.42@n" } },
        { "reset from Stage",
          { "--state", stageState.getFile().getFullPathName(), "--reset" },
          { "--set", "Loudness=0.28@n" } },
        { "factory preset", { "--preset", "factory" }, { "--preset", "factory", "--set", "Loudness=0.09@n" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto command = renderDemo (c.command);
        const auto loudnessOnly = renderDemo (c.loudnessOnly);
        ASSERT_EQ (command.run.exitCode, 0) << command.run.output;
        ASSERT_EQ (loudnessOnly.run.exitCode, 0) << loudnessOnly.run.output;
        EXPECT_EQ (firstDifference (command.audio, loudnessOnly.audio), -1);
    }
}

TEST_F (StandInCommandLine, APresetOtherThanTheFactoryOneAndAPresetWithAResetAreRefused)
{
    const struct
    {
        juce::StringArray options;
        const char* expectedMessage;
    } cases[] = {
        { { "--preset", "factory", "--reset" }, "--preset and --reset" },
        { { "--reset", "--preset", "factory" }, "--preset and --reset" },
        { { "--preset", "Dadazud Izoze" }, "--preset takes \"factory\"" },
    };

    for (const auto& c : cases)
    {
        const auto render = renderDemo (c.options);
        EXPECT_NE (render.run.exitCode, 0) << c.options.joinIntoString (" ");
        EXPECT_TRUE (render.run.output.contains (c.expectedMessage)) << render.run.output;
        EXPECT_EQ (render.audio.getNumChannels(), 0);
    }
}

// An --at change reaches the plug-in with a block of its own that starts at the first sample at or after
// its time: against a render whose --at sets the value the parameter already has (so its blocks are
// split alike), nothing differs before that sample and the output differs within the first few samples
// from it (the output gain glides from its old value across the block, so the block's first sample still
// carries the old gain); against the plain render, nothing differs before the block in which the change
// falls.
TEST_F (StandInCommandLine, AnAtChangeTakesEffectFromTheFirstSampleAtOrAfterItsTime)
{
    auto* outputGain = findPluginParameter (*plugin, "Output Gain");
    ASSERT_NE (outputGain, nullptr);
    const auto name = outputGain->getName (128);
    const auto unchanged = exactNormalised (outputGain->getDefaultValue());

    const auto plain = renderDemo ({});
    ASSERT_EQ (plain.run.exitCode, 0) << plain.run.output;

    const struct
    {
        const char* time;
        int firstChangedSample;
    } cases[] = {
        { "0.25", 12000 },      // on a sample, inside a block
        { "0.2500104", 12001 }, // half a sample after 12000
        { "0.512", 24576 },     // on a block boundary
    };

    for (const auto& c : cases)
    {
        const auto split = renderDemo ({ "--at", juce::String (c.time) + ":" + name + "=" + unchanged });
        const auto changed = renderDemo ({ "--at", juce::String (c.time) + ":" + name + "=-12" });
        ASSERT_EQ (split.run.exitCode, 0) << split.run.output;
        ASSERT_EQ (changed.run.exitCode, 0) << changed.run.output;

        const auto first = firstDifference (split.audio, changed.audio);
        EXPECT_GE (first, c.firstChangedSample) << c.time;
        EXPECT_LT (first, c.firstChangedSample + glideOnset) << c.time;
        EXPECT_GE (firstDifference (plain.audio, changed.audio), c.firstChangedSample / renderBlock * renderBlock)
            << c.time;
    }
}

TEST_F (StandInCommandLine, AtChangesAreAppliedInTimeOrderWhateverTheirOrderOnTheCommandLine)
{
    auto* outputGain = findPluginParameter (*plugin, "Output Gain");
    ASSERT_NE (outputGain, nullptr);
    const auto name = outputGain->getName (128);
    const auto down = "0.25:" + name + "=-12",
               backUp = "0.5:" + name + "=" + exactNormalised (outputGain->getDefaultValue());

    const auto inOrder = renderDemo ({ "--at", down, "--at", backUp });
    const auto reversed = renderDemo ({ "--at", backUp, "--at", down });
    const auto staysDown = renderDemo ({ "--at", down, "--at", "0.5:" + name + "=-12" });
    ASSERT_EQ (inOrder.run.exitCode, 0) << inOrder.run.output;
    ASSERT_EQ (reversed.run.exitCode, 0) << reversed.run.output;
    ASSERT_EQ (staysDown.run.exitCode, 0) << staysDown.run.output;

    EXPECT_EQ (firstDifference (inOrder.audio, reversed.audio), -1);
    const auto first = firstDifference (inOrder.audio, staysDown.audio);
    EXPECT_GE (first, (int) (0.5 * renderRate));
    EXPECT_LT (first, (int) (0.5 * renderRate) + glideOnset);
}

// --at names parameters and reads values as --set does, and takes only a time within the render.
TEST_F (StandInCommandLine, AtRefusesWhatSetRefusesAndTimesOutsideTheRender)
{
    auto* outputGain = findPluginParameter (*plugin, "Output Gain");
    auto* venue = findPluginParameter (*plugin, "Venue");
    auto* hostBypass = plugin->getInstance().getBypassParameter();
    ASSERT_NE (outputGain, nullptr);
    ASSERT_NE (venue, nullptr);
    ASSERT_NE (hostBypass, nullptr);
    const auto gain = outputGain->getName (128) + "=-6";

    const struct
    {
        juce::String at;
        juce::String expectedMessage;
    } cases[] = {
        { "x:" + gain, "is not a time in seconds" },
        { "1e-3:" + gain, "is not a time in seconds" },
        { ":" + gain, "SECONDS:Name=value" },
        { gain, "SECONDS:Name=value" },
        { "-0.5:" + gain, "negative" },
        { "1:" + gain, "outside the render" },
        { "7.5:" + gain, "outside the render" },
        { "0.5:No Such Parameter=1", "has no parameter named" },
        { "0.5:" + hostBypass->getName (128) + "=1", "name one by its index" },
        { "0.5:" + venue->getName (128) + "=Arena", "takes one of" },
        { "0.5:" + outputGain->getName (128) + "=loud", "takes a number" },
        { "0.5:" + outputGain->getName (128) + "=2@n", "between 0 and 1" },
    };

    for (const auto& c : cases)
    {
        const auto render = renderDemo ({ "--at", "0.25:" + gain, "--at", c.at });
        EXPECT_EQ (render.run.exitCode, 1) << c.at;
        EXPECT_TRUE (render.run.output.contains (c.expectedMessage)) << c.at << ": " << render.run.output;
        EXPECT_EQ (render.audio.getNumChannels(), 0) << c.at;
    }
}

// The host's own bypass, switched off during a render, returns as the plug-in's "Bypass" does: with
// the same fade from the input, after the linear-phase delay too.
TEST_F (StandInCommandLine, ReturningFromTheHostsBypassRendersAsReturningFromBypass)
{
    auto* hostBypass = plugin->getInstance().getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    auto* pluginBypass = findPluginParameter (*plugin, hostBypass->getName (128));
    auto* linearPhase = findPluginParameter (*plugin, "Linear Phase EQ");
    ASSERT_NE (pluginBypass, nullptr);
    ASSERT_NE (linearPhase, nullptr);

    for (const auto& settings :
         { juce::StringArray {}, juce::StringArray { "--set", linearPhase->getName (128) + "=On" } })
    {
        const auto bypassedForHalfASecond = [&settings] (const juce::AudioProcessorParameter& bypass)
        {
            const auto index = juce::String (bypass.getParameterIndex());
            auto options = settings;
            options.addArray ({ "--set", index + "=On", "--at", "0.5:" + index + "=Off" });
            return renderDemo (options);
        };

        const auto fromHostBypass = bypassedForHalfASecond (*hostBypass);
        const auto fromBypass = bypassedForHalfASecond (*pluginBypass);
        ASSERT_EQ (fromHostBypass.run.exitCode, 0) << fromHostBypass.run.output;
        ASSERT_EQ (fromBypass.run.exitCode, 0) << fromBypass.run.output;
        EXPECT_EQ (firstDifference (fromHostBypass.audio, fromBypass.audio), -1) << settings.joinIntoString (" ");
    }
}

// Every numeric option reads the whole of its text as a plain number and takes it only within its
// range: anything else is refused with the option, the text and the range, before anything is
// written.
TEST (StandInOptions, ANumberThatIsNoneOrOutOfItsRangeIsRefusedWithTheRange)
{
    const juce::String texts[] = { "48k", "0", "nan", "inf", "1e12", "-1", "2147483647", "1e9" };
    const auto asGiven = [] (const juce::String& text) { return text; };

    const struct
    {
        const char* command;
        const char* option;
        const char* range;
        juce::String (*value) (const juce::String&);
        const char* validText; // the one text of the table that lies within the range, if any
    } options[] = {
        { "render", "--rate", "whole number of Hz from 22050 to 384000", asGiven, "" },
        { "render", "--block", "whole number of samples from 1 to 8192", asGiven, "" },
        { "render", "--seconds", "number of seconds from 0.1 to 3600", asGiven, "" },
        { "render", "--tail", "number of seconds from 0 to 3600", asGiven, "0" },
        { "measure", "--rate", "whole number of Hz from 22050 to 384000", asGiven, "" },
        { "snapshot", "--wait", "whole number of milliseconds from 0 to 60000", asGiven, "0" },
        { "snapshot", "--size", "whole number of pixels from 1 to 16384",
          [] (const juce::String& text) { return text + "x" + text; }, "" },
        { "snapshot", "--click", "whole number of pixels from 0 to 16383",
          [] (const juce::String& text) { return "10," + text; }, "0" },
        { "render", "--at", "the render runs from 0 to 1.000 s",
          [] (const juce::String& text) { return text + ":Output Gain=-6"; }, "0" },
    };

    for (const auto& option : options)
        for (const auto& text : texts)
        {
            if (text == option.validText)
                continue;

            const auto value = option.value (text);
            SCOPED_TRACE (juce::String (option.command) + " " + option.option + " " + value);
            const juce::TemporaryFile output (juce::String (option.command) == "snapshot" ? ".png" : ".wav");
            const auto run = runStandIn ({ option.command, bundlePath(), "--demo", "--seconds", "1", "--out",
                                           output.getFile().getFullPathName(), option.option, value },
                                         generousLimits);

            ASSERT_FALSE (run.timedOut) << run.output;
            EXPECT_EQ (run.exitCode, 1) << run.output;
            EXPECT_TRUE (run.output.contains (option.option)) << run.output;
            EXPECT_TRUE (run.output.contains ("\"" + value + "\"")) << run.output;
            EXPECT_TRUE (run.output.contains (option.range)) << run.output;
            EXPECT_FALSE (output.getFile().exists());
        }
}

// A number outside a continuous parameter's range is refused with the range and an example, rather
// than clamped to the range's end; one that the parameter shows as its end is taken.
TEST_F (StandInCommandLine, ASetValueOutsideTheParametersRangeIsRefusedWithTheRangeAndAnExample)
{
    const struct
    {
        const char* assignment;
        const char* expectedMessage;
    } cases[] = {
        { "Gate=50", "\"Gate\" takes 0 to 1, e.g. \"Gate=0.5\"; \"50\" lies outside that range" },
        { "Output Gain=13", "\"Output Gain\" takes -24 to 12, e.g. \"Output Gain=-6\"" },
        { "Reverb Decay=0.2", "\"Reverb Decay\" takes 0.3 to 8, e.g. \"Reverb Decay=4.15\"" },
        { "Gate=nan", "\"Gate\" takes a number" },
        { "Gate=1e999", "\"Gate\" takes a number" },
        { "Gate=0.5x", "\"Gate\" takes a number" },
        { "Gate=2@n", "between 0 and 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        const juce::TemporaryFile state (".state");
        const auto run =
            runStandIn ({ "save-state", bundlePath(), state.getFile().getFullPathName(), "--set", c.assignment });

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << run.output;
        EXPECT_FALSE (state.getFile().exists());
    }

    const juce::TemporaryFile state (".state");
    const auto run =
        runStandIn ({ "save-state", bundlePath(), state.getFile().getFullPathName(), "--set", "Output Gain=12" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

// VST3 reports no refused state: the plug-in ignores what is not its state. The stand-in finds out,
// says so and stops, writing nothing; a state that the plug-in takes is restored, even one that
// changes nothing.
TEST_F (StandInCommandLine, AFileThatIsNoStateIsReportedAndNothingIsWritten)
{
    const juce::TemporaryFile wav (".wav"), output (".wav"), again (".state"), defaults (".state");
    const auto wavBytes = hostile::stereoWav (1000);
    ASSERT_TRUE (wav.getFile().replaceWithData (wavBytes.getData(), wavBytes.getSize()));

    const auto render = runStandIn ({ "render", bundlePath(), "--demo", "--seconds", "1", "--out",
                                      output.getFile().getFullPathName(), "--state", wav.getFile().getFullPathName() });
    EXPECT_EQ (render.exitCode, 2) << render.output;
    EXPECT_TRUE (render.output.contains ("did not take " + wav.getFile().getFullPathName())) << render.output;
    EXPECT_FALSE (render.output.contains ("Restored")) << render.output;
    EXPECT_FALSE (output.getFile().exists());

    const auto restore = runStandIn (
        { "restore-state", bundlePath(), wav.getFile().getFullPathName(), "--out", again.getFile().getFullPathName() });
    EXPECT_EQ (restore.exitCode, 2) << restore.output;
    EXPECT_TRUE (restore.output.contains ("did not take")) << restore.output;
    EXPECT_FALSE (again.getFile().exists());

    const auto saved = runStandIn ({ "save-state", bundlePath(), defaults.getFile().getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    const auto restored =
        runStandIn ({ "render", bundlePath(), "--demo", "--seconds", "1", "--out", output.getFile().getFullPathName(),
                      "--state", defaults.getFile().getFullPathName() });
    EXPECT_EQ (restored.exitCode, 0) << restored.output;
    EXPECT_TRUE (restored.output.contains ("Restored the state")) << restored.output;
}

// No command writes over a directory: the one an output names is refused and left as it was.
TEST (StandInOutputs, AnOutputThatNamesADirectoryIsRefusedAndTheDirectoryIsLeftAlone)
{
    const juce::TemporaryFile state (".state");
    ASSERT_EQ (runStandIn ({ "save-state", bundlePath(), state.getFile().getFullPathName() }).exitCode, 0);
    const auto directory = juce::TemporaryFile().getFile();

    const juce::StringArray commands[] = {
        { "render", bundlePath(), "--demo", "--seconds", "1", "--out", directory.getFullPathName() },
        { "measure", bundlePath(), "--demo", "--seconds", "1", "--out", directory.getFullPathName() },
        { "save-state", bundlePath(), directory.getFullPathName() },
        { "restore-state", bundlePath(), state.getFile().getFullPathName(), "--out", directory.getFullPathName() },
        { "snapshot", bundlePath(), "--out", directory.getFullPathName() },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command[0]);
        ASSERT_TRUE (directory.createDirectory());
        const auto run = runStandIn (command);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("is a directory")) << run.output;
        EXPECT_TRUE (directory.isDirectory());
        EXPECT_TRUE (directory.deleteRecursively());
    }
}

// An output named by a symbolic link lands in the file the link names, and the link stays; one that
// names a pipe (as /dev/null names a device) is written into it, and the pipe stays. Nothing is moved
// into the place of either.
TEST (StandInOutputs, ALinkOrAPipeNamedAsTheOutputStaysAndReceivesWhatIsWritten)
{
    const auto directory = juce::TemporaryFile().getFile();
    ASSERT_TRUE (directory.createDirectory());
    const auto real = directory.getChildFile ("real"), link = directory.getChildFile ("link"),
               pipe = directory.getChildFile ("pipe");
    ASSERT_TRUE (real.replaceWithText ("an earlier output"));
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto isPipe = [&pipe]
    {
        struct stat status
        {
        };
        return stat (pipe.getFullPathName().toRawUTF8(), &status) == 0 && S_ISFIFO (status.st_mode);
    };

    const struct
    {
        juce::StringArray (*command) (const juce::String& output);
        std::string firstBytes;
        bool sameEachTime; // a window's picture may catch its animation at another moment
    } commands[] = {
        { [] (const juce::String& output) -> juce::StringArray
          { return { "render", bundlePath(), "--demo", "--seconds", "1", "--out", output }; },
          "RIFF", true },
        { [] (const juce::String& output) -> juce::StringArray {
             return { "save-state", bundlePath(), output };
         },
          "VC2!", true },
        { [] (const juce::String& output) -> juce::StringArray {
             return { "snapshot", bundlePath(), "--out", output };
         },
          "\x89PNG", false },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.command ("")[0]);
        const auto throughLink = runStandIn (command.command (link.getFullPathName()));

        EXPECT_EQ (throughLink.exitCode, 0) << throughLink.output;
        EXPECT_TRUE (link.isSymbolicLink());
        juce::MemoryBlock landedBytes;
        ASSERT_TRUE (real.loadFileAsData (landedBytes));
        const std::string landed (static_cast<const char*> (landedBytes.getData()), landedBytes.getSize());
        EXPECT_EQ (landed.substr (0, command.firstBytes.size()), command.firstBytes);

        // The pipe is held open for reading and writing, so that neither end waits for the other,
        // and drained while the stand-in writes.
        const auto descriptor = open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
        ASSERT_GE (descriptor, 0);
        std::string received;
        std::atomic<bool> finished { false };

        const auto drain = [&]
        {
            std::array<char, 1 << 16> chunk {};

            for (auto count = read (descriptor, chunk.data(), chunk.size()); count > 0;
                 count = read (descriptor, chunk.data(), chunk.size()))
                received.append (chunk.data(), (size_t) count);
        };

        std::thread reader (
            [&]
            {
                while (! finished.load())
                {
                    drain();
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        const auto intoPipe = runStandIn (command.command (pipe.getFullPathName()));
        finished = true;
        reader.join();
        drain();
        close (descriptor);

        EXPECT_EQ (intoPipe.exitCode, 0) << intoPipe.output;
        EXPECT_TRUE (isPipe());
        EXPECT_TRUE (received.size() == landed.size() || ! command.sameEachTime) << received.size();
        EXPECT_EQ (received.substr (0, command.firstBytes.size()), command.firstBytes);
    }

    EXPECT_TRUE (directory.deleteRecursively());
}

// --help after a command prints that command's usage, with the ranges of its numbers.
TEST (StandInHelp, EveryCommandPrintsItsUsage)
{
    const struct
    {
        const char* command;
        const char* range;
    } commands[] = {
        { "info", "" },
        { "render", "from 22050 to 384000" },
        { "measure", "from 1 to 8192" },
        { "save-state", "" },
        { "restore-state", "" },
        { "snapshot", "from 0 to 60000" },
    };

    for (const auto& c : commands)
    {
        SCOPED_TRACE (c.command);
        const auto run = runStandIn ({ c.command, "--help" });

        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("usage:\n  livemaster-host " + juce::String (c.command) + " "))
            << run.output;
        EXPECT_TRUE (run.output.contains (c.range)) << run.output;
    }
}
