#pragma once

#include "DemoPattern.h"
#include "HostedPlugin.h"
#include "ParameterText.h"
#include "SignalStats.h"

#include <gtest/gtest.h>

#include <memory>

#ifdef LIVEMASTER_HOST_PROGRAM
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#endif

namespace hosttest
{
    inline juce::File getBuiltBundle()
    {
        return juce::File (LIVEMASTER_TEST_BUNDLE);
    }

    // A fresh instance of the built bundle, or nullptr after recording why it could not be loaded.
    inline std::unique_ptr<HostedPlugin> loadBuiltPlugin()
    {
        juce::String error;
        auto plugin = HostedPlugin::load (getBuiltBundle(), error);
        EXPECT_NE (plugin, nullptr) << "loading " << getBuiltBundle().getFullPathName() << ": " << error;
        return plugin;
    }

    // The parameter of this display name that is not the host's bypass (the plug-in also has an
    // ordinary parameter called "Bypass").
    inline juce::AudioProcessorParameter* findPluginParameter (HostedPlugin& plugin, const juce::String& name)
    {
        auto& instance = plugin.getInstance();

        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter() && parameter->getName (128) == name)
                return parameter;

        return nullptr;
    }

    // Sets a parameter from its own text, as the stand-in's --set does.
    inline ::testing::AssertionResult setFromText (HostedPlugin& plugin, const juce::String& name,
                                                   const juce::String& text)
    {
        auto* parameter = findPluginParameter (plugin, name);

        if (parameter == nullptr)
            return ::testing::AssertionFailure() << "no parameter named " << name;

        ParameterAssignment assignment;
        const auto error = parseAssignment (plugin.getInstance(),
                                            juce::String (parameter->getParameterIndex()) + "=" + text, assignment);

        if (error.isNotEmpty())
            return ::testing::AssertionFailure() << error;

        applyAssignment (assignment);
        return ::testing::AssertionSuccess();
    }

    // No NaN, infinity or subnormal in the first numChannels x numSamples of a block, and nothing
    // louder than a bound that only a runaway (unstable) stage could pass.
    inline ::testing::AssertionResult isCleanOutput (const juce::AudioBuffer<float>& block, int numChannels,
                                                     int numSamples)
    {
        constexpr float runawayMagnitude = 1000.0f; // +60 dBFS

        SignalStats stats;
        stats.add (block, numChannels, numSamples);

        if (! stats.isClean() || stats.getPeak() > runawayMagnitude)
            return ::testing::AssertionFailure()
                   << stats.getNumNaNs() << " NaN, " << stats.getNumInfs() << " infinite and "
                   << stats.getNumSubnormals() << " subnormal samples, peak " << stats.getPeak() << " in "
                   << numChannels << " x " << numSamples;

        return ::testing::AssertionSuccess();
    }

