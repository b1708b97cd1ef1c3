#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <optional>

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

    // Fills an area with an opaque colour, or the whole clip when the area is absent. An opaque
    // colour blended over a pixel gives just that colour, so the pixels are written straight, without
    // the blending arithmetic.
    inline void fillOpaque (juce::Graphics& g, juce::Colour colour, std::optional<juce::Rectangle<int>> area = {})
    {
        jassert (colour.isOpaque());
        auto& context = g.getInternalContext();
        context.saveState();
        context.setFill (colour);
        context.fillRect (area.value_or (context.getClipBounds()), true);
        context.restoreState();
    }

    // A rounded box filled with an opaque colour, in design coordinates.
    struct OpaqueBox
    {
        juce::Rectangle<int> area;
        float corner;
        juce::uint32 colour;
    };

    // The whole pixels that an opaque box covers for certain, clear of its rounded corners and of its
    // smoothed edges, in the coordinates that toWindow maps the design space onto.
    inline juce::Rectangle<int> coveredPixels (const OpaqueBox& box, const juce::AffineTransform& toWindow)
    {
        // A pixel of margin on both sides of the transform absorbs its rounding.
        constexpr float margin = 1.0f;
        const auto inner = box.area.toFloat().reduced (box.corner + margin).transformedBy (toWindow);

        if (inner.isEmpty())
            return {};

        const auto left = (int) std::ceil (inner.getX()) + 1, top = (int) std::ceil (inner.getY()) + 1;
        const auto right = (int) std::floor (inner.getRight()) - 1, bottom = (int) std::floor (inner.getBottom()) - 1;
        return right > left && bottom > top ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom)
                                            : juce::Rectangle<int>();
    }

    // For one paint pass of opaque boxes drawn over the background and over each other: fills the
    // pixels that each box covers for certain with its colour first, and keeps everything drawn
    // before a box (the box's own shape included) off those pixels until boxFilled says the box is
    // done. The pixels come out as before, but what a large box hides is neither drawn nor
    // rasterised only to be covered, and its shape is rasterised along its edges alone.
    class CoveredBoxes
    {
    public:
        static constexpr size_t maxBoxes = 2;
        using Boxes = std::array<OpaqueBox, maxBoxes>;

        // g draws in window pixels; the pass's background fills what the boxes do not cover for
        // certain, and the transform to the design space is left added to g. The first count boxes
        // are used.
        CoveredBoxes (juce::Graphics& context, juce::Colour background, const juce::AffineTransform& designToWindow,
                      const Boxes& boxesInPaintOrder, size_t count)
            : g (context)
            , toWindow (designToWindow)
            , numBoxes ((int) juce::jmin (count, maxBoxes))
        {
            std::array<juce::Rectangle<int>, maxBoxes> covered {};

            // A later box stands over an earlier one, so it fills after it.
            for (size_t i = 0; i < (size_t) numBoxes; ++i)
            {
                covered[i] = coveredPixels (boxesInPaintOrder[i], toWindow);
                fillOpaque (g, juce::Colour (boxesInPaintOrder[i].colour), covered[i]);
            }

            // The first box's exclusion is the innermost state, so that it is the first undone.
            for (auto i = numBoxes; --i >= 0;)
            {
                g.saveState();
                g.excludeClipRegion (covered[(size_t) i]);
            }

            fillOpaque (g, background);
            g.saveState();
            g.addTransform (toWindow);
        }

        ~CoveredBoxes()
        {
            for (auto i = 0; i <= numBoxes; ++i)
                g.restoreState();
        }

        // Called right after each box of the list is filled, in their order: what follows may draw
        // over the box.
        void boxFilled()
        {
            if (numBoxes == 0)
                return;

            g.restoreState();
            g.restoreState();
            --numBoxes;
            g.saveState();
            g.addTransform (toWindow);
        }

    private:
        juce::Graphics& g;
        const juce::AffineTransform toWindow;
        int numBoxes = 0;

        JUCE_DECLARE_NON_COPYABLE (CoveredBoxes)
    };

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
