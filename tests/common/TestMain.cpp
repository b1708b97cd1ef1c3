#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor's parameter tree and the convolution expect a message manager to exist.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
