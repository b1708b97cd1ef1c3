#include "EditorFixtures.h"

#include <cmath>

using editorFixtures::EditorFixture;

namespace
{
    void expectFont (const juce::Font& font, const char* typeface, float height, bool bold, float kerning)
    {
        EXPECT_EQ (font.getTypefaceName(), typeface);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.isBold(), bold);
        EXPECT_FALSE (font.isItalic());
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), kerning);
    }

    float brightnessAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getPerceivedBrightness();
    }

    // Draws a component with a look-and-feel onto an opaque black image.
    juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        component.paintEntireComponent (g, true);
        return image;
    }

    juce::Image renderKnob (EditorKnobLookAndFeel& lookAndFeel, juce::Slider& knob, float proportion)
    {
        constexpr int size = 136;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        const auto params = knob.getRotaryParameters();
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, proportion, params.startAngleRadians, params.endAngleRadians,
                                      knob);
        return image;
    }
} // namespace

TEST (EditorFonts, TheThreeFontsCarryTheirTypefaceStyleAndSpacing)
{
    expectFont (LiveMasterProcessorEditor::uiFont (13.8f, true), "Avenir Next", 13.8f, true, 0.015f);
    expectFont (LiveMasterProcessorEditor::uiFont (12.0f, false), "Avenir Next", 12.0f, false, 0.015f);
    expectFont (LiveMasterProcessorEditor::condensedFont (16.0f), "Avenir Next Condensed", 16.0f, true, 0.04f);
    expectFont (LiveMasterProcessorEditor::titleFont (30.0f), "Impact", 30.0f, true, 0.05f);
}

TEST (EditorFonts, ButtonFontFollowsTheButtonHeightWithinTwelveToTwenty)
{
    const std::pair<int, float> cases[] { { 24, 16.0f }, { 10, 12.0f }, { 40, 20.0f },
                                          { 20, 12.0f }, { 28, 20.0f }, { 0, 12.0f } };
    EditorUiLookAndFeel lookAndFeel;
    juce::TextButton button;

    for (const auto& [height, fontHeight] : cases)
    {
        SCOPED_TRACE (height);
        expectFont (lookAndFeel.getTextButtonFont (button, height), "Avenir Next Condensed", fontHeight, true, 0.04f);
    }
}

TEST (EditorFonts, LabelsAreCondensedAndAtLeastTwelveHigh)
{
    const std::pair<float, float> cases[] { { 10.0f, 12.0f }, { 13.8f, 13.8f }, { 12.0f, 12.0f }, { 18.0f, 18.0f } };
    EditorUiLookAndFeel lookAndFeel;

    for (const auto& [labelHeight, fontHeight] : cases)
    {
        SCOPED_TRACE (labelHeight);
        juce::Label label;
        label.setFont (juce::Font (labelHeight));
        expectFont (lookAndFeel.getLabelFont (label), "Avenir Next Condensed", fontHeight, true, 0.04f);
    }
}

TEST (EditorFonts, SelectorsAndTheirMenusUseTheBoldUiFont)
{
    EditorUiLookAndFeel lookAndFeel;
    juce::ComboBox box;
    expectFont (lookAndFeel.getComboBoxFont (box), "Avenir Next", 14.0f, true, 0.015f);
    expectFont (lookAndFeel.getPopupMenuFont(), "Avenir Next", 14.0f, true, 0.015f);
}

// Every slider draws with the knob look; every other control inherits the editor's own look.
TEST_F (EditorFixture, SlidersUseTheKnobLookAndEverythingElseTheUiLook)
{
    auto& ui = EditorTestAccess::uiLookAndFeel (*editor);
    auto& knobs = EditorTestAccess::knobLookAndFeel (*editor);

    for (auto* child : editor->getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            EXPECT_EQ (&slider->getLookAndFeel(), &knobs);
        }
        else if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
        {
            EXPECT_EQ (&child->getLookAndFeel(), &ui) << child->getName();
        }
    }
}

//==============================================================================
struct FillCase
{
    float position, minimum, maximum;
    double value;
    float expected;
};

// The fill comes from the positions the framework passes when they span more than 2.5 pixels, else
// from the slider's own geometry, else from its value; it is always within 0..1.
TEST (BarFillProportion, ComesFromPositionsThenGeometryThenValue)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const FillCase cases[] {
        { 50.0f, 10.0f, 110.0f, 0.0, 0.4f }, { 10.0f, 110.0f, 10.0f, 0.0, 0.0f }, { 200.0f, 10.0f, 110.0f, 0.0, 1.0f },
        { 0.0f, 10.0f, 110.0f, 0.0, 0.0f },  { 5.0f, 4.0f, 6.0f, 0.25, 0.25f },   { nan, 10.0f, 110.0f, 0.75, 0.75f },
        { 50.0f, inf, 110.0f, 0.5, 0.5f },   { 50.0f, 10.0f, 12.5f, 1.0, 1.0f },
    };

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 200, 28);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " in " + juce::String (c.minimum) + ".." + juce::String (c.maximum));
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_NEAR (EditorKnobLookAndFeel::sliderFillProportion (slider, c.position, c.minimum, c.maximum), c.expected,
                     1.0e-3f);
    }
}

