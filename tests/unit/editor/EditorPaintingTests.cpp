// What the window's own painting shows, read from the pixels of rendered windows. The window is
// 1240 x 840, where the design space maps onto the window one to one.

#include "EditorFixtures.h"

#include "editor/DesignSpace.h"
#include "editor/PaintingHelpers.h"

#include <cmath>
#include <functional>

using editorFixtures::MeasurementRun;
using editorFixtures::parameter;
using View = EditorTestAccess::View;

namespace
{
    constexpr juce::uint32 background = 0xff020304, orange = 0xfff15a00, cyan = 0xff37c4ff;
    constexpr juce::uint32 trackColour = 0xff20242c, panelColour = 0xff0c0e12, captionGrey = 0xff9ea7b4;

    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    }

    // A colour drawn at an alpha over an opaque one, as the renderer blends it.
    juce::Colour blended (juce::uint32 under, juce::uint32 over, float alpha)
    {
        return juce::Colour (under).overlaidWith (juce::Colour (over).withAlpha (alpha));
    }

    // Whether any pixel of an area comes within a tolerance of a colour.
    bool showsColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour, int tolerance)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), juce::Colour (colour)) <= tolerance)
                    return true;

        return false;
    }

    bool sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // The brightest pixel of an area: inside a caption, a pixel the text covers fully.
    juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Colour brightest;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (c.getRed() + c.getGreen() + c.getBlue()
                    > brightest.getRed() + brightest.getGreen() + brightest.getBlue())
                    brightest = c;
            }

        return brightest;
    }

    struct PaintingFixture : editorFixtures::WindowedEditorFixture
    {
        void sizeEditor() override
        {
            editor->setSize (LiveMasterProcessorEditor::designWidth, LiveMasterProcessorEditor::designHeight);
        }

        juce::Image render() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        juce::Image render (View view, ModulePage pageUnderOverlay = ModulePage::none)
        {
            EditorTestAccess::showView (*editor, view, pageUnderOverlay);
            return render();
        }

        void setSwitch (const char* id, bool on) { parameter (processor, id).setValueNotifyingHost (on ? 1.0f : 0.0f); }
    };

    // Where the stroke of the level wave crosses a column: the centre of its coverage there.
    float waveCentreAt (const juce::Image& image, int x)
    {
        auto weight = 0.0f, sum = 0.0f;

        for (int y = 160; y < 250; ++y)
        {
            const auto coverage = (float) (image.getPixelAt (x, y).getRed() - juce::Colour (background).getRed());
            weight += coverage;
            sum += coverage * ((float) y + 0.5f);
        }

        return weight > 0.0f ? sum / weight : -1.0f;
    }
} // namespace

// The wave swings 10 at no level and 28 from a level of 1/1.2 up, with its small ripple on top.
TEST_F (PaintingFixture, TheWaveSwingsWithTheLevel)
{
    struct Case
    {
        float level, amplitude;
    };

    constexpr float phase = 1.3f;

    for (const auto c :
         { Case { 0.0f, 10.0f }, Case { 0.5f, 20.8f }, Case { 1.0f / 1.2f, 28.0f }, Case { 3.0f, 28.0f } })
    {
        SCOPED_TRACE (c.level);
        EditorTestAccess::setDisplayLevel (*editor, c.level, phase);
        const auto picture = render (View::basic);

        for (int x = 40; x < 1240; x += 100)
        {
            const auto t = (float) x / 1240.0f * juce::MathConstants<float>::twoPi;
            const auto expected =
                205.0f + c.amplitude * std::sin (2.2f * t + phase) + 4.0f * std::sin (5.0f * t - 0.6f * phase);
            EXPECT_NEAR (waveCentreAt (picture, x), expected, 1.0f) << "at x " << x;
        }
    }
}

TEST_F (PaintingFixture, TheAnalysisBarFillsWithTheProgress)
{
    EditorTestAccess::showView (*editor, View::engine);
    MeasurementRun run (processor);

    struct Case
    {
        float progress;
        int lastFilledX, firstTrackX;
    };

    // The fill is never narrower than 4; at the end it covers the whole track of 1104 from x 68.
    // The last case is the analysis a frame before its end.
    for (const auto c : { Case { 0.0f, 70, 76 }, Case { 0.5f, 616, 624 }, Case { 0.99999f, 1100, -1 } })
    {
        SCOPED_TRACE (c.progress);
        run.analyseTo (c.progress);
        ASSERT_TRUE (processor.isAnalyzing());
        const auto picture = render();

        EXPECT_LE (channelDistance (picture.getPixelAt (c.lastFilledX, 547), juce::Colour (orange)), 2);

        if (c.firstTrackX > 0)
        {
            EXPECT_LE (channelDistance (picture.getPixelAt (c.firstTrackX, 547), juce::Colour (trackColour)), 2);
        }
    }
}

