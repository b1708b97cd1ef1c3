// The time setStateInformation takes on the message thread for the plug-in's own state, with every
// slot used, and for small but awkward blocks a host may hand back: a state of many tiny parameter
// trees, and many tiny slots.

#include "processor/LiveMasterProcessor.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
    juce::MemoryBlock blockOf (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String::fromUTF8 (text.c_str())), block);
        return block;
    }

    juce::MemoryBlock ownStateWithEverySlotUsed()
    {
        LiveMasterProcessor processor;

        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
            processor.saveProfile (slot);

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // A state of about a megabyte made of the given element, repeated.
    juce::MemoryBlock repeated (const std::string& element)
    {
        constexpr size_t targetBytes = 1000000;
        std::string text = "<KALDROV2_STATE>";
        text.reserve (targetBytes + 64);

        while (text.size() < targetBytes)
            text += element;

        return blockOf (text + "</KALDROV2_STATE>");
    }

    void time (const char* name, const juce::MemoryBlock& block, int repeats)
    {
        LiveMasterProcessor processor;
        double slowest = 0.0, total = 0.0;

        for (int i = 0; i < repeats; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            processor.setStateInformation (block.getData(), (int) block.getSize());
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            slowest = juce::jmax (slowest, took.count());
            total += took.count();
        }

        std::printf ("%-40s %9zu bytes  mean %10.2f ms  slowest %10.2f ms  (%d restores)\n", name, block.getSize(),
                     total / repeats, slowest, repeats);
    }
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree's timer needs JUCE's runtime.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    const auto repeats = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 3;

    time ("own state, every slot used", ownStateWithEverySlotUsed(), repeats);
    time ("many empty parameter trees", repeated ("<P/>"), repeats);
    time ("many empty slots", repeated ("<USER_PROFILES><PROFILE/></USER_PROFILES>"), repeats);
    return 0;
}
