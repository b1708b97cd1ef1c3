// The shipped chain, with its fast math, against the same chain computed with the standard
// library's tanh, exp, pow and logarithms everywhere (this binary's copy of the processor is built
// with LIVEMASTER_EXACT_MATH). The bundle is loaded as a host loads it; the reference runs
// in-process. Both render the bench's scenarios on the demo pattern.

#include "BenchScenarios.h"
#include "HostTestSupport.h"
#include "processor/LiveMasterProcessor.h"

#include <cmath>

using namespace hosttest;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr double renderSeconds = 8.0;

    // -100 dBFS: far below anything audible, far above float rounding of the chain's samples.
    constexpr double allowedPeakDifference = 1.0e-5;

    class ExactMathReference : public ::testing::TestWithParam<size_t>
    {
    };

    // Sets a parameter to a plain value on the reference and to the same normalised value on the
    // hosted bundle, whose parameters come in the same order.
    ::testing::AssertionResult setBoth (LiveMasterProcessor& reference, HostedPlugin& plugin,
                                        const bench::Setting& setting)
    {
        auto* ours = reference.parameters.getParameter (setting.parameterID);

        if (ours == nullptr)
            return ::testing::AssertionFailure() << "no parameter " << setting.parameterID;

        auto* theirs = findPluginParameter (plugin, ours->getName (128));

        if (theirs == nullptr)
            return ::testing::AssertionFailure() << "the bundle has no parameter " << ours->getName (128);

        const auto normalised = ours->convertTo0to1 (setting.plainValue);
        ours->setValueNotifyingHost (normalised);
        theirs->beginChangeGesture();
        theirs->setValueNotifyingHost (normalised);
        theirs->endChangeGesture();
        return ::testing::AssertionSuccess();
    }

    // Requests a calibration and an analysis on both whenever the run is not under way; both see
    // the same blocks, so both start their runs in the same block.
    void keepMeasuring (LiveMasterProcessor& reference, HostedPlugin& plugin)
    {
        auto* measurements = plugin.getMeasurements();
        ASSERT_NE (measurements, nullptr);
        MeasurementStatus status {};
        ASSERT_EQ (measurements->getStatus (&status), Steinberg::kResultOk);
        ASSERT_EQ (status.calibrating != 0, reference.isCalibrating());
        ASSERT_EQ (status.analyzing != 0, reference.isAnalyzing());

        if (! reference.isCalibrating())
        {
            reference.requestCalibration();
            measurements->requestCalibration();
        }

        if (! reference.isAnalyzing())
        {
            reference.requestAnalysis();
            measurements->requestAnalysis();
        }
    }
} // namespace

TEST_P (ExactMathReference, ShippedChainStaysWithin1e5OfIt)
{
    const auto& scenario = bench::scenarios()[GetParam()];
    SCOPED_TRACE (scenario.name);

    if (scenario.dependsOnKernelHandOver)
        GTEST_SKIP() << "run live, the output depends on when the designer thread hands a kernel over";

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    LiveMasterProcessor reference;

    for (const auto& setting : scenario.settings)
        ASSERT_TRUE (setBoth (reference, *plugin, setting));

    reference.prepareToPlay (sampleRate, blockSize);
    plugin->prepare (sampleRate, blockSize);

    const auto pattern = demo::makeBeatboxPattern (sampleRate);
    const auto totalBlocks = (int) (renderSeconds * sampleRate / blockSize);
    juce::AudioBuffer<float> fast (plugin->getNumBufferChannels(), blockSize), exact (2, blockSize);
    juce::MidiBuffer midi;
    double largestDifference = 0.0, peak = 0.0;
    int readPosition = 0;

    for (int b = 0; b < totalBlocks; ++b)
    {
        bench::Setting change {};

        if (scenario.automate != nullptr && scenario.automate (b, change))
        {
            ASSERT_TRUE (setBoth (reference, *plugin, change));
        }

        if (scenario.keepMeasuring)
        {
            ASSERT_NO_FATAL_FAILURE (keepMeasuring (reference, *plugin));
        }

        for (int k = 0; k < blockSize; ++k, readPosition = (readPosition + 1) % pattern.getNumSamples())
            for (int c = 0; c < 2; ++c)
            {
                fast.setSample (c, k, pattern.getSample (c, readPosition));
                exact.setSample (c, k, pattern.getSample (c, readPosition));
            }

        plugin->process (fast);
        reference.processBlock (exact, midi);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
            {
                largestDifference =
                    std::max (largestDifference, (double) std::abs (fast.getSample (c, k) - exact.getSample (c, k)));
                peak = std::max (peak, (double) std::abs (exact.getSample (c, k)));
            }
    }

    std::printf ("%s: largest difference %.3g (%.1f dBFS) at an output peak of %.3f\n", scenario.name,
                 largestDifference, 20.0 * std::log10 (std::max (largestDifference, 1.0e-12)), peak);
    EXPECT_GT (peak, 0.01) << "the scenario must make sound for the comparison to mean anything";
    EXPECT_LT (largestDifference, allowedPeakDifference);
}

INSTANTIATE_TEST_SUITE_P (BenchScenarios, ExactMathReference, ::testing::Range<size_t> (0, bench::scenarios().size()));