TEST_F (PaintingFixture, TheCalibrationBarFillsWithTheProgress)
{
    MeasurementRun run (processor);

    run.calibrateTo (0.0f);
    auto picture = render (View::basic);
    EXPECT_LE (channelDistance (picture.getPixelAt (48, 745), juce::Colour (trackColour)), 2);

    run.calibrateToLastFrame();
    ASSERT_TRUE (processor.isCalibrating());
    picture = render();
    EXPECT_LE (channelDistance (picture.getPixelAt (48, 745), juce::Colour (orange)), 2);
    EXPECT_LE (channelDistance (picture.getPixelAt (206, 745), juce::Colour (orange)), 2);
}

// A chip's dot glows from alpha 0.12 (no flash) to opaque (full flash), in the view's accent colour;
// flashes outside 0..1 stay within that.
TEST_F (PaintingFixture, HitChipDotsGlowWithTheirFlash)
{
    MeasurementRun run (processor);
    run.calibrateTo (0.5f);

    struct Case
    {
        float flash, alpha;
    };

    for (const auto& [view, accent] : { std::pair { View::basic, cyan }, std::pair { View::advanced, orange } })
        for (const auto c : { Case { 0.0f, 0.12f }, Case { 0.5f, 0.56f }, Case { 1.0f, 1.0f }, Case { 1.5f, 1.0f },
                              Case { -1.0f, 0.08f } })
        {
            SCOPED_TRACE (juce::String (view == View::basic ? "basic " : "advanced ") + juce::String (c.flash));
            EditorTestAccess::showView (*editor, view);
            EditorTestAccess::setHitFlash (*editor, c.flash, 0.0f, 1.0f);
            const auto picture = render();

            // The middle of the kick chip's dot, and of the hi-hat chip's (always at full flash).
            EXPECT_LE (channelDistance (picture.getPixelAt (54, 727), blended (trackColour, accent, c.alpha)), 2);
            EXPECT_LE (channelDistance (picture.getPixelAt (168, 727), juce::Colour (accent)), 2);
        }
}

// The heading of a finished calibration takes the view's accent; without a result the help text
// stands in its place.
TEST_F (PaintingFixture, TheCalibratedHeadingFollowsTheView)
{
    const juce::Rectangle<int> heading { 46, 628, 120, 18 };
    EditorTestAccess::setCalibrationHelpOpen (*editor, true);

    MeasurementRun run (processor);

    for (const auto valid : { false, true })
    {
        if (valid)
            run.calibrateTo (1.0f);

        ASSERT_EQ (processor.getCalibrationResult().valid.load(), valid);

        for (const auto& [view, accent, other] :
             { std::tuple { View::basic, cyan, orange }, std::tuple { View::advanced, orange, cyan } })
        {
            SCOPED_TRACE (juce::String (valid ? "result, " : "no result, ")
                          + (view == View::basic ? "basic" : "advanced"));
            const auto picture = render (view);
            EXPECT_EQ (showsColour (picture, heading, accent, 4), valid);
            EXPECT_FALSE (showsColour (picture, heading, other, 40));
        }
    }
}

TEST_F (PaintingFixture, AnEmptyCalibrationStatusReadsAsListening)
{
    MeasurementRun run (processor);
    run.calibrateTo (0.5f);
    EditorTestAccess::showView (*editor, View::basic);

    EditorTestAccess::setCalibrationStatusText (*editor, {});
    const auto empty = render();
    EditorTestAccess::setCalibrationStatusText (*editor, "Listening for kick/snare/hi-hat...");
    const auto listening = render();
    EditorTestAccess::setCalibrationStatusText (*editor, "Analyzing Kick transients...");
    const auto analyzing = render();

    const auto statusLine = designSpace::calibrationRows::status.toNearestInt();
    EXPECT_TRUE (sameIn (empty, listening, statusLine));
    EXPECT_FALSE (sameIn (empty, analyzing, statusLine));
}

