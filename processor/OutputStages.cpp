/*
 * Holds the last stages of the output chain and the tables they read. The target, trim and room
 * tables sit in an anonymous namespace and are reached only through clamped lookups, so an
 * out-of-range choice falls back to a fixed row. runOutputGain steers toward a loudness read from
 * measuredLoudness, which runLoudnessMeter writes. runAutoLevel eases autoLevelGain toward a
 * bounded correction, judged from sums of squares that the caller measures on each side of the
 * chain. runCeiling shapes peaks with an oversampled soft clip, hard-clips to the same ceiling and
 * can blend the dry signal back in.
 */
#include "processor/LiveMasterProcessor.h"

namespace
{
    // Per "outputtarget": "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS".
    struct OutputTarget
    {
        // The target loudness, a fixed offset applied by runOutputGain, and the ceiling asked of
        // the clipper.
        float loudnessLufs, gainOffsetDb, ceilingDb;
    };

    // Indexed by the "outputtarget" choice. Row 0 doubles as the fallback, so unknown indices get
    // -14 LUFS, no offset and a 0 dB ceiling.
    constexpr OutputTarget outputTargets[] {
        { -14.0f, 0.0f, 0.0f },   { -12.0f, -1.0f, -0.8f }, { -14.0f, -2.2f, -1.0f },
        { -16.0f, -3.5f, -1.2f }, { -23.0f, -8.5f, -2.0f },
    };

    // Indexed by the "output" choice 0..2; outputTrimDb gives 0 dB for any other index.
    constexpr float outputTrims[] { 0.0f, -3.0f, -6.0f };

    // Rows for "speaker" choices 1..3 in order: mix, cut-off in Hz, gain in dB.
    constexpr ListeningRoom listeningRooms[] { { 0.64f, 3600.0f, -1.0f },
                                               { 0.44f, 5000.0f, 0.15f },
                                               { 0.58f, 2700.0f, 0.45f } };

    // 10 LU above the target gives 0.35 x -10 = -3.5 dB; 20 LU above gives -7, clamped to -6.
    constexpr float loudnessCorrectionShare = 0.35f, maxLoudnessCorrectionDb = 6.0f;
    // A fixed share per call, not per second, so the glide's length in time grows with the block
    // size; after ten blocks about 43 % of a step remains.
    constexpr float targetOffsetGlide = 0.08f;

    // The RMS followers' time constant, then separate glides for the gain falling and rising.
    constexpr double autoLevelSeconds = 0.6, autoLevelFallSeconds = 0.08, autoLevelRiseSeconds = 0.12;
    constexpr double autoLevelReturnSeconds = 0.2;
    // The minimum step keeps the measurement and return glides moving on very short blocks. Below
    // the minimum level, about -46 dBFS RMS on either side, no correction is computed.
    constexpr float autoLevelMinStep = 0.005f, autoLevelMinLevel = 0.005f;
    constexpr float autoLevelDeadBandDb = 1.0f, autoLevelBoostShare = 0.55f, autoLevelCutShare = 0.45f;
    constexpr float autoLevelMaxBoostDb = 3.0f, autoLevelMaxCutDb = -4.0f;

    constexpr float limitedThresholdShare = 0.78f, openThresholdShare = 0.94f;
    // minCeiling keeps the ceiling at or above about -26 dB of gain; minKnee keeps softClip's
    // divisor away from zero.
    constexpr float minCeiling = 0.05f, minKnee = 0.0001f;

    // Run length of the listening simulator's stack buffer, which holds two channels of 64
    // samples.
    constexpr int runLength = 64;

    const OutputTarget& outputTarget (int target) noexcept
    {
        // Any index outside 0..4 reads row 0.
        return outputTargets[juce::isPositiveAndBelow (target, (int) std::size (outputTargets)) ? target : 0];
    }

    float decibelsToGain (float dB) noexcept
    {
        // Levels at or below -100 dB give a gain of exactly 0.
        return juce::Decibels::decibelsToGain (dB, -100.0f);
    }

    // 1 - exp(-n / (seconds x fs)): the share of its way a per-block glide covers in n samples.
    float blockStep (int numSamples, double sampleRate, double seconds) noexcept
    {
        // The jmax floor of one sample keeps a zero rate or time from dividing by zero. Example:
        // 512 samples at 48 kHz over 0.6 s give 1 - exp(-512 / 28800), about 0.0176. A zero-length
        // block gives 0.
        return (float) (1.0 - std::exp (-(double) numSamples / juce::jmax (1.0, seconds * sampleRate)));
    }
} // namespace

float targetLoudnessLufs (int target) noexcept
{
    return outputTarget (target).loudnessLufs;
}
float targetGainOffsetDb (int target) noexcept
{
    return outputTarget (target).gainOffsetDb;
}
float targetCeilingDb (int target) noexcept
{
    return outputTarget (target).ceilingDb;
}

float outputTrimDb (int outputChoice) noexcept
{
    return juce::isPositiveAndBelow (outputChoice, (int) std::size (outputTrims)) ? outputTrims[outputChoice] : 0.0f;
}

