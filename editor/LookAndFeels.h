#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own look, inherited by every child that has no other: text buttons, toggle switches
// and the fonts of buttons, labels, selectors and their menus. The advanced view draws flatter.
class EditorUiLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EditorUiLookAndFeel() = default;
    ~EditorUiLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getLabelFont (juce::Label& label) override;

    bool advancedStyle = false;
};

// The rotary macro knob and the horizontal bar slider.
class EditorKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EditorKnobLookAndFeel() = default;
    ~EditorKnobLookAndFeel() override = default;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // How much of a bar's track is filled, 0 to 1, from the positions the framework passes in or,
    // when they are unusable, from the slider itself.
    static float sliderFillProportion (juce::Slider& slider, float sliderPos, float minSliderPos, float maxSliderPos);
};
