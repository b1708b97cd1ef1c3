#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include "processor/stages/LoudnessMetering.h"

#include <gtest/gtest.h>

// A reading every 400 ms at an output target; "Custom" shows none, and the meter's history waits
// meanwhile: back on a target it publishes from where it stopped.
TEST (LoudnessMeteringStage, CustomShowsNoLoudnessAndOtherTargetsMeasureEveryFourHundredMilliseconds)
{
    fixtures::StageHarness h;
    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::youTube));
    LoudnessMetering stage (h.refs());
    stage.prepare (h.spec());
    juce::Random random (17);
    juce::AudioBuffer<float> block (2, h.blockSize);
    fixtures::fillNoise (block, random, 0.3f);
    const auto blocksPerReading = (int) std::ceil (0.4 * h.rate / h.blockSize);

    for (int b = 0; b < blocksPerReading - 1; ++b)
        stage.process (block);

    EXPECT_EQ (stage.getMeasuredLoudness(), -70.0f);
    stage.process (block);
    const auto reading = stage.getMeasuredLoudness();
    EXPECT_GT (reading, -20.0f);
    EXPECT_LT (reading, 0.0f);

    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::custom));
    stage.process (block);
    EXPECT_EQ (stage.getMeasuredLoudness(), -70.0f);

    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::youTube));
    stage.process (block);
    EXPECT_EQ (stage.getMeasuredLoudness(), -70.0f);
    EXPECT_EQ (stage.getMeter().getHistoryCount(), 1);
}

// A one-channel block is measured as both sides of itself.
TEST (LoudnessMeteringStage, AOneChannelBlockIsMeasuredToo)
{
    fixtures::StageHarness h;
    h.parameters.set (ids::output::target, plainValueOf (OutputTarget::broadcast));
    LoudnessMetering stage (h.refs());
    stage.prepare (h.spec());
    juce::Random random (2);
    juce::AudioBuffer<float> block (1, h.blockSize);
    fixtures::fillNoise (block, random, 0.3f);

    for (int b = 0; b < (int) std::ceil (0.4 * h.rate / h.blockSize); ++b)
        stage.process (block);

    EXPECT_GT (stage.getMeasuredLoudness(), -70.0f);
    EXPECT_LT (stage.getMeasuredLoudness(), 0.0f);
}
