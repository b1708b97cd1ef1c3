/*
 * Builds a 257-tap linear-phase kernel from three tone-band gains and a microphone curve, and runs
 * it on up to two channels with a linear crossfade between kernels. update() compares the settings
 * with those of the last kernel built, then either designs the kernel on the calling thread or
 * publishes the settings under a sequence lock. The Designer thread polls that request, designs it
 * into a free KernelSlot and flags the slot. process() takes the newest flagged slot of the
 * current generation, queues it and starts a crossfade when none is running. A design splits the
 * band with two windowed-sinc low-passes, multiplies the result's magnitude by the curve's biquad
 * magnitudes at 257 angles, and turns that back into a symmetric kernel by cosine sums from tables
 * shared by every instance.
 */
#include "processor/dsp/LinearPhaseEq.h"

#include "processor/dsp/BiquadDesign.h"
#include "processor/dsp/Math.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace dsp
{
    namespace
    {
        // The kernel covers taps 0 to 256 around tap 128, so a kernel symmetric about its middle
        // delays by exactly 128 samples.
        constexpr int numTaps = LinearPhaseEq::numTaps;
        constexpr int centreTap = LinearPhaseEq::latencySamples;
        // The Hann window spans 256 intervals, so it is zero at the first and last taps.
        constexpr float windowLength = (float) (numTaps - 1);

        // The equaliser's curve is sampled at 512 angles around the circle; its magnitude is even in the
        // angle, so only the first half (both ends included) has to be computed.
        constexpr int numAngles = 512;
        // 257 angles, from 0 to pi in steps of 2 pi / 512.
        constexpr int numDistinctAngles = numAngles / 2 + 1;

        // designLowPass holds its cutoff between 10 Hz and 0.45 of the rate; at 48 kHz the ceiling
        // is 21.6 kHz.
        constexpr float lowestCutoffHz = 10.0f;
        constexpr float highestCutoffFraction = 0.45f; // of the sample rate
        // A windowed sinc whose taps sum to no more than this is left as it is rather than divided
        // by a near-zero sum.
        constexpr float smallestKernelSum = 1.0e-6f;

        // The crossover frequencies between the low, mid and high tone bands.
        constexpr float lowBandEdgeHz = 220.0f;
        constexpr float highBandEdgeHz = 3600.0f;

        // Per setting, in update()'s argument order: how far it may move before the kernel is rebuilt.
        constexpr float rebuildThresholds[LinearPhaseEq::numSettings] { 0.02f, 0.02f, 0.02f, 0.35f, 0.015f,
                                                                        1.5f,  0.01f, 0.02f, 2.5f,  0.02f };

        // The designer looks for requests every millisecond while settings move, and backs off to the
        // pace of the convolution's own loader after a quiet spell, since each wake-up costs CPU.
        constexpr int busyPollMs = 1;
        constexpr int quietPollMs = 10;
        // After 250 idle 1 ms polls in a row the designer drops to 10 ms; any design resets the
        // count.
        constexpr int busyPollsBeforeBackingOff = 250;
        // How long the destructor waits for the designer to leave its loop.
        constexpr int designerStopTimeoutMs = 5000;

        // How long a new kernel takes to replace the running one.
        constexpr double crossfadeSeconds = 0.05;

        // The 512-point transforms, tabulated once: every angle they need is a multiple of 2 pi / 512, so
        // one period of cosines and sines gives them all exactly reduced.
        struct TransformTables
        {
            TransformTables()
                : forwardCos ((size_t) (numDistinctAngles * numTaps))
                , forwardSin ((size_t) (numDistinctAngles * numTaps))
                , inverseCos ((size_t) ((centreTap + 1) * numDistinctAngles))
            {
                // One period of cosine and sine in double precision, from which every table entry
                // is copied.
                std::vector<double> cosine ((size_t) numAngles), sine ((size_t) numAngles);

                for (size_t n = 0; n < cosine.size(); ++n)
                {
                    const auto angle = juce::MathConstants<double>::twoPi * (double) n / (double) numAngles;
                    cosine[n] = std::cos (angle);
                    sine[n] = std::sin (angle);
                }

                const auto period = (size_t) numAngles;

                for (size_t k = 0; k < (size_t) numDistinctAngles; ++k)
                {
                    for (size_t j = 0; j < (size_t) numTaps; ++j)
                    {
                        // The index product is reduced modulo 512 before lookup, so k * j up to
                        // 256 * 256 picks the cosine of its equivalent angle instead of evaluating
                        // cos at a large argument.
                        forwardCos[k * (size_t) numTaps + j] = cosine[(k * j) % period];
                        forwardSin[k * (size_t) numTaps + j] = sine[(k * j) % period];
                    }
                }

                // The inverse sums over all 512 angles; the angles above the middle mirror those below it,
                // so each inner angle counts twice and the two ends once.
                for (size_t d = 0; d <= (size_t) centreTap; ++d)
                {
                    for (size_t k = 0; k < (size_t) numDistinctAngles; ++k)
                    {
                        const auto isEnd = k == 0 || k == (size_t) numDistinctAngles - 1;
                        const auto weight = (isEnd ? 1.0 : 2.0) / (double) numAngles;
                        // Entry [d][k] weights cos(2 pi k d / 512) so that a row summed against
                        // 257 magnitudes gives tap d of the real, even inverse transform; k = 0
                        // and k = 256 get 1/512, every other k 2/512.
                        inverseCos[d * (size_t) numDistinctAngles + k] = weight * cosine[(k * d) % period];
                    }
                }
            }

            std::vector<double> forwardCos, forwardSin; // [angle][tap]
            std::vector<double> inverseCos;             // [distance from the centre tap][angle]
        };

        const TransformTables& getTransformTables()
        {
            // A function-local static: the first call builds the tables, and C++ makes concurrent
            // first calls wait for that single build.
            static const TransformTables tables;
            return tables;
        }

        // Four running sums, so the additions do not wait on one another.
        template <typename Sample>
        double dotProduct (const Sample* a, const double* b, int length) noexcept
        {
            double sums[4] {};
            int i = 0;

            for (; i + 4 <= length; i += 4)
                for (int lane = 0; lane < 4; ++lane)
                    sums[lane] += (double) a[i + lane] * b[i + lane];

            // Lengths not divisible by four, such as 257, add their remainder to lane 0; the lanes
            // are summed pairwise at the end.
            for (; i < length; ++i)
                sums[0] += (double) a[i] * b[i];

            return (sums[0] + sums[1]) + (sums[2] + sums[3]);
        }

        void designLowPass (double sampleRate, float cutoffHz, float* taps) noexcept
        {
            const auto rate = (float) sampleRate;
            const auto cutoff =
                cutoffHz < lowestCutoffHz ? lowestCutoffHz : std::min (highestCutoffFraction * rate, cutoffHz);
            // r is the cutoff as a fraction of the rate; for 220 Hz at 48 kHz r is about 0.00458,
            // so the centre tap before windowing is about 0.00917.
            const auto r = cutoff / rate;
            auto sum = 0.0f;

            for (int i = 0; i < numTaps; ++i)
            {
                const auto d = (float) (i - centreTap);
                // The centre tap takes the sinc's limit 2r, since the formula for the others
                // divides by d, which is zero there.
                const auto value = i == centreTap ? 2.0f * r
                                                  : std::sin (juce::MathConstants<float>::twoPi * r * d)
                                                        / (juce::MathConstants<float>::pi * d);
                const auto window =
                    0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / windowLength);
                taps[i] = window * value;
                sum += taps[i];
            }

            // Dividing by the sum makes the gain at 0 Hz one, so the low band passes 0 Hz at lowDb
            // and the high band, impulse minus the upper low-pass, removes it.
            if (sum > smallestKernelSum)
                for (int i = 0; i < numTaps; ++i)
                    taps[i] /= sum;
        }

        // Low-pass, band-pass and high-pass complement, which sum to a unit impulse at equal gains.
        void designBand (double sampleRate, float lowDb, float midDb, float highDb, float* kernel) noexcept
        {
            // Two 257-float low-passes on the stack; the mid band is their difference.
            float lowPass[numTaps], upperPass[numTaps];
            designLowPass (sampleRate, lowBandEdgeHz, lowPass);
            designLowPass (sampleRate, highBandEdgeHz, upperPass);

            const auto low = decibelsToGain (lowDb);
            const auto mid = decibelsToGain (midDb);
            const auto high = decibelsToGain (highDb);

            for (int i = 0; i < numTaps; ++i)
            {
                const auto impulse = i == centreTap ? 1.0f : 0.0f;
                // With low = mid = high = g the low-pass terms cancel and the kernel is g times
                // the centred impulse, a pure 128-sample delay.
                kernel[i] = low * lowPass[i] + mid * (upperPass[i] - lowPass[i]) + high * (impulse - upperPass[i]);
            }
        }

        // Replaces the kernel by the zero-phase kernel, centred on the middle tap, whose magnitude is the
        // kernel's own times the microphone curve's.
        void applyCurve (double sampleRate, float* kernel, const MicEqCurve& curve) noexcept
        {
            const auto& tables = getTransformTables();

            // The curve as four biquad sections in series, whose complex responses multiply:
            // high-pass, fixed low-mid peak, presence peak and high shelf.
            const BiquadCoefficients sections[] {
                makeHighPass (sampleRate, curve.highPassHz, micEqShape::highPassQ),
                makePeak (sampleRate, micEqShape::lowMidHz, micEqShape::lowMidQ, curve.lowMidDb),
                makePeak (sampleRate, curve.presenceHz, curve.presenceQ, curve.presenceDb),
                makeHighShelf (sampleRate, curve.shelfHz, micEqShape::shelfSlope, curve.shelfDb)
            };

            double magnitudes[numDistinctAngles];

            for (int k = 0; k < numDistinctAngles; ++k)
            {
                const auto row = (size_t) k * (size_t) numTaps;
                // re and im are the kernel's transform at angle 2 pi k / 512; the sine sum is
                // negated for the e^(-i w n) convention.
                const auto re = dotProduct (kernel, tables.forwardCos.data() + row, numTaps);
                const auto im = -dotProduct (kernel, tables.forwardSin.data() + row, numTaps);

                const auto angle = juce::MathConstants<double>::twoPi * (double) k / (double) numAngles;
                std::complex<double> curveResponse { 1.0, 0.0 };

                for (const auto& section : sections)
                    curveResponse *= biquadResponse (section, angle);

                // Only magnitudes are kept: the kernel's own phase, including its 128-sample
                // delay, is dropped here, and the centring below restores the delay.
                magnitudes[k] = std::hypot (curveResponse.real(), curveResponse.imag()) * std::hypot (re, im);
            }

            // Each cosine sum gives the tap at distance d from the centre and is written to both
            // sides, so the kernel is exactly symmetric; d = 0 writes the centre tap twice with
            // one value.
            for (int d = 0; d <= centreTap; ++d)
            {
                const auto row = (size_t) d * (size_t) numDistinctAngles;
                const auto tap = (float) dotProduct (magnitudes, tables.inverseCos.data() + row, numDistinctAngles);
                kernel[centreTap - d] = tap;
                kernel[centreTap + d] = tap;
            }
        }

        // Unpacks settings 3 to 9 in the order settingsOf writes them.
        MicEqCurve micCurveOf (const float* settings) noexcept
        {
            return { settings[3], settings[4], settings[5], settings[6], settings[7], settings[8], settings[9] };
        }

        // Runs on whichever thread calls it: the designer's, update()'s in offline mode, or
        // prepare()'s.
        void designKernel (double sampleRate, const float* settings, float* kernel) noexcept
        {
            designBand (sampleRate, settings[0], settings[1], settings[2], kernel);
            applyCurve (sampleRate, kernel, micCurveOf (settings));
        }

        // A single one at tap 128: the kernel that only delays.
        void makeCentredImpulse (float* kernel) noexcept
        {
            std::fill (kernel, kernel + numTaps, 0.0f);
            kernel[centreTap] = 1.0f;
        }
    } // namespace

    //==============================================================================
    // Designs the kernel of the latest request into a free slot. It polls instead of being woken, so
    // the audio thread never has to signal it.
    class LinearPhaseEq::Designer : public juce::Thread
    {
    public:
        explicit Designer (LinearPhaseEq& ownerToUse)
            : juce::Thread ("Linear-phase EQ designer")
            , owner (ownerToUse)
        {
        }

        void run() override
        {
            // Starting at the limit, the thread polls at the quiet 10 ms pace until the first
            // request arrives.
            auto idlePolls = busyPollsBeforeBackingOff;

            while (! threadShouldExit())
            {
                if (designLatestRequest())
                {
                    // After a design or a torn read, look again at once in case another request is
                    // already waiting.
                    idlePolls = 0;
                    continue;
                }

                wait (idlePolls < busyPollsBeforeBackingOff ? busyPollMs : quietPollMs);
                idlePolls = juce::jmin (idlePolls + 1, busyPollsBeforeBackingOff);
            }
        }

    private:
        // Returns true when it should look again at once.
        bool designLatestRequest()
        {
            // Sequentially consistent throughout: a read that overlapped a write sees the sequence move.
            const auto sequence = owner.requestSequence.load();

            // An odd sequence means update() is writing right now, so this poll gives up; an
            // unchanged one means the request was already designed.
            if (sequence == lastDesignedSequence || (sequence & 1u) != 0)
                return false;

            float settings[numSettings];

            for (int i = 0; i < numSettings; ++i)
                settings[i] = owner.requestSettings[i].load();

            const auto rate = owner.requestRate.load();
            const auto generation = owner.requestGeneration.load();
            const auto version = owner.requestVersion.load();

            // The sequence moved during the reads, so the values may mix two requests: discard
            // them and read again at once.
            if (owner.requestSequence.load() != sequence)
                return true;

            auto* slot =
                std::find_if (std::begin (owner.slots), std::end (owner.slots),
                              [] (const KernelSlot& s) { return ! s.filled.load (std::memory_order_acquire); });

            // All three slots still await the audio thread; lastDesignedSequence stays put, so a
            // later poll designs this request.
            if (slot == std::end (owner.slots))
                return false;

            designKernel (rate, settings, slot->taps);
            slot->generation = generation;
            slot->version = version;
            // The release store publishes taps, generation and version together to the audio
            // thread's acquire load of the flag.
            slot->filled.store (true, std::memory_order_release);

            // Recorded only after a successful design, so a request skipped for want of a slot is
            // not lost.
            lastDesignedSequence = sequence;
            return true;
        }

        LinearPhaseEq& owner;
        juce::uint64 lastDesignedSequence = 0;
    };

    //==============================================================================
    LinearPhaseEq::LinearPhaseEq()
    {
        // Built here so that no thread that designs kernels ever waits for the tables.
        getTransformTables();
        makeCentredImpulse (currentTaps);

        designer = std::make_unique<Designer> (*this);
        designer->startThread();
    }

    LinearPhaseEq::~LinearPhaseEq()
    {
        // The designer holds a reference to this object, so it is stopped before any member it
        // reads is destroyed.
        designer->stopThread (designerStopTimeoutMs);
    }

    void LinearPhaseEq::prepare (const juce::dsp::ProcessSpec& spec)
    {
        prepareFilter (spec);

        // Until the first designed kernel arrives the path must already delay by its latency, or it
        // would run 128 samples ahead of the delayed dry path.
        makeCentredImpulse (currentTaps);
        // Makes the next update() request a kernel even if its settings match those last built.
        needsRebuild = true;
    }

    void LinearPhaseEq::prepare (const juce::dsp::ProcessSpec& spec, const Settings& initial)
    {
        prepareFilter (spec);

        float settings[numSettings];
        settingsOf (initial, settings);
        // Takes one full design on the calling thread, before the first block.
        designKernel (sampleRate, settings, currentTaps);

        std::copy (std::begin (settings), std::end (settings), std::begin (lastSettings));
        needsRebuild = false;

        // Whatever was asked for before is superseded by this kernel.
        takenVersion = settledVersion = ++requestedVersion;
    }

    void LinearPhaseEq::prepareFilter (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // A new generation makes takeFinishedKernel drop every slot designed before this prepare,
        // whatever its rate.
        ++generation;

        maxBlockSize = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
        // 256 samples of history ahead of room for one piece; with avoidReallocating set, a buffer
        // already large enough is reused.
        history.setSize (2, numTaps - 1 + maxBlockSize, false, false, true);
        previousOutput.setSize (2, maxBlockSize, false, false, true);
        // For example 0.05 s at 48 kHz is 2400 samples; at least one, so the fade's division is
        // never by zero.
        crossfadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * sampleRate));

        // A kernel queued before this prepare was designed for the old rate.
        hasQueuedKernel = false;
        // Clearing history here makes the first block filter against silence instead of samples
        // from before the prepare.
        reset();
        prepared = true;
    }

    void LinearPhaseEq::reset() noexcept
    {
        // The kernel that was fading in is already in currentTaps, so ending the fade leaves it
        // running; a queued kernel stays queued.
        history.clear();
        crossfading = false;
        crossfadePosition = 0;
    }

    void LinearPhaseEq::settingsOf (const Settings& wanted, float (&settings)[numSettings]) const noexcept
    {
        const auto& mic = wanted.mic;
        // This order must match rebuildThresholds and micCurveOf.
        const float values[numSettings] { wanted.lowDb,   wanted.midDb,  wanted.highDb,  mic.highPassHz, mic.lowMidDb,
                                          mic.presenceHz, mic.presenceQ, mic.presenceDb, mic.shelfHz,    mic.shelfDb };
        std::copy (std::begin (values), std::end (values), std::begin (settings));
    }

    void LinearPhaseEq::update (const Settings& wanted, bool designHere) noexcept
    {
        float settings[numSettings];
        settingsOf (wanted, settings);

        if (! needsRebuild)
        {
            auto moved = false;

            // Each value is compared with the one the last kernel was built from, not with the
            // previous call's, so drift accumulates: lowDb rising 0.01 dB per call triggers a
            // rebuild on the third call (0.03 > 0.02).
            for (int i = 0; i < numSettings; ++i)
                moved = moved || std::abs (settings[i] - lastSettings[i]) > rebuildThresholds[i];

            if (! moved)
                return;
        }

        std::copy (std::begin (settings), std::end (settings), std::begin (lastSettings));
        needsRebuild = false;
        // Each rebuild gets a new version, which identifies its kernel in the slots.
        ++requestedVersion;

        // Before any prepare there is no rate to design for, so even an offline request is
        // published.
        if (designHere && prepared)
        {
            float kernel[numTaps];
            designKernel (sampleRate, settings, kernel);
            queueKernel (kernel);
            // Marking this version taken and settled makes takeFinishedKernel drop any older
            // kernel the designer still delivers, and clears isKernelPending at once.
            takenVersion = settledVersion = requestedVersion;
            return;
        }

        publishRequest (settings, requestedVersion);
    }

    void LinearPhaseEq::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        if (! prepared)
            return;

        // Taking a finished kernel first lets its crossfade start in this very block.
        takeFinishedKernel();

        auto& block = context.getOutputBlock();
        // At most the two channels history was sized for are filtered; any further channel passes
        // unchanged.
        const auto numChannels = juce::jmin ((int) block.getNumChannels(), history.getNumChannels());
        const auto numSamples = (int) block.getNumSamples();

        // Longer blocks than prepare announced run in pieces of the prepared size.
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            // A kernel arriving during a crossfade waits in queuedTaps; a newer one overwrites it,
            // so only the latest waits.
            if (! crossfading && hasQueuedKernel)
            {
                std::copy (std::begin (currentTaps), std::end (currentTaps), std::begin (previousTaps));
                std::copy (std::begin (queuedTaps), std::end (queuedTaps), std::begin (currentTaps));
                hasQueuedKernel = false;
                crossfading = true;
                crossfadePosition = 0;
            }

            const auto length = juce::jmin (maxBlockSize, numSamples - start);

            for (int channel = 0; channel < numChannels; ++channel)
                filter (block.getChannelPointer ((size_t) channel) + start, channel, length);

            if (crossfading)
            {
                // Advanced after all channels, so every channel uses the same gains in a piece;
                // with 2400 samples and 512-sample pieces the fade ends after the fifth piece.
                crossfadePosition += length;
                crossfading = crossfadePosition < crossfadeLength;
            }
        }
    }

    void LinearPhaseEq::filter (float* samples, int channel, int numSamples) noexcept
    {
        constexpr int memory = numTaps - 1;
        auto* past = history.getWritePointer (channel);
        // The input is saved into history first, because convolve writes its output over samples
        // in place.
        juce::FloatVectorOperations::copy (past + memory, samples, numSamples);

        // The block's input now follows its 256 predecessors in one contiguous run.
        convolve (currentTaps, numTaps, past + memory, samples, numSamples);

        if (crossfading)
        {
            auto* fromPrevious = previousOutput.getWritePointer (channel);
            convolve (previousTaps, numTaps, past + memory, fromPrevious, numSamples);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto position = crossfadePosition + i + 1;
                // The previous kernel's share falls linearly to zero at crossfadeLength: with
                // 2400, the fade's first sample gets 2399/2400 of it, position 1200 half.
                const auto previousShare =
                    position >= crossfadeLength ? 0.0f : 1.0f - (float) position / (float) crossfadeLength;
                samples[i] = (1.0f - previousShare) * samples[i] + previousShare * fromPrevious[i];
            }
        }

        // Moves the last 256 inputs to the front for the next piece; the ranges overlap but the
        // destination starts first, so a forward copy is correct.
        std::copy (past + numSamples, past + numSamples + memory, past);
    }

    bool LinearPhaseEq::isKernelPending() const noexcept
    {
        // settledVersion also counts kernels dropped as stale, so their requests no longer read as
        // pending.
        return settledVersion != requestedVersion;
    }

    void LinearPhaseEq::publishRequest (const float (&settings)[numSettings], juce::uint64 version) noexcept
    {
        // A sequence lock: the odd value marks the write in progress and the final value, two more
        // than before, announces a complete request. Only this method writes requestSequence, so
        // it is even on entry.
        const auto sequence = requestSequence.load();
        requestSequence.store (sequence + 1);

        for (int i = 0; i < numSettings; ++i)
            requestSettings[i].store (settings[i]);

        requestRate.store (sampleRate);
        requestGeneration.store (generation);
        requestVersion.store (version);
        requestSequence.store (sequence + 2);
    }

    void LinearPhaseEq::takeFinishedKernel() noexcept
    {
        KernelSlot* newest = nullptr;

        for (auto& slot : slots)
        {
            if (! slot.filled.load (std::memory_order_acquire))
                continue;

            // Every filled slot counts as settled, whether it is taken or dropped.
            settledVersion = juce::jmax (settledVersion, slot.version);

            // A candidate must come from this generation and be newer than the kernel last taken;
            // of several, only the highest version survives.
            if (slot.generation == generation && slot.version > takenVersion
                && (newest == nullptr || slot.version > newest->version))
            {
                if (newest != nullptr)
                    newest->filled.store (false, std::memory_order_release);

                newest = &slot;
            }
            else
            {
                slot.filled.store (false, std::memory_order_release);
            }
        }

        if (newest == nullptr)
            return;

        takenVersion = newest->version;
        // The taps are copied out before the flag is cleared, because the designer may refill the
        // slot as soon as it sees it empty.
        queueKernel (newest->taps);
        newest->filled.store (false, std::memory_order_release);
    }

    void LinearPhaseEq::queueKernel (const float* taps) noexcept
    {
        std::copy (taps, taps + numTaps, std::begin (queuedTaps));
        hasQueuedKernel = true;
    }

    //==============================================================================
    std::vector<float> LinearPhaseEq::makeLowPassKernel (float cutoffHz) const
    {
        // These helpers design at the rate of the last prepare, or 44100 Hz before one, and
        // allocate a vector on the caller's thread.
        std::vector<float> taps ((size_t) numTaps);
        designLowPass (sampleRate, cutoffHz, taps.data());
        return taps;
    }

    std::vector<float> LinearPhaseEq::buildBandKernel (float lowDb, float midDb, float highDb) const
    {
        std::vector<float> kernel ((size_t) numTaps);
        designBand (sampleRate, lowDb, midDb, highDb, kernel.data());
        return kernel;
    }

    void LinearPhaseEq::applyEqCurve (std::vector<float>& kernel, const MicEqCurve& curve) const
    {
        jassert (kernel.size() == (size_t) numTaps);

        // A kernel of any other length is left unchanged when assertions are off.
        if (kernel.size() != (size_t) numTaps)
            return;

        applyCurve (sampleRate, kernel.data(), curve);
    }
} // namespace dsp