// While calibrating, the status line, the chip row and the progress track each keep to their row:
// the gaps between them stay the panel's plain colour, and no text runs into the panel's margin.
TEST_F (PaintingFixture, CalibrationRowsKeepTheirGaps)
{
    namespace rows = designSpace::calibrationRows;
    MeasurementRun run (processor);
    run.calibrateTo (0.5f);

    for (const auto view : { View::basic, View::advanced })
    {
        SCOPED_TRACE (view == View::basic ? "basic" : "advanced");
        EditorTestAccess::showView (*editor, view);
        EditorTestAccess::setHitFlash (*editor, 1.0f, 1.0f, 1.0f);
        EditorTestAccess::setCalibrationStatusText (*editor, "Analyzing Hi-Hat transients...");
        const auto picture = render();

        const auto gap = [] (juce::Rectangle<float> above, juce::Rectangle<float> below)
        {
            return juce::Rectangle<float>::leftTopRightBottom (above.getX(), above.getBottom(), above.getRight(),
                                                               below.getY())
                .reduced (0.0f, 1.0f)
                .toNearestInt();
        };

        // The panel's right margin as well: the hint and the status wrap rather than run into it.
        const auto panel = designSpace::calibrationPanel;
        const juce::Rectangle<int> margin { panel.getRight() - 10, panel.getY() + 8, 9, panel.getHeight() - 16 };

        for (const auto& area : { gap (rows::status, rows::chips), gap (rows::chips, rows::track), margin })
        {
            SCOPED_TRACE (area.toString());
            ASSERT_FALSE (area.isEmpty());

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ASSERT_LE (channelDistance (picture.getPixelAt (x, y), juce::Colour (panelColour)), 2)
                        << x << ", " << y;
        }
    }
}

// The status line shows only in the advanced view with no page and no overlay, only while its
// countdown runs and only with a message; its box fades with the countdown.
TEST_F (PaintingFixture, TheStatusLineShowsOnlyWhereAndWhileItShould)
{
    struct Case
    {
        View view;
        juce::String message;
        int ticks;
        bool shown;
    };

    const Case cases[] {
        { View::advanced, "Saved to Profile 1", 140, true }, { View::advanced, "Saved to Profile 1", 1, true },
        { View::advanced, "Saved to Profile 1", 0, false },  { View::advanced, {}, 140, false },
        { View::basic, "Saved to Profile 1", 140, false },   { View::engine, "Saved to Profile 1", 140, false },
        { View::overlay, "Saved to Profile 1", 140, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.view) + " " + c.message + " " + juce::String (c.ticks));
        EditorTestAccess::setStatus (*editor, {}, 0);
        const auto without = render (c.view);
        EditorTestAccess::setStatus (*editor, c.message, c.ticks);
        const auto with = render (c.view);

        EXPECT_EQ (! sameIn (without, with, designSpace::statusBox), c.shown);
    }

    // A corner of the box that nothing else covers: 0.95 of the box colour at first, half that at
    // half time.
    const auto corner = designSpace::statusBox.getBottomLeft() + juce::Point<int> (4, -3);
    EditorTestAccess::setStatus (*editor, "Saved to Profile 1", 140);
    EXPECT_LE (channelDistance (render (View::advanced).getPixelAt (corner.x, corner.y),
                                blended (background, panelColour, 0.95f)),
               2);
    EditorTestAccess::setStatus (*editor, "Saved to Profile 1", 70);
    EXPECT_LE (channelDistance (render().getPixelAt (corner.x, corner.y), blended (background, panelColour, 0.475f)),
               2);
}

TEST_F (PaintingFixture, TheTitleGivesWayToAnOpenPage)
{
    const juce::Rectangle<int> titleTop { 300, 58, 640, 60 };

    EXPECT_TRUE (showsColour (render (View::basic), titleTop, 0xfff3f4f8, 4));
    EXPECT_TRUE (showsColour (render (View::advanced), titleTop, 0xfff3f4f8, 4));
    EXPECT_FALSE (showsColour (render (View::engine), titleTop, 0xfff3f4f8, 60));
}