// Both values are in dB and the lower one wins: target 4 (-2) with a -1 limiter ceiling yields -2.
float outputCeilingDb (int target, float limiterCeilingDb) noexcept
{
    return juce::jmin (targetCeilingDb (target), limiterCeilingDb);
}

float loudnessCorrectionDb (int target, float measuredLufs) noexcept
{
    // "Custom" has no loudness to steer toward, so it gets no correction.
    if (target == 0)
        return 0.0f;

    // Example: target 1 at -12 LUFS, measured -8, gives 0.35 x -4 = -1.4 dB.
    return juce::jlimit (-maxLoudnessCorrectionDb, 0.0f,
                         loudnessCorrectionShare * (targetLoudnessLufs (target) - measuredLufs));
}

float autoLevelCorrectionDb (float ratioDb) noexcept
{
    if (std::abs (ratioDb) <= autoLevelDeadBandDb)
        return 0.0f;

    // The dead band is subtracted before scaling. A 5 dB ratio gives 0.55 x 4 = 2.2 dB, and -11 dB
    // gives 0.45 x -10 = -4.5, which is clamped to -4.
    const auto correction = ratioDb > 0.0f ? autoLevelBoostShare * (ratioDb - autoLevelDeadBandDb)
                                           : autoLevelCutShare * (ratioDb + autoLevelDeadBandDb);
    return juce::jlimit (autoLevelMaxCutDb, autoLevelMaxBoostDb, correction);
}

SoftClipShape makeSoftClipShape (bool limiterOn, float ceilingDb) noexcept
{
    SoftClipShape shape;
    // With the limiter off, ceilingDb is ignored and the ceiling is 1. With it on at -1 dB, the
    // ceiling is about 0.891.
    shape.ceiling = juce::jlimit (minCeiling, 1.0f, limiterOn ? decibelsToGain (ceilingDb) : 1.0f);
    // At a 0.891 ceiling the threshold is about 0.695, leaving a knee of about 0.196.
    shape.threshold = shape.ceiling * (limiterOn ? limitedThresholdShare : openThresholdShare);
    shape.knee = shape.ceiling - shape.threshold > minKnee ? shape.ceiling - shape.threshold : minKnee;
    return shape;
}

const ListeningRoom& listeningRoom (int speaker) noexcept
{
    // Values 0 and below also map to the first row; runListeningSimulator returns before calling
    // this with 0.
    return listeningRooms[juce::jlimit (1, (int) std::size (listeningRooms), speaker) - 1];
}

void LiveMasterProcessor::runAutoLevel (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                        const BlockFlags& flags, double inputSumOfSquares,
                                        double outputSumOfSquares) noexcept
{
    const auto n = block.getNumSamples();

    if (! settings.autoGain || flags.wildcard || ! settings.dynamicsOn)
    {
        // Off, the gain returns to unity unheard, so that switching on again starts from it.
        autoLevelGain += (1.0f - autoLevelGain)
                         * juce::jlimit (autoLevelMinStep, 1.0f, blockStep (n, sampleRate, autoLevelReturnSeconds));
        // Returning here applies no gain to the block and leaves the RMS followers holding their
        // last values.
        return;
    }

    // Negative sums are treated as 0, and an empty block divides by 1 instead of 0.
    const auto rms = [n] (double sumOfSquares)
    { return (float) std::sqrt (juce::jmax (0.0, sumOfSquares) / (double) juce::jmax (1, n)); };

    // Both followers share one step, so the input and output levels are smoothed alike.
    const auto step = juce::jlimit (autoLevelMinStep, 1.0f, blockStep (n, sampleRate, autoLevelSeconds));
    autoLevelInput += (rms (inputSumOfSquares) - autoLevelInput) * step;
    autoLevelOutput += (rms (outputSumOfSquares) - autoLevelOutput) * step;

    auto correctionDb = 0.0f;

    // If either smoothed level is below the floor, correctionDb stays 0 and the gain glides toward
    // unity.
    if (autoLevelInput > autoLevelMinLevel && autoLevelOutput > autoLevelMinLevel)
        correctionDb = autoLevelCorrectionDb (
            juce::Decibels::gainToDecibels (autoLevelInput / (autoLevelOutput + 0.0001f), -100.0f));

    const auto target = decibelsToGain (correctionDb);
    // The gain falls in 0.08 s but rises in 0.12 s. Unlike the other glides, this step has no
    // minimum.
    const auto glide = blockStep (n, sampleRate, target < autoLevelGain ? autoLevelFallSeconds : autoLevelRiseSeconds);
    autoLevelGain += (target - autoLevelGain) * glide;

    block.applyGain (autoLevelGain);
}

