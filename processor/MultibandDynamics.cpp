/*
 * Three-band dynamics: two crossovers split the signal into low, mid and high bands, each band is
 * compressed and then limited, and the bands are summed again with per-band gains.
 * makeMultibandSettings derives every band setting from the macro values and modes. update applies
 * those settings each block and redesigns the crossovers only when voice mode moves their
 * frequencies, and process performs the split, the dynamics and the sum. prepare must run first,
 * since it sets the rate, designs the filters and sizes the band buffers.
 */
#include "processor/MultibandDynamics.h"

namespace
{
    constexpr double crossoverQ = 0.707;
    constexpr size_t numBands = 3;
    constexpr float defaultLowCrossoverHz = 160.0f, defaultHighCrossoverHz = 2900.0f;

} // namespace

MultibandSettings makeMultibandSettings (float loudness, float smart, float beast, float sub, float detail, float smack,
                                         float air, bool voiceMode, bool stageVenue, int limiterSpeed) noexcept
{
    const auto v = voiceMode;
    // Beast drives the ratios at 0.62 of its value in voice mode and at 1.1 times its value
    // otherwise.
    const auto bm = beast * (v ? 0.62f : 1.1f);

    MultibandSettings s;
    s.lowCrossoverHz = v ? 180.0f : defaultLowCrossoverHz;
    s.highCrossoverHz = v ? 3200.0f : defaultHighCrossoverHz;

    // With loudness 0.5 and the other inputs at 0, the ratios come out as 1.80, 2.21 and 2.40, and
    // the thresholds below as −20.4, −19.25 and −18 dB.
    s.ratios[0] = juce::jlimit (1.18f, 3.6f, 1.34f + 0.92f * loudness + 0.38f * bm);
    s.ratios[1] = juce::jlimit (1.16f, 4.4f, 1.55f + 1.32f * loudness + 0.82f * smart + 0.48f * bm + 0.22f * smack);
    s.ratios[2] = juce::jlimit (1.2f, 5.4f, 1.6f + 1.6f * loudness + 1.3f * smart + 0.9f * detail);

    s.attackMs[0] = v ? 28.0f : 32.0f;
    // Outside voice mode, smack shortens the mid-band attack from 16 ms down to 5.5 ms at a value
    // of 1.
    s.attackMs[1] = v ? 12.0f : 16.0f - 10.5f * smack;
    s.attackMs[2] = v ? 4.2f : 2.4f;
    s.releaseMs[0] = stageVenue ? 128.0f : 156.0f;
    s.releaseMs[1] = stageVenue ? 92.0f : 110.0f;
    s.releaseMs[2] = 72.0f;
    s.thresholdsDb[0] = 7.2f * loudness - 24.0f;
    s.thresholdsDb[1] = 11.5f * loudness - 25.0f;
    s.thresholdsDb[2] = 12.0f * loudness - 24.0f;

    // Speed 1 gives a −1.8 dB ceiling, speed 2 gives −2.8 dB, and any other value gives −1.0 dB.
    // The low band's limiter sits 0.8 dB below the ceiling and the high band's 0.4 dB below it.
    const auto ceiling = limiterSpeed == 1 ? -1.8f : (limiterSpeed == 2 ? -2.8f : -1.0f);
    s.limiterThresholdsDb[0] = ceiling - 0.8f;
    s.limiterThresholdsDb[1] = ceiling;
    s.limiterThresholdsDb[2] = ceiling - 0.4f;
    // Sub is clamped, so the low band's limiter release stays within 70..140 ms.
    s.limiterReleasesMs[0] = 70.0f + 70.0f * juce::jlimit (0.0f, 1.0f, sub);
    s.limiterReleasesMs[1] = 50.0f;
    s.limiterReleasesMs[2] = 45.0f;

    if (v)
    {
        // The band gains are not clamped: outside voice mode, sub and beast at 1 give the low band
        // a gain of 1.64.
        s.bandGains[0] = 1.0f + 0.2f * sub;
        s.bandGains[1] = 1.0f + 0.18f * detail + 0.04f * beast;
        s.bandGains[2] = 1.0f + 0.16f * detail + 0.1f * air;
    }
    else
    {
        s.bandGains[0] = 1.0f + 0.46f * sub + 0.18f * beast;
        s.bandGains[1] = 1.0f + 0.34f * detail + 0.34f * smack + 0.1f * beast;
        s.bandGains[2] = 1.0f + 0.28f * detail + 0.16f * smart + 0.15f * air + 0.04f * beast;
    }

    return s;
}

