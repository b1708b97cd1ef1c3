/*
 * Measures the input on the audio thread in two timed runs: a calibration that tracks peak, RMS
 * and a noise floor through an envelope follower, and an analysis that sums the energy of the mid
 * signal and the larger channel peak. Other threads raise atomic request and cancel flags, and
 * measure takes them at the start of each block, resetting a run's accumulators before the block's
 * frames are counted. Each block uses at most the frames a run has left. When a run's counter
 * reaches zero, its finish method turns the accumulators into an outcome through the pure conclude
 * functions, queues the parameter writes and publishes the atomic result record.
 */
#include "processor/measurement/CalibrationAnalysis.h"

#include "processor/dsp/ZeroAbnormal.h"

#include <cmath>
#include <thread>

namespace
{
    // The calibration's envelope falls fast and rises slowly; the noise floor follows it down quickly
    // and creeps up.
    constexpr float envelopeFall = 0.035f, envelopeRise = 0.0012f;
    // While the envelope is below the floor, the floor moves 18% of the way down to it each
    // sample; otherwise it rises by 0.0002 of the gap.
    constexpr float floorFallShare = 0.18f, floorKeepShare = 0.82f, floorRise = 0.0002f;
    constexpr float minEnvelope = 1.0e-6f;

    // These lower bounds keep the peak-to-floor ratio, the logarithms and the decibel figures
    // finite when the input is silent.
    constexpr float minPeak = 1.0e-4f, minFloor = 1.0e-5f, minLevel = 1.0e-6f, floorDb = -100.0f;
    constexpr float loudnessWeighting = 0.691f;
    // Loudness above this level counts as over, and each dB over lowers the limiter ceiling, the
    // attack and the sustain.
    constexpr float referenceLoudness = -14.0f;
    // A crest factor above this lowers the attack, and one below it raises the attack.
    constexpr float referenceCrestDb = 11.0f;

    // Longest run that fits the sample counters, far beyond any real rate.
    constexpr float maxRunLength = 2.0e9f;

    float decibels (float gain) noexcept
    {
        return juce::Decibels::gainToDecibels (gain, floorDb);
    }

    // Lowers a raised flag and tells whether it was raised.
    bool takeFlag (std::atomic<bool>& flag) noexcept
    {
        // exchange returns true only for the one taker that still finds the flag raised, so a
        // request is never taken twice.
        return flag.load() && flag.exchange (false);
    }

    // A sample as the chain takes it: a host's NaN or infinity counts as silence, and a finite sample
    // louder than the chain accepts as the loudest it accepts, so that every figure stays finite.
    float measurable (float sample) noexcept
    {
        return dsp::zeroAbnormal (sample, dsp::maxInputMagnitude);
    }
} // namespace

namespace measurement
{
    CalibrationOutcome concludeCalibration (float peak, double sumSquares, juce::int32 count, float noiseFloor) noexcept
    {
        // A count of zero divides by one, which gives an RMS of zero rather than NaN.
        const auto rms = (float) std::sqrt (sumSquares / (double) juce::jmax (1, count));
        const auto x = juce::jmax (peak, minPeak);
        const auto y = juce::jmax (noiseFloor, minFloor);

        CalibrationOutcome outcome;
        // Worked example: a floor of 0.01 gives a gate of 0.032; the 0.02 lower limit takes over
        // below a floor of about 0.00625.
        outcome.gate = juce::jlimit (0.02f, 0.25f, 3.2f * y);
        // An RMS of 0.13 gives 0.26, and an RMS of 0.05 gives 0.08 * 1.45 + 0.26 = 0.376: quieter
        // input gets more loudness.
        outcome.loudness = juce::jlimit (0.08f, 0.48f, (0.13f - rms) * 1.45f + 0.26f);
        // A peak of 0.5 over a floor of 0.005 is a ratio of 100, so 0.14 * 2 + 0.4 = 0.68.
        outcome.smart = juce::jlimit (0.35f, 0.85f, 0.14f * std::log10 (juce::jmax (x / y, 1.0f)) + 0.4f);
        outcome.noiseFloorDb = decibels (juce::jmax (y, minLevel));
        outcome.peakDb = decibels (juce::jmax (x, minLevel));
        return outcome;
    }

