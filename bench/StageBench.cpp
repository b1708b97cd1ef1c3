// Prints the costs of the chain's heavy blocks and of its stages alone: one linear-phase kernel
// design, the linear-phase equaliser per block, its convolution alone on each path, a rebuild from
// update() to the hand-over, the designer's idle load, the voice filter bank per sample, each reverb
// and the loudness meter per block, the oversamplers, the multiband dynamics per block, and every
// stage of the chain per block.

#include "ParameterHost.h"
#include "processor/ParameterCatalogue.h"
#include "processor/dsp/DirectFir.h"
#include "processor/dsp/FdnReverb.h"
#include "processor/dsp/LinearPhaseEq.h"
#include "processor/dsp/LoudnessMeter.h"
#include "processor/dsp/MultibandDynamics.h"
#include "processor/dsp/StereoOversampler.h"
#include "processor/stages/AirExciter.h"
#include "processor/stages/AutoLevel.h"
#include "processor/stages/BusCompressor.h"
#include "processor/stages/Ceiling.h"
#include "processor/stages/InputConditioning.h"
#include "processor/stages/ListeningSimulator.h"
#include "processor/stages/LoudnessMetering.h"
#include "processor/stages/Makeup.h"
#include "processor/stages/Multiband.h"
#include "processor/stages/OutputGain.h"
#include "processor/stages/ReverbSends.h"
#include "processor/stages/Saturation.h"
#include "processor/stages/SubHarmonics.h"
#include "processor/stages/TransientShaper.h"
#include "processor/stages/VoiceFilterBank.h"
#include "processor/stages/Width.h"

