// Drives LiveMasterProcessor directly and prints, per scenario, rate and block size: the real-time
// factor, block times against the block's deadline, and heap allocations per block.

#include "processor/LiveMasterProcessor.h"
#include "processor/dsp/BiquadDesign.h"

#include "AllocationCounter.h"
#include "BenchScenarios.h"
#include "DemoPattern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

//==============================================================================
namespace
{
    // Sets a parameter from a plain value, as the host or the editor would.
    void setParameter (LiveMasterProcessor& processor, const bench::Setting& setting)
    {
        // getParameter gives null for an identifier the processor lacks; the setting is then
        // reported on stderr and skipped, so a wrong name in the scenario table shows up as a
        // message and the run goes on without it. convertTo0to1 maps the plain value into the 0..1
        // range that setValueNotifyingHost takes.
        if (auto* parameter = processor.parameters.getParameter (setting.parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.plainValue));
        else
            std::fprintf (stderr, "the processor has no parameter \"%s\"\n", setting.parameterID);
    }

    // Every scenario is run at each rate with each block size, 24 rows, unless --rate or --block
    // keeps one; main refuses a value not found in these lists.
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int blockSizes[] = { 32, 64, 128, 256, 512, 1024 };

    // One row's results: mean, median, p99 and max are wall-clock microseconds per processBlock
    // call, while realTimeFactor uses the thread's CPU time.
    struct Figures
    {
        double realTimeFactor = 0.0;
        double meanMicroseconds = 0.0;
        double medianMicroseconds = 0.0;
        double p99Microseconds = 0.0;
        double maxMicroseconds = 0.0;
        // The thread's CPU time of the block: without the time another process held the core.
        double p99CpuMicroseconds = 0.0;
        // Allocations averaged over the measured blocks; allocatingBlocks counts the blocks with
        // at least one, which main prints as a share of all blocks.
        double allocationsPerBlock = 0.0;
        long long allocatingBlocks = 0;
    };

    // CPU time used by the calling thread alone, so time the core spent on other threads or
    // processes is not counted.
    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    // Times process() on every block of a run: wall clock per block for the block statistics, the
    // thread's CPU time for the real-time factor, and the allocations made inside the call.
    template <typename Process>
    Figures timeBlocks (double rate, int blockSize, double seconds, double warmUpSeconds, Process&& process)
    {
        // Both counts round up: 0.5 s of warm-up at 44100 Hz in blocks of 1024 is 22050 / 1024 =
        // 21.5, so 22 blocks.
        const auto warmUpBlocks = (long long) std::ceil (warmUpSeconds * rate / blockSize);
        const auto measuredBlocks = (long long) std::ceil (seconds * rate / blockSize);
        // Sorts in place and takes index floor(0.99 × (n − 1)): 5 s at 48 kHz in blocks of 128
        // gives n = 1875 and index floor(1855.26) = 1855.
        const auto percentile99 = [] (std::vector<double>& values)
        {
            std::sort (values.begin(), values.end());
            return values[(size_t) std::floor (0.99 * (double) (values.size() - 1))];
        };
        // blockIndex is not reset after the warm-up, so an automation such as the low-band sweep
        // carries on from where the warm-up left it.
        long long blockIndex = 0;

        // Warm-up blocks go through the same processing but with a wrapper that only calls, so
        // cold caches and first-call costs stay out of the figures.
        for (long long i = 0; i < warmUpBlocks; ++i)
            process (blockIndex++, [] (auto&& call) { call(); });

        // Reserved up front because the push_backs below run while the allocation counter is
        // alive: a vector growing there would be counted as the block's allocation.
        std::vector<double> times, cpuTimes;
        times.reserve ((size_t) measuredBlocks);
        cpuTimes.reserve ((size_t) measuredBlocks);
        long long allocations = 0, allocatingBlocks = 0;
        double cpuSeconds = 0.0;

        for (long long i = 0; i < measuredBlocks; ++i)
        {
            // process does its own untimed preparation (filling the block, automation) and then
            // hands only the processBlock call to this wrapper, so only that call is measured.
            process (blockIndex++,
                     [&] (auto&& call)
                     {
                         // Only the thread running the block is counted, not the convolution's loader.
                         ScopedAllocationCounter counter;
                         // The CPU reading is taken before and after the wall-clock pair, so the
                         // CPU interval encloses the timed call.
                         const auto cpuStart = threadCpuSeconds();
                         const auto start = std::chrono::steady_clock::now();
                         call();
                         const auto end = std::chrono::steady_clock::now();
                         const auto cpu = threadCpuSeconds() - cpuStart;
                         // The summed CPU time is the denominator of the real-time factor; the
                         // per-block values feed the CPU p99.
                         cpuSeconds += cpu;
                         cpuTimes.push_back (1.0e6 * cpu);

                         // Wall-clock time includes any moment the thread was preempted, which the
                         // CPU times leave out.
                         times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
                         allocations += (long long) counter.getCount();
                         // The count is read while the counter is still in scope, before the
                         // lambda ends.
                         allocatingBlocks += counter.getCount() > 0 ? 1 : 0;
                     });
        }

        Figures figures;
        // Measured audio, e.g. 1875 blocks × 128 / 48000 = 5.0 s; the floor of 1e-9 s keeps the
        // division finite if no CPU time was recorded.
        const auto audioSeconds = (double) measuredBlocks * blockSize / rate;
        figures.realTimeFactor = audioSeconds / std::max (cpuSeconds, 1.0e-9);

        double sum = 0.0;

        for (auto t : times)
            sum += t;

        figures.meanMicroseconds = sum / (double) times.size();
        // Sorted here so median and max can be read directly; percentile99 sorts again, which
        // leaves the order unchanged. For an even count the median index size / 2 takes the upper
        // of the two middle values.
        std::sort (times.begin(), times.end());
        figures.p99Microseconds = percentile99 (times);
        figures.medianMicroseconds = times[times.size() / 2];
        figures.maxMicroseconds = times.back();
        figures.allocationsPerBlock = (double) allocations / (double) measuredBlocks;
        figures.allocatingBlocks = allocatingBlocks;
        figures.p99CpuMicroseconds = percentile99 (cpuTimes);
        return figures;
    }