    AnalysisOutcome concludeAnalysis (double sumSquares, juce::int32 count, float peak) noexcept
    {
        // Worked example: an RMS of 0.1 is -20 dB, so the loudness is -20.691, over is 0, the
        // ceiling is -1.1 and the sustain is 0.66.
        const auto rms = (float) std::sqrt (sumSquares / (double) juce::jmax (1, count));
        const auto rmsDb = decibels (juce::jmax (rms, minLevel));
        const auto peakDb = decibels (juce::jmax (peak, minLevel));
        // A peak of 0.5 (-6.02 dB) over that RMS gives a crest of 13.98 dB and an attack of 0.62 -
        // 0.024 * 2.98, about 0.548.
        const auto crest = juce::jmax (0.0f, peakDb - rmsDb);
        const auto loudness = rmsDb - loudnessWeighting;
        const auto over = juce::jmax (0.0f, loudness - referenceLoudness);

        AnalysisOutcome outcome;
        outcome.rmsDb = rmsDb;
        outcome.peakDb = peakDb;
        outcome.programLoudness = loudness;
        // An RMS of 0.5 (-6.02 dB) is 7.29 dB over, which moves the ceiling to about -5.11 dB.
        outcome.limiterCeilingDb = juce::jlimit (-5.5f, -0.8f, -1.1f - 0.55f * over);
        outcome.transientAttack =
            juce::jlimit (0.16f, 0.70f, 0.62f - 0.024f * (crest - referenceCrestDb) - 0.035f * over);
        outcome.transientSustain = juce::jlimit (0.38f, 0.84f, 0.66f - 0.018f * over);
        return outcome;
    }

    juce::int32 runLength (double sampleRate, float seconds) noexcept
    {
        // At 48 kHz, 4 s gives 192000 frames; a rate of zero still gives one frame, so the
        // progress division never divides by zero.
        return (juce::int32) juce::jlimit (1.0f, maxRunLength, (float) sampleRate * seconds);
    }
} // namespace measurement

CalibrationAnalysis::CalibrationAnalysis (DeferredParameterWrites& writes) noexcept
    : measurementWrites (writes)
{
}

// Runs end because their lengths were counted at the old rate; only the analysis result is
// invalidated.
void CalibrationAnalysis::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    endRuns();
    analysisResult.valid.store (false);
}

// calibrationSamplesLeft is left alone, so a running calibration resumes with the next block.
void CalibrationAnalysis::release() noexcept
{
    analyzing.store (false);
    analysisProgress.store (0.0f);
    analysisSamplesLeft = 0;
}

void CalibrationAnalysis::cancel() noexcept
{
    // Requests are dropped before the cancel is raised, so a request made after this call survives
    // and measure takes it after the cancel.
    calibrateRequested.store (false);
    analyzeRequested.store (false);
    cancelRequested.store (true);

    // Both flags are sequentially consistent: either the block measuring now set its flag before
    // this reads it, and this waits for its end, or it takes the cancel above and ends its runs.
    while (measuring.load())
        std::this_thread::yield();
}

void CalibrationAnalysis::endRuns() noexcept
{
    // A count of zero makes measure skip the run; the published results are kept.
    calibrating.store (false);
    calibrationProgress.store (0.0f);
    calibrationSamplesLeft = 0;

    analyzing.store (false);
    analysisProgress.store (0.0f);
    analysisSamplesLeft = 0;
}

void CalibrationAnalysis::process (const juce::AudioBuffer<float>& block, int numChannels) noexcept
{
    // This sequentially consistent store must come before measure reads cancelRequested, which is
    // the order that cancel's wait relies on.
    measuring.store (true);
    measure (block, numChannels);
    // Release is enough here: a cancel waiting for the block then sees everything it wrote.
    measuring.store (false, std::memory_order_release);
}

