#include "processor/dsp/MultibandDynamics.h"

namespace dsp
{
    namespace
    {
        constexpr double crossoverQ = 0.707;
        constexpr size_t numBands = 3;
    } // namespace

    void MultibandDynamics::prepare (const juce::dsp::ProcessSpec& processSpec)
    {
        sampleRate = processSpec.sampleRate;
        const auto maximumBlockSize = (int) processSpec.maximumBlockSize;

        // The first design sizes each design's storage; later ones (from update, when voice mode
        // changes) rewrite its values in place, so the audio thread never allocates.
        designCrossovers (defaultLowCrossoverHz, defaultHighCrossoverHz);
        reset();
        limitersSet = false;

        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

        for (size_t band = 0; band < numBands; ++band)
        {
            bandCompressors[band].prepare (spec);
            bandLimiters[band].prepare (spec);
            bandBuffers[band].setSize (2, juce::jmax (0, maximumBlockSize));
        }
    }

    void MultibandDynamics::reset()
    {
        for (auto& filter : crossoverFilters)
            filter.reset();
    }

    void MultibandDynamics::designCrossovers (float lowHz, float highHz)
    {
        // The designs expect frequencies below Nyquist, which only an unusually low rate would break.
        const auto nyquistLimit = 0.48 * sampleRate;
        const auto low = juce::jmin ((double) lowHz, nyquistLimit), high = juce::jmin ((double) highHz, nyquistLimit);

        using Arrays = juce::dsp::IIR::ArrayCoefficients<double>;
        crossoverDesigns[0] = Arrays::makeLowPass (sampleRate, low, crossoverQ);
        crossoverDesigns[1] = Arrays::makeHighPass (sampleRate, low, crossoverQ);
        crossoverDesigns[2] = Arrays::makeLowPass (sampleRate, high, crossoverQ);
        crossoverDesigns[3] = Arrays::makeHighPass (sampleRate, high, crossoverQ);

        for (size_t i = 0; i < crossoverFilters.size(); ++i)
            crossoverFilters[i].setCoefficients (crossoverDesigns[i]);

        designedLowHz = lowHz;
        designedHighHz = highHz;
    }

    void MultibandDynamics::update (const MultibandSettings& s)
    {
        // The designs depend only on voice mode and the rate, so most blocks keep the ones they have.
        if (s.lowCrossoverHz != designedLowHz || s.highCrossoverHz != designedHighHz)
            designCrossovers (s.lowCrossoverHz, s.highCrossoverHz);

        for (size_t band = 0; band < numBands; ++band)
        {
            auto& compressor = bandCompressors[band];
            compressor.setAttack (s.attackMs[band]);
            compressor.setRelease (s.releaseMs[band]);
            compressor.setRatio (s.ratios[band]);
            compressor.setThreshold (s.thresholdsDb[band]);
        }

        for (size_t band = 0; band < numBands; ++band)
        {
            if (! limitersSet || s.limiterThresholdsDb[band] != limiterThresholdsGiven[band])
                bandLimiters[band].setThreshold (s.limiterThresholdsDb[band]);

            limiterThresholdsGiven[band] = s.limiterThresholdsDb[band];
        }

        for (size_t band = 0; band < numBands; ++band)
        {
            if (! limitersSet || s.limiterReleasesMs[band] != limiterReleasesGiven[band])
                bandLimiters[band].setRelease (s.limiterReleasesMs[band]);

            limiterReleasesGiven[band] = s.limiterReleasesMs[band];
            bandGains[band] = s.bandGains[band];
        }

        limitersSet = true;
    }

    void MultibandDynamics::process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto n = buffer.getNumSamples();

        if (n <= 0 || buffer.getNumChannels() == 0)
            return;

        for (auto& band : bandBuffers)
            if (band.getNumChannels() != 2 || band.getNumSamples() != n)
                band.setSize (2, n, false, false, true);

        // A one-channel buffer feeds its only channel to both sides' filters.
        const auto stereo = buffer.getNumChannels() > 1;
        const float* input[2] { buffer.getReadPointer (0), buffer.getReadPointer (stereo ? 1 : 0) };

        // Both channels side by side, the four filters' states kept in registers for the run.
        auto lowPass1 = crossoverFilters[0], highPass1 = crossoverFilters[1];
        auto lowPass2 = crossoverFilters[2], highPass2 = crossoverFilters[3];
        float* bandOut[3][2] { { bandBuffers[0].getWritePointer (0), bandBuffers[0].getWritePointer (1) },
                               { bandBuffers[1].getWritePointer (0), bandBuffers[1].getWritePointer (1) },
                               { bandBuffers[2].getWritePointer (0), bandBuffers[2].getWritePointer (1) } };

        for (int i = 0; i < n; ++i)
        {
            double lows[2] { (double) input[0][i], (double) input[1][i] };
            double rests[2] { lows[0], lows[1] };
            lowPass1.processFrame (lows);
            highPass1.processFrame (rests);
            double mids[2] { rests[0], rests[1] };
            lowPass2.processFrame (mids);
            highPass2.processFrame (rests);

            for (int c = 0; c < 2; ++c)
            {
                bandOut[0][c][i] = (float) lows[c];
                bandOut[1][c][i] = (float) mids[c];
                bandOut[2][c][i] = (float) rests[c];
            }
        }

        crossoverFilters = { lowPass1, highPass1, lowPass2, highPass2 };

        // The bands run side by side, with the result of compressing and limiting one band after another.
        const std::array<float* const*, numBands> bands { bandBuffers[0].getArrayOfWritePointers(),
                                                          bandBuffers[1].getArrayOfWritePointers(),
                                                          bandBuffers[2].getArrayOfWritePointers() };
        Compressor::processSideBySide<numBands> ({ &bandCompressors[0], &bandCompressors[1], &bandCompressors[2] },
                                                 bands, 2, n);
        Limiter::processSideBySide<numBands> ({ &bandLimiters[0], &bandLimiters[1], &bandLimiters[2] }, bands, 2, n);

        for (int channel = 0; channel < (stereo ? 2 : 1); ++channel)
        {
            auto* out = buffer.getWritePointer (channel);
            const auto* low = bandBuffers[0].getReadPointer (channel);
            const auto* mid = bandBuffers[1].getReadPointer (channel);
            const auto* high = bandBuffers[2].getReadPointer (channel);

            for (int i = 0; i < n; ++i)
                out[i] = bandGains[0] * low[i] + bandGains[1] * mid[i] + bandGains[2] * high[i];
        }
    }
} // namespace dsp