// Each caption takes its switch's colour, in both views and both sizes of knob.
TEST_F (PaintingFixture, CaptionsShowTheirKnobSwitches)
{
    struct Case
    {
        View view;
        const char* switchID;
        juce::Rectangle<int> caption;
        juce::uint32 on, off;
    };

    const Case cases[] {
        { View::basic, ids::knobOn::gate, { 320, 316, 120, 24 }, 0xff838b96, 0xff4f5866 },
        { View::basic, ids::knobOn::detail, { 665, 540, 200, 30 }, orange, 0xff6a5a48 },
        { View::advanced, ids::knobOn::flavour, { 1008, 316, 120, 24 }, captionGrey, 0xff4f5866 },
        { View::advanced, ids::knobOn::sub, { 520, 540, 200, 30 }, orange, 0xff6a5a48 },
    };

    for (const auto& c : cases)
        for (const auto on : { false, true })
        {
            SCOPED_TRACE (juce::String (c.switchID) + (on ? " on" : " off"));
            setSwitch (c.switchID, on);
            EXPECT_LE (channelDistance (brightestIn (render (c.view), c.caption), juce::Colour (on ? c.on : c.off)), 3);
        }
}

// Under the overlay nothing of a kept page, of the captions or of the status line is drawn.
TEST_F (PaintingFixture, TheOverlayHidesThePageItKeeps)
{
    const auto plain = render (View::overlay);

    EditorTestAccess::setStatus (*editor, "Saved to Profile 1", 140);

    for (const auto page : { ModulePage::engine, ModulePage::reverb, ModulePage::control })
    {
        SCOPED_TRACE ((int) page);
        const auto overPage = render (View::overlay, page);
        EXPECT_TRUE (sameIn (plain, overPage, editor->getLocalBounds()));
    }
}

// The calibration panel is drawn beneath the overlay, dimmed; beside the overlay's panel it shows.
TEST_F (PaintingFixture, TheCalibrationPanelLiesDimmedUnderTheOverlay)
{
    const auto without = render (View::overlay);
    EditorTestAccess::setCalibrationHelpOpen (*editor, true);
    const auto with = render();

    const auto panel = designSpace::calibrationPanel;
    EXPECT_FALSE (sameIn (without, with, panel));
    EXPECT_TRUE (sameIn (without, with, editor->getLocalBounds().withTop (panel.getBottom())));
    EXPECT_TRUE (sameIn (without, with, editor->getLocalBounds().withBottom (panel.getY())));
    EXPECT_LE (channelDistance (with.getPixelAt (40, 700), blended (panelColour, 0xff000000, 0xdb / 255.0f)), 1);
}

// The CONTROL page's title band is drawn over its controls, with the hint on its second line; the
// other pages have the hint beside their title.
TEST_F (PaintingFixture, TheControlPageHasItsOwnHeaderBand)
{
    // Right of the page's controls.
    const juce::Rectangle<int> firstLine { 870, 86, 310, 22 }, secondLine { 870, 118, 310, 20 };

    const auto control = render (View::control);
    EXPECT_TRUE (showsColour (control, secondLine, captionGrey, 4));
    EXPECT_FALSE (showsColour (control, firstLine, captionGrey, 30));
    EXPECT_TRUE (showsColour (control, { 56, 92, 200, 24 }, orange, 4));

    const auto engine = render (View::engine);
    EXPECT_TRUE (showsColour (engine, firstLine, captionGrey, 4));
    EXPECT_FALSE (showsColour (engine, secondLine, captionGrey, 30));
}

// Every guide entry gets a row of its own, so each title shows; the header strip is the same in
// the changelog, which replaces the entries.
TEST_F (PaintingFixture, TheGuideShowsEveryEntryAndTheChangelogKeepsTheStrip)
{
    const auto guide = render (View::overlay);

    // Both columns on rows of 49, each followed by a gap of 10, so that they line up: eleven entries
    // in the right column; nine in the left, where the transient shaper's long text takes two rows.
    constexpr int leftRows[] { 0, 1, 2, 4, 5, 6, 7, 8, 9 };

    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (showsColour (guide, { 78, 134 + 59 * leftRows[i], 200, 20 }, orange, 4)) << "left entry " << i;

    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE (showsColour (guide, { 632, 134 + 59 * i, 200, 20 }, orange, 4)) << "right entry " << i;

    EditorTestAccess::showChangelog (*editor);
    const auto changelog = render();
    const juce::Rectangle<int> strip { 50, 54, 1140, 70 };
    EXPECT_TRUE (sameIn (guide, changelog, strip));
    EXPECT_FALSE (sameIn (guide, changelog, { 50, 124, 1140, 662 }));
}