void LiveMasterProcessor::runOutputGain (juce::AudioBuffer<float>& block, const BlockSettings& settings) noexcept
{
    const auto target = settings.outputTarget;
    // The goal is recomputed every block from the meter's latest stored reading.
    const auto offsetGoal = targetGainOffsetDb (target) + loudnessCorrectionDb (target, measuredLoudness.load());
    outputTargetOffsetDb += (offsetGoal - outputTargetOffsetDb) * targetOffsetGlide;

    // With the limiter on, a ceiling below the target's lowers the level by the difference, so the
    // signal meets the clipper as high against its ceiling as it would at the target's.
    const auto pad = settings.limiterOn ? decibelsToGain (juce::jmin (
                         0.0f, outputCeilingDb (target, settings.limiterCeilingDb) - targetCeilingDb (target)))
                                        : 1.0f;
    // The raw "output" value is rounded and clamped to 0..2; for example, a raw 1 gives -3 dB.
    const auto trim = outputTrimDb (choiceIndexFromRaw (params.output->load(), 2));

    // The linear factors multiply, so their dB values add: a trim of -3, a gain of -3 and an
    // offset of -2.2 give -8.2 dB before the pad.
    block.applyGain (decibelsToGain (trim) * decibelsToGain (settings.outputGainDb)
                     * decibelsToGain (outputTargetOffsetDb) * pad);
}

void LiveMasterProcessor::runListeningSimulator (juce::AudioBuffer<float>& block) noexcept
{
    const auto speaker = choiceIndexFromRaw (params.speaker->load(), 3);

    if (speaker == 0)
    {
        for (auto& filter : listeningFilters)
            filter.reset();

        return;
    }

    const auto& room = listeningRoom (speaker);
    const auto gain = decibelsToGain (room.gainDb);
    // Only the first two channels are filtered; any further channels pass through unchanged.
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto n = block.getNumSamples();
    float* x[2] {};

    // The cut-off is set on the members before they are copied, so the local copies carry it.
    for (auto& filter : listeningFilters)
        filter.setCutoffFrequency (room.cutoffHz);

    for (int c = 0; c < numChannels; ++c)
        x[c] = block.getWritePointer (c);

    // Local copies keep the states in registers: the block could alias them otherwise.
    auto filters = listeningFilters;
    float lowPassed[2][runLength];

    for (int start = 0; start < n; start += runLength)
    {
        // The last run may be shorter: 100 samples run as 64 and then 36.
        const auto length = juce::jmin (runLength, n - start);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < numChannels; ++c)
                lowPassed[c][i] = filters[(size_t) c].lowPass (x[c][start + i]);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                x[c][start + i] = ((1.0f - room.mix) * x[c][start + i] + room.mix * lowPassed[c][i]) * gain;
    }

    // Writing the states back carries the filters into the next block.
    listeningFilters = filters;
}

void LiveMasterProcessor::softClipOversampled (juce::AudioBuffer<float>& block, const SoftClipShape& shape) noexcept
{
    // Without an oversampler the soft clip is skipped; runCeiling's hard clip still bounds the
    // signal.
    if (clipperOversampler == nullptr || block.getNumSamples() == 0)
        return;

    juce::dsp::AudioBlock<float> audio (block);
    // The oversampled data is shaped in place; processSamplesDown then writes the result back into
    // block through audio.
    auto oversampled = clipperOversampler->processSamplesUp (audio);

    for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
    {
        auto* samples = oversampled.getChannelPointer (channel);
        const auto numSamples = (int) oversampled.getNumSamples();
        // A channel whose peak stays at or below the threshold is skipped without calling
        // softClip.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);

        // Below the threshold the clipper passes every sample as it is.
        if (juce::jmax (-range.getStart(), range.getEnd()) <= shape.threshold)
            continue;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = softClip (shape, samples[i]);
    }

    clipperOversampler->processSamplesDown (audio);
}

void LiveMasterProcessor::runCeiling (juce::AudioBuffer<float>& block, const BlockSettings& settings)
{
    const auto amount = juce::jlimit (0.0f, 1.0f, settings.limPct);
    // Blending needs the limiter on and an amount below full; in every other case the clipped
    // signal is used as it is.
    const auto blend = settings.limiterOn && amount < 0.999f;

    if (blend)
        copyToDryBuffer (block);

    const auto shape =
        makeSoftClipShape (settings.limiterOn, outputCeilingDb (settings.outputTarget, settings.limiterCeilingDb));
    softClipOversampled (block, shape);

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getWritePointer (channel);
        // The hard clip bounds anything left above the ceiling after downsampling, and everything
        // when no oversampler exists.
        juce::FloatVectorOperations::clip (samples, samples, -shape.ceiling, shape.ceiling, block.getNumSamples());
    }

    if (blend)
        blendWithDry (block, amount);
}

void LiveMasterProcessor::runLoudnessMeter (const juce::AudioBuffer<float>& block,
                                            const BlockSettings& settings) noexcept
{
    // "Custom" or a missing meter stores the no-reading value, which loudnessCorrectionDb turns
    // into no correction.
    if (settings.outputTarget != 0 && loudnessMeter != nullptr)
        loudnessMeter->process (block, measuredLoudness);
    else
        measuredLoudness.store (LoudnessMeter::noReadingLufs);
}