#include "AllocationCounter.h"
#include "DemoPattern.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    using dsp::FdnReverb;
    using dsp::LinearPhaseEq;
    using dsp::LoudnessMeter;
    using dsp::MultibandDynamics;
    using dsp::StereoOversampler;

    // Builds the two-channel spec that every benchmark prepares with. For example, stereoSpec
    // (48000.0, 128) gives a rate of 48000, a largest block of 128 and two channels.
    juce::dsp::ProcessSpec stereoSpec (double rate, int blockSize)
    {
        // The block size is cast because ProcessSpec holds its maximum block size as an unsigned
        // 32-bit value.
        return { rate, (juce::uint32) blockSize, 2 };
    }

    // Results land here so that the optimiser keeps the work being timed.
    volatile float resultSink = 0.0f;

    // Converts a steady-clock duration to fractional microseconds, so 1500 ns comes back as 1.5.
    double microseconds (Clock::duration duration)
    {
        return std::chrono::duration<double, std::micro> (duration).count();
    }

    // The four figures printed for each series of timings. They are in whatever unit the series
    // holds: microseconds for most series, nanoseconds per frame in the bank's runs.
    struct Statistics
    {
        double mean, median, p99, max;
    };

    // Takes the vector by value, so sorting never reorders the caller's copy. It expects at least
    // one time, since it divides by the count and indexes the sorted vector.
    Statistics statisticsOf (std::vector<double> times)
    {
        std::sort (times.begin(), times.end());
        double sum = 0.0;

        for (auto t : times)
            sum += t;

        // The median is the element at size/2, which is the upper middle one for even counts. The
        // p99 index is 0.99 × (n − 1) truncated. With 2000 times that is index 1000 for the median
        // and 1979 for p99 (0.99 × 1999 = 1979.01). With 20000 times the p99 index is 19799.
        return { sum / (double) times.size(), times[times.size() / 2],
                 times[(size_t) (0.99 * (double) (times.size() - 1))], times.back() };
    }

    // Typical voice settings, in update()'s argument order.
    constexpr float settings[LinearPhaseEq::numSettings] { 2.0f,    -1.5f, 3.0f, 40.0f,   -1.95f,
                                                           2600.0f, 0.78f, 3.2f, 9650.0f, 4.1f };

    // The seven values after the three band values, in the order the curve's constructor takes
    // them.
    dsp::MicEqCurve micCurve()
    {
        return { settings[3], settings[4], settings[5], settings[6], settings[7], settings[8], settings[9] };
    }

    // Keeps the first and third settings fixed and lets callers vary only the second, so changing
    // midDb is the one way these benchmarks ask for a different band setting.
    void update (LinearPhaseEq& eq, float midDb)
    {
        eq.update ({ settings[0], midDb, settings[2], micCurve() });
    }

    // Wraps the whole buffer in a block and runs the equaliser in place through a replacing
    // context.
    void process (LinearPhaseEq& eq, juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        eq.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // Fills every channel with uniform noise in [-0.5, 0.5), since nextFloat returns values in [0,
    // 1).
    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);
    }

    // Calls the two design steps directly on this thread, bypassing the designer, and times 2000
    // designs with no warm-up.
    void benchKernelDesign()
    {
        LinearPhaseEq eq;
        eq.prepare (stereoSpec (48000.0, 512));

        std::vector<double> times;

        for (int i = 0; i < 2000; ++i)
        {
            const auto start = Clock::now();
            // The middle value moves by 0.001 per iteration (from +0.000 to +1.999), so no two
            // designs get the same input.
            auto kernel = eq.buildBandKernel (settings[0], settings[1] + 0.001f * (float) i, settings[2]);
            eq.applyEqCurve (kernel, micCurve());
            times.push_back (microseconds (Clock::now() - start));
            // Stores the tap at index latencySamples in the volatile sink, so the kernel's
            // contents count as used and the design cannot be dropped.
            resultSink = kernel[LinearPhaseEq::latencySamples];
        }

        const auto s = statisticsOf (times);
        std::printf ("kernel design (designer thread): mean %.1f  median %.1f  p99 %.1f  max %.1f us\n", s.mean,
                     s.median, s.p99, s.max);
    }

    // Nine rows, one for each of three rates times three block sizes. Each row uses a fresh
    // equaliser, warmed until its kernel is in place, then times 20000 process() calls.
    void benchProcess()
    {
        std::printf ("\nlinear-phase path, process() per block (steady kernel):\n");
        std::printf ("%8s %6s %10s %10s %10s %10s %12s %8s\n", "rate", "block", "mean us", "median", "p99", "max",
                     "deadline us", "allocs");

        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const auto blockSize : { 32, 128, 512 })
            {
                // A fresh instance per row, so no kernel or history from the previous rate or
                // block size leaks into the figures.
                LinearPhaseEq eq;
                eq.prepare (stereoSpec (rate, blockSize));
                eq.reset();
                // Requests the kernel once with the default middle value. Nothing after this
                // changes the settings, so the timed blocks see a steady kernel.
                update (eq, settings[1]);

                juce::AudioBuffer<float> buffer (2, blockSize);
                // Seed 1 in every row, so each row processes the same noise sequence.
                juce::Random random (1);

                // Long enough for the kernel to arrive and its crossfade to finish.
                for (int i = 0; i < (int) rate / blockSize; ++i)
                {
                    // Warm-up runs about one second of audio. At 48000 Hz with 128-sample blocks
                    // that is 375 blocks.
                    fillWithNoise (buffer, random);
                    process (eq, buffer);

                    // Sleeping 1 ms every 16 blocks (24 sleeps over those 375 blocks) leaves time
                    // for the design to finish on another thread before the timed loop starts.
                    if (i % 16 == 0)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }

                constexpr int measuredBlocks = 20000;
                std::vector<double> times;
                // Reserving up front stops push_back, which runs while the counter is still alive,
                // from reallocating inside the counted span.
                times.reserve ((size_t) measuredBlocks);
                std::size_t allocations = 0;

                for (int i = 0; i < measuredBlocks; ++i)
                {
                    fillWithNoise (buffer, random);
                    // The counter is created before the start time is taken, so its own setup is
                    // counted but never timed.
                    ScopedAllocationCounter counter;
                    const auto start = Clock::now();
                    process (eq, buffer);
                    times.push_back (microseconds (Clock::now() - start));
                    allocations += counter.getCount();
                }

                const auto s = statisticsOf (times);
                // The deadline column is the block's duration in microseconds, 1e6 × blockSize /
                // rate. For 128 samples at 48000 Hz that is 2666.7, printed as 2667.
                std::printf ("%8.0f %6d %10.2f %10.2f %10.2f %10.1f %12.0f %8zu\n", rate, blockSize, s.mean, s.median,
                             s.p99, s.max, 1.0e6 * blockSize / rate, allocations);
            }
        }
    }

    // The convolution alone, on each path this processor can take: the baseline one every build
    // has, and the wide one where there is one (Windows builds have only the baseline path).
    void benchDirectFir()
    {
        // Each timed call covers both channels with the same taps. Rows for a path the build lacks
        // are skipped.
        std::printf ("\ndirect FIR of %d taps, per stereo block:\n", LinearPhaseEq::numTaps);
        std::printf ("%10s %6s %10s %10s %10s\n", "path", "block", "mean us", "median", "p99");

        // Random taps in [-0.5, 0.5) keep the arithmetic realistic. Their values have no effect on
        // the timing.
        juce::Random random (4);
        std::vector<float> taps ((size_t) LinearPhaseEq::numTaps);

        for (auto& tap : taps)
            tap = random.nextFloat() - 0.5f;

        // The wide path comes from getWideDirectFir(), which the check below shows may be null
        // when the machine or build has no wide path.
        const std::pair<const char*, dsp::DirectFirFunction> paths[] { { "baseline", dsp::directFirBaseline },
                                                                       { "wide", dsp::getWideDirectFir() } };

        for (const auto& [name, convolve] : paths)
        {
            if (convolve == nullptr)
                continue;

            for (const auto blockSize : { 32, 128 })
            {
                // The input holds numTaps − 1 samples ahead of the block, and the pointer passed
                // to the convolution starts after them. This leaves that many earlier samples
                // readable before each output sample's position.
                const auto memory = LinearPhaseEq::numTaps - 1;
                juce::AudioBuffer<float> input (2, memory + blockSize), output (2, blockSize);
                fillWithNoise (input, random);

                std::vector<double> times;

                // There is no warm-up here. The first calls are included in the 20000 and show up
                // mainly in the mean.
                for (int i = 0; i < 20000; ++i)
                {
                    const auto start = Clock::now();

                    for (int channel = 0; channel < 2; ++channel)
                        convolve (taps.data(), LinearPhaseEq::numTaps, input.getReadPointer (channel) + memory,
                                  output.getWritePointer (channel), blockSize);

                    times.push_back (microseconds (Clock::now() - start));
                    // Reading one output sample into the volatile sink keeps the convolution's
                    // writes from being discarded.
                    resultSink = output.getSample (0, 0);
                }

                const auto s = statisticsOf (times);
                std::printf ("%10s %6d %10.2f %10.2f %10.2f\n", name, blockSize, s.mean, s.median, s.p99);
            }
        }
    }

    void benchRebuild()
    {
        std::printf ("\nrebuild at 48 kHz, 128-sample blocks (update + process on this thread):\n");

        LinearPhaseEq eq;
        eq.prepare (stereoSpec (48000.0, 128));
        eq.reset();
        juce::AudioBuffer<float> buffer (2, 128);
        juce::Random random (2);

        // Six rounds, each asking for a new middle value equal to the round number (0 to 5). Every
        // round therefore differs from the one before it.
        for (int round = 0; round < 6; ++round)
        {
            // The first round follows construction, when the designer polls slowly; later ones follow
            // a recent change.
            fillWithNoise (buffer, random);
            std::size_t allocations = 0;
            double triggerBlockUs = 0.0, slowestBlockUs = 0.0;
            const auto requested = Clock::now();
            int blocks = 0;

            // Repeats update() and process() per block, as the audio thread would, until the
            // equaliser reports no kernel pending. The do-while guarantees at least one block even
            // if nothing is pending.
            do
            {
                ScopedAllocationCounter counter;
                const auto start = Clock::now();
                update (eq, (float) round);
                process (eq, buffer);
                const auto elapsed = microseconds (Clock::now() - start);
                allocations += counter.getCount();

                // The post-increment makes this true only for the first block, the one whose
                // update() made the request.
                if (blocks++ == 0)
                    triggerBlockUs = elapsed;

                slowestBlockUs = std::max (slowestBlockUs, elapsed);
                // The 200 µs sleep between blocks paces the loop like a stream of short blocks
                // instead of spinning, leaving the designer thread room to run.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            } while (eq.isKernelPending());

            // The hand-over time runs from just before the first update() to the end of the loop,
            // including all the sleeps. For example, 25 blocks would add at least 5 ms of sleep.
            std::printf ("  handed over %.2f ms after update(); trigger block %.1f us, slowest block %.1f us, "
                         "allocations %zu\n",
                         microseconds (Clock::now() - requested) / 1000.0, triggerBlockUs, slowestBlockUs, allocations);

            // About 60 ms of further blocks with 2 ms sleeps between rounds. Each later request
            // therefore comes a short, fixed time after the previous hand-over.
            for (int i = 0; i < 30; ++i)
            {
                process (eq, buffer);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }
    }

    void benchIdleLoad()
    {
        // The calling thread sleeps for 3 s, so nearly all of the process CPU time measured in
        // that span comes from other threads in the process. The result is a percentage of one
        // core.
        const auto processCpuShare = []
        {
            const auto cpuStart = std::clock();
            const auto start = Clock::now();
            std::this_thread::sleep_for (std::chrono::seconds (3));
            const auto cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
            // For example, 0.03 s of CPU over 3.0 s of wall time gives 100 × 0.03 / 3.0 = 1.00 %.
            return 100.0 * cpuSeconds / (microseconds (Clock::now() - start) * 1.0e-6);
        };

        std::printf ("\nidle CPU, share of one core:\n");

        {
            // Each object lives in its own braces, so it is destroyed before the next measurement
            // starts and the two figures do not overlap.
            juce::dsp::Convolution convolution;
            std::printf ("  the framework's convolution alone (its loader thread): %.2f %%\n", processCpuShare());
        }

        {
            LinearPhaseEq eq;
            std::printf ("  one LinearPhaseEq (its designer thread): %.2f %%\n", processCpuShare());
        }
    }

    // The bank as the voice equaliser runs it with the default settings: runs of 64 frames through the
    // microphone equaliser and the notches (all three off), and a copy through the detector. The
    // fastest of several rounds, as the machine may be busy with other work.
    void benchVoiceFilterBankRuns()
    {
        // Frames are handled in fixed runs of 64. The pattern's length is rounded down to a whole
        // number of runs.
        constexpr int runLength = 64;
        const auto pattern = demo::makeBeatboxPattern (48000.0);
        // For example, a 100000-sample pattern leaves 100000 − 32 = 99968 frames, which is 1562
        // runs.
        const auto numFrames = pattern.getNumSamples() - pattern.getNumSamples() % runLength;

        // Two passes: first with the three notch frequencies at zero, then at 250, 1250 and 6300
        // Hz.
        for (const auto withNotches : { false, true })
        {
            VoiceFilterBank bank;
            bank.prepare (stereoSpec (48000.0, 512));
            // The same seven microphone-curve values as micCurve() above.
            bank.setMicEq ({ 40.0f, -1.95f, 2600.0f, 0.78f, 3.2f, 9650.0f, 4.1f });
            bank.setNotches (
                { { withNotches ? 250.0f : 0.0f, withNotches ? 1250.0f : 0.0f, withNotches ? 6300.0f : 0.0f },
                  16.0f,
                  -8.0f,
                  true });
            std::vector<double> rounds;

            for (int round = 0; round < 15; ++round)
            {
                // Stack arrays, so the runs do no allocation of their own.
                float y[2][runLength], side[2][runLength];
                const auto start = Clock::now();

                for (int frame = 0; frame < numFrames; frame += runLength)
                {
                    std::copy_n (pattern.getReadPointer (0, frame), runLength, y[0]);
                    std::copy_n (pattern.getReadPointer (1, frame), runLength, y[1]);
                    bank.processMicEq (y[0], y[1], runLength);
                    bank.processNotches (y[0], y[1], runLength);
                    // The detector gets a copy of the equalised, notched run, so its in-place
                    // processing never reaches y.
                    std::copy_n (y[0], runLength, side[0]);
                    std::copy_n (y[1], runLength, side[1]);
                    bank.processDetector (side[0], side[1], runLength);
                    // Combines the last output of both channels with the first detector sample, so
                    // both paths' results are used.
                    resultSink = y[0][runLength - 1] + y[1][runLength - 1] + side[0][0] + side[1][0];
                }

                // Converts the round's total to nanoseconds per frame: microseconds × 1000 /
                // numFrames.
                rounds.push_back (microseconds (Clock::now() - start) * 1000.0 / numFrames);
            }

            const auto fastest = *std::min_element (rounds.begin(), rounds.end());
            // The per-block figure is 128 frames × the fastest nanoseconds / 1000. For example, 20
            // ns per frame gives 2.56 µs per 128-frame block.
            std::printf ("voice filter bank in runs of %d, microphone equaliser, %s and detector: %.2f ns per frame "
                         "(median of the rounds %.2f), %.2f us per 128-frame block\n",
                         runLength, withNotches ? "three notches" : "notches off", fastest,
                         statisticsOf (rounds).median, 0.128 * fastest);
        }
    }

    void benchVoiceFilterBank()
    {
        // Uses the per-sample calls, one channel at a time, as opposed to the run calls timed in
        // benchVoiceFilterBankRuns.
        VoiceFilterBank bank;
        bank.prepare (stereoSpec (48000.0, 512));

        juce::Random random (3);
        // One second of mono noise at 48 kHz. The same sample feeds both channels.
        std::vector<float> input (48000);

        for (auto& x : input)
            x = random.nextFloat() - 0.5f;

        // This span includes the two setter calls at the top of each round as well as the
        // per-sample work.
        auto start = Clock::now();

        for (int round = 0; round < 10; ++round)
        {
            bank.setMicEq ({ 40.0f, -1.0f, 2600.0f, 0.78f, 2.0f, 9000.0f, 3.0f });
            bank.setNotches ({ { 1000.0f, 2000.0f, 0.0f }, 16.0f, -8.0f, true });

            // For each channel, the filtered path is cupped mic, then microphone equaliser, then
            // notches. The detector runs on the raw sample, and the two results are summed into
            // the sink.
            for (const auto x : input)
                for (int channel = 0; channel < 2; ++channel)
                    resultSink =
                        bank.processNotches (channel, bank.processMicEq (channel, bank.processCuppedMic (channel, x)))
                        + bank.processDetector (channel, x);
        }

        // Total microseconds × 1000 divided by 10 rounds × 48000 frames gives nanoseconds per
        // stereo frame.
        std::printf ("\nvoice filter bank, all eleven stages on two channels: %.0f ns per sample frame\n",
                     microseconds (Clock::now() - start) * 1000.0 / (10.0 * (double) input.size()));

        // The timer restarts, so the setters below are timed without any processing.
        start = Clock::now();

        for (int i = 0; i < 1000; ++i)
        {
            // The first value moves by 0.01 on each call, so each of the 1000 calls sees a
            // different microphone setting.
            bank.setMicEq ({ 40.0f + 0.01f * (float) i, -1.0f, 2600.0f, 0.78f, 2.0f, 9000.0f, 3.0f });
            bank.setNotches ({ { 1000.0f, 2000.0f, 0.0f }, 16.0f, -8.0f, true });
        }

        // The total in microseconds divided by 1000 calls is the cost of one setMicEq and
        // setNotches pair.
        std::printf ("setMicEq + setNotches, once per block: %.2f us\n", microseconds (Clock::now() - start) / 1000.0);

        benchVoiceFilterBankRuns();
    }

    void benchLoudnessMeter()
    {
        constexpr int blockSize = 128;
        LoudnessMeter meter;
        // The meter publishes its readings into an atomic passed to each process() call. This loop
        // uses that atomic to spot the blocks that completed a measurement.
        meter.prepare (stereoSpec (48000.0, blockSize));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (4);
        std::atomic<float> published { 0.0f };

        // A full ring, so that every completed 400 ms block gates all 600 entries.
        while (meter.getHistoryCount() < LoudnessMeter::historySize)
        {
            fillWithNoise (buffer, random);
            meter.process (buffer, published);
        }

        // 60000 blocks of 128 at 48 kHz is 160 s of audio.
        constexpr int measuredBlocks = 60000;
        std::vector<double> times, completingTimes;
        times.reserve ((size_t) measuredBlocks);
        std::size_t allocations = 0;

        for (int i = 0; i < measuredBlocks; ++i)
        {
            fillWithNoise (buffer, random);
            // Resetting the published value to 1.0 before each block lets the check after the call
            // tell whether process() wrote a new reading during that block.
            published.store (1.0f);
            ScopedAllocationCounter counter;
            const auto start = Clock::now();
            meter.process (buffer, published);
            const auto elapsed = microseconds (Clock::now() - start);
            allocations += counter.getCount();
            times.push_back (elapsed);

            // A changed value marks a block that completed a 400 ms block. Those blocks are
            // collected separately to show their cost.
            if (published.load() != 1.0f)
                completingTimes.push_back (elapsed);
        }

        const auto s = statisticsOf (times);
        const auto c = statisticsOf (completingTimes);
        std::printf ("\nloudness meter, 128-sample stereo blocks at 48 kHz: mean %.2f  median %.2f  p99 %.2f  "
                     "max %.1f us, allocations %zu\n",
                     s.mean, s.median, s.p99, s.max, allocations);
        std::printf ("  the %zu blocks in which a 400 ms block completed (600 stored): mean %.2f  max %.1f us\n",
                     completingTimes.size(), c.mean, c.max);
    }

    void benchReverbs()
    {
        std::printf ("\nreverb alone, process() per stereo block with its settings set (48 kHz, default decays):\n");
        std::printf ("%10s %6s %10s %10s %10s %10s %8s\n", "size", "block", "mean us", "median", "p99", "max",
                     "allocs");

        // Two rooms. The size goes to the constructor, and the other three values go to
        // setParameters() on every block.
        const struct
        {
            float size, decaySeconds, dampingHz, lowCutHz;
        } reverbs[] { { 0.84f, 1.6f, 5500.0f, 105.0f }, { 1.56f, 3.6f, 3350.0f, 130.0f } };

        for (const auto& r : reverbs)
        {
            for (const auto blockSize : { 32, 128, 512 })
            {
                // A fresh reverb for each size and block size, built with that size.
                FdnReverb reverb { r.size };
                reverb.prepare (stereoSpec (48000.0, blockSize));
                reverb.reset();

                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::Random random (4);
                constexpr int measuredBlocks = 20000;
                std::vector<double> times;
                times.reserve ((size_t) measuredBlocks);
                std::size_t allocations = 0;

                // The first 2000 blocks run exactly like the timed ones but are not recorded, so
                // the reverb's tails have filled before any figures are kept.
                for (int i = -2000; i < measuredBlocks; ++i)
                {
                    fillWithNoise (buffer, random);
                    juce::dsp::AudioBlock<float> block (buffer);
                    ScopedAllocationCounter counter;
                    const auto start = Clock::now();
                    // setParameters() sits inside the timed span, so each block's figure includes
                    // applying the settings as well as processing.
                    reverb.setParameters ({ r.decaySeconds, 0.0f, r.dampingHz, r.lowCutHz });
                    reverb.process (block, 0.05f, 0.8f);
                    const auto elapsed = microseconds (Clock::now() - start);

                    if (i >= 0)
                    {
                        times.push_back (elapsed);
                        allocations += counter.getCount();
                    }
                }

                // The buffer has been processed in place. One of its samples goes to the sink
                // after the loop.
                resultSink = buffer.getSample (0, 0);
                const auto s = statisticsOf (times);
                std::printf ("%10.2f %6d %10.2f %10.2f %10.2f %10.1f %8zu\n", r.size, blockSize, s.mean, s.median,
                             s.p99, s.max, allocations);
            }
        }
    }

    // Times a block function over consecutive stereo blocks of a looped input: each block is copied
    // in untimed, then only the call is timed. Counts the allocations the calls make.
    template <typename ProcessBlock>
    Statistics timeBlocks (const juce::AudioBuffer<float>& input, int blockSize, ProcessBlock&& processBlock,
                           std::size_t& allocations)
    {
        constexpr int measuredBlocks = 20000;
        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<double> times;
        times.reserve ((size_t) measuredBlocks);
        // The read position steps through the input block by block and wraps to the start.
        int readPosition = 0;

        for (int i = 0; i < measuredBlocks; ++i)
        {
            // It wraps as soon as the next block would run past the end, so any tail shorter than
            // a block is never used. With 1000 samples and 128-sample blocks, reads start at 0,
            // 128, … 768, and then return to 0.
            if (readPosition + blockSize > input.getNumSamples())
                readPosition = 0;

            // The input must have at least two channels and at least blockSize samples.
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input, channel, readPosition, blockSize);

            readPosition += blockSize;

            // Only the block function runs between the counter's creation and the point where its
            // count is read. push_back adds no allocation, because the vector was reserved.
            ScopedAllocationCounter counter;
            const auto start = Clock::now();
            processBlock (buffer);
            times.push_back (microseconds (Clock::now() - start));
            // Adds to the caller's total instead of resetting it, so the caller decides where a
            // count starts.
            allocations += counter.getCount();
            resultSink = buffer.getSample (1, 0);
        }

        return statisticsOf (times);
    }

    // update() and process() per block, as the processor calls them, at the settings of a loud mix.
    void benchMultiband()
    {
        std::printf ("\nmultiband dynamics, update + process per stereo block at 48 kHz:\n");
        std::printf ("%22s %6s %10s %10s %10s %10s %8s\n", "input", "block", "mean us", "median", "p99", "max",
                     "allocs");

        // The noise buffer has the same length as the pattern. It is filled from a seeded source
        // at the 0.7 level shown in its label.
        constexpr double rate = 48000.0;
        const auto pattern = demo::makeBeatboxPattern (rate);
        juce::AudioBuffer<float> noise (2, pattern.getNumSamples());
        demo::NoiseSource source (7);
        demo::fillNoise (noise, source, 0.7f);

        // Two inputs times three block sizes make six rows. Each row uses a fresh, reset instance.
        for (const auto* input : std::array<const juce::AudioBuffer<float>*, 2> { &pattern, &noise })
        {
            for (const auto blockSize : { 32, 128, 512 })
            {
                MultibandDynamics multiband;
                multiband.prepare (stereoSpec (rate, blockSize));
                multiband.reset();
                std::size_t allocations = 0;

                const auto s = timeBlocks (
                    *input, blockSize,
                    [&multiband] (juce::AudioBuffer<float>& buffer)
                    {
                        // The settings are rebuilt and passed to update() on every block inside
                        // the timed span, so makeMultibandSettings and update() are part of each
                        // block's figure.
                        multiband.update (makeMultibandSettings (
                            { 0.55f, 0.8f, 0.5f, 0.6f, 0.7f, 0.6f, 0.4f, false, true, LimiterSpeed::balanced }));
                        multiband.process (buffer);
                    },
                    allocations);

                // The label is chosen by comparing pointers with the pattern.
                std::printf ("%22s %6d %10.2f %10.2f %10.2f %10.1f %8zu\n",
                             input == &pattern ? "demo beatbox pattern" : "noise, peak 0.7", blockSize, s.mean,
                             s.median, s.p99, s.max, allocations);
            }
        }
    }

    // Everything one stage receives in the chain besides its audio, for one case's settings: the
    // parameters, the run flags of every module running, the block's macro values, the module ramps
    // all on and the shared dry buffer.
    struct StageSetup
    {
        // Every stage case runs at 48 kHz in 128-sample blocks.
        static constexpr double rate = 48000.0;
        static constexpr int blockSize = 128;

        // Sets only mix mode, punch switch, listening speaker and automatic gain. Every other
        // parameter keeps the host's default.
        StageSetup (MixMode mixMode, bool punchOn, bool autoGainOn)
        {
            host.set (ids::engine::mixMode, plainValueOf (mixMode));
            host.set (ids::knobOn::punch, punchOn ? 1.0f : 0.0f);
            host.set (ids::output::speaker, plainValueOf (Speaker::smallRoom));
            host.set (ids::output::autoGain, autoGainOn ? 1.0f : 0.0f);

            // All four run flags are on, so no stage is bypassed by its flag.
            flags.satRun = flags.dynRun = flags.revRun = flags.widthRun = true;
            // The stage flag follows the venue parameter, which the constructor leaves at its
            // default.
            flags.stage = host.refs.input.venue.get() == Venue::stage;
            // Macros are mapped once from the knobs and the response profile. Every timed block of
            // the case sees the same values.
            macros = mapMacros (readKnobs (host.refs), host.refs.engine.responseProfile.get());
            dryBuffer.prepare (stereoSpec (rate, blockSize));
        }

        // Builds and prepares the stage, then times run (stage, block, context) per block.
        template <typename Stage, typename Run>
        Statistics time (const juce::AudioBuffer<float>& input, Run&& run, std::size_t& allocations)
        {
            // The stage reads the host's parameter references, so it sees the values set in the
            // constructor.
            Stage stage { host.refs };

            // Makeup is the one stage type these cases do not prepare.
            if constexpr (! std::is_same_v<Stage, Makeup>)
                stage.prepare (stereoSpec (rate, blockSize));

            // The context refers to this setup's members, so the setup must outlive the timing.
            // The same context serves every block.
            const BlockContext context { host.refs, flags, macros, moduleRamps, dryBuffer };
            return timeBlocks (
                input, blockSize, [&] (juce::AudioBuffer<float>& buffer) { run (stage, buffer, context); },
                allocations);
        }

        fixtures::ParameterHost host;
        BlockFlags flags;
        MacroValues macros;
        float moduleRamps[numModuleRamps] { 1.0f, 1.0f, 1.0f, 1.0f };
        DryBuffer dryBuffer;
    };

    // The call of most stages: the block and its context.
    constexpr auto withContext = [] (auto& stage, juce::AudioBuffer<float>& block, const BlockContext& context)
    { stage.process (block, context); };

    // Each stage alone, as the block driver runs it, on the demo pattern at 48 kHz in 128-sample
    // stereo blocks.
    void benchStages()
    {
        // Keeps JUCE's GUI runtime initialised for the whole of this function. It shuts down when
        // the function returns.
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        const auto pattern = demo::makeBeatboxPattern (StageSetup::rate);

        std::printf (
            "\nstages of the chain with the default settings (listening on \"Small Room\"), per stereo block of 128 at "
            "48 kHz:\n");
        std::printf ("%40s %10s %10s %10s %10s %8s\n", "stage", "mean us", "median", "p99", "max", "allocs");

        using Time = Statistics (*) (StageSetup&, const juce::AudioBuffer<float>&, std::size_t&);

        // One row of the table. The name is printed, the next three fields configure the
        // StageSetup, and the function pointer times the stage.
        struct Case
        {
            const char* name;
            MixMode mixMode;
            bool punchOn, autoGainOn;
            // Each case's lambda captures nothing, so it converts to this plain function pointer.
            // Its auto parameters are deduced from the pointer's signature.
            Time time;
        };

        // Most rows use the transparent mix with punch on and automatic gain off. Only the
        // saturation rows change the mix mode, one transient row turns punch off, and the
        // automatic-level row turns automatic gain on.
        const Case cases[] {
            { "anti-pop, gate and input gain", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<InputConditioning> (in, withContext, a); } },
            { "saturation, Small Beast", MixMode::smallBeast, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<Saturation> (in, withContext, a); } },
            { "saturation, Total Beast", MixMode::totalBeast, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<Saturation> (in, withContext, a); } },
            { "transient shaper, default pair", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<TransientShaper> (in, withContext, a); } },
            { "transient shaper, switched off", MixMode::transparent, false, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<TransientShaper> (in, withContext, a); } },
            { "multiband with its dry blend", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<Multiband> (in, withContext, a); } },
            { "air exciter", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a)
              {
                  // The air exciter's call takes a third argument, held at 0.0f for every block.
                  return s.template time<AirExciter> (
                      in, [] (auto& stage, auto& block, auto& context) { stage.process (block, context, 0.0f); }, a);
              } },
            { "body and loudness makeup", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<Makeup> (in, withContext, a); } },
            { "sub harmonics", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<SubHarmonics> (in, withContext, a); } },
            { "stereo width with its dry blend", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<Width> (in, withContext, a); } },
            { "bus compressor with its dry blend", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a)
              {
                  // The compressor's call takes a third argument, held at false here.
                  return s.template time<BusCompressor> (
                      in, [] (auto& stage, auto& block, auto& context) { stage.process (block, context, false); }, a);
              } },
            { "both reverb sends", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a)
              {
                  // The reverb sends' call takes a third argument, held at 0.3f.
                  return s.template time<ReverbSends> (
                      in, [] (auto& stage, auto& block, auto& context) { stage.process (block, context, 0.3f); }, a);
              } },
            { "automatic level, switched on", MixMode::transparent, true, true,
              [] (auto& s, auto& in, auto& a)
              {
                  // The automatic level's call takes two more values, held at 12.0 and 6.0 for
                  // every block.
                  return s.template time<AutoLevel> (
                      in, [] (auto& stage, auto& block, auto& context) { stage.process (block, context, 12.0, 6.0); },
                      a);
              } },
            { "output target, gain and pad", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a)
              {
                  // The output stage gets no context, only the block and the meter's no-reading
                  // value.
                  return s.template time<OutputGain> (
                      in, [] (auto& stage, auto& block, auto&) { stage.process (block, LoudnessMeter::noReadingLufs); },
                      a);
              } },
            { "listening simulator, Small Room", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a)
              {
                  // The simulator's call takes only the block. The speaker it simulates comes from
                  // the parameter the setup sets.
                  return s.template time<ListeningSimulator> (
                      in, [] (auto& stage, auto& block, auto&) { stage.process (block); }, a);
              } },
            { "ceiling stage", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a) { return s.template time<Ceiling> (in, withContext, a); } },
            { "loudness meter", MixMode::transparent, true, false,
              [] (auto& s, auto& in, auto& a)
              {
                  return s.template time<LoudnessMetering> (
                      in, [] (auto& stage, auto& block, auto&) { stage.process (block); }, a);
              } },
        };

        // Each case builds its own setup, so the parameters of one case never carry into the next.
        // For example, the two saturation rows differ only in their mix mode.
        for (const auto& c : cases)
        {
            StageSetup setup (c.mixMode, c.punchOn, c.autoGainOn);
            std::size_t allocations = 0;
            const auto s = c.time (setup, pattern, allocations);
            std::printf ("%40s %10.2f %10.2f %10.2f %10.1f %8zu\n", c.name, s.mean, s.median, s.p99, s.max,
                         allocations);
        }
    }

    // The 4x oversampler round trip (up, then down) per stereo block of 128 at 48 kHz: the
    // framework's and the chain's own, which computes the same samples.
    void benchOversamplers()
    {
        constexpr int blockSize = 128;
        const auto pattern = demo::makeBeatboxPattern (48000.0);
        std::printf ("\n4x oversampler, up and down per stereo block of %d:\n", blockSize);
        std::printf ("%40s %10s %10s %10s %10s %8s\n", "oversampler", "mean us", "median", "p99", "max", "allocs");

        // Up and then down on the same block, so each timed call is one full round trip at the
        // block's size.
        const auto roundTrip = [] (auto& oversampler, juce::AudioBuffer<float>& buffer)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        };

        // Two channels and a factor of 2, which is two cascaded 2× stages for 4×, using half-band
        // polyphase IIR filters. The last two arguments ask for maximum quality and no integer
        // latency.
        juce::dsp::Oversampling<float> framework (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  true, false);
        // Both oversamplers are prepared for 128-sample blocks before timing, so neither sizes its
        // buffers inside the timed calls.
        framework.initProcessing (blockSize);
        StereoOversampler ours;
        ours.prepare (stereoSpec (48000.0, blockSize));

        std::size_t allocations = 0;
        // Both oversamplers run through the same timeBlocks loop on the same pattern, so their
        // rows compare like with like.
        const auto a = timeBlocks (
            pattern, blockSize, [&] (auto& buffer) { roundTrip (framework, buffer); }, allocations);
        std::printf ("%40s %10.2f %10.2f %10.2f %10.1f %8zu\n", "juce::dsp::Oversampling", a.mean, a.median, a.p99,
                     a.max, allocations);
        const auto b = timeBlocks (
            pattern, blockSize, [&] (auto& buffer) { roundTrip (ours, buffer); }, allocations);
        std::printf ("%40s %10.2f %10.2f %10.2f %10.1f %8zu\n", "StereoOversampler", b.mean, b.median, b.p99, b.max,
                     allocations);
    }
} // namespace

