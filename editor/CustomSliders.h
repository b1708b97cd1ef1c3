#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Shows its value as a whole percentage ("50%") and reads typed percentages back.
class PercentSlider : public juce::Slider
{
public:
    PercentSlider() = default;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

// Shows its value in decibels with one decimal ("-3.0 dB"); typed text goes through the base class.
class DecibelSlider : public juce::Slider
{
public:
    DecibelSlider() = default;

    juce::String getTextFromValue (double value) override;
};

// Picks one of the feedback notch centres by index, 0 being "Off"; typed text may be a label or a
// frequency in Hz, which snaps to the nearest centre.
class FeedbackNotchSlider : public juce::Slider
{
public:
    FeedbackNotchSlider();

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    static constexpr int numNotchEntries = 19;
    static const std::array<const char*, numNotchEntries> notchLabels;
};
