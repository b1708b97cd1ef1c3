#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// The few drawing forms that the editor's own painting repeats: a text on one line (cut with an
// ellipsis when too wide), a fitted text and a filled or outlined rounded box, each with its colour.
namespace painting
{
    // The accents of the two views (advanced orange, basic cyan), the dark of the boxes and panels,
    // and the grey of captions and secondary text.
    constexpr juce::uint32 accentOrange = 0xfff15a00, accentCyan = 0xff37c4ff;
    constexpr juce::uint32 panelColour = 0xff0c0e12, captionGrey = 0xff9ea7b4;

    inline void textLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          const juce::Font& font, juce::uint32 colour, juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (juce::Colour (colour));
        g.drawText (text, area, justification, true);
    }

    inline void fittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                            const juce::Font& font, juce::uint32 colour, juce::Justification justification,
                            int maximumLines)
    {
        g.setFont (font);
        g.setColour (juce::Colour (colour));
        g.drawFittedText (text, area, justification, maximumLines);
    }

    inline void filledBox (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (area, corner);
    }

    inline void outlinedBox (juce::Graphics& g, juce::Rectangle<float> area, float corner, float thickness,
                             juce::uint32 colour)
    {
        g.setColour (juce::Colour (colour));
        g.drawRoundedRectangle (area, corner, thickness);
    }
    // The relative luminance of a colour and the contrast ratio of two, as accessibility guidelines
    // define them.
    inline double relativeLuminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 value)
        {
            const auto v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    inline double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
} // namespace painting
