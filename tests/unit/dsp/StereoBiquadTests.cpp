/*
 * Checks StereoBiquad against the framework's IIR filter, with one framework filter per channel,
 * demanding exactly equal samples whether a frame is processed whole or one channel at a time.
 * With SSE2 it also checks that the lanes taken out with getLanes and handed back with setLanes
 * give the same samples and leave the same states as frame processing. Two noise seeds make the
 * channels differ, so a mixed-up channel state would show.
 */
#include "Noise.h"
#include "processor/dsp/StereoBiquad.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<float> noise (int numSamples, int seed)
    {
        return fixtures::noiseSamples (numSamples, seed, 0.8f);
    }
} // namespace

TEST (StereoBiquad, MatchesAPairOfFrameworkFiltersFrameByFrameAndSampleBySample)
{
    constexpr double rate = 48000.0;
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 9800.0, 0.707);
    const auto left = noise (4096, 5), right = noise (4096, 6);

    // One framework filter per channel, because each keeps the state of one channel only.
    juce::dsp::IIR::Filter<float> theirs[2] { juce::dsp::IIR::Filter<float> (coefficients),
                                              juce::dsp::IIR::Filter<float> (coefficients) };
    // Separate instances for the two paths, so that neither one's state runs ahead of the other's.
    dsp::StereoBiquad<float> byFrame, bySample;
    byFrame.setCoefficients (*coefficients);
    bySample.setCoefficients (*coefficients);

    for (size_t i = 0; i < left.size(); ++i)
    {
        float frame[2] { left[i], right[i] };
        byFrame.processFrame (frame);
        const auto expectedLeft = theirs[0].processSample (left[i]);
        const auto expectedRight = theirs[1].processSample (right[i]);
        // ASSERT_EQ on floats demands exact equality, not closeness, so both sides must do the
        // same arithmetic in the same order.
        ASSERT_EQ (frame[0], expectedLeft) << i;
        ASSERT_EQ (frame[1], expectedRight) << i;
        // The first argument picks the channel, 0 left and 1 right, so bySample has to keep each
        // channel's state apart.
        ASSERT_EQ (bySample.processSample (0, left[i]), expectedLeft) << i;
        ASSERT_EQ (bySample.processSample (1, right[i]), expectedRight) << i;
    }
}

#if LIVEMASTER_SSE2
namespace
{
    // Runs a design through StereoBiquad<Sample> frame by frame and as lanes, block by block with the
    // states handed back in between, and expects the same samples and the same states.
    template <typename Sample>
    void expectLanesMatchFrames (const juce::dsp::IIR::Coefficients<Sample>& design)
    {
        const auto left = noise (3000, 7), right = noise (3000, 8);
        dsp::StereoBiquad<Sample> byFrame, byLanes;
        byFrame.setCoefficients (design);
        byLanes.setCoefficients (design);

        for (size_t start = 0; start < left.size(); start += 100)
        {
            // A copy of the states, taken at the start of each 100-sample block; byLanes itself
            // does not advance inside the block. With 3000 samples that makes 30 copies and 30
            // hand-backs.
            auto lanes = byLanes.getLanes();

            for (auto i = start; i < start + 100; ++i)
            {
                Sample frame[2] { (Sample) left[i], (Sample) right[i] };
                // Loaded before processFrame, which overwrites frame in place with its output.
                const auto in = dsp::lanes::loadPair (frame);
                byFrame.processFrame (frame);

                Sample out[2] {};
                dsp::lanes::storePair (out, lanes.process (in));
                ASSERT_EQ (out[0], frame[0]) << i;
                ASSERT_EQ (out[1], frame[1]) << i;
            }

            // Without this hand-back the next block's copy would restart from stale states and
            // drift from byFrame.
            byLanes.setLanes (lanes);
        }

        // The states handed back carry on exactly where the frames' are.
        Sample a[2] { 0.25, -0.5 }, b[2] { 0.25, -0.5 };
        // One frame more through each: equal outputs show that the states handed back equal those
        // of the frame path.
        byFrame.processFrame (a);
        byLanes.processFrame (b);
        EXPECT_EQ (a[0], b[0]);
        EXPECT_EQ (a[1], b[1]);
    }
} // namespace

TEST (StereoBiquad, LanesComputeExactlyWhatFramesCompute)
{
    constexpr double rate = 48000.0;
    expectLanesMatchFrames (*juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 1500.0, 0.707, 1.58));
    // A float and a double design, so both sample types of the lanes are exercised.
    expectLanesMatchFrames (*juce::dsp::IIR::Coefficients<double>::makeLowPass (rate, 160.0, 0.707));
}
#endif
