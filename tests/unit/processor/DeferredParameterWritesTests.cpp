#include "ProcessorFixtures.h"

#include "ParameterHost.h"
#include "processor/DeferredParameterWrites.h"
#include "processor/measurement/CalibrationAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fixtures::raw;
using fixtures::setPlain;

namespace
{
    struct Recorder : juce::AudioProcessorValueTreeState::Listener, juce::AudioProcessorParameter::Listener
    {
        void parameterChanged (const juce::String& id, float value) override
        {
            treeCalls.add (id + "=" + juce::String (value));
        }
        void parameterValueChanged (int, float) override { ++parameterCalls; }
        void parameterGestureChanged (int, bool) override {}

        juce::StringArray treeCalls;
        int parameterCalls = 0;
    };

    // The last one names no parameter of the tree, so every write to it is dropped.
    constexpr const char* writtenIDs[] = { ids::macro::gate, ids::output::limiterCeiling, ids::output::target,
                                           ids::module::limiter, "nosuchparameter" };

    float treeValue (LiveMasterProcessor& processor, const char* id)
    {
        return (float) processor.parameters.copyState().getChildWithProperty ("id", id).getProperty ("value");
    }
} // namespace

// A write changes the raw value and the value the parameter reports, telling no one; the flush then
// announces it as any setter would, so its listeners hear of it once and the tree's saved copy follows.
TEST (DeferredParameterWrites, TheFlushAnnouncesWhatTheAudioThreadWrote)
{
    LiveMasterProcessor processor;
    DeferredParameterWrites writes (processor.parameters, writtenIDs, 5);
    setPlain (processor, ids::output::target, plainValueOf (OutputTarget::custom));
    setPlain (processor, ids::module::limiter, 0.0f);

    Recorder recorder;
    auto* gate = processor.parameters.getParameter (ids::macro::gate);
    processor.parameters.addParameterListener (ids::macro::gate, &recorder);
    processor.parameters.addParameterListener (ids::output::target, &recorder);
    gate->addListener (&recorder);

    writes.write (0, 0.37f);
    writes.write (1, -1.81995f);
    writes.write (2, plainValueOf (OutputTarget::youTube));
    writes.write (3, 1.0f);
    writes.write (4, 0.5f);
    writes.write (9, 0.5f);

    EXPECT_EQ (raw (processor, ids::macro::gate), 0.37f);
    EXPECT_NEAR (raw (processor, ids::output::limiterCeiling), -1.82f, 1.0e-6f);
    EXPECT_EQ (raw (processor, ids::output::target), plainValueOf (OutputTarget::youTube));
    EXPECT_EQ (raw (processor, ids::module::limiter), 1.0f);
    EXPECT_TRUE (recorder.treeCalls.isEmpty());
    EXPECT_EQ (recorder.parameterCalls, 0);
    EXPECT_EQ (gate->getValue(), 0.37f);
    EXPECT_NE (treeValue (processor, ids::macro::gate), 0.37f);

    writes.flush();

    const juce::String expectedCalls[] { juce::String (ids::macro::gate) + "=0.37",
                                         juce::String (ids::output::target) + "="
                                             + juce::String (toIndex (OutputTarget::youTube)) };
    EXPECT_EQ (recorder.treeCalls, juce::StringArray (expectedCalls, 2));
    EXPECT_EQ (recorder.parameterCalls, 1);
    EXPECT_EQ (gate->getValue(), 0.37f);
    EXPECT_EQ (raw (processor, ids::macro::gate), 0.37f);
    EXPECT_EQ (treeValue (processor, ids::macro::gate), 0.37f);
    EXPECT_NEAR (treeValue (processor, ids::output::limiterCeiling), -1.82f, 1.0e-6f);
    EXPECT_EQ (processor.parameters.getParameter (ids::output::target)->getCurrentValueAsText(), "YouTube -14 LUFS");
    EXPECT_EQ (treeValue (processor, ids::module::limiter), 1.0f);

    // Nothing is announced twice.
    writes.flush();
    EXPECT_EQ (recorder.treeCalls.size(), 2);

    processor.parameters.removeParameterListener (ids::macro::gate, &recorder);
    processor.parameters.removeParameterListener (ids::output::target, &recorder);
    gate->removeListener (&recorder);
}

