// The shipped bundle's output and saved states, reduced to digests and compared with digests
// recorded from a build known to be right. A change that is meant to leave the sound alone (a
// restructuring, a reordering of the same arithmetic) must leave every digest as it was.
//
// LIVEMASTER_RECORD_DIGESTS=<file> writes the digests of the bundle under test to that file instead
// of comparing: the way the recorded table is made, from the build whose output it pins.

#include "BenchScenarios.h"
#include "HostTestSupport.h"
#include "processor/LiveMasterProcessor.h"

#include <cstdlib>
#include <map>

using namespace hosttest;

namespace
{
    // Length of a render for cases that do not keep measuring. At 44100 Hz this is 132300 samples;
    // with blocks of 512 the loop runs 259 whole blocks, so 132608 samples are processed and
    // digested.
    constexpr double renderSeconds = 3.0;
    // Past the end of the calibration (4 s) and of the analysis (5 s), so that their results show.
    constexpr double measuringSeconds = 5.5;

    // One named set of parameter settings, rendered under every entry of configurations.
    struct DigestCase
    {
        // Used as the prefix of every key, so each case needs a distinct name or its digests share
        // keys with another case.
        const char* name;
        // Plain (unnormalised) values, converted to the 0..1 range with the local layout's ranges
        // in setPlain.
        std::vector<bench::Setting> settings;
        // Lengthens the render to measuringSeconds and requests calibration and analysis again
        // whenever they are idle.
        bool keepMeasuring = false;
        // Rendered as a host exports: the linear-phase kernel is then designed in the block that
        // needs it, so the output does not depend on a designer thread's timing.
        bool offline = false;
    };

    // The bench's scenarios whose output does not depend on a background thread's timing, and a
    // few settings that take paths the bench does not.
    std::vector<DigestCase> digestCases()
    {
        std::vector<DigestCase> cases;

        // Scenarios that depend on a kernel hand-over or carry automation are left out; the others
        // keep offline false.
        for (const auto& scenario : bench::scenarios())
            if (! scenario.dependsOnKernelHandOver && scenario.automate == nullptr)
                cases.push_back ({ scenario.name, scenario.settings, scenario.keepMeasuring });

        cases.push_back ({ "wildcard with hybrid effects",
                           { { ids::engine::wildcardMode, 1.0f }, { ids::engine::wildcardHybridFx, 1.0f } } });
        cases.push_back ({ "wildcard without hybrid effects", { { ids::engine::wildcardMode, 1.0f } } });
        cases.push_back (
            { "voice mode",
              { { ids::input::voiceMode, 1.0f }, { ids::macro::live, 0.7f }, { ids::macro::width, 0.6f } } });
        cases.push_back ({ "Stage venue with notches",
                           { { ids::input::venue, plainValueOf (Venue::stage) },
                             { ids::input::feedbackFrequency1, plainValueOf (FeedbackNotch::hz250) },
                             { ids::input::feedbackFrequency2, plainValueOf (FeedbackNotch::hz1250) },
                             { ids::input::feedbackFrequency3, plainValueOf (FeedbackNotch::hz6300) } } });

        // The bench's full setting list plus the linear-phase switch, rendered offline like the
        // single linear-phase case.
        auto everythingWithLinearPhase = bench::everythingOn();
        everythingWithLinearPhase.push_back ({ ids::tone::linearPhase, 1.0f });
        cases.push_back ({ "linear-phase EQ, offline", { { ids::tone::linearPhase, 1.0f } }, false, true });
        cases.push_back ({ "everything on with the linear-phase EQ, offline", everythingWithLinearPhase, false, true });
        return cases;
    }

    // FNV-1a over the bytes, as 16 hexadecimal digits.
    struct Digest
    {
        // The FNV-1a starting value; a Digest that was never fed any bytes keeps it.
        juce::uint64 value = 14695981039346656037ull;

