#include "processor/dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp
{
    namespace
    {
        constexpr float blockSeconds = 0.4f;
        constexpr float highPassHz = 38.0f, highPassQ = 0.5f;
        constexpr float shelfHz = 1500.0f, shelfQ = 0.707f;
        const float shelfGain = std::pow (10.0f, 0.2f);
        constexpr float loudnessOffset = 0.691f;
        constexpr double powerFloor = 1.0e-12;
        constexpr float relativeGateLu = 10.0f;

        // The framework's designs expect frequencies below Nyquist, which an unusually low rate would
        // put the fixed K-weighting frequencies above.
        float belowNyquistAt (double rate, float frequency)
        {
            return juce::jmin (frequency, 0.48f * (float) rate);
        }

        double toPower (float loudness)
        {
            return std::pow (10.0, (double) (loudness + loudnessOffset) / 10.0);
        }

        double toLoudness (double power)
        {
            return 10.0 * std::log10 (juce::jmax (power, powerFloor)) - loudnessOffset;
        }
    } // namespace

    void LoudnessMeter::prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        blockSamples = juce::jmax (1, juce::roundToInt ((float) sampleRate * blockSeconds));
        blockSum = 0.0;
        blockCount = 0;
        historyWriteIndex = 0;
        historyCount = 0;
        std::fill (std::begin (history), std::end (history), noReadingLufs);

        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        highPass.setCoefficients (
            *Coefficients::makeHighPass (sampleRate, belowNyquistAt (sampleRate, highPassHz), highPassQ));
        shelf.setCoefficients (
            *Coefficients::makeHighShelf (sampleRate, belowNyquistAt (sampleRate, shelfHz), shelfQ, shelfGain));
        highPass.reset();
        shelf.reset();
    }

    void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer, std::atomic<float>& loudnessOut) noexcept
    {
        const auto numSamples = buffer.getNumSamples();

        if (numSamples <= 0 || buffer.getNumChannels() <= 0)
            return;

        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left;

        for (int start = 0; start < numSamples;)
        {
            const auto end = start + juce::jmin (numSamples - start, blockSamples - blockCount);

            auto sum = blockSum;

#if LIVEMASTER_SSE2
            // Both channels in the lanes of one vector, the same operations lane by lane.
            using namespace lanes;
            auto stage1 = highPass.getLanes();
            auto stage2 = shelf.getLanes();

            for (int i = start; i < end; ++i)
            {
                const auto k = toDoubles (stage2.process (stage1.process (pair (left[i], right[i]))));
                const auto squares = mul (k, k);
                sum += _mm_cvtsd_f64 (_mm_add_sd (squares, _mm_unpackhi_pd (squares, squares))) * 0.5;
            }

            highPass.setLanes (stage1);
            shelf.setLanes (stage2);
#else
            // Local copies keep the filter states in registers: the input could alias them otherwise.
            auto stage1 = highPass;
            auto stage2 = shelf;

            for (int i = start; i < end; ++i)
            {
                float k[2] { left[i], right[i] };
                stage1.processFrame (k);
                stage2.processFrame (k);
                sum += ((double) k[0] * k[0] + (double) k[1] * k[1]) * 0.5;
            }

            highPass = stage1;
            shelf = stage2;
#endif
            blockSum = sum;
            blockCount += end - start;
            start = end;

            if (blockCount >= blockSamples)
                completeBlock (loudnessOut);
        }
    }

    void LoudnessMeter::completeBlock (std::atomic<float>& loudnessOut) noexcept
    {
        const auto meanSquare = juce::jmax (blockSum / blockCount, powerFloor);
        const auto loudness = 10.0f * std::log10 ((float) meanSquare) - loudnessOffset;
        blockSum = 0.0;
        blockCount = 0;

        // A NaN or an overflow in the block would otherwise stay in the filters and the ring for minutes
        // and steer the output gain with it: the block is dropped and the filters start again.
        if (! std::isfinite (loudness))
        {
            highPass.reset();
            shelf.reset();
            return;
        }

        history[historyWriteIndex] = loudness;
        historyPower[historyWriteIndex] = toPower (loudness);
        historyWriteIndex = (historyWriteIndex + 1) % historySize;
        historyCount = juce::jmin (historyCount + 1, historySize);
        loudnessOut.exchange (getGatedLoudness());
    }

    float LoudnessMeter::getGatedLoudness() const noexcept
    {
        // Power mean, in LUFS, of the stored blocks above the absolute gate and at or above the
        // threshold, summed in slot order; passed tells how many counted.
        const auto gatedMean = [this] (float threshold, int& passed)
        {
            double sum = 0.0;
            passed = 0;

            for (int i = 0; i < historyCount; ++i)
                if (history[i] > noReadingLufs && history[i] >= threshold)
                {
                    sum += historyPower[i];
                    ++passed;
                }

            return passed > 0 ? toLoudness (sum / passed) : (double) noReadingLufs;
        };

        int passed = 0;
        const auto ungated = gatedMean (-std::numeric_limits<float>::infinity(), passed);

        if (passed == 0)
            return noReadingLufs;

        return (float) gatedMean ((float) ungated - relativeGateLu, passed);
    }
} // namespace dsp
