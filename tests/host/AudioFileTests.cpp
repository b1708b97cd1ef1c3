// The stand-in's renders against hostile input files, its memory against long inputs, and what a
// refused or failed render leaves behind.

#include "AudioFiles.h"
#include "HostTestSupport.h"
#include "HostileAudioFiles.h"

using namespace hosttest;

namespace
{
    juce::String bundlePath()
    {
        return getBuiltBundle().getFullPathName();
    }

    // A directory of its own for a test's files, so that what a run leaves beside them shows. Tests
    // run side by side, so its name is drawn at random.
    struct ScratchDirectory
    {
        ScratchDirectory()
            : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("livemaster-host-test-"
                                            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
        {
            directory.createDirectory();
        }

        ~ScratchDirectory() { directory.deleteRecursively(); }

        juce::StringArray listFiles() const
        {
            juce::StringArray names;

            for (const auto& file : directory.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (file.getFileName());

            names.sort (false);
            return names;
        }

        juce::File directory;
    };

    // A silent 16-bit mono WAV file, written a stretch at a time.
    void writeSilentWav (const juce::File& file, double rate, double seconds)
    {
        const auto numFrames = (juce::uint32) std::llround (rate * seconds);
        auto header = hostile::wav ({ 1, 1, (juce::uint32) rate, 16, 16 }, numFrames * 2, 0);
        juce::FileOutputStream stream (file);
        stream.write (header.getData(), header.getSize());
        stream.writeRepeatedByte (0, (size_t) numFrames * 2);
    }
} // namespace

class HostileInputFile : public ::testing::TestWithParam<hostile::AudioFileCase>
{
};

// Each file ends within the timeout in a refusal that names the file and the field and writes
// nothing, or in a render of what the file holds; never in a crash or a hang.
TEST_P (HostileInputFile, IsRefusedNamingTheFieldOrRendered)
{
    const auto& file = GetParam();
    const ScratchDirectory scratch;
    const auto input = scratch.directory.getChildFile ("input" + juce::String (file.extension));
    const auto output = scratch.directory.getChildFile ("output.wav");
    ASSERT_TRUE (input.replaceWithData (file.bytes.data(), file.bytes.size()));

    const auto run = runStandIn (
        { "render", bundlePath(), "--in", input.getFullPathName(), "--out", output.getFullPathName() }, generousLimits);

    ASSERT_FALSE (run.timedOut) << "still running after " << generousLimits.timeoutSeconds << " s: " << run.output;
    ASSERT_EQ (run.endingSignal, 0) << run.output;

    if (file.refusal.isNotEmpty())
    {
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (input.getFullPathName())) << run.output;
        EXPECT_TRUE (run.output.contains (file.refusal)) << run.output;
        EXPECT_EQ (scratch.listFiles(), juce::StringArray (input.getFileName())) << run.output;
        return;
    }

    EXPECT_EQ (run.exitCode, 0) << run.output;
    juce::AudioBuffer<float> rendered;
    double rate = 0.0;
    EXPECT_EQ (readAudioFile (output, rendered, rate), "");
    EXPECT_GT (rendered.getNumSamples(), 0);
}

INSTANTIATE_TEST_SUITE_P (StandIn, HostileInputFile, ::testing::ValuesIn (hostile::audioFileCases()),
                          [] (const ::testing::TestParamInfo<hostile::AudioFileCase>& test)
                          { return test.param.name; });

// A render reads, processes and writes a block at a time: ten minutes of input take no more memory
// than ten seconds, whether they come from a file, the demo pattern or a tail of silence. The
// plug-in is bypassed and the blocks are large, so that the long renders are quick.
TEST (StandInRender, PeakMemoryDoesNotGrowWithTheInputsLength)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = findPluginParameter (*plugin, "Bypass");
    ASSERT_NE (bypass, nullptr);

    constexpr double rate = 22050.0, shortSeconds = 10.0, longSeconds = 600.0;
    // Ten minutes held in memory at once would take 53 MB (mono) or 106 MB (the stereo demo) more.
    constexpr long allowedGrowthKilobytes = 10 * 1024;

    const ScratchDirectory scratch;
    const auto shortFile = scratch.directory.getChildFile ("short.wav");
    const auto longFile = scratch.directory.getChildFile ("long.wav");
    const auto output = scratch.directory.getChildFile ("output.wav").getFullPathName();
    writeSilentWav (shortFile, rate, shortSeconds);
    writeSilentWav (longFile, rate, longSeconds);

    const struct
    {
        const char* name;
        juce::StringArray shortInput, longInput;
    } cases[] = {
        { "file", { "--in", shortFile.getFullPathName() }, { "--in", longFile.getFullPathName() } },
        { "demo",
          { "--demo", "--seconds", juce::String (shortSeconds), "--rate", juce::String (rate) },
          { "--demo", "--seconds", juce::String (longSeconds), "--rate", juce::String (rate) } },
        { "tail",
          { "--in", shortFile.getFullPathName() },
          { "--in", shortFile.getFullPathName(), "--tail", juce::String (longSeconds - shortSeconds) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        long peaks[2] = {};

        for (int i = 0; i < 2; ++i)
        {
            juce::StringArray arguments { "render", bundlePath(), "--out", output };
            arguments.addArray ({ "--block", "8192", "--set", juce::String (bypass->getParameterIndex()) + "=On" });
            arguments.addArray (i == 0 ? c.shortInput : c.longInput);
            const auto run = runStandIn (arguments, generousLimits);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            peaks[i] = run.peakKilobytes;
        }

        EXPECT_LT (peaks[1], peaks[0] + allowedGrowthKilobytes)
            << "peak " << peaks[0] << " kB for " << shortSeconds << " s, " << peaks[1] << " kB for " << longSeconds
            << " s";
    }
}

// A render that is refused, or that fails while it writes (here the file system takes no more than
// 64 kB from it), leaves the file that --out names as it was, and nothing beside it.
TEST (StandInRender, ARefusedOrFailedRenderLeavesAnExistingOutputAsItWas)
{
    const ScratchDirectory scratch;
    const auto output = scratch.directory.getChildFile ("output.wav");
    const auto hostileInput = scratch.directory.getChildFile ("hostile.wav");
    const juce::MemoryBlock earlier ("an earlier render", 17);
    ASSERT_TRUE (output.replaceWithData (earlier.getData(), earlier.getSize()));

    const auto hostileBytes = hostile::wav ({}, 0xffffff00u, 4096);
    ASSERT_TRUE (hostileInput.replaceWithData (hostileBytes.getData(), hostileBytes.getSize()));

    const struct
    {
        const char* name;
        juce::StringArray input;
        RunLimits limits;
        const char* message;
    } cases[] = {
        { "refused", { "--in", hostileInput.getFullPathName() }, generousLimits, "\"data\" chunk claims" },
        { "failed",
          { "--demo", "--seconds", "2" },
          { generousLimits.timeoutSeconds, 64 * 1024, generousLimits.maxMemoryBytes },
          "cannot write" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments { "render", bundlePath(), "--out", output.getFullPathName() };
        arguments.addArray (c.input);
        const auto run = runStandIn (arguments, c.limits);

        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        juce::MemoryBlock after;
        ASSERT_TRUE (output.loadFileAsData (after));
        EXPECT_TRUE (sameBytes (after, earlier));
        EXPECT_EQ (scratch.listFiles(), juce::StringArray (hostileInput.getFileName(), output.getFileName()));
    }
}