#ifdef LIVEMASTER_HOST_PROGRAM
    // How a run of the stand-in's console program ended.
    struct ProgramRun
    {
        int exitCode = -1;    // -1 when it did not exit by itself
        int endingSignal = 0; // the signal that ended it, if one did
        bool timedOut = false;
        juce::String output; // standard output and standard error together
        long peakKilobytes = 0;
    };

    struct RunLimits
    {
        // Past this the program is killed and the run counts as timed out; 0 for no limit.
        double timeoutSeconds = 0.0;
        // The largest file the program may write (RLIMIT_FSIZE; writes past it fail); 0 for no limit.
        rlim_t maxFileBytes = 0;
        // The most memory it may map (RLIMIT_AS; allocations past it fail); 0 for no limit.
        rlim_t maxMemoryBytes = 0;
    };

    // Far more than any run of the stand-in needs on a loaded machine: a hang or a runaway allocation
    // is stopped here and fails, instead of holding up or starving the machine.
    constexpr RunLimits generousLimits { 120.0, 0, rlim_t (4) << 30 };

    // Runs the stand-in and waits for it (wait4, which also gives its peak resident memory).
    inline ProgramRun runStandIn (const juce::StringArray& arguments, RunLimits limits = {})
    {
        const juce::TemporaryFile log (".log");
        const auto logPath = log.getFile().getFullPathName().toStdString();
        std::vector<std::string> strings { LIVEMASTER_HOST_PROGRAM };

        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        std::vector<char*> argv;
        argv.reserve (strings.size() + 1);

        for (auto& string : strings)
            argv.push_back (string.data());

        argv.push_back (nullptr);
        ProgramRun run;
        const auto pid = fork();

        if (pid < 0)
            return run;

        if (pid == 0)
        {
            // Only calls that are safe between fork and exec.
            const auto logFile = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (logFile, STDOUT_FILENO);
            dup2 (logFile, STDERR_FILENO);

            if (limits.maxFileBytes > 0)
            {
                const rlimit fileSize { limits.maxFileBytes, limits.maxFileBytes };
                setrlimit (RLIMIT_FSIZE, &fileSize);
                signal (SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the program
            }

            if (limits.maxMemoryBytes > 0)
            {
                const rlimit memory { limits.maxMemoryBytes, limits.maxMemoryBytes };
                setrlimit (RLIMIT_AS, &memory);
            }

            execv (argv[0], argv.data());
            _exit (127);
        }

        int status = 0;
        rusage usage {};
        const auto start = std::chrono::steady_clock::now();

        while (wait4 (pid, &status, WNOHANG, &usage) == 0)
        {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

            if (limits.timeoutSeconds > 0.0 && elapsed.count() > limits.timeoutSeconds)
            {
                run.timedOut = true;
                kill (pid, SIGKILL);
                wait4 (pid, &status, 0, &usage);
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        if (WIFEXITED (status) && ! run.timedOut)
            run.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            run.endingSignal = WTERMSIG (status);

        run.peakKilobytes = usage.ru_maxrss;
        run.output = log.getFile().loadFileAsString();
        return run;
    }
#endif

    inline ::testing::AssertionResult sameBytes (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
    {
        if (actual == expected)
            return ::testing::AssertionSuccess();

        size_t firstDifference = 0;

        while (firstDifference < juce::jmin (actual.getSize(), expected.getSize())
               && actual[firstDifference] == expected[firstDifference])
            ++firstDifference;

        return ::testing::AssertionFailure() << actual.getSize() << " bytes against " << expected.getSize()
                                             << " expected, first difference at byte " << firstDifference;
    }

    // Kinds of input a host may hand over, the hostile ones included.
    enum class Input
    {
        beatbox,
        silence,
        fullScaleNoise,
        positiveDc,
        negativeDc,
        nanBursts,
        infinityBursts
    };

    inline const char* describe (Input input)
    {
        switch (input)
        {
            case Input::beatbox: return "beatbox pattern";
            case Input::silence: return "silence";
            case Input::fullScaleNoise: return "full-scale noise";
            case Input::positiveDc: return "DC at +1";
            case Input::negativeDc: return "DC at -1";
            case Input::nanBursts: return "noise with bursts of NaN";
            case Input::infinityBursts: return "noise with bursts of +/-infinity";
        }

        return "?";
    }

    // Writes numSamples of an input kind into the first numChannels channels of a block; position
    // counts samples from the start of the stream, so that bursts and the pattern keep their place
    // whatever the block sizes.
    class InputSource
    {
    public:
        InputSource (Input kindIn, double sampleRate)
            : kind (kindIn)
            , pattern (demo::makeBeatboxPattern (sampleRate, 2.0))
        {
        }

        void fill (juce::AudioBuffer<float>& block, int numChannels, int numSamples)
        {
            // One burst of 16 bad samples every 2048.
            constexpr juce::int64 burstPeriod = 2048, burstLength = 16;

            for (int i = 0; i < numSamples; ++i, ++position)
            {
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    float value = 0.0f;

                    switch (kind)
                    {
                        case Input::beatbox:
                            value =
                                pattern.getSample (juce::jmin (channel, 1), (int) (position % pattern.getNumSamples()));
                            break;
                        case Input::silence: break;
                        case Input::fullScaleNoise: value = noise.next(); break;
                        case Input::positiveDc: value = 1.0f; break;
                        case Input::negativeDc: value = -1.0f; break;
                        case Input::nanBursts:
                        case Input::infinityBursts:
                        {
                            const auto inBurst = position % burstPeriod < burstLength;
                            const auto bad = kind == Input::nanBursts
                                                 ? std::numeric_limits<float>::quiet_NaN()
                                                 : std::copysign (std::numeric_limits<float>::infinity(), noise.next());
                            value = inBurst ? bad : 0.25f * noise.next();
                            break;
                        }
                    }

                    block.setSample (channel, i, value);
                }
            }
        }

    private:
        Input kind;
        juce::AudioBuffer<float> pattern;
        demo::NoiseSource noise { 7 };
        juce::int64 position = 0;
    };
} // namespace hosttest
