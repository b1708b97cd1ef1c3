#include "processor/measurement/CalibrationAnalysis.h"

#include "ProcessorFixtures.h"
#include "RepeatingThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The audio thread ends calibration and analysis runs and writes their parameters while the message
// thread announces written values and saves, restores and stores profiles. Nothing may tear or go
// non-finite, and the runs keep ending.
TEST (MeasurementConcurrency, RunsEndWhileTheMessageThreadAnnouncesAndSaves)
{
    LiveMasterProcessor processor;
    // A low rate makes the runs short.
    processor.prepareToPlay (22050.0, 256);
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);

    // A second set of deferred writes on the same tree stands in for the processor's own, whose
    // timer needs a message loop that this test binary does not run.
    DeferredParameterWrites writes (processor.parameters, measurement::writtenParameterIDs,
                                    measurement::numWrittenParameters);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (11);
    std::atomic<bool> finite { true };
    std::atomic<int> runsEnded { 0 };
    int block = 0;

    RepeatingThread audioThread (
        [&]
        {
            fixtures::fillNoise (buffer, random, 0.5f);
            const auto calibrating = processor.isCalibrating();
            const auto analyzing = processor.isAnalyzing();

            if (! calibrating)
                processor.requestCalibration();

            if (! analyzing)
                processor.requestAnalysis();

            processor.processBlock (buffer, midi);
            writes.write (block % measurement::numWrittenParameters, random.nextFloat());
            ++block;

            runsEnded +=
                (calibrating && ! processor.isCalibrating() ? 1 : 0) + (analyzing && ! processor.isAnalyzing() ? 1 : 0);

            if (fixtures::countBadSamples (buffer) > 0)
                finite.store (false);
        });

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds (LIVEMASTER_SANITIZER_BUILD ? 60 : 20);

    for (int round = 0; runsEnded.load() < 4 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        writes.flush();
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.saveProfile (round % LiveMasterProcessor::numProfileSlots);

        if (round % 25 == 0)
            processor.setStateInformation (defaults.getData(), (int) defaults.getSize());
    }

    audioThread.stop();
    EXPECT_GE (runsEnded.load(), 4);
    EXPECT_TRUE (finite.load());

    for (const auto* id : measurement::writtenParameterIDs)
        EXPECT_TRUE (std::isfinite (fixtures::raw (processor, id))) << id;
}

// A restore that starts while a block measures the end of a calibration wins: the run's values never
// land on top of the restored ones, neither at once nor when the message thread announces them. The
// block holds the whole run at a high rate, so that measuring it outlasts the restore's start.
TEST (MeasurementConcurrency, ARestoreDuringTheBlockInWhichACalibrationEndsWins)
{
    constexpr double rate = 192000.0;
    constexpr int attempts = LIVEMASTER_SANITIZER_BUILD ? 2 : 4;
    const auto runFrames = measurement::runLength (rate, measurement::calibrationSeconds);

    LiveMasterProcessor processor;
    processor.prepareToPlay (rate, 512);
    fixtures::setPlain (processor, ids::macro::gate, 0.123f);
    const auto restoredGate = fixtures::raw (processor, ids::macro::gate);
    juce::MemoryBlock restored;
    processor.getStateInformation (restored);

    juce::AudioBuffer<float> wholeRun (2, runFrames);
    juce::MidiBuffer midi;
    juce::Random random (5);

    // Alone, the run sets a gate of its own.
    fixtures::fillNoise (wholeRun, random, 0.5f);
    processor.requestCalibration();
    processor.processBlock (wholeRun, midi);
    ASSERT_FALSE (processor.isCalibrating());
    ASSERT_NE (fixtures::raw (processor, ids::macro::gate), restoredGate);

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        SCOPED_TRACE (testing::Message() << "attempt " << attempt);
        fixtures::fillNoise (wholeRun, random, 0.5f);
        processor.requestCalibration();
        std::atomic<bool> blockDone { false };
        std::thread audioThread (
            [&]
            {
                processor.processBlock (wholeRun, midi);
                blockDone.store (true);
            });

        // The block has taken the request (and so looked for a cancel) once the run shows.
        while (! processor.isCalibrating() && ! blockDone.load())
            std::this_thread::yield();

        processor.setStateInformation (restored.getData(), (int) restored.getSize());
        audioThread.join();

        EXPECT_EQ (fixtures::raw (processor, ids::macro::gate), restoredGate);
        processor.announcePendingChanges();
        EXPECT_EQ (fixtures::raw (processor, ids::macro::gate), restoredGate);
    }
}
