/*
 * Gathers peak, RMS and counts of NaN, infinite and subnormal samples over any number of buffers
 * or single samples fed through add, so the figures read at any time cover everything added so
 * far. NaN and infinite samples are counted, but they are kept out of peak and RMS. Subnormal
 * samples are flagged and still count toward the levels.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

// Level and sanity figures of a stream of audio, gathered block by block.
class SignalStats
{
public:
    // Reads only the first numChannels channels and numSamples samples of each, so both must lie
    // within the buffer's own sizes.
    void add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < numSamples; ++i)
                add (samples[i]);
        }
    }

    void add (float sample) noexcept
    {
        // Every sample raises count, including NaN and infinite ones, which finiteCount later
        // subtracts again.
        ++count;

        if (std::isnan (sample))
        {
            ++nans;
            return;
        }

        if (std::isinf (sample))
        {
            ++infs;
            return;
        }

        if (std::fpclassify (sample) == FP_SUBNORMAL)
            ++subnormals;

        const auto magnitude = std::abs (sample);
        peak = juce::jmax (peak, magnitude);
        // The squares are summed in double, so that a long stream of small samples keeps its
        // precision.
        sumOfSquares += (double) magnitude * (double) magnitude;
    }

    float getPeak() const noexcept { return peak; }
    double getRms() const noexcept
    {
        // Divides by the finite samples only; for example, 0.5 and a NaN give sqrt (0.25 / 1) =
        // 0.5, and with no finite sample the result is 0.
        return finiteCount() > 0 ? std::sqrt (sumOfSquares / (double) finiteCount()) : 0.0;
    }
    // A silent stream has a peak of 0, so it reads floorDb, -150 dB, rather than minus infinity.
    float getPeakDb() const noexcept { return juce::Decibels::gainToDecibels (peak, floorDb); }
    float getRmsDb() const noexcept { return juce::Decibels::gainToDecibels ((float) getRms(), floorDb); }

    juce::int64 getNumSamples() const noexcept { return count; }
    juce::int64 getNumNaNs() const noexcept { return nans; }
    juce::int64 getNumInfs() const noexcept { return infs; }
    juce::int64 getNumSubnormals() const noexcept { return subnormals; }
    bool isClean() const noexcept { return nans == 0 && infs == 0 && subnormals == 0; }

    static constexpr float floorDb = -150.0f;

private:
    juce::int64 finiteCount() const noexcept { return count - nans - infs; }

    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0, nans = 0, infs = 0, subnormals = 0;
};