void MultibandDynamics::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    // The first design sizes each design's storage; later ones (from update, when voice mode
    // changes) rewrite its values in place, so the audio thread never allocates.
    designCrossovers (defaultLowCrossoverHz, defaultHighCrossoverHz);
    reset();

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
    // At a 6 kHz rate the limit is 2880 Hz, so the 2900 Hz high crossover is designed at 2880 Hz.
    const auto low = juce::jmin ((double) lowHz, nyquistLimit), high = juce::jmin ((double) highHz, nyquistLimit);

    using Arrays = juce::dsp::IIR::ArrayCoefficients<double>;
    // process relies on this order: designs 0 and 1 split at the low crossover, and 2 and 3 at the
    // high one.
    crossoverDesigns[0] = Arrays::makeLowPass (sampleRate, low, crossoverQ);
    crossoverDesigns[1] = Arrays::makeHighPass (sampleRate, low, crossoverQ);
    crossoverDesigns[2] = Arrays::makeLowPass (sampleRate, high, crossoverQ);
    crossoverDesigns[3] = Arrays::makeHighPass (sampleRate, high, crossoverQ);

    for (size_t i = 0; i < crossoverFilters.size(); ++i)
        crossoverFilters[i].setCoefficients (crossoverDesigns[i]);

    // The requested, unclamped frequencies are stored, so update's comparison against the settings
    // stays equal and does not trigger a redesign every block.
    designedLowHz = lowHz;
    designedHighHz = highHz;
}

void MultibandDynamics::update (float loudness, float smart, float beast, float sub, float detail, float smack,
                                float air, bool voiceMode, bool stageVenue, int limiterSpeed)
{
    const auto s =
        makeMultibandSettings (loudness, smart, beast, sub, detail, smack, air, voiceMode, stageVenue, limiterSpeed);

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
        bandLimiters[band].setThreshold (s.limiterThresholdsDb[band]);

    for (size_t band = 0; band < numBands; ++band)
    {
        bandLimiters[band].setRelease (s.limiterReleasesMs[band]);
        bandGains[band] = s.bandGains[band];
    }
}

void MultibandDynamics::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    if (n <= 0 || buffer.getNumChannels() == 0)
        return;

    // With avoidReallocating set, setSize keeps the existing allocation when the new block is no
    // larger, so the usual case resizes without allocating.
    for (auto& band : bandBuffers)
        if (band.getNumChannels() != 2 || band.getNumSamples() != n)
            band.setSize (2, n, false, false, true);

    // A one-channel buffer feeds its only channel to both sides' filters.
    const auto stereo = buffer.getNumChannels() > 1;
    const float* input[2] { buffer.getReadPointer (0), buffer.getReadPointer (stereo ? 1 : 0) };

    // Both channels side by side, the four filters' states kept in registers for the run.
    auto lowPass1 = crossoverFilters[0], highPass1 = crossoverFilters[1];
    // The copies carry the filter state through the loop, and the write-back after the loop lets
    // the next block continue where this one ended.
    auto lowPass2 = crossoverFilters[2], highPass2 = crossoverFilters[3];
    float* bandOut[3][2] { { bandBuffers[0].getWritePointer (0), bandBuffers[0].getWritePointer (1) },
                           { bandBuffers[1].getWritePointer (0), bandBuffers[1].getWritePointer (1) },
                           { bandBuffers[2].getWritePointer (0), bandBuffers[2].getWritePointer (1) } };

    for (int i = 0; i < n; ++i)
    {
        double lows[2] { (double) input[0][i], (double) input[1][i] };
        // The low band is the low-passed input. rests is high-passed at the low crossover and then
        // split at the high crossover into mids (low-passed) and the high band (high-passed
        // twice).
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
    // Compression runs over all three bands before any limiting, and each stage processes the
    // bands side by side.
    FastCompressor::processSideBySide<numBands> ({ &bandCompressors[0], &bandCompressors[1], &bandCompressors[2] },
                                                 bands, 2, n);
    FastLimiter::processSideBySide<numBands> ({ &bandLimiters[0], &bandLimiters[1], &bandLimiters[2] }, bands, 2, n);

    // For a mono buffer only channel 0 is written back, and the band signals computed for the
    // second side are discarded.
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