void CalibrationAnalysis::measure (const juce::AudioBuffer<float>& block, int numChannels) noexcept
{
    // Taken before the requests, so that one made after the cancel starts afresh. Each flag is read
    // before it is exchanged: most blocks find none raised, and a read costs far less than an exchange.
    if (takeFlag (cancelRequested))
        endRuns();

    // A request during a running calibration restarts it. An envelope of -1 marks that the first
    // frame seeds the envelope, and a floor of 1 marks that the floor is seeded from it.
    if (takeFlag (calibrateRequested))
    {
        calibrationTotalSamples = calibrationSamplesLeft =
            measurement::runLength (sampleRate, measurement::calibrationSeconds);
        calibrationPeak = 0.0f;
        calibrationSumSquares = 0.0;
        calibrationCount = 0;
        calibrationFloor = 1.0f;
        calibrationEnvelope = -1.0f;
        calibrating.store (true);
        calibrationProgress.store (0.0f);
    }

    if (takeFlag (analyzeRequested))
    {
        // Clearing valid keeps a reader from taking the last result for the new run.
        analysisTotalSamples = analysisSamplesLeft = measurement::runLength (sampleRate, measurement::analysisSeconds);
        analysisSumSquares = 0.0;
        analysisCount = 0;
        analysisPeak = 0.0f;
        analysisResult.valid.store (false);
        analyzing.store (true);
        analysisProgress.store (0.0f);
    }

    const auto* left = block.getReadPointer (0);
    // A mono block reads channel 0 twice, so both sides are equal; the block needs at least one
    // channel.
    const auto* right = block.getReadPointer (numChannels > 1 ? 1 : 0);
    const auto numSamples = block.getNumSamples();

    if (calibrationSamplesLeft > 0)
    {
        const auto frames = juce::jmin (numSamples, calibrationSamplesLeft);
        auto peak = calibrationPeak;
        auto sumSquares = calibrationSumSquares;
        auto envelope = calibrationEnvelope;
        auto noiseFloor = calibrationFloor;

        for (int k = 0; k < frames; ++k)
        {
            // Each frame counts the louder of its two channels.
            const auto x = juce::jmax (std::abs (measurable (left[k])), std::abs (measurable (right[k])));
            peak = juce::jmax (peak, x);
            sumSquares += (double) x * (double) x;

            // From an envelope of 0.1, silence lowers it by 0.0035 in a sample, while an input of
            // 0.2 raises it by only 0.00012.
            if (envelope < 0.0f)
                envelope = juce::jmax (x, minEnvelope);
            else
                envelope += (x - envelope) * (envelope > x ? envelopeFall : envelopeRise);

            // While the floor is 1 or more, it equals the envelope. Falling from 0.1 toward an
            // envelope of 0.01 gives 0.18 * 0.01 + 0.82 * 0.1 = 0.0838.
            if (noiseFloor >= 1.0f)
                noiseFloor = envelope;
            else if (noiseFloor > envelope)
                noiseFloor = floorFallShare * envelope + floorKeepShare * noiseFloor;
            else
                noiseFloor += (envelope - noiseFloor) * floorRise;
        }

        calibrationPeak = peak;
        calibrationSumSquares = sumSquares;
        calibrationEnvelope = envelope;
        calibrationFloor = noiseFloor;
        calibrationCount += frames;
        calibrationSamplesLeft -= frames;
        calibrationProgress.store (1.0f - (float) calibrationSamplesLeft / (float) calibrationTotalSamples);

        // The result is written in the same block that counts the run's last frame.
        if (calibrationSamplesLeft == 0)
            finishCalibration();
    }

    if (analysisSamplesLeft > 0)
    {
        const auto frames = juce::jmin (numSamples, analysisSamplesLeft);
        auto sumSquares = analysisSumSquares;
        auto peak = analysisPeak;

        for (int k = 0; k < frames; ++k)
        {
            const auto l = measurable (left[k]);
            const auto r = measurable (right[k]);
            // Opposite samples such as 0.5 and -0.5 add no energy to the mid sum, yet they still
            // set the peak to 0.5.
            const auto mid = (l + r) * 0.5f;
            sumSquares += (double) mid * (double) mid;
            peak = juce::jmax (peak, juce::jmax (std::abs (l), std::abs (r)));
        }

        analysisSumSquares = sumSquares;
        analysisPeak = peak;
        analysisCount += frames;
        analysisSamplesLeft -= frames;
        analysisProgress.store (1.0f - (float) analysisSamplesLeft / (float) juce::jmax (1, analysisTotalSamples));

        if (analysisSamplesLeft == 0)
            finishAnalysis();
    }
}

// The parameter values are queued before the record is published; valid is stored after every
// field, so a reader that finds it true also finds these values.
void CalibrationAnalysis::finishCalibration() noexcept
{
    const auto outcome =
        measurement::concludeCalibration (calibrationPeak, calibrationSumSquares, calibrationCount, calibrationFloor);

    measurementWrites.write (measurement::gate, outcome.gate);
    measurementWrites.write (measurement::loudness, outcome.loudness);
    measurementWrites.write (measurement::smart, outcome.smart);

    calibrationResult.gate.store (outcome.gate);
    calibrationResult.loudness.store (outcome.loudness);
    calibrationResult.smart.store (outcome.smart);
    calibrationResult.noiseFloorDb.store (outcome.noiseFloorDb);
    calibrationResult.peakDb.store (outcome.peakDb);
    calibrationResult.valid.store (true);

    // Progress reads 1 only after the result has been stored.
    calibrating.store (false);
    calibrationProgress.store (1.0f);
}

// Besides the computed values, an analysis also switches on the punch knob and the limiter and
// sets the fixed output target.
void CalibrationAnalysis::finishAnalysis() noexcept
{
    const auto outcome = measurement::concludeAnalysis (analysisSumSquares, analysisCount, analysisPeak);

    measurementWrites.write (measurement::limiterCeiling, outcome.limiterCeilingDb);
    measurementWrites.write (measurement::transientAttack, outcome.transientAttack);
    measurementWrites.write (measurement::transientSustain, outcome.transientSustain);
    measurementWrites.write (measurement::punchKnobOn, 1.0f);
    measurementWrites.write (measurement::limiterOn, 1.0f);
    measurementWrites.write (measurement::outputTarget, plainValueOf (measurement::analysisOutputTarget));

    analysisResult.rmsDb.store (outcome.rmsDb);
    analysisResult.peakDb.store (outcome.peakDb);
    analysisResult.programLoudness.store (outcome.programLoudness);
    analysisResult.limiterCeilingDb.store (outcome.limiterCeilingDb);
    analysisResult.transientAttack.store (outcome.transientAttack);
    analysisResult.transientSustain.store (outcome.transientSustain);
    analysisResult.valid.store (true);

    analyzing.store (false);
    analysisProgress.store (1.0f);
}
