/*
 * Draws the editor's text buttons, toggle switches, rotary knobs and horizontal sliders, and
 * supplies its fonts. EditorFontCache::get makes each font once per family, size and weight and
 * returns copies after that; the editor's static font functions reach it through a
 * SharedResourcePointer, and the look-and-feels use those functions. EditorUiLookAndFeel draws the
 * buttons, and its advancedStyle flag drops their outlines and changes how disabled buttons are
 * filled. drawButtonText chooses its text colour against the same disabled fill that
 * drawButtonBackground paints, through disabledFill. EditorKnobLookAndFeel draws knobs as a dial
 * that turns orange as the value rises, and horizontal sliders as a track with a gradient fill and
 * a thumb; it leaves every other slider style to LookAndFeel_V4.
 */
#include "editor/LookAndFeels.h"

#include "editor/LiveMasterProcessorEditor.h"
#include "editor/PaintingHelpers.h"

namespace
{
    // The orange of an on toggle's fill, a knob's ring and value arc, and the colour a knob's body
    // fades toward.
    constexpr juce::uint32 accentOrange = 0xfff15a00;
    // The grey that a disabled button's fill is mixed toward.
    constexpr juce::uint32 neutralGrey = 0xff808080;
    // Corner radius shared by the bodies and shadows of text buttons and toggles.
    constexpr float buttonCorner = 5.5f;

    juce::Colour shadowBlack (float alpha)
    {
        return juce::Colours::black.withAlpha (alpha);
    }

    // Builds the font at the given size and style, then sets the typeface name on it; the extra
    // kerning is a proportion of the font's height.
    juce::Font makeFont (const juce::String& typefaceName, float size, int styleFlags, float extraKerning)
    {
        juce::Font font (size, styleFlags);
        font.setTypefaceName (typefaceName);
        font.setExtraKerningFactor (extraKerning);
        return font;
    }

    void strokeArc (juce::Graphics& g, const juce::Path& arc, float thickness, juce::Colour colour)
    {
        g.setColour (colour);
        g.strokePath (arc,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The styles that drawLinearSlider draws with its own track and thumb; vertical and rotary
    // styles go to LookAndFeel_V4.
    bool isHorizontalStyle (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
               || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    }

    // The fill that drawButtonBackground gives a disabled text button, over the window's near black.
    juce::Colour disabledFill (juce::Button& button, bool advancedStyle)
    {
        const auto on = button.getToggleState();
        const auto colour =
            button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

        // A button that does not toggle on click: in basic style its colour, at 0.9 saturation and
        // half alpha, is laid over the near black; in advanced style it is mixed 35% toward grey
        // and its brightness is cut to 75%, the same as drawButtonBackground's disabled branch.
        if (! button.getClickingTogglesState())
        {
            if (! advancedStyle)
                return juce::Colour (0xff020304)
                    .overlaidWith (colour.withMultipliedSaturation (0.9f).withMultipliedAlpha (0.5f));

            return colour.interpolatedWith (juce::Colour (neutralGrey), 0.35f).withMultipliedBrightness (0.75f);
        }

        // A toggling button: the on colour or the fixed slate off colour, with the same grey mix
        // and brightness as drawButtonBackground uses for an unpressed, unhovered disabled button.
        return (on ? colour : juce::Colour (0xff3d4654))
            .interpolatedWith (juce::Colour (neutralGrey), 0.4f)
            .withMultipliedBrightness (0.74f);
    }

    // Guards against NaN and infinite positions before they are divided.
    bool allFinite (std::initializer_list<float> values)
    {
        return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
    }
} // namespace

//==============================================================================
juce::Font EditorFontCache::get (Family family, float size, bool bold)
{
    // The lock is held through both the search and the insert, so two callers that ask for the
    // same key at once cannot both add an entry.
    const juce::SpinLock::ScopedLockType sl (lock);

    // A linear search with exact float equality: 14.0f and 14.0f share one entry, but 13.999f gets
    // its own. textButtonLayout steps sizes by 0.5, which keeps the number of entries small.
    for (const auto& entry : entries)
        if (entry.family == family && entry.size == size && entry.bold == bold)
            return entry.font;

    const auto style = bold ? juce::Font::bold : juce::Font::plain;
    // Any family other than ui or condensed gets the title typeface.
    auto font = family == Family::ui          ? makeFont ("Avenir Next", size, style, 0.015f)
                : family == Family::condensed ? makeFont ("Avenir Next Condensed", size, style, 0.04f)
                                              : makeFont ("Impact", size, style, 0.05f);
    entries.push_back ({ family, size, bold, font });
    return font;
}

// The cache lives as long as some SharedResourcePointer holds it. The editor's fontCache member
// keeps it alive while a window is open; a call made with no holder builds a cache and drops it
// again.
juce::Font LiveMasterProcessorEditor::uiFont (float size, bool bold)
{
    return juce::SharedResourcePointer<EditorFontCache>()->get (EditorFontCache::Family::ui, size, bold);
}

juce::Font LiveMasterProcessorEditor::condensedFont (float size)
{
    // Condensed text is always bold.
    return juce::SharedResourcePointer<EditorFontCache>()->get (EditorFontCache::Family::condensed, size, true);
}

juce::Font LiveMasterProcessorEditor::titleFont (float size)
{
    return juce::SharedResourcePointer<EditorFontCache>()->get (EditorFontCache::Family::title, size, true);
}

//==============================================================================
void EditorUiLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // Only TextButtons are drawn here; any other button kind goes to the default below.
    auto* textButton = dynamic_cast<juce::TextButton*> (&button);

    // Basic-style buttons that do not toggle keep the framework's background. Toggling text
    // buttons, and every text button in advanced style, are drawn below.
    if (textButton == nullptr || (! advancedStyle && ! button.getClickingTogglesState()))
    {
        juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, highlighted, down);
        return;
    }