    // Requests a calibration and an input analysis whenever none is under way, so that every block
    // measures and the blocks where a run ends and its results land are timed as well.
    void keepMeasuring (LiveMasterProcessor& processor)
    {
        // A request the audio thread has not yet taken counts as well as a running one, so no
        // second request is issued while one is pending.
        if (! processor.isCalibrating() && ! processor.isCalibrationRequested())
            processor.requestCalibration();

        if (! processor.isAnalyzing() && ! processor.isAnalysisRequested())
            processor.requestAnalysis();
    }

    // Copies the next blockSize samples of a looped pattern into the block.
    void fillFromPattern (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& pattern, int& readPosition)
    {
        // Copies up to the pattern's end, then wraps readPosition by modulo: with a 1000-sample
        // pattern, readPosition 900 and a block of 128, 100 samples come from the tail and 28 from
        // the head, leaving readPosition at 28. Only channels 0 and 1 are copied, so block and
        // pattern need two each.
        const auto blockSize = block.getNumSamples();

        for (int done = 0; done < blockSize;)
        {
            const auto length = std::min (blockSize - done, pattern.getNumSamples() - readPosition);

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, done, pattern, channel, readPosition, length);

            done += length;
            readPosition = (readPosition + length) % pattern.getNumSamples();
        }
    }

    Figures run (const bench::Scenario& scenario, double rate, int blockSize, double seconds, double warmUpSeconds)
    {
        // A new processor per row keeps state from carrying over between rows; settings go in
        // before prepareToPlay, as the scenario table requires.
        LiveMasterProcessor processor;

        for (const auto& setting : scenario.settings)
            setParameter (processor, setting);

        processor.prepareToPlay (rate, blockSize);

        const auto pattern = demo::makeBeatboxPattern (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int readPosition = 0;

        const auto figures = timeBlocks (rate, blockSize, seconds, warmUpSeconds,
                                         [&] (long long blockIndex, auto&& timed)
                                         {
                                             fillFromPattern (block, pattern, readPosition);
                                             // Filled by automate only when it returns true;
                                             // otherwise left unused.
                                             bench::Setting change {};

                                             // The parameter is set outside the timed call, so its
                                             // cost is not in the block time but its effect on
                                             // processBlock is.
                                             if (scenario.automate != nullptr && scenario.automate (blockIndex, change))
                                                 setParameter (processor, change);

                                             if (scenario.keepMeasuring)
                                                 keepMeasuring (processor);

                                             timed ([&] { processor.processBlock (block, midi); });
                                         });

        processor.releaseResources();
        return figures;
    }

    // The fixed reference workload: a cascade of 32 float biquads on each channel (64 per stereo
    // frame, direct form II transposed, one section at a time over the block), the shape of a
    // plain equaliser plug-in. Its cost on the machine at hand gives the scale for the chain's.
    class ReferenceWorkload
    {
    public:
        // Two channels of 32 make the 64 biquads per stereo frame quoted in the header.
        static constexpr int sectionsPerChannel = 32;

        explicit ReferenceWorkload (double rate)
        {
            for (int i = 0; i < sectionsPerChannel; ++i)
            {
                // Gentle peaks spread over the band: stable, and the signal stays at its level.
                const auto frequency = 40.0 * std::pow (2.0, 0.28 * i);
                const auto c =
                    dsp::makePeak (rate, (float) std::min (frequency, 0.45 * rate), 1.2f, i % 2 == 0 ? 1.5f : -1.5f);
                // Coefficients are stored as float so the loop below runs in single precision.
                sections[i] = { (float) c.b0, (float) c.b1, (float) c.b2, (float) c.a1, (float) c.a2 };
            }
        }

        // Each section runs over the whole block before the next; its state persists per channel
        // and section across calls, so the filters run on continuously from block to block.
        void process (juce::AudioBuffer<float>& block) noexcept
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                auto* samples = block.getWritePointer (channel);

                for (int i = 0; i < sectionsPerChannel; ++i)
                {
                    const auto& c = sections[i];
                    auto& z = states[channel][i];

                    for (int k = 0; k < block.getNumSamples(); ++k)
                    {
                        const auto x = samples[k];
                        // The update computes y = b0·x + s1, then s1 = b1·x − a1·y + s2 and s2 =
                        // b2·x − a2·y, so a1 and a2 enter with a minus sign.
                        const auto y = c.b0 * x + z.s1;
                        z.s1 = c.b1 * x - c.a1 * y + z.s2;
                        z.s2 = c.b2 * x - c.a2 * y;
                        samples[k] = y;
                    }
                }
            }
        }

    private:
        struct Section
        {
            float b0, b1, b2, a1, a2;
        };

        struct State
        {
            float s1 = 0.0f, s2 = 0.0f;
        };

        Section sections[sectionsPerChannel] {};
        State states[2][sectionsPerChannel] {};
    };

    // Same pattern, block size and timing as run, without automation, so the two rows' medians can
    // be set against each other.
    Figures runReference (double rate, int blockSize, double seconds, double warmUpSeconds)
    {
        ReferenceWorkload reference (rate);
        const auto pattern = demo::makeBeatboxPattern (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        int readPosition = 0;

        return timeBlocks (rate, blockSize, seconds, warmUpSeconds,
                           [&] (long long, auto&& timed)
                           {
                               fillFromPattern (block, pattern, readPosition);
                               timed ([&] { reference.process (block); });
                           });
    }

    void printUsage()
    {
        std::printf ("usage: livemaster-bench [--seconds S] [--scenario name] [--rate R] [--block N]\n"
                     "  --seconds S      audio timed per rate and block size (default 5)\n"
                     "  --scenario name  run only the named scenario\n"
                     "  --rate R         run only this sample rate: 44100, 48000, 96000 or 192000\n"
                     "  --block N        run only this block size: 32, 64, 128, 256, 512 or 1024\n"
                     "scenarios:\n");

        for (const auto& scenario : bench::scenarios())
            std::printf ("  %s\n", scenario.name);
    }
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree's timer and the convolution's message queue need JUCE's runtime.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    double seconds = 5.0;
    double onlyRate = 0.0;
    int onlyBlockSize = 0;
    juce::String onlyScenario;

    // Each option takes the next argument; an unknown option, or one with no value left, prints
    // the usage and exits, with 0 only for --help.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--scenario" && i + 1 < argc)
            onlyScenario = argv[++i];
        else if (arg == "--rate" && i + 1 < argc)
            onlyRate = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--block" && i + 1 < argc)
            onlyBlockSize = juce::String (argv[++i]).getIntValue();
        else
        {
            printUsage();
            return arg == "--help" ? 0 : 1;
        }
    }

    // Exact comparison is enough here: the rate parsed from "48000" equals the listed 48000.0.
    const auto isListed = [] (const auto& list, auto value)
    { return std::find (std::begin (list), std::end (list), value) != std::end (list); };

    // A rate or block size outside the lists would select no row at all.
    if (seconds <= 0.0 || (onlyRate > 0.0 && ! isListed (rates, onlyRate))
        || (onlyBlockSize > 0 && ! isListed (blockSizes, onlyBlockSize)))
    {
        printUsage();
        return 1;
    }

    constexpr double warmUpSeconds = 0.5;
    std::printf (
        "Whole chain, stereo, the demo beatbox pattern looped; %.1f s timed per row after %.1f s of warm-up.\n"
        "RTF: seconds of audio per second of CPU spent in processBlock. Block times are wall-clock per call;\n"
        "'max %%' is the longest block against its deadline. Allocations are counted inside processBlock only.\n"
        "'ref us' is the median block of the reference workload (%d float biquads per stereo frame) at the\n"
        "same rate and block size, timed just before the row's chain so that both see the machine in the same\n"
        "state; 'x ref' is the chain's median block over it, a figure that compares across machines. 'p99 cpu us'\n"
        "is the p99 of the thread's CPU time per block, which leaves out the time other processes held the core.\n",
        seconds, warmUpSeconds, 2 * ReferenceWorkload::sectionsPerChannel);

    // Zero, the default, means every rate or every block size.
    const auto selected = [&] (double rate, int blockSize)
    { return (onlyRate <= 0.0 || onlyRate == rate) && (onlyBlockSize <= 0 || onlyBlockSize == blockSize); };

    // Stays false only when --scenario names none of the table's scenarios.
    bool ranAny = false;

    for (const auto& scenario : bench::scenarios())
    {
        if (onlyScenario.isNotEmpty() && onlyScenario != scenario.name)
            continue;

        ranAny = true;
        std::printf ("\nscenario: %s\n", scenario.name);
        std::printf (
            "   rate  block  deadline us     RTF   mean us  median us    p99 us    max us   max %%  allocs/block"
            "  blocks allocating   ref us   x ref  p99 cpu us\n");

        for (auto rate : rates)
        {
            for (auto blockSize : blockSizes)
            {
                if (! selected (rate, blockSize))
                    continue;

                // Each row's ratio comes from its own pair of runs, so that a machine whose load
                // changes during the bench still gives comparable ratios.
                const auto referenceMedian = runReference (rate, blockSize, seconds, warmUpSeconds).medianMicroseconds;
                const auto figures = run (scenario, rate, blockSize, seconds, warmUpSeconds);
                // The block's length in microseconds: 128 samples at 48000 Hz give 2666.7 µs.
                const auto deadline = 1.0e6 * blockSize / rate;
                // The share of allocating blocks divides by the same rounded-up count timeBlocks
                // measured; the ratio to the reference floors its median at 1e-9 to avoid dividing
                // by zero.
                std::printf ("  %5.0f  %5d  %11.1f  %6.1f  %8.1f  %9.1f  %8.1f  %8.1f  %5.1f%%  %12.2f  %15.1f%%  "
                             "%7.1f  %6.2f  %10.1f\n",
                             rate, blockSize, deadline, figures.realTimeFactor, figures.meanMicroseconds,
                             figures.medianMicroseconds, figures.p99Microseconds, figures.maxMicroseconds,
                             100.0 * figures.maxMicroseconds / deadline, figures.allocationsPerBlock,
                             100.0 * (double) figures.allocatingBlocks / std::ceil (seconds * rate / blockSize),
                             referenceMedian, figures.medianMicroseconds / std::max (referenceMedian, 1.0e-9),
                             figures.p99CpuMicroseconds);
                // Flushed per row so progress appears at once when output goes to a pipe or file
                // during a long run.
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