        // Folds the bytes in order, so the order of calls (channels, then blocks) is part of the
        // digest. A size of zero leaves the value unchanged.
        void add (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const juce::uint8*> (data);

            for (size_t i = 0; i < size; ++i)
            {
                value ^= bytes[i];
                // Unsigned multiplication wraps modulo 2^64, which the hash relies on.
                value *= 1099511628211ull;
            }
        }

        // Padding keeps leading zero digits, so a value such as 0xABC is written as 13 zeros and
        // abc, always 16 characters, matching the recorded text exactly.
        juce::String toString() const { return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16); }
    };

    ::testing::AssertionResult setPlain (LiveMasterProcessor& layout, HostedPlugin& plugin,
                                         const bench::Setting& setting)
    {
        // The local processor is only a layout: it maps the ID to a display name and a range.
        auto* ours = layout.parameters.getParameter (setting.parameterID);

        if (ours == nullptr)
            return ::testing::AssertionFailure() << "no parameter " << setting.parameterID;

        // The hosted bundle is matched by display name, so the local layout's names and ranges
        // must agree with the bundle's.
        auto* theirs = findPluginParameter (plugin, ours->getName (128));

        if (theirs == nullptr)
            return ::testing::AssertionFailure() << "the bundle has no parameter " << ours->getName (128);

        // The change is wrapped in a gesture, as host automation does.
        theirs->beginChangeGesture();
        theirs->setValueNotifyingHost (ours->convertTo0to1 (setting.plainValue));
        theirs->endChangeGesture();
        return ::testing::AssertionSuccess();
    }

    // Re-requests calibration and analysis whenever they are idle, so both keep running for the
    // whole render.
    void keepMeasuring (HostedPlugin& plugin)
    {
        auto* measurements = plugin.getMeasurements();
        // A failed ASSERT returns only from this function; the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_NE (measurements, nullptr);
        MeasurementStatus status {};
        ASSERT_EQ (measurements->getStatus (&status), Steinberg::kResultOk);

        if (status.calibrating == 0)
            measurements->requestCalibration();

        if (status.analyzing == 0)
            measurements->requestAnalysis();
    }

    // Returns an empty File when the variable is unset; comparisons with juce::File() then select
    // compare mode.
    juce::File recordFile()
    {
        const auto* path = std::getenv ("LIVEMASTER_RECORD_DIGESTS");
        return path != nullptr ? juce::File (path) : juce::File();
    }

    // Reads lines of the form key, tab, digest; lines without a tab, such as a trailing empty
    // line, are skipped. A repeated key keeps its last digest.
    std::map<juce::String, juce::String> recordedDigests()
    {
        std::map<juce::String, juce::String> digests;
        juce::StringArray lines;
        // A missing or empty file gives an empty map, which the test rejects before rendering.
        juce::File (LIVEMASTER_RECORDED_DIGESTS).readLines (lines);

        for (const auto& line : lines)
            if (line.contains ("\t"))
                digests[line.upToLastOccurrenceOf ("\t", false, false)] =
                    line.fromLastOccurrenceOf ("\t", false, false);

        return digests;
    }

    struct RenderConfiguration
    {
        double sampleRate;
        int blockSize;
    };

    // Three rates times two block sizes, so every case yields 18 digests (three per
    // configuration).
    constexpr RenderConfiguration configurations[] { { 44100.0, 32 },  { 44100.0, 512 }, { 48000.0, 32 },
                                                     { 48000.0, 512 }, { 96000.0, 32 },  { 96000.0, 512 } };

    void render (LiveMasterProcessor& layout, const DigestCase& digestCase, const RenderConfiguration& configuration,
                 Digest& stateBefore, Digest& output, Digest& stateAfter)
    {
        // Resetting first means that a fatal failure leaves all three digests at the starting
        // value instead of values from an earlier render.
        stateBefore = output = stateAfter = {};

        // A new instance for every render, so no state carries over between configurations or
        // cases.
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);

        // Settings are applied before the first getState, so stateBefore records them.
        for (const auto& setting : digestCase.settings)
            ASSERT_TRUE (setPlain (layout, *plugin, setting));

        const auto state = plugin->getState();
        stateBefore.add (state.getData(), state.getSize());

        // Set before prepare, so the instance is prepared in the intended mode.
        plugin->getInstance().setNonRealtime (digestCase.offline);
        plugin->prepare (configuration.sampleRate, configuration.blockSize);

        // Built at the configuration's rate and looped with the modulo below.
        const auto pattern = demo::makeBeatboxPattern (configuration.sampleRate);
        const auto seconds = digestCase.keepMeasuring ? measuringSeconds : renderSeconds;
        // Truncated to whole samples; the loop still processes whole blocks, so it can run past
        // this count.
        const auto totalSamples = (int) (seconds * configuration.sampleRate);
        juce::AudioBuffer<float> block (plugin->getNumBufferChannels(), configuration.blockSize);

        for (int start = 0; start < totalSamples; start += configuration.blockSize)
        {
            if (digestCase.keepMeasuring)
            {
                ASSERT_NO_FATAL_FAILURE (keepMeasuring (*plugin));
            }

            // Channels past the first two all take the pattern's second channel.
            for (int k = 0; k < configuration.blockSize; ++k)
                for (int c = 0; c < block.getNumChannels(); ++c)
                    block.setSample (c, k,
                                     pattern.getSample (juce::jmin (c, 1), (start + k) % pattern.getNumSamples()));

            plugin->process (block);

            // The raw float bytes are hashed, so any bit change, even the sign of a zero, changes
            // the output digest.
            for (int c = 0; c < block.getNumChannels(); ++c)
                output.add (block.getReadPointer (c), sizeof (float) * (size_t) configuration.blockSize);
        }

        // Taken after processing, so anything the render stores into the state shows up here.
        const auto finalState = plugin->getState();
        stateAfter.add (finalState.getData(), finalState.getSize());
    }
} // namespace