namespace
{
    // Any argument other than the three names, including none, runs every benchmark in the order
    // below.
    int run (const juce::String& only)
    {
        // "reverb" runs the reverbs' figures alone, "bank" the voice filter bank's, "--dynamics" the oversamplers, the
        // multiband and the stages alone.
        if (only == "reverb")
        {
            benchReverbs();
            return 0;
        }

        if (only == "bank")
        {
            benchVoiceFilterBank();
            return 0;
        }

        if (only == "--dynamics")
        {
            benchOversamplers();
            benchMultiband();
            benchStages();
            return 0;
        }

        // Linear-phase figures come first, then the bank, reverbs and meter, and the dynamics
        // group last.
        benchKernelDesign();
        benchProcess();
        benchDirectFir();
        benchRebuild();
        benchIdleLoad();
        benchVoiceFilterBank();
        benchReverbs();
        benchLoudnessMeter();
        benchOversamplers();
        benchMultiband();
        benchStages();
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    try
    {
        // The first argument, if present, picks the subset. Otherwise an empty string selects the
        // full run.
        return run (argc > 1 ? argv[1] : "");
    }
    catch (const std::exception& e)
    {
        // Only exceptions derived from std::exception are reported here, with the program's name,
        // and they end the run with exit code 1.
        std::fprintf (stderr, "livemaster-bench-stages: %s\n", e.what());
        return 1;
    }
}