// The host or the editor setting the parameter after the write but before the flush has the last
// word, in the parameter and in a saved state.
TEST (DeferredParameterWrites, ALaterChangeStands)
{
    LiveMasterProcessor processor;
    DeferredParameterWrites writes (processor.parameters, writtenIDs, 2);

    writes.write (0, 0.37f);
    writes.write (1, -3.0f);
    setPlain (processor, ids::macro::gate, 0.61f);

    auto state = processor.parameters.copyState();
    writes.writePendingInto (state);
    EXPECT_EQ ((float) state.getChildWithProperty ("id", ids::macro::gate).getProperty ("value"), 0.61f);
    EXPECT_EQ ((float) state.getChildWithProperty ("id", ids::output::limiterCeiling).getProperty ("value"), -3.0f);

    writes.flush();
    EXPECT_EQ (raw (processor, ids::macro::gate), 0.61f);
    EXPECT_EQ (treeValue (processor, ids::macro::gate), 0.61f);
    EXPECT_EQ (treeValue (processor, ids::output::limiterCeiling), -3.0f);
}

// While an announcement is under way the raw value stands one float step from the written one. A
// block that captures it then, and a state saved from another thread then, still see the written
// value: neither the output nor the saved state may depend on when the message thread runs.
TEST (DeferredParameterWrites, AnAnnouncementUnderWayIsInvisibleToTheChainAndToASavedState)
{
    fixtures::ParameterHost host;
    DeferredParameterWrites writes (host.tree, writtenIDs, 5);
    writes.bind (host.refs);

    const auto* rawGate = host.tree.getRawParameterValue (ids::macro::gate);
    ASSERT_NE (rawGate, nullptr);

    writes.write (0, 0.37f);
    const auto written = rawGate->load();
    const auto passing = std::nextafter (written, std::numeric_limits<float>::max());

    // The step flush() takes before it notifies, frozen here.
    host.tree.getRawParameterValue (ids::macro::gate)->store (passing);

    host.refs.capture();
    EXPECT_EQ (host.refs.macro.gate.get(), passing);
    writes.settleCaptured();
    EXPECT_EQ (host.refs.macro.gate.get(), written);

    auto state = host.tree.copyState();
    writes.writePendingInto (state);
    EXPECT_EQ ((float) state.getChildWithProperty ("id", ids::macro::gate).getProperty ("value"), written);

    // A value the host set since is neither settled nor written over.
    host.set (ids::macro::gate, 0.8f);
    writes.settleCaptured();
    EXPECT_EQ (host.refs.macro.gate.get(), 0.8f);

    auto later = host.tree.copyState();
    writes.writePendingInto (later);
    EXPECT_EQ ((float) later.getChildWithProperty ("id", ids::macro::gate).getProperty ("value"), 0.8f);
}

// A write sets the raw value to exactly what the parameter itself makes of the plain value, for every
// parameter the measurements set: floats with and without a step, switches and a choice, from below
// their ranges to above them.
TEST (DeferredParameterWrites, AWriteSnapsAsTheParameterItselfDoes)
{
    LiveMasterProcessor processor;
    DeferredParameterWrites writes (processor.parameters, measurement::writtenParameterIDs,
                                    measurement::numWrittenParameters);

    const float plainValues[] = { -7.0f, -3.004f, -1.81995f, -0.0f,   0.0f,  0.004999f, 0.37f,
                                  0.5f,  0.999f,  1.0f,      1.4999f, 2.51f, 4.0f,      9.0f };

    for (int index = 0; index < measurement::numWrittenParameters; ++index)
    {
        const auto* id = measurement::writtenParameterIDs[index];
        const auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;

        for (auto plain : plainValues)
        {
            SCOPED_TRACE (testing::Message() << id << " " << plain);
            writes.write (index, plain);
            EXPECT_EQ (raw (processor, id), parameter->convertFrom0to1 (parameter->convertTo0to1 (plain)));
        }
    }
}