TEST (BarFillProportion, ASliderWithoutSizeFallsBackToItsValue)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);
    slider.setValue (2.5, juce::dontSendNotification);
    EXPECT_NEAR (EditorKnobLookAndFeel::sliderFillProportion (slider, 0.0f, 0.0f, 0.0f), 0.25f, 1.0e-6f);
}

//==============================================================================
// A switch in the basic style has an outline; in the advanced style it has none, in the same colours.
TEST (EditorLook, SwitchOutlineOnlyInTheBasicStyle)
{
    EditorUiLookAndFeel lookAndFeel;
    juce::ToggleButton toggle ("EQ");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setSize (70, 24);

    const auto basic = render (toggle);
    lookAndFeel.advancedStyle = true;
    toggle.repaint();
    const auto advanced = render (toggle);
    toggle.setLookAndFeel (nullptr);

    // The top edge of the pill, away from the rounded corners and the text.
    EXPECT_GT (brightnessAt (basic, 20, 0), brightnessAt (advanced, 20, 0) + 0.1f);
    // Inside the body both show the same fill.
    EXPECT_NEAR (brightnessAt (basic, 20, 4), brightnessAt (advanced, 20, 4), 0.01f);
}

// A push button is the framework's default in the basic style and a flat shape in the advanced one.
TEST (EditorLook, PushButtonIsFlatOnlyInTheAdvancedStyle)
{
    EditorUiLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (150, 34);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b2128));

    juce::LookAndFeel_V4 framework;
    juce::TextButton reference;
    reference.setLookAndFeel (&framework);
    reference.setSize (150, 34);
    reference.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b2128));

    const auto basic = render (button);
    const auto expectedBasic = render (reference);
    lookAndFeel.advancedStyle = true;
    button.repaint();
    const auto advanced = render (button);
    button.setLookAndFeel (nullptr);
    reference.setLookAndFeel (nullptr);

    for (const auto& point : { juce::Point<int> (75, 1), juce::Point<int> (1, 17), juce::Point<int> (140, 30) })
        EXPECT_EQ (basic.getPixelAt (point.x, point.y), expectedBasic.getPixelAt (point.x, point.y))
            << point.toString();

    // The advanced body is plain button colour right up to its edge, with no outline.
    EXPECT_EQ (advanced.getPixelAt (75, 10).getARGB(), juce::Colour (0xff1b2128).getARGB());
    EXPECT_LT (std::abs (brightnessAt (advanced, 75, 1) - juce::Colour (0xff1b2128).getPerceivedBrightness()), 0.03f);
}

// The value arc appears only above both thresholds: a proportion above 0.0001 and an arc of at
// least 0.0005 rad.
TEST (EditorLook, KnobValueArcAppearsOnlyAboveItsThresholds)
{
    EditorKnobLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 136, 136);

    const auto params = knob.getRotaryParameters();
    const auto d = 136.0f - 16.0f, r = d / 2.0f, centre = 8.0f + r, arcRadius = r - 2.8f;
    // Just past the start of the arc, on the track.
    const auto angle = params.startAngleRadians + 0.06f;
    const auto x = juce::roundToInt (centre + arcRadius * std::sin (angle));
    const auto y = juce::roundToInt (centre - arcRadius * std::cos (angle));

    const auto atZero = brightnessAt (renderKnob (lookAndFeel, knob, 0.0f), x, y);
    const auto belowThreshold = brightnessAt (renderKnob (lookAndFeel, knob, 0.0001f), x, y);
    const auto withArc = brightnessAt (renderKnob (lookAndFeel, knob, 0.05f), x, y);

    EXPECT_NEAR (belowThreshold, atZero, 0.01f);
    EXPECT_GT (withArc, atZero + 0.15f);
}

// The pointer turns from near white to near black over the top 40 % of the range.
TEST (EditorLook, KnobPointerDarkensOverTheTopOfTheRange)
{
    EditorKnobLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 136, 136);

    const auto params = knob.getRotaryParameters();
    const auto d = 120.0f, centre = 68.0f;
    const auto pointerMiddle = [&] (float p)
    {
        const auto a = params.startAngleRadians + p * (params.endAngleRadians - params.startAngleRadians);
        return juce::Point<int> (juce::roundToInt (centre + 0.2f * d * std::sin (a)),
                                 juce::roundToInt (centre - 0.2f * d * std::cos (a)));
    };

    // The brightest and darkest pixels around a point, so that the line's antialiased edge does not count.
    const auto extremesAround = [] (const juce::Image& image, juce::Point<int> point)
    {
        auto brightest = 0.0f, darkest = 1.0f;

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto b = brightnessAt (image, point.x + dx, point.y + dy);
                brightest = juce::jmax (brightest, b);
                darkest = juce::jmin (darkest, b);
            }

        return std::make_pair (brightest, darkest);
    };

    EXPECT_GT (extremesAround (renderKnob (lookAndFeel, knob, 0.5f), pointerMiddle (0.5f)).first, 0.9f);
    EXPECT_LT (extremesAround (renderKnob (lookAndFeel, knob, 1.0f), pointerMiddle (1.0f)).second, 0.2f);
}
