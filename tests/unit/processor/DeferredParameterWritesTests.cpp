#include "ProcessorFixtures.h"

#include "processor/DeferredParameterWrites.h"

#include <gtest/gtest.h>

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

    constexpr const char* ids[] = { "gate", "limiterceiling", "outputtarget", "limiteron", "nosuchparameter" };

    float treeValue (LiveMasterProcessor& processor, const char* id)
    {
        return (float) processor.parameters.copyState().getChildWithProperty ("id", id).getProperty ("value");
    }
} // namespace

// A write changes only the raw value; the flush then sets the parameter as any setter would, so its
// listeners hear of it once and the tree's saved copy follows.
TEST (DeferredParameterWrites, TheFlushAnnouncesWhatTheAudioThreadWrote)
{
    LiveMasterProcessor processor;
    DeferredParameterWrites writes (processor.parameters, ids, 5);
    setPlain (processor, "outputtarget", 0.0f);
    setPlain (processor, "limiteron", 0.0f);

    Recorder recorder;
    auto* gate = processor.parameters.getParameter ("gate");
    processor.parameters.addParameterListener ("gate", &recorder);
    processor.parameters.addParameterListener ("outputtarget", &recorder);
    gate->addListener (&recorder);

    writes.write (0, 0.37f);
    writes.write (1, -1.81995f);
    writes.write (2, 2.0f);
    writes.write (3, 1.0f);
    writes.write (4, 0.5f);
    writes.write (9, 0.5f);

    EXPECT_EQ (raw (processor, "gate"), 0.37f);
    EXPECT_NEAR (raw (processor, "limiterceiling"), -1.82f, 1.0e-6f);
    EXPECT_EQ (raw (processor, "outputtarget"), 2.0f);
    EXPECT_EQ (raw (processor, "limiteron"), 1.0f);
    EXPECT_TRUE (recorder.treeCalls.isEmpty());
    EXPECT_EQ (recorder.parameterCalls, 0);
    EXPECT_NE (gate->getValue(), 0.37f);
    EXPECT_NE (treeValue (processor, "gate"), 0.37f);

    writes.flush();

    EXPECT_EQ (recorder.treeCalls, juce::StringArray ({ "gate=0.37", "outputtarget=2" }));
    EXPECT_EQ (recorder.parameterCalls, 1);
    EXPECT_EQ (gate->getValue(), 0.37f);
    EXPECT_EQ (raw (processor, "gate"), 0.37f);
    EXPECT_EQ (treeValue (processor, "gate"), 0.37f);
    EXPECT_NEAR (treeValue (processor, "limiterceiling"), -1.82f, 1.0e-6f);
    EXPECT_EQ (processor.parameters.getParameter ("outputtarget")->getCurrentValueAsText(), "YouTube -14 LUFS");
    EXPECT_EQ (treeValue (processor, "limiteron"), 1.0f);

    // Nothing is announced twice.
    writes.flush();
    EXPECT_EQ (recorder.treeCalls.size(), 2);

    processor.parameters.removeParameterListener ("gate", &recorder);
    processor.parameters.removeParameterListener ("outputtarget", &recorder);
    gate->removeListener (&recorder);
}

// The host or the editor setting the parameter after the write but before the flush has the last
// word, in the parameter and in a saved state.
TEST (DeferredParameterWrites, ALaterChangeStands)
{
    LiveMasterProcessor processor;
    DeferredParameterWrites writes (processor.parameters, ids, 2);

    writes.write (0, 0.37f);
    writes.write (1, -3.0f);
    setPlain (processor, "gate", 0.61f);

    auto state = processor.parameters.copyState();
    writes.writePendingInto (state);
    EXPECT_EQ ((float) state.getChildWithProperty ("id", "gate").getProperty ("value"), 0.61f);
    EXPECT_EQ ((float) state.getChildWithProperty ("id", "limiterceiling").getProperty ("value"), -3.0f);

    writes.flush();
    EXPECT_EQ (raw (processor, "gate"), 0.61f);
    EXPECT_EQ (treeValue (processor, "gate"), 0.61f);
    EXPECT_EQ (treeValue (processor, "limiterceiling"), -3.0f);
}