    // The body is 2.4 px narrower and shorter than the button and inset by 1.2. The shadow is the
    // same box moved down 1.2. Example: an 80×30 button gets a 77.6×27.6 body at (1.2, 1.2) and
    // its shadow at (1.2, 2.4).
    const auto width = juce::jmax (0.0f, (float) button.getWidth() - 2.4f);
    const auto height = juce::jmax (0.0f, (float) button.getHeight() - 2.4f);
    const juce::Rectangle<float> shadow (1.2f, 2.4f, width, height);
    const juce::Rectangle<float> body (1.2f, 1.2f, width, height);
    const auto enabled = button.isEnabled();

    if (! button.getClickingTogglesState())
    {
        // A button that only shows a state (a run in progress) fills with its on colour meanwhile,
        // which its on text is chosen for.
        auto base = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                               : juce::TextButton::buttonColourId);

        // Disabled takes precedence over pressed and hovered. Its grey mix matches disabledFill's
        // advanced branch, so drawButtonText measures contrast against the fill that is really
        // drawn.
        if (! enabled)
            base = base.interpolatedWith (juce::Colour (neutralGrey), 0.35f).withMultipliedBrightness (0.75f);
        else if (down)
            base = base.darker (0.14f);
        else if (highlighted)
            base = base.brighter (0.1f);

        g.setColour (shadowBlack (0.22f));
        g.fillRoundedRectangle (shadow, buttonCorner);
        g.setColour (base);
        g.fillRoundedRectangle (body, buttonCorner);
        return;
    }

    // A toggling button's off fill is a fixed slate colour, whatever its buttonColourId is; only
    // the on fill comes from the button.
    const auto on = button.getToggleState();
    auto fill = on ? button.findColour (juce::TextButton::buttonOnColourId) : juce::Colour (0xff3d4654);
    auto outline = on ? fill.brighter (0.2f) : juce::Colour (0xff596372);

    // Press and hover shade the colours before the disabled mix, so a disabled button that is held
    // down still ends up darker.
    if (down)
    {
        fill = fill.darker (0.14f);
        outline = outline.darker (0.12f);
    }
    else if (highlighted)
    {
        fill = fill.brighter (on ? 0.06f : 0.14f);
        outline = outline.brighter (0.1f);
    }

    if (! enabled)
    {
        fill = fill.interpolatedWith (juce::Colour (neutralGrey), 0.4f).withMultipliedBrightness (0.74f);
        outline = outline.withAlpha (0.55f);
    }

    g.setColour (shadowBlack (0.22f));
    g.fillRoundedRectangle (shadow, buttonCorner);
    g.setColour (fill);
    g.fillRoundedRectangle (body, buttonCorner);

    // Advanced style draws no outline; basic style strokes a 1 px outline on the body.
    if (! advancedStyle)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (body, buttonCorner, 1.0f);
    }
}

