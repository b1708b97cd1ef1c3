#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The editor's fonts, each made once and then shared while an editor holds the cache. A font made
// anew for every text looks its typeface up again each time, and the renderer's glyph cache tells
// two equal fonts apart more slowly than two copies of one.
class EditorFontCache
{
public:
    enum class Family
    {
        ui,
        condensed,
        title
    };

    juce::Font get (Family family, float size, bool bold);

private:
    struct Entry
    {
        Family family;
        float size;
        bool bold;
        juce::Font font;
    };

    juce::SpinLock lock;
    std::vector<Entry> entries;
};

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
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // Where a text button writes its text on one line, and in which font: the button's font, made
    // smaller where the text would not fit the width whole.
    struct ButtonTextLayout
    {
        juce::Rectangle<int> area;
        juce::Font font;
    };

    ButtonTextLayout textButtonLayout (juce::TextButton& button);

    // The font a toggle switch of this height writes its text in.
    static juce::Font toggleTextFont (int buttonHeight);

    // Set on a text button that shares a row with toggle switches: it writes in their size.
    static constexpr const char* switchSizedTextProperty = "switchSizedText";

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
