#pragma once

#include "processor/dsp/Dynamics.h"
#include "processor/dsp/StereoBiquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace dsp
{
    // Every setting of the three-band section for one block. Bands are indexed low, mid, high.
    struct MultibandSettings
    {
        float lowCrossoverHz = 0.0f, highCrossoverHz = 0.0f;
        float attackMs[3] {}, releaseMs[3] {}, ratios[3] {}, thresholdsDb[3] {};
        float limiterThresholdsDb[3] {}, limiterReleasesMs[3] {};
        float bandGains[3] {};
    };

    // Splits the signal into a low, a mid and a high band, compresses and then limits each band on its
    // own, and sums the bands back with a gain per band.
    class MultibandDynamics
    {
    public:
        // The crossovers until the first update.
        static constexpr float defaultLowCrossoverHz = 160.0f, defaultHighCrossoverHz = 2900.0f;

        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset();
        void update (const MultibandSettings& settings);
        void process (juce::AudioBuffer<float>& buffer) noexcept;

        double sampleRate = 44100.0;

        // Low-pass 1, high-pass 1, low-pass 2, high-pass 2, each for both channels, with the designs
        // they were given. They run in double precision: at 160 Hz a float biquad's rounding noise lies
        // only about 90 dB below the signal, so two inputs that differ in their last bit would leave the
        // split differing by 1e-4.
        std::array<StereoBiquad<double>, 4> crossoverFilters;
        std::array<juce::dsp::IIR::Coefficients<double>, 4> crossoverDesigns;
        std::array<Compressor, 3> bandCompressors;
        std::array<Limiter, 3> bandLimiters;
        std::array<juce::AudioBuffer<float>, 3> bandBuffers;
        float bandGains[3] { 1.0f, 1.0f, 1.0f };

    private:
        void designCrossovers (float lowHz, float highHz);

        float designedLowHz = 0.0f, designedHighHz = 0.0f;

        // The limiters' settings as last given: each limiter setting works out its makeup with a
        // power, and almost every block brings the same ones again.
        float limiterThresholdsGiven[3] {}, limiterReleasesGiven[3] {};
        bool limitersSet = false;
    };
} // namespace dsp