juce::Font EditorUiLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font size is the button height minus 8, held to 12..20. Example: a height of 26 gives
    // 18, 32 gives 20 and 18 gives 12.
    return LiveMasterProcessorEditor::condensedFont ((float) juce::jlimit (12, 20, buttonHeight - 8));
}

EditorUiLookAndFeel::ButtonTextLayout EditorUiLookAndFeel::textButtonLayout (juce::TextButton& button)
{
    // Buttons flagged with switchSizedTextProperty take the same font as drawToggleButton's text.
    auto font = button.getProperties()[switchSizedTextProperty] ? toggleTextFont (button.getHeight())
                                                                : getTextButtonFont (button, button.getHeight());

    // Clear of the rounded corners, and centred on the body above its shadow.
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    // The inset is the smaller of 0.6 font heights and 2 plus a quarter of the button's shorter
    // side. Example: a 100×30 button with a 20 px font: 12 against 2 + 7 = 9 gives 9, so the area
    // is x 9, width 82, y 1, height 27.
    const auto indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + cornerSize / 2);
    const juce::Rectangle<int> area (indent, 1, juce::jmax (0, button.getWidth() - 2 * indent),
                                     juce::jmax (0, button.getHeight() - 3));

    // A smaller font rather than a cut or squeezed word; the step keeps the sizes few.
    constexpr float smallestHeight = 10.0f, step = 0.5f;
    const auto text = button.getButtonText();

    // Shrinks the font by 0.5 at a time until the text fits or the height is no more than 10. A
    // start off the half-point grid, such as 10.3, can end just below 10 at 9.8.
    while (font.getHeight() > smallestHeight && font.getStringWidthFloat (text) > (float) area.getWidth())
        font = LiveMasterProcessorEditor::condensedFont (font.getHeight() - step);

    return { area, font };
}

juce::Font EditorUiLookAndFeel::toggleTextFont (int buttonHeight)
{
    // The body height matches drawToggleButton's 1.6 inset. Example: a height of 30 gives 28.4 −
    // 10 = 18.4; any height of 22.6 or less gives the floor of 11.
    const auto bodyHeight = juce::jmax (0.0f, (float) buttonHeight - 1.6f);
    return LiveMasterProcessorEditor::condensedFont (juce::jmax (11.0f, bodyHeight - 10.0f));
}

void EditorUiLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto layout = textButtonLayout (button);

    // A disabled button shows it by its dimmed fill; its text keeps its colour unless a light grey or
    // near black stands out more on that fill.
    auto text = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                           : juce::TextButton::textColourOffId);

    if (! button.isEnabled())
    {
        // The fill that drawButtonBackground painted for this disabled button, which the text must
        // stand out against.
        const auto fill = disabledFill (button, advancedStyle);

        // Each candidate replaces the colour only if it contrasts more, so the result is the best
        // of the three colours, and the button's own colour wins a tie.
        for (const auto candidate : { juce::Colour (0xffd7dde7), juce::Colour (0xff020304) })
            if (painting::contrastRatio (candidate, fill) > painting::contrastRatio (text, fill))
                text = candidate;
    }

    // Centred by the letters' own outline: centring the font's ascent and descent would set them
    // low wherever a typeface with a tall ascent stands in.
    juce::GlyphArrangement glyphs;
    // Laid out at the origin; the outline's bounds give where the ink really lies.
    glyphs.addLineOfText (layout.font, button.getButtonText(), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    const auto ink = outline.getBounds();

    // Text with no ink, such as an empty or all-space label, draws nothing.
    if (ink.isEmpty())
        return;

    const auto centre = layout.area.toFloat().getCentre();
    g.setColour (text);
    // The translation moves the centre of the ink onto the centre of the area.
    glyphs.draw (g, juce::AffineTransform::translation (centre.x - ink.getCentreX(), centre.y - ink.getCentreY()));
}

void EditorUiLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto enabled = button.isEnabled();
    const auto on = button.getToggleState();

    juce::Colour fill, outline, text;

    // Toggle colours are fixed and do not come from the button's colour ids; a disabled toggle
    // looks the same whether it is on or off.
    if (! enabled)
    {
        fill = juce::Colour (0xff2e343d);
        outline = juce::Colour (0xff3e4650);
        text = juce::Colour (0xff8d959f);
    }
    else if (on)
    {
        fill = juce::Colour (accentOrange);
        outline = juce::Colour (0xffff8a3d);
        text = juce::Colour (0xff0b0c0f);
    }
    else
    {
        fill = juce::Colour (0xff4a5462);
        outline = juce::Colour (0xff5f6b7a);
        text = juce::Colour (0xffb8c0cc);
    }

    // A press darkens even a disabled toggle, but hover brightens only an enabled one.
    if (down)
    {
        fill = fill.darker (0.12f);
        outline = outline.darker (0.15f);
    }
    else if (highlighted && enabled)
    {
        fill = fill.brighter (on ? 0.08f : 0.12f);
        outline = outline.brighter (0.12f);
    }

    const auto width = juce::jmax (0.0f, (float) button.getWidth() - 1.6f);
    const auto height = juce::jmax (0.0f, (float) button.getHeight() - 1.6f);
    // The body is inset by 0.8 on each side; its shadow is the same box moved down 1 px.
    const juce::Rectangle<float> body (0.8f, 0.8f, width, height);

    g.setColour (shadowBlack (0.26f));
    g.fillRoundedRectangle (body.translated (0.0f, 1.0f), buttonCorner);
    g.setColour (fill);
    g.fillRoundedRectangle (body, buttonCorner);

    if (! advancedStyle)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (body, buttonCorner, 1.0f);
    }

    g.setColour (text);
    g.setFont (toggleTextFont (button.getHeight()));
    // The text is kept 8 px from each side and 1 px from the top and bottom, on one line that
    // drawFittedText may squash or cut short.
    g.drawFittedText (
        button.getButtonText(),
        juce::Rectangle<int> (8, 1, juce::jmax (0, button.getWidth() - 16), juce::jmax (0, button.getHeight() - 2)),
        juce::Justification::centred, 1);
}

juce::Font EditorUiLookAndFeel::getPopupMenuFont()
{
    return LiveMasterProcessorEditor::uiFont (14.0f, true);
}

juce::Font EditorUiLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return LiveMasterProcessorEditor::uiFont (14.0f, true);
}

juce::Font EditorUiLookAndFeel::getLabelFont (juce::Label& label)
{
    // Keeps the label's own font height, but never below 12, in condensed bold.
    return LiveMasterProcessorEditor::condensedFont (juce::jmax (12.0f, label.getFont().getHeight()));
}

