#pragma once

#include "processor/ParameterCatalogue.h"

#include <stdexcept>

// A parameter tree of the plug-in's layout without a processor around it, for tests and benches that
// drive one stage or block alone: the stage reads the typed references made from it, exactly as in
// the chain.
namespace fixtures
{
    class ParameterHost : public juce::AudioProcessor
    {
    public:
        ParameterHost()
            : tree (*this, nullptr, juce::Identifier ("PARAMS"), createParameterLayout())
            , refs (tree)
        {
            refs.capture();
        }

        // Sets a parameter by identifier and plain value, as the host would, and captures every
        // value for the next block.
        void set (const juce::String& parameterID, float plainValue)
        {
            auto* parameter = tree.getParameter (parameterID);

            if (parameter == nullptr)
                throw std::invalid_argument ("no parameter \"" + parameterID.toStdString() + "\"");

            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
            refs.capture();
        }

        using juce::AudioProcessor::processBlock;

        const juce::String getName() const override { return "parameter host"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState tree;
        ParameterRefs refs;
    };
} // namespace fixtures
