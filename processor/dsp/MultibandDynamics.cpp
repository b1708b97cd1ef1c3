/*
 * Splits the signal into low, mid and high bands with two cascaded crossover stages, compresses
 * and then limits every band, and sums the bands back into the buffer with a gain each. prepare
 * designs the crossovers at the default frequencies, clears their state and sizes the per-band
 * buffers and dynamics. update redesigns the crossovers only when a frequency changes and hands
 * each band its compressor, limiter and gain settings. process then runs the split, the
 * compressors, the limiters and the weighted sum in that order. The crossover states carry over
 * from one call to the next, and reset clears only those.
 */
#include "processor/dsp/MultibandDynamics.h"

namespace dsp
{
    namespace
    {
        // A Q of about 1/sqrt(2) gives every low-pass and high-pass a second-order Butterworth
        // response.
        constexpr double crossoverQ = 0.707;
        constexpr size_t numBands = 3;

        using Crossover = StereoBiquad<double>;

        // The four crossover filters over a run of samples: both bands of the first split from the input,
        // the upper one split again into mid and high. Each filter's two channels step side by side.
        void splitBands (std::array<Crossover, 4>& filters, const float* const (&input)[2], float* const (&bands)[3][2],
                         int numSamples) noexcept
        {
#if LIVEMASTER_SSE2
            using namespace lanes;
            // Narrows a two-lane frame to floats and writes its left lane to channel 0 and its
            // right lane to channel 1 of the band at sample i.
            const auto store = [] (float* const(&band)[2], int i, Doubles frame) noexcept
            {
                const auto floats = toFloats (frame);
                band[0][i] = lanes::left (floats);
                band[1][i] = lanes::right (floats);
            };

            // Working copies of the four filter states as vector lanes; without the setLanes calls
            // after the loop the next call would resume from stale states.
            auto lowPass1 = filters[0].getLanes(), highPass1 = filters[1].getLanes();
            auto lowPass2 = filters[2].getLanes(), highPass2 = filters[3].getLanes();

            for (int i = 0; i < numSamples; ++i)
            {
                const auto in = toDoubles (pair (input[0][i], input[1][i]));
                const auto low = lowPass1.process (in);
                // Both first-stage filters read the same input, so low is the low-pass of the
                // input, while mid and high are the second split of the high-passed rest.
                const auto rest = highPass1.process (in);
                const auto mid = lowPass2.process (rest);
                const auto high = highPass2.process (rest);
                store (bands[0], i, low);
                store (bands[1], i, mid);
                store (bands[2], i, high);
            }

            filters[0].setLanes (lowPass1);
            filters[1].setLanes (highPass1);
            filters[2].setLanes (lowPass2);
            filters[3].setLanes (highPass2);
#else
            for (int i = 0; i < numSamples; ++i)
            {
                // lows and rests both start as the input frame and are filtered in place. mids
                // must copy rests after high-pass 1 and before high-pass 2 overwrites rests with
                // the high band.
                double lows[2] { (double) input[0][i], (double) input[1][i] };
                double rests[2] { lows[0], lows[1] };
                filters[0].processFrame (lows);
                filters[1].processFrame (rests);
                double mids[2] { rests[0], rests[1] };
                filters[2].processFrame (mids);
                filters[3].processFrame (rests);

                for (int c = 0; c < 2; ++c)
                {
                    bands[0][c][i] = (float) lows[c];
                    bands[1][c][i] = (float) mids[c];
                    bands[2][c][i] = (float) rests[c];
                }
            }
#endif
        }
    } // namespace

    void MultibandDynamics::prepare (const juce::dsp::ProcessSpec& processSpec)
    {
        sampleRate = processSpec.sampleRate;
        const auto maximumBlockSize = (int) processSpec.maximumBlockSize;

        // The first design sizes each design's storage; later ones (from update, when voice mode
        // changes) rewrite its values in place, so the audio thread never allocates.
        designCrossovers (defaultLowCrossoverHz, defaultHighCrossoverHz);
        // The new designs start from zeroed states rather than from whatever the last run left.
        reset();
        // Forces the next update to pass every limiter threshold and release on, even ones equal
        // to the values remembered from before.
        limitersSet = false;

        // The bands are always stereo, so the dynamics are prepared for two channels and at least
        // one sample.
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
        // Example: at 6000 Hz the limit is 2880 Hz, so a 2900 Hz high crossover is designed at
        // 2880 Hz.
        const auto low = juce::jmin ((double) lowHz, nyquistLimit), high = juce::jmin ((double) highHz, nyquistLimit);

        using Arrays = juce::dsp::IIR::ArrayCoefficients<double>;
        crossoverDesigns[0] = Arrays::makeLowPass (sampleRate, low, crossoverQ);
        crossoverDesigns[1] = Arrays::makeHighPass (sampleRate, low, crossoverQ);
        crossoverDesigns[2] = Arrays::makeLowPass (sampleRate, high, crossoverQ);
        crossoverDesigns[3] = Arrays::makeHighPass (sampleRate, high, crossoverQ);

        for (size_t i = 0; i < crossoverFilters.size(); ++i)
            crossoverFilters[i].setCoefficients (crossoverDesigns[i]);

        // The requested frequencies are stored, not the limited ones, so update's comparison still
        // matches on later blocks and does not redesign every time.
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
            // The compressor settings are passed on every call, whether or not they changed.
            compressor.setAttack (s.attackMs[band]);
            compressor.setRelease (s.releaseMs[band]);
            compressor.setRatio (s.ratios[band]);
            compressor.setThreshold (s.thresholdsDb[band]);
        }

        for (size_t band = 0; band < numBands; ++band)
        {
            // A limiter setter runs only on the first update or when its value differs from the
            // one last given.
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

        // Band buffers are resized whenever the block length changes. avoidReallocating is set, so
        // a block within the prepared size reuses the existing storage.
        for (auto& band : bandBuffers)
            if (band.getNumChannels() != 2 || band.getNumSamples() != n)
                band.setSize (2, n, false, false, true);

        // A one-channel buffer feeds its only channel to both sides' filters.
        const auto stereo = buffer.getNumChannels() > 1;
        // A mono buffer reads channel 0 for both sides.
        const float* input[2] { buffer.getReadPointer (0), buffer.getReadPointer (stereo ? 1 : 0) };

        float* const bandOut[3][2] { { bandBuffers[0].getWritePointer (0), bandBuffers[0].getWritePointer (1) },
                                     { bandBuffers[1].getWritePointer (0), bandBuffers[1].getWritePointer (1) },
                                     { bandBuffers[2].getWritePointer (0), bandBuffers[2].getWritePointer (1) } };
        splitBands (crossoverFilters, input, bandOut, n);

        // The bands run side by side, with the result of compressing and limiting one band after another.
        const std::array<float* const*, numBands> bands { bandBuffers[0].getArrayOfWritePointers(),
                                                          bandBuffers[1].getArrayOfWritePointers(),
                                                          bandBuffers[2].getArrayOfWritePointers() };
        // All three compressors finish the whole block before any limiter starts, so each limiter
        // sees its band already compressed.
        Compressor::processSideBySide<numBands> ({ &bandCompressors[0], &bandCompressors[1], &bandCompressors[2] },
                                                 bands, 2, n);
        Limiter::processSideBySide<numBands> ({ &bandLimiters[0], &bandLimiters[1], &bandLimiters[2] }, bands, 2, n);

        // With a mono buffer only channel 0 is written back; the right half of each band is
        // computed and then left unused.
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