//==============================================================================
void EditorKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                              juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    const auto hover = slider.isMouseOverOrDragging();
    // p is clamped for colour and alpha only; angle below uses the unclamped position.
    const auto p = juce::jlimit (0.0f, 1.0f, sliderPosProportional);

    // An 8 px margin on each side; the knob is the largest circle that fits what is left, centred
    // in it. Example: 100×80 leaves 84×64, so d is 64, r is 32, kx is x + 18 and ky is y + 8.
    const auto areaWidth = juce::jmax (0.0f, (float) width - 16.0f);
    const auto areaHeight = juce::jmax (0.0f, (float) height - 16.0f);
    const auto d = juce::jmin (areaWidth, areaHeight);
    const auto r = d / 2.0f;
    const auto kx = (float) x + 8.0f + areaWidth / 2.0f - r;
    const auto ky = (float) y + 8.0f + areaHeight / 2.0f - r;
    const auto cx = kx + r, cy = ky + r;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto arcRadius = r - 2.8f;

    const auto accent = juce::Colour (accentOrange);
    // An enabled knob's body fades from near black toward orange as its value rises, up to a 78%
    // mix at the top.
    const auto base = enabled ? juce::Colour (0xff14171b).interpolatedWith (accent, 0.78f * p)
                              : juce::Colour (0xff2c3138).interpolatedWith (juce::Colour (0xff3d444e), 0.15f * p);

    g.setColour (shadowBlack (enabled ? 0.36f : 0.2f));
    g.fillEllipse (kx, ky + 2.0f, d, d);

    juce::ColourGradient body (base.brighter (enabled ? 0.22f : 0.06f), cx, ky, base.darker (enabled ? 0.32f : 0.22f),
                               cx, ky + d, false);
    body.addColour (0.55, base);
    g.setGradientFill (body);
    g.fillEllipse (kx, ky, d, d);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    strokeArc (g, track, 1.5f, enabled ? accent.withAlpha (0.22f) : juce::Colour (0xff4a5260).withAlpha (0.42f));

    // Clamped so the value arc never runs past the track.
    const auto arcEnd = juce::jlimit (rotaryStartAngle, rotaryEndAngle, angle);

    // At or very near the minimum, no value arc is stroked, so a zero-length arc is never drawn.
    if (p > 0.0001f && arcEnd - rotaryStartAngle >= 0.0005f)
    {
        const auto valueColour =
            enabled ? base.interpolatedWith (accent, 0.52f) : base.interpolatedWith (juce::Colour (0xff5c6574), 0.12f);
        const auto highlight = enabled ? juce::Colour (0xffffb57a) : juce::Colour (0xff8f97a3);

        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, arcEnd, true);

        const auto pick = [hover, enabled] (float hovered, float normal, float disabled)
        { return hover ? hovered : (enabled ? normal : disabled); };

        // Three strokes of falling width make a faint halo, the arc itself and a thin highlight;
        // each alpha depends on hover, then on enablement.
        strokeArc (g, valueArc, 4.6f, valueColour.withAlpha (pick (0.18f, 0.12f, 0.1f)));
        strokeArc (g, valueArc, 2.8f, valueColour.withAlpha (pick (0.64f, 0.52f, 0.28f)));
        strokeArc (g, valueArc, 1.35f, highlight.withAlpha (pick (0.42f, 0.3f, 0.22f)));
    }

    const auto ringAlpha = hover ? 0.9f : (enabled ? 0.8f : 0.55f);
    g.setColour ((enabled ? accent : juce::Colour (0xff4f5866)).withAlpha (ringAlpha));
    g.drawEllipse (kx + 1.1f, ky + 1.1f, juce::jmax (0.0f, d - 2.2f), juce::jmax (0.0f, d - 2.2f), 1.4f);

    // Rotary angles run clockwise from twelve o'clock, so subtracting a quarter turn turns them
    // into screen cos/sin angles. The pointer is 0.29 of the diameter long.
    const auto pointerAngle = angle - juce::MathConstants<float>::halfPi;
    const auto tipX = cx + 0.29f * d * std::cos (pointerAngle);
    const auto tipY = cy + 0.29f * d * std::sin (pointerAngle);
    const auto thickness = juce::jmax (2.2f, 0.024f * d);
    // The pointer stays white up to p = 0.6, then blends toward near black as the body turns
    // orange: at p = 0.8 it is halfway.
    const auto pointer =
        enabled ? juce::Colour (0xfff5f7fa)
                      .interpolatedWith (juce::Colour (0xff15181d), juce::jlimit (0.0f, 1.0f, (p - 0.6f) / 0.4f))
                : juce::Colour (0xff8e96a3);
    // The pointer's wider under-stroke contrasts with it: dark under a light pointer, light under
    // a dark one.
    const auto pointerIsLight = pointer.getPerceivedBrightness() > 0.5f;

    g.setColour (pointerIsLight ? juce::Colours::black.withAlpha (0.36f) : juce::Colours::white.withAlpha (0.24f));
    g.drawLine (cx, cy, tipX, tipY, thickness + 1.2f);
    g.setColour (pointer);
    g.drawLine (cx, cy, tipX, tipY, thickness);
}

void EditorKnobLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                              juce::Slider& slider)
{
    if (! isHorizontalStyle (style))
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto enabled = slider.isEnabled();
    const auto t = sliderFillProportion (slider, sliderPos, minSliderPos, maxSliderPos);

    const auto trackWidth = juce::jmax (0.0f, (float) width - 4.0f);
    // The track is 18% of the height, at least 5 px, and its top sits at 41% of the height.
    const auto trackHeight = juce::jmax (5.0f, 0.18f * (float) height);
    const auto trackX = (float) x + 2.0f;
    const auto trackY = (float) y + 0.41f * (float) height;
    const juce::Rectangle<float> track (trackX, trackY, trackWidth, trackHeight);
    constexpr float trackCorner = 4.0f;

    g.setColour (shadowBlack (enabled ? 0.42f : 0.2f));
    g.fillRoundedRectangle (track.translated (0.0f, 1.0f), trackCorner);
    g.setColour (juce::Colour (0xff1a1f26));
    g.fillRoundedRectangle (track, trackCorner);
    g.setColour (juce::Colour (0xff3b4552).withAlpha (enabled ? 0.9f : 0.45f));
    g.drawRoundedRectangle (track, trackCorner, 1.0f);

    // The fill is at least 5 px wide, so a slider at its minimum still shows a rounded stub.
    const auto fillWidth = juce::jmax (5.0f, trackWidth * t);
    const auto fillAlpha = enabled ? 1.0f : 0.42f;
    const auto midY = trackY + trackHeight / 2.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb84a00).withAlpha (fillAlpha), trackX, midY,
                                             juce::Colour (0xffff9033).withAlpha (fillAlpha), trackX + fillWidth, midY,
                                             false));
    g.fillRoundedRectangle (trackX, trackY, fillWidth, trackHeight, trackCorner);

    constexpr float thumbWidth = 14.0f, thumbCorner = 5.0f;
    const auto thumbHeight = juce::jmin (24.0f, 0.78f * (float) height);
    // The 14 px thumb stays inside the track: at t = 0 its left edge is at trackX, and at t = 1
    // its right edge is at the track's end.
    const auto thumbX = trackX + (trackWidth - thumbWidth) * t;
    const auto thumbY = (float) y + ((float) height - thumbHeight) / 2.0f;

    g.setColour (shadowBlack (enabled ? 0.38f : 0.18f));
    g.fillRoundedRectangle (thumbX, thumbY + 1.2f, thumbWidth, thumbHeight, thumbCorner);

    auto base = slider.findColour (juce::Slider::thumbColourId).withAlpha (enabled ? 1.0f : 0.35f);

    if (slider.isMouseButtonDown())
        base = base.darker (0.12f);
    else if (slider.isMouseOver())
        base = base.brighter (0.1f);

    // The inner thumb is inset by 0.55 on every side: 14 − 1.1 gives the 12.9 width.
    const juce::Rectangle<float> thumb (thumbX + 0.55f, thumbY + 0.55f, 12.9f, juce::jmax (0.0f, thumbHeight - 1.1f));
    g.setColour (base.brighter (0.12f));
    g.fillRoundedRectangle (thumb, thumbCorner);
    g.setColour (base.darker (0.25f));
    g.drawRoundedRectangle (thumb, thumbCorner, 1.0f);
}

float EditorKnobLookAndFeel::sliderFillProportion (juce::Slider& slider, float sliderPos, float minSliderPos,
                                                   float maxSliderPos)
{
    // Uses the positions passed in when they are finite and span more than 2.5 px. Example: min
    // 10, max 210 and pos 60 give 0.25; reversed ends give the same result.
    if (allFinite ({ sliderPos, minSliderPos, maxSliderPos }))
    {
        const auto low = juce::jmin (minSliderPos, maxSliderPos);
        const auto span = juce::jmax (minSliderPos, maxSliderPos) - low;

        if (span > 2.5f)
            return juce::jlimit (0.0f, 1.0f, (sliderPos - low) / span);
    }

    // Otherwise the positions are worked out again from the slider's value and range ends.
    if (slider.isHorizontal() || slider.isVertical())
    {
        const auto range = slider.getRange();
        const auto valuePos = slider.getPositionOfValue (slider.getValue());
        const auto startPos = slider.getPositionOfValue (range.getStart());
        const auto endPos = slider.getPositionOfValue (range.getEnd());

        if (allFinite ({ valuePos, startPos, endPos }) && std::abs (endPos - startPos) > 0.00001f)
        {
            const auto low = juce::jmin (startPos, endPos);
            return juce::jlimit (0.0f, 1.0f, (valuePos - low) / std::abs (endPos - startPos));
        }
    }

    // The last resort is the value's proportion of the range; a non-finite result gives 0.
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    return std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f;
}