TEST (EditorPaintingRules, PercentTextRoundsWithoutLimits)
{
    const std::pair<float, const char*> cases[] {
        { 0.0f, "0%" }, { 0.5f, "50%" }, { 1.2f, "120%" }, { -0.05f, "-5%" }, { 0.125f, "12%" }, { 0.994f, "99%" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (LiveMasterProcessorEditor::percentText (value), text) << value;
}

// Rows come off the top of a column with a gap of 10 after each; what does not fit is cut short.
TEST (EditorPaintingRules, GuideRowsComeOffTheColumn)
{
    struct Case
    {
        int areaHeight, rowHeight;
        juce::Rectangle<int> row, areaAfter;
    };

    const Case cases[] {
        { 626, 64, { 78, 142, 530, 64 }, { 78, 216, 530, 552 } },
        { 70, 64, { 78, 142, 530, 64 }, { 78, 212, 530, 0 } },
        { 20, 64, { 78, 142, 530, 20 }, { 78, 162, 530, 0 } },
        { 0, 64, { 78, 142, 530, 0 }, { 78, 142, 530, 0 } },
    };

    for (const auto& c : cases)
    {
        juce::Rectangle<int> area { 78, 142, 530, c.areaHeight };
        EXPECT_EQ (EditorTestAccess::takeRow (c.rowHeight, area), c.row) << c.areaHeight;
        EXPECT_EQ (area, c.areaAfter) << c.areaHeight;
    }
}

// An entry's title fills a band of up to 20 at the row's top, its body starts 4 below; a row too low
// for a body shows only its title, an empty row nothing.
TEST (EditorPaintingRules, GuideEntriesFitTheirRows)
{
    struct Case
    {
        int rowHeight;
        bool title, body;
    };

    for (const auto c : { Case { 64, true, true }, Case { 22, true, false }, Case { 0, false, false } })
    {
        SCOPED_TRACE (c.rowHeight);
        juce::Image image (juce::Image::ARGB, 600, 100, true);
        {
            juce::Graphics g (image);
            // A scale, as the window's transform gives, must not make an empty row draw.
            g.addTransform (juce::AffineTransform::scale (0.87f));
            EditorTestAccess::drawGuideEntry (
                g, { 10, 10, 530, c.rowHeight }, "GATE",
                "Cuts room noise, breath and spill when you are not actively beatboxing.");
        }

        const auto drawnIn = [&] (juce::Rectangle<float> area)
        {
            const auto pixels = area.transformedBy (juce::AffineTransform::scale (0.87f)).getSmallestIntegerContainer();

            for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 0)
                        return true;

            return false;
        };

        EXPECT_EQ (drawnIn ({ 10.0f, 5.0f, 530.0f, 25.0f }), c.title);
        EXPECT_EQ (drawnIn ({ 10.0f, 34.0f, 530.0f, 60.0f }), c.body);
    }
}

// The analysis writes inside its box: its percentage stands clear of the bar, and the last line of a
// finished run ends above the box's bottom edge.
TEST_F (PaintingFixture, TheAnalysisTextsStayInsideTheirBoxAndOffTheBar)
{
    EditorTestAccess::showView (*editor, View::engine);
    MeasurementRun run (processor);

    run.analyseTo (0.41f);
    ASSERT_TRUE (processor.isAnalyzing());
    const auto analyzing = render();

    // The bar's right end, where the percentage used to stand.
    const juce::Rectangle<int> barEnd { 1120, 545, 40, 4 };

    for (int y = barEnd.getY(); y < barEnd.getBottom(); ++y)
        for (int x = barEnd.getX(); x < barEnd.getRight(); ++x)
            EXPECT_LE (channelDistance (analyzing.getPixelAt (x, y), juce::Colour (trackColour)), 2)
                << "at " << x << ", " << y;

    const auto before = render();
    run.analyseTo (1.0f);
    ASSERT_FALSE (processor.isAnalyzing());
    const auto finished = render();

    const auto box = designSpace::analysisBox;
    const juce::Rectangle<int> belowBox { box.getX(), box.getBottom(), box.getWidth(), 12 };
    EXPECT_TRUE (sameIn (before, finished, belowBox));
}

// The overlay's title and tagline keep a margin inside the panel's edges.
TEST_F (PaintingFixture, TheGuideStripKeepsAMarginInsideThePanel)
{
    const auto guide = render (View::overlay);
    const auto panel = designSpace::overlayPanel;
    const juce::Colour outline (0xff2a313c);

    for (const auto edge : { juce::Rectangle<int> (panel.getX() + 2, panel.getY() + 2, 14, 66),
                             juce::Rectangle<int> (panel.getRight() - 16, panel.getY() + 2, 14, 66) })
    {
        const auto c = brightestIn (guide, edge);
        EXPECT_LE (c.getRed() + c.getGreen() + c.getBlue(), outline.getRed() + outline.getGreen() + outline.getBlue())
            << edge.toString();
    }
}

// The changelog's lines spread down its box instead of leaving the lower part empty.
TEST_F (PaintingFixture, TheChangelogSpreadsItsLinesOverItsBox)
{
    EditorTestAccess::showView (*editor, View::overlay);
    EditorTestAccess::showChangelog (*editor);
    const auto c = brightestIn (render(), { 120, 640, 1000, 60 });
    EXPECT_GT (c.getRed() + c.getGreen() + c.getBlue(), 300);
}

// Boxes painted with their insides filled up front must leave every pixel as the plain order of
// drawing does: under the design transforms of the reference sizes, under a context that is itself
// moved or scaled (a host's display scale), and in a repaint of a few areas only.
TEST (EditorPaintingRules, CoveredBoxesPaintAsThePlainBoxesDo)
{
    using painting::OpaqueBox;
    const painting::CoveredBoxes::Boxes boxes { OpaqueBox { { 50, 54, 1140, 732 }, 14.0f, 0xff0c0e12 },
                                                OpaqueBox { { 120, 160, 1000, 560 }, 10.0f, 0xff10151c } };

    struct Case
    {
        const char* name;
        float scale;
        juce::Point<int> offset;
        juce::AffineTransform context;
        bool partial;
    };

    const Case cases[] {
        { "1080 x 732", 1080.0f / 1240.0f, {}, {}, false },
        { "1680 x 1140", 1680.0f / 1240.0f, { 0, 1 }, {}, false },
        { "900 x 620", 900.0f / 1240.0f, { 0, 5 }, {}, true },
        { "moved context", 1680.0f / 1240.0f, { 0, 1 }, juce::AffineTransform::translation (3.0f, 7.0f), true },
        { "scaled context", 900.0f / 1240.0f, { 0, 5 }, juce::AffineTransform::scale (1.25f), false },
    };

    // Across both boxes and past them: a stroke, a dimming, and a shape over each box.
    const auto drawPass = [&] (juce::Graphics& g, const std::function<void()>& boxFilled)
    {
        juce::Path wave;
        wave.startNewSubPath (0.0f, 40.0f);

        for (auto x = 0.0f; x <= 1240.0f; x += 4.0f)
            wave.lineTo (x, 420.0f + 300.0f * std::sin (x * 0.011f));

        g.setColour (juce::Colour (0x7af15a00));
        g.strokePath (wave, juce::PathStrokeType (2.0f));
        g.setColour (juce::Colour (0xdb000000));
        g.fillRect (juce::Rectangle<int> (1240, 840));

        for (size_t i = 0; i < boxes.size(); ++i)
        {
            g.setColour (juce::Colour (boxes[i].colour));
            g.fillRoundedRectangle (boxes[i].area.toFloat(), boxes[i].corner);
            boxFilled();
            g.setColour (juce::Colour (0xff27303a));
            g.drawRoundedRectangle (boxes[i].area.toFloat(), boxes[i].corner, 1.4f);
            g.setColour (juce::Colour (0xc0d7dde7));
            g.fillEllipse (boxes[i].area.toFloat().withSizeKeepingCentre (300.0f, 120.0f));
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto toWindow = juce::AffineTransform::scale (c.scale).translated (c.offset.toFloat());
        const juce::Colour background (0xff020304);
        juce::RectangleList<int> repainted;

        if (c.partial)
            for (const auto& area : { juce::Rectangle<int> (0, 200, 1680, 60), juce::Rectangle<int> (400, 620, 300, 90),
                                      juce::Rectangle<int> (60, 60, 40, 900) })
                repainted.add (area);

        const auto paint = [&] (bool covered)
        {
            juce::Image image (juce::Image::ARGB, 1700, 1300, true);
            juce::Graphics g (image);
            g.addTransform (c.context);

            if (c.partial)
                g.reduceClipRegion (repainted);

            if (covered)
            {
                painting::CoveredBoxes pass (g, background, toWindow, boxes, boxes.size());
                drawPass (g, [&] { pass.boxFilled(); });
            }
            else
            {
                g.fillAll (background);
                g.addTransform (toWindow);
                drawPass (g, [] {});
            }

            return image;
        };

        const auto plain = paint (false), covered = paint (true);
        EXPECT_TRUE (sameIn (plain, covered, plain.getBounds()));
    }
}
