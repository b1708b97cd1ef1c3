/*
 * Converts slider values to and from display text for three slider kinds: a 0 to 1 value shown as
 * a whole percentage, a decibel value shown with one decimal, and a notch selector whose
 * whole-number index picks a label, with 0 being Off. Typed notch text is first matched against
 * the labels. If no label matches, it is read as a frequency and snapped to the nearest centre
 * through the local lookup.
 */
#include "editor/CustomSliders.h"

namespace
{
    // The centre table has one entry fewer than the labels, because entry 0 (Off) has no centre.
    // So with 19 entries this is 18.
    constexpr int lastNotchIndex = FeedbackNotchSlider::numNotchEntries - 1;

    // Centres of the notch entries 1 to 18 in Hz, as the processor's notch table holds them.
    constexpr std::array<double, lastNotchIndex> notchCentresHz { 160.0,  200.0,  250.0,  315.0,  400.0,  500.0,
                                                                  630.0,  800.0,  1000.0, 1250.0, 1600.0, 2000.0,
                                                                  2500.0, 3150.0, 4000.0, 5000.0, 6300.0, 8000.0 };

    // The entry whose centre is nearest to frequencyHz; a tie goes to the lower entry.
    int nearestNotchIndex (double frequencyHz)
    {
        // Starts above any real distance, so index 1 replaces it on the first comparison. Example:
        // 700 Hz is 70 from 630 and 100 from 800, so the result is index 7.
        auto bestDistance = 1.0e9;
        auto bestIndex = 0;

        for (int index = 1; index <= lastNotchIndex; ++index)
        {
            // The table is zero-based while index counts from 1, hence the minus one.
            const auto distance = std::abs (notchCentresHz[(size_t) index - 1] - frequencyHz);

            if (distance < bestDistance)
            {
                bestDistance = distance;
                bestIndex = index;
            }
        }

        return bestIndex;
    }
} // namespace

//==============================================================================
double PercentSlider::getValueFromText (const juce::String& text)
{
    // "50%" becomes "50" and then 0.5. "150" gives 1.5, which is clamped to 1.0. Text with no
    // number reads as 0.
    const auto number = text.containsChar ('%') ? text.upToFirstOccurrenceOf ("%", false, false) : text;
    return juce::jlimit (0.0, 1.0, number.getDoubleValue() / 100.0);
}

juce::String PercentSlider::getTextFromValue (double value)
{
    // 0.333 rounds to 33 and shows "33%". Values outside 0 to 1 show as 0% or 100%.
    return juce::String (juce::jlimit (0, 100, juce::roundToInt (value * 100.0))) + "%";
}

//==============================================================================
juce::String DecibelSlider::getTextFromValue (double value)
{
    // Magnitudes under 0.05 round to zero at one decimal, so they are shown as a plain "0.0 dB".
    if (std::abs (value) < 0.05)
        return "0.0 dB";

    return juce::String (value, 1) + " dB";
}

//==============================================================================
const std::array<const char*, FeedbackNotchSlider::numNotchEntries> FeedbackNotchSlider::notchLabels {
    "Off",      "160 Hz",  "200 Hz",  "250 Hz",  "315 Hz",   "400 Hz",  "500 Hz",  "630 Hz",  "800 Hz", "1.0 kHz",
    "1.25 kHz", "1.6 kHz", "2.0 kHz", "2.5 kHz", "3.15 kHz", "4.0 kHz", "5.0 kHz", "6.3 kHz", "8.0 kHz"
};

FeedbackNotchSlider::FeedbackNotchSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    // A step of 1 keeps the value on whole indices 0 to 18, one for each label.
    setRange (0.0, (double) lastNotchIndex, 1.0);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, 96, 22);
    setColour (juce::Slider::trackColourId, juce::Colour (0xff1d2229));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff0c0e12));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xfff15a00));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffeceff5));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff37414d));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff12161d));
    setScrollWheelEnabled (true);
    // A double-click returns to 0, which is Off.
    setDoubleClickReturnValue (true, 0.0);
    setTooltip ("Sweep to pick a notch centre, or slide left for Off.");
}

double FeedbackNotchSlider::getValueFromText (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();

    if (trimmed.isEmpty() || trimmed == "off")
        return 0.0;

    // Exact label match, ignoring case: "1.0 kHz" gives 9.
    for (int index = 0; index <= lastNotchIndex; ++index)
        if (trimmed.equalsIgnoreCase (notchLabels[(size_t) index]))
            return index;

    // Only digits and dots are kept. So "700hz" reads 700 and snaps to 630 Hz, index 7, and "1.1
    // kHz" keeps 1.1 and snaps to 160 Hz, index 1. Text with no number gives Off.
    const auto frequencyHz = trimmed.retainCharacters ("0123456789.").getDoubleValue();
    return frequencyHz > 0.0 ? nearestNotchIndex (frequencyHz) : 0.0;
}

juce::String FeedbackNotchSlider::getTextFromValue (double value)
{
    // Rounding and clamping keep any value inside the label table, so 25.0 shows "8.0 kHz".
    return notchLabels[(size_t) juce::jlimit (0, lastNotchIndex, juce::roundToInt (value))];
}
