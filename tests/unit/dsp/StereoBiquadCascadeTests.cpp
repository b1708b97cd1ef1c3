#include "Noise.h"
#include "processor/dsp/StereoBiquad.h"
#include "processor/dsp/StereoBiquadCascade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    // Silence of both signs of zero from settled states, where a section's states carry the sign of
    // zero from one sample to the next into its output, then noise, then silence again.
    std::vector<float> signal (int seed)
    {
        std::vector<float> samples (600, -0.0f);

        for (size_t i = 0; i < samples.size(); i += 3)
            samples[i] = 0.0f;

        const auto noise = fixtures::noiseSamples (900, seed, 0.8f);
        samples.insert (samples.end(), noise.begin(), noise.end());
        samples.resize (2000, 0.0f);
        return samples;
    }
} // namespace

namespace
{
    // Runs of differing lengths, empty ones included, through the cascade and through its sections
    // one after another, with the next design every three runs.
    template <size_t numSections>
    void expectSameAsSections (const std::vector<std::array<Coefficients::Ptr, numSections>>& designs)
    {
        constexpr int runLengths[] { 0, 1, 7, 64, 3, 0, 128, 33 };
        const auto left = signal (11), right = signal (12);

        dsp::StereoBiquadCascade<numSections> cascade;
        std::array<dsp::StereoBiquad<float>, numSections> sections;

        for (size_t start = 0, run = 0; start < left.size(); ++run)
        {
            const auto& design = designs[(run / 3) % designs.size()];

            for (size_t k = 0; k < numSections; ++k)
            {
                cascade.setCoefficients (k, *design[k]);
                sections[k].setCoefficients (*design[k]);
            }

            const auto length = std::min ((size_t) runLengths[run % std::size (runLengths)], left.size() - start);
            std::vector<float> outLeft (left.begin() + (long) start, left.begin() + (long) (start + length));
            std::vector<float> outRight (right.begin() + (long) start, right.begin() + (long) (start + length));
            cascade.process (outLeft.data(), outRight.data(), (int) length);

            for (size_t i = 0; i < length; ++i)
            {
                float frame[2] { left[start + i], right[start + i] };

                for (auto& section : sections)
                    section.processFrame (frame);

                ASSERT_EQ (bitsOf (outLeft[i]), bitsOf (frame[0])) << start + i;
                ASSERT_EQ (bitsOf (outRight[i]), bitsOf (frame[1])) << start + i;
            }

            start += length;
        }
    }
} // namespace

TEST (StereoBiquadCascade, ComputesBitForBitWhatItsSectionsComputeOneAfterAnother)
{
    constexpr double rate = 48000.0;

    expectSameAsSections<3> ({
        { Coefficients::makeHighPass (rate, 90.0, 0.707), Coefficients::makePeakFilter (rate, 2200.0, 0.9f, 1.6f),
          Coefficients::makeHighShelf (rate, 8000.0, 0.76f, 0.6f) },
        { Coefficients::makeLowShelf (rate, 120.0, 0.75f, 2.0f),
          Coefficients::makePeakFilter (rate, 1250.0, 0.9f, 0.3f),
          Coefficients::makeHighShelf (rate, 6200.0, 0.72f, 1.9f) },
        { Coefficients::makeLowPass (rate, 300.0, 4.0), Coefficients::makeBandPass (rate, 5000.0, 12.0),
          Coefficients::makeNotch (rate, 60.0, 0.5) },
    });

    // A pole pair above a quarter of the rate: from settled states, silence of both signs of zero
    // then brings a -0 out of this section that the next would hide.
    expectSameAsSections<1> ({ { Coefficients::makeHighPass (rate, 15000.0, 0.707) },
                               { Coefficients::makePeakFilter (rate, 14000.0, 0.9f, 0.5f) } });
}
