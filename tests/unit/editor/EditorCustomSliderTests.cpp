/*
 * Tests the text conversions of the custom slider classes, first on standalone PercentSlider,
 * DecibelSlider and FeedbackNotchSlider objects and then on the sliders bound inside the editor
 * fixture. Each conversion is checked in both directions: getTextFromValue for what is displayed
 * and getValueFromText for typed input, including malformed text. The notch slider's construction
 * defaults are checked separately.
 */
#include "EditorFixtures.h"

using editorFixtures::EditorFixture;

TEST (PercentSlider, ShowsWholePercentagesWithinTheRange)
{
    // Values outside 0 to 1 clamp to 0% and 100%. The 0.125 and 0.135 cases fix how values that
    // land near a half percent are rounded.
    const std::pair<double, const char*> cases[] {
        { 0.5, "50%" },  { 1.0, "100%" },  { 0.0, "0%" },    { -0.2, "0%" },
        { 1.7, "100%" }, { 0.424, "42%" }, { 0.125, "12%" }, { 0.135, "14%" }
    };
    PercentSlider slider;

    for (const auto& [value, text] : cases)
        EXPECT_EQ (slider.getTextFromValue (value), text) << value;
}

TEST (PercentSlider, ReadsTypedPercentages)
{
    // Typed numbers are percentages, clamped to 0 to 100 and divided by 100. A trailing % and
    // spaces are accepted, and text that cannot be read, including empty text, gives 0. "5e1"
    // reads as 50, and "30%50" is read only up to the sign.
    const std::pair<const char*, double> cases[] { { "75", 0.75 },    { "75%", 0.75 },    { "150", 1.0 },
                                                   { "-20", 0.0 },    { "12.5%", 0.125 }, { "abc", 0.0 },
                                                   { "  40 %", 0.4 }, { "", 0.0 },        { "5e1", 0.5 },
                                                   { "30%50", 0.3 } };
    PercentSlider slider;

    for (const auto& [text, value] : cases)
        EXPECT_NEAR (slider.getValueFromText (text), value, 1.0e-12) << text;
}

TEST (DecibelSlider, ShowsOneDecimalAndNoNegativeZero)
{
    // Values that round to zero show as 0.0 dB even when they are slightly negative, such as
    // -0.049, while -0.06 still rounds to -0.1 dB.
    const std::pair<double, const char*> cases[] { { 0.04, "0.0 dB" },  { -0.049, "0.0 dB" }, { 0.0, "0.0 dB" },
                                                   { -3.0, "-3.0 dB" }, { 12.0, "12.0 dB" },  { -0.06, "-0.1 dB" },
                                                   { 2.26, "2.3 dB" },  { -24.0, "-24.0 dB" } };
    DecibelSlider slider;

    for (const auto& [value, text] : cases)
        EXPECT_EQ (slider.getTextFromValue (value), text) << value;
}

TEST (FeedbackNotchSlider, ShowsTheLabelOfTheNearestEntry)
{
    // The value is an index into a table of labels, with index 0 for Off. Values are rounded to
    // the nearest index and clamped, so -3 shows Off and 99 shows the last entry, 8.0 kHz.
    const std::pair<double, const char*> cases[] { { 18.4, "8.0 kHz" }, { 0.4, "Off" },       { -3.0, "Off" },
                                                   { 9.0, "1.0 kHz" },  { 10.0, "1.25 kHz" }, { 1.0, "160 Hz" },
                                                   { 99.0, "8.0 kHz" } };
    FeedbackNotchSlider slider;

    for (const auto& [value, text] : cases)
        EXPECT_EQ (slider.getTextFromValue (value), text) << value;
}

TEST (FeedbackNotchSlider, ReadsLabelsAndSnapsFrequenciesToTheNearestCentre)
{
    // Labels match without regard to case, and blank text means Off. Text that is not an exact
    // label is read as a number of hertz and snapped to the nearest centre: "180" gives index 1,
    // at 160 Hz, and "2 kHz", which is not a label, is read as 2 Hz and also gives index 1.
    const std::pair<const char*, double> cases[] {
        { "off", 0 },        { "OFF", 0 },   { "", 0 },      { "   ", 0 },        { "1.25 KHZ", 10 },
        { "2.0 kHz", 12 },   { "1000", 9 },  { "180", 1 },   { "7000", 17 },      { "10000", 18 },
        { "-200", 2 },       { "0", 0 },     { "2 kHz", 1 }, { "1000008000", 0 }, { "1000007999", 18 },
        { "  315 hz  ", 4 }, { "hello", 0 }, { "225", 2 },   { "5600", 16 },
    };
    FeedbackNotchSlider slider;

    for (const auto& [text, value] : cases)
        EXPECT_EQ (slider.getValueFromText (text), value) << "\"" << text << "\"";
}

TEST (FeedbackNotchSlider, StartsAsAnOffToEightKilohertzSweep)
{
    // The range runs over the table's indices, 0 to 18, in whole steps, and a double click returns
    // to 0, which is Off.
    FeedbackNotchSlider slider;
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 18.0);
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_TRUE (slider.isScrollWheelEnabled());
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (slider.getTooltip(), "Sweep to pick a notch centre, or slide left for Off.");
}

// What the bound controls show: the custom classes their own text, the plain reverb bars their
// parameter's own text.
TEST_F (EditorFixture, BoundSlidersShowTheirOwnTexts)
{
    struct Case
    {
        const char* slider;
        double value;
        const char* text;
    };

    // The plain reverb bars use their parameter's own formatting, for example two decimals for
    // decay and whole numbers for damping and low cut. notch2 at index 12 shows the same 2.0 kHz
    // label as the table test above.
    const Case cases[] {
        { "liveReverbDecaySlider", 1.6, "1.60" },
        { "liveReverbDampingSlider", 7600.0, "7600" },
        { "liveReverbPredelaySlider", 12.5, "12.5" },
        { "liveReverbLowCutSlider", 105.0, "105" },
        { "liveReverbAmountSlider", 0.12, "12%" },
        { "liveReverbWidthSlider", 0.74, "74%" },
        { "flavourReverbDuckSlider", 1.0, "100%" },
        { "gateKnob", 0.04, "4%" },
        { "adaptMixSlider", 0.58, "58%" },
        { "inputGainSlider", 0.0, "0.0 dB" },
        { "outputGainSlider", -3.0, "-3.0 dB" },
        { "limiterCeilingSlider", -1.0, "-1.0 dB" },
        { "notch2Slider", 12.0, "2.0 kHz" },
    };

    for (const auto& c : cases)
    {
        auto& slider = EditorTestAccess::slider (*editor, c.slider);
        // A synchronous notification runs the slider's listeners before setValue returns. The text
        // is then built from getValue, not from c.value.
        slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text) << c.slider;
    }
}

// Typed decibels go through the parameter's own conversion, with or without the unit.
TEST_F (EditorFixture, DecibelSlidersReadTypedDecibels)
{
    // The EQ band sliders are included, and each name is tried with the unit and with a leading
    // space and no unit.
    const char* names[] { "inputGainSlider", "eqLowSlider",      "eqMidSlider",
                          "eqHighSlider",    "outputGainSlider", "limiterCeilingSlider" };

    for (const auto* name : names)
    {
        auto& slider = EditorTestAccess::slider (*editor, name);
        EXPECT_NEAR (slider.getValueFromText ("-3 dB"), -3.0, 1.0e-6) << name;
        EXPECT_NEAR (slider.getValueFromText (" -2.5"), -2.5, 1.0e-6) << name;
    }
}
