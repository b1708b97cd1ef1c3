// Drives LiveMasterProcessor directly and prints, per scenario, rate and block size: the real-time
// factor, block times against the block's deadline, and heap allocations per block.

#include "processor/LiveMasterProcessor.h"

#include "AllocationCounter.h"
#include "DemoPattern.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

//==============================================================================
namespace
{
    // Sets a parameter from a plain value, as the host or the editor would.
    void setParameter (LiveMasterProcessor& processor, const char* parameterID, float plainValue)
    {
        if (auto* parameter = processor.parameters.getParameter (parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        else
            std::fprintf (stderr, "the processor has no parameter \"%s\"\n", parameterID);
    }

    // A scenario prepares the processor's settings before the run, and may change them before any
    // block (for automation); neither call is timed.
    struct Scenario
    {
        const char* name;
        void (*beforeRun) (LiveMasterProcessor&);
        void (*beforeBlock) (LiveMasterProcessor&, long long blockIndex);
    };

    void leaveDefaults (LiveMasterProcessor&) {}

    // Every stage of the chain running at once: the heaviest settings a performer can choose.
    void switchEverythingOn (LiveMasterProcessor& processor)
    {
        const std::pair<const char*, float> settings[] = {
            { "mixmode", 2.0f },     { "live", 0.8f },        { "flavour", 0.6f },  { "air", 0.8f },
            { "width", 0.8f },       { "sub", 0.9f },         { "adaptivehit", 1.0f }, { "autogain", 1.0f },
            { "cupped", 1.0f },      { "popfilter", 1.0f },   { "speaker", 2.0f },  { "fbfreq1", 4.0f },
            { "fbfreq2", 9.0f },     { "fbfreq3", 15.0f },    { "outputtarget", 1.0f },
        };

        for (const auto& [parameterID, value] : settings)
            setParameter (processor, parameterID, value);
    }

    void switchLinearPhaseOn (LiveMasterProcessor& processor) { setParameter (processor, "lineareq", 1.0f); }

    // The default settings without the saturation, transient shaper and multiband: the reference
    // their cost is read against.
    void switchDynamicsStagesOff (LiveMasterProcessor& processor)
    {
        setParameter (processor, "saturationon", 0.0f);
        setParameter (processor, "punchknobon", 0.0f);
        setParameter (processor, "dynamicson", 0.0f);
    }

    // "Total Beast" saturation beside the default transient shaper and multiband.
    void switchTotalBeastOn (LiveMasterProcessor& processor) { setParameter (processor, "mixmode", 2.0f); }

    // "EQ Low" bounces between -12 and +12 dB, 0.25 dB a block: every block asks for a new kernel.
    void sweepLowBand (LiveMasterProcessor& processor, long long blockIndex)
    {
        constexpr long long stepsPerSweep = 96;
        const auto position = blockIndex % (2 * stepsPerSweep);
        const auto step = position < stepsPerSweep ? position : 2 * stepsPerSweep - position;
        setParameter (processor, "eqlow", -12.0f + 0.25f * (float) step);
    }

    const Scenario scenarios[] = {
        { "default settings", leaveDefaults, nullptr },
        { "saturation, transient shaper and multiband off", switchDynamicsStagesOff, nullptr },
        { "Total Beast saturation and multiband on", switchTotalBeastOn, nullptr },
        { "all stages on", switchEverythingOn, nullptr },
        { "linear-phase EQ, EQ Low swept", switchLinearPhaseOn, sweepLowBand },
    };

    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    constexpr int blockSizes[] = { 32, 64, 128, 256, 512, 1024 };

    struct Figures
    {
        double realTimeFactor = 0.0;
        double meanMicroseconds = 0.0;
        double medianMicroseconds = 0.0;
        double p99Microseconds = 0.0;
        double maxMicroseconds = 0.0;
        double allocationsPerBlock = 0.0;
        long long allocatingBlocks = 0;
    };

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    Figures run (const Scenario& scenario, double rate, int blockSize, double seconds, double warmUpSeconds)
    {
        LiveMasterProcessor processor;
        scenario.beforeRun (processor);
        processor.prepareToPlay (rate, blockSize);

        const auto pattern = demo::makeBeatboxPattern (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        long long blockIndex = 0;
        int readPosition = 0;

        // Times of each processBlock call: wall clock for the block statistics, the thread's CPU
        // time for the real-time factor.
        double cpuSeconds = 0.0;

        auto processNextBlock = [&] (bool measure, std::vector<double>* times, long long* allocations)
        {
            for (int done = 0; done < blockSize;)
            {
                const auto length = std::min (blockSize - done, pattern.getNumSamples() - readPosition);

                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, done, pattern, channel, readPosition, length);

                done += length;
                readPosition = (readPosition + length) % pattern.getNumSamples();
            }

            if (scenario.beforeBlock != nullptr)
                scenario.beforeBlock (processor, blockIndex);

            ++blockIndex;

            if (! measure)
            {
                processor.processBlock (block, midi);
                return;
            }

            // Only the thread running processBlock is counted, not the convolution's loader.
            ScopedAllocationCounter counter;
            const auto cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            const auto end = std::chrono::steady_clock::now();
            cpuSeconds += threadCpuSeconds() - cpuStart;

            times->push_back (std::chrono::duration<double, std::micro> (end - start).count());
            *allocations += (long long) counter.getCount();
        };

        const auto warmUpBlocks = (long long) std::ceil (warmUpSeconds * rate / blockSize);
        const auto measuredBlocks = (long long) std::ceil (seconds * rate / blockSize);

        for (long long i = 0; i < warmUpBlocks; ++i)
            processNextBlock (false, nullptr, nullptr);

        std::vector<double> times;
        times.reserve ((size_t) measuredBlocks);
        long long allocations = 0, allocatingBlocks = 0;

        for (long long i = 0; i < measuredBlocks; ++i)
        {
            const auto before = allocations;
            processNextBlock (true, &times, &allocations);

            if (allocations != before)
                ++allocatingBlocks;
        }

        processor.releaseResources();

        Figures figures;
        const auto audioSeconds = (double) measuredBlocks * blockSize / rate;
        figures.realTimeFactor = audioSeconds / std::max (cpuSeconds, 1.0e-9);

        double sum = 0.0;

        for (auto t : times)
            sum += t;

        figures.meanMicroseconds = sum / (double) times.size();
        std::sort (times.begin(), times.end());
        figures.medianMicroseconds = times[times.size() / 2];
        figures.p99Microseconds = times[(size_t) std::floor (0.99 * (double) (times.size() - 1))];
        figures.maxMicroseconds = times.back();
        figures.allocationsPerBlock = (double) allocations / (double) measuredBlocks;
        figures.allocatingBlocks = allocatingBlocks;
        return figures;
    }

    void printUsage()
    {
        std::printf ("usage: livemaster-bench [--seconds S] [--scenario name]\n"
                     "  --seconds S      audio timed per rate and block size (default 5)\n"
                     "  --scenario name  run only the named scenario\n"
                     "scenarios:\n");

        for (const auto& scenario : scenarios)
            std::printf ("  %s\n", scenario.name);
    }
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree's timer and the convolution's message queue need JUCE's runtime.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    double seconds = 5.0;
    juce::String onlyScenario;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--scenario" && i + 1 < argc)
            onlyScenario = argv[++i];
        else
        {
            printUsage();
            return arg == "--help" ? 0 : 1;
        }
    }

    if (seconds <= 0.0)
    {
        printUsage();
        return 1;
    }

    constexpr double warmUpSeconds = 0.5;
    std::printf ("Whole chain, stereo, the demo beatbox pattern looped; %.1f s timed per row after %.1f s of warm-up.\n"
                 "RTF: seconds of audio per second of CPU spent in processBlock. Block times are wall-clock per call;\n"
                 "'max %%' is the longest block against its deadline. Allocations are counted inside processBlock only.\n",
                 seconds, warmUpSeconds);

    bool ranAny = false;

    for (const auto& scenario : scenarios)
    {
        if (onlyScenario.isNotEmpty() && onlyScenario != scenario.name)
            continue;

        ranAny = true;
        std::printf ("\nscenario: %s\n", scenario.name);
        std::printf ("   rate  block  deadline us     RTF   mean us  median us    p99 us    max us   max %%  allocs/block  blocks allocating\n");

        for (auto rate : rates)
        {
            for (auto blockSize : blockSizes)
            {
                const auto figures = run (scenario, rate, blockSize, seconds, warmUpSeconds);
                const auto deadline = 1.0e6 * blockSize / rate;
                std::printf ("  %5.0f  %5d  %11.1f  %6.1f  %8.1f  %9.1f  %8.1f  %8.1f  %5.1f%%  %12.2f  %8.1f%%\n",
                             rate, blockSize, deadline, figures.realTimeFactor, figures.meanMicroseconds,
                             figures.medianMicroseconds, figures.p99Microseconds, figures.maxMicroseconds, 100.0 * figures.maxMicroseconds / deadline,
                             figures.allocationsPerBlock,
                             100.0 * (double) figures.allocatingBlocks / std::ceil (seconds * rate / blockSize));
                std::fflush (stdout);
            }
        }
    }

    if (! ranAny)
    {
        std::fprintf (stderr, "no scenario named \"%s\"\n", onlyScenario.toRawUTF8());
        printUsage();
        return 1;
    }

    return 0;
}