TEST (RenderDigests, OutputAndStatesMatchTheRecordedBuild)
{
    LiveMasterProcessor layout; // only for identifiers, ranges and display names
    const auto recording = recordFile();
    // In record mode nothing is read, and expected stays empty.
    const auto expected = recording == juce::File() ? recordedDigests() : std::map<juce::String, juce::String> {};
    juce::StringArray lines;
    int compared = 0;

    if (recording == juce::File())
    {
        ASSERT_FALSE (expected.empty()) << "no recorded digests in " << LIVEMASTER_RECORDED_DIGESTS;
    }

    // Every key is appended to lines in both modes; in record mode the lambda returns before
    // comparing.
    const auto check = [&] (const juce::String& key, const Digest& digest)
    {
        lines.add (key + "\t" + digest.toString());

        if (recording != juce::File())
            return;

        const auto found = expected.find (key);
        // A failed ASSERT returns only from the lambda, so the remaining keys are still checked.
        ASSERT_NE (found, expected.end()) << "nothing recorded for " << key;
        EXPECT_EQ (digest.toString(), found->second) << key;
        ++compared;
    };

    for (const auto& digestCase : digestCases())
        for (const auto& configuration : configurations)
        {
            // For example "voice mode @ 48000 Hz / 32", followed by " state", " output" or " state
            // after".
            const auto key = juce::String (digestCase.name) + " @ " + juce::String (configuration.sampleRate, 0)
                             + " Hz / " + juce::String (configuration.blockSize);
            SCOPED_TRACE (key);

            Digest stateBefore, output, stateAfter;
            ASSERT_NO_FATAL_FAILURE (render (layout, digestCase, configuration, stateBefore, output, stateAfter));

            check (key + " state", stateBefore);
            check (key + " output", output);
            check (key + " state after", stateAfter);
        }

    if (recording != juce::File())
    {
        // Writes every key in loop order with a trailing newline; recordedDigests skips that final
        // empty line.
        ASSERT_TRUE (recording.replaceWithText (lines.joinIntoString ("\n") + "\n"));
        std::printf ("recorded %d digests in %s\n", lines.size(), recording.getFullPathName().toRawUTF8());
    }
    else
    {
        std::printf ("compared %d digests\n", compared);
    }
}
