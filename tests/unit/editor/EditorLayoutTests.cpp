/*
 * Tests the editor's layout, working mostly in the design space that the window transform scales
 * and centres. First it checks the transform itself: its scale and offsets for a set of window
 * sizes, and that every control carries it. It then checks, across every reference size and view,
 * that shown controls stay inside the window and clear of one another. It also pins chosen
 * controls to fixed design-space bounds and checks that the CONTROL page's controls lose their
 * places off that page. Last, it keeps the calibration panel and its rows clear and readable.
 * Editor internals are reached through EditorTestAccess, and the fixture and size lists come from
 * EditorFixtures.h.
 */
#include "EditorFixtures.h"

#include "editor/DesignSpace.h"

using editorFixtures::EditorFixture;
using editorFixtures::MeasurementRun;
using View = EditorTestAccess::View;
using editorFixtures::allViews;
using editorFixtures::referenceSizes;
using editorFixtures::sizeAndViewName;
using editorFixtures::viewName;

namespace
{
    // A window size with the transform expected for it. The rows all fit a 1240 by 840 design
    // space: 1080 / 1240 = 0.8709677, and 620 / 840 = 0.7380952.
    struct ScaleCase
    {
        int width, height;
        // Compared within 1e-6, so seven decimals are enough.
        float scale;
        // Window pixels, compared exactly. A half-pixel margin is rounded, so 1680 x 1140 leaves
        // (1140 - 1138.06) / 2 = 0.97 and expects 1.
        int offsetX, offsetY;
    };

    // The width limits the scale until the window is wider than the design space's proportion.
    constexpr ScaleCase scaleCases[] {
        { 1080, 732, 0.8709677f, 0, 0 },  { 1680, 1140, 1.3548387f, 0, 1 }, { 900, 620, 0.7258065f, 0, 5 },
        { 1000, 620, 0.7380952f, 42, 0 }, { 0, 0, 0.1f, -62, -42 },
    };

    // A label covers only its text; a title may share its row with a switch beside the text.
    juce::Rectangle<float> occupiedArea (juce::Component& c)
    {
        // Bounds in the parent's untransformed coordinates. A component that is not a label is
        // returned with this whole area.
        auto area = c.getBounds().toFloat();

        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            const auto font = label->getLookAndFeel().getLabelFont (*label);
            const auto inner = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
            const juce::Rectangle<float> text (font.getStringWidthFloat (label->getText()), font.getHeight());
            // The text's width and font height are placed by the label's justification inside its
            // border-reduced local bounds, then moved by the label's position into the parent's
            // coordinates.
            area = label->getJustificationType().appliedToRectangle (text, inner) + area.getPosition();
        }

        return area;
    }
} // namespace

// designTransformFor is static, so no editor is built here.
TEST (EditorLayout, DesignTransformFitsAndCentresTheDesignSpace)
{
    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // For example, 1000 x 620 is limited by its height: 620 / 840 = 0.738, the scaled width is
        // 1240 * 0.738 = 915.2, and (1000 - 915) / 2 gives offsetX 42.
        const auto t = LiveMasterProcessorEditor::designTransformFor (c.width, c.height);
        EXPECT_NEAR (t.scale, c.scale, 1.0e-6f);
        EXPECT_EQ (t.offsetX, c.offsetX);
        EXPECT_EQ (t.offsetY, c.offsetY);
    }
}

// Every control the editor owns, shown or hidden, carries the window's transform; the framework's
// corner resizer keeps none.
TEST_F (EditorFixture, EveryControlCarriesTheWindowTransform)
{
    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // Each resize must update the stored scale and offsets and every control's transform
        // before the checks below.
        editor->setSize (c.width, c.height);

        const auto state = EditorTestAccess::state (*editor);
        EXPECT_NEAR (state.uiScale, c.scale, 1.0e-6f);
        EXPECT_EQ (state.uiOffsetX, c.offsetX);
        EXPECT_EQ (state.uiOffsetY, c.offsetY);

        // Scale first, then translate, so the offsets are not scaled. mat02 and mat12 come from
        // whole pixels and are compared exactly.
        const auto expected = juce::AffineTransform::scale (c.scale).translated ((float) c.offsetX, (float) c.offsetY);

        for (const auto& control : EditorTestAccess::controls (*editor))
        {
            const auto t = control.component->getTransform();
            EXPECT_NEAR (t.mat00, expected.mat00, 1.0e-6f) << control.name;
            EXPECT_NEAR (t.mat11, expected.mat11, 1.0e-6f) << control.name;
            EXPECT_EQ (t.mat02, expected.mat02) << control.name;
            EXPECT_EQ (t.mat12, expected.mat12) << control.name;
        }

        // ASSERT ends the test here rather than dereferencing a null corner on the next line.
        ASSERT_NE (editor->resizableCorner, nullptr);
        EXPECT_TRUE (editor->resizableCorner->getTransform().isIdentity());
    }
}

// In every view at every reference size, each shown control lies inside the window and clear of
// every other shown control.
class EditorLayoutPerView : public EditorFixture,
                            public ::testing::WithParamInterface<std::tuple<juce::Point<int>, View>>
{
};

TEST_P (EditorLayoutPerView, ShownControlsStayInsideTheWindowAndApart)
{
    // size.x is the window width and size.y its height.
    const auto [size, view] = GetParam();
    editor->setSize (size.x, size.y);
    // ModulePage::control is passed as the module page, so that page's controls are among those
    // checked.
    EditorTestAccess::showView (*editor, view, ModulePage::control);

    struct Shown
    {
        const char* name;
        juce::Rectangle<float> area;
    };

    std::vector<Shown> shown;
    // A hundredth of a pixel of slack, so float rounding at the window's edges does not fail a
    // control that touches them.
    const auto window = editor->getLocalBounds().toFloat().expanded (0.01f);

    for (const auto& c : EditorTestAccess::controls (*editor))
    {
        if (! c.component->isVisible())
            continue;

        // A shown control without a place is only accepted for the blend labels. Anything else
        // with empty bounds is a layout gap.
        if (c.component->getBounds().isEmpty())
        {
            // Each chain-blend row is labelled by its module switch instead.
            EXPECT_TRUE (juce::String (c.name).startsWith ("blendLabels")) << c.name << " is shown without a place";
            continue;
        }

        // The bounds are mapped through the control's transform into window pixels, the space the
        // window bounds are in.
        const auto inWindow = c.component->getBounds().toFloat().transformedBy (c.component->getTransform());
        EXPECT_TRUE (window.contains (inWindow)) << c.name << " " << inWindow.toString() << " lies outside the window";
        // Overlap is checked in design coordinates. Every control carries the same transform, so
        // the same pairs overlap in window pixels.
        shown.push_back ({ c.name, occupiedArea (*c.component) });
    }

    // At least three shown controls, so the test cannot pass with an empty or nearly empty view.
    EXPECT_GE (shown.size(), 3u);

    // Each unordered pair is tested once.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i].area.intersects (shown[j].area))
                << shown[i].name << " " << shown[i].area.toString() << " overlaps " << shown[j].name << " "
                << shown[j].area.toString();
}

// Every reference size is paired with every view, and sizeAndViewName names each instance.
INSTANTIATE_TEST_SUITE_P (SizesAndViews, EditorLayoutPerView,
                          ::testing::Combine (::testing::ValuesIn (referenceSizes), ::testing::ValuesIn (allViews)),
                          sizeAndViewName);

// Where the captions and panels that the window paints expect the controls: one anchor per group.
TEST_F (EditorFixture, ControlsSitAtTheirDesignPlaces)
{
    struct Place
    {
        View view;
        const char* name;
        juce::Rectangle<int> bounds;
    };

    // Bounds are untransformed design-space rectangles, as getBounds returns them.
    const Place places[] {
        { View::basic, "advancedButton", { 34, 18, 156, 28 } },
        { View::basic, "infoButton", { 1158, 18, 54, 24 } },
        { View::basic, "updatesButton", { 1064, 18, 90, 24 } },
        { View::basic, "calibrateButton", { 34, 764, 150, 34 } },
        { View::basic, "helpButton", { 190, 764, 34, 34 } },
        { View::basic, "defaultButton", { 1056, 764, 150, 34 } },
        { View::basic, "factoryPresetButton", { 1056, 722, 150, 34 } },
        { View::basic, "gateKnob", { 320, 348, 120, 128 } },
        { View::basic, "smartOnButton", { 834, 478, 52, 22 } },
        { View::basic, "detailKnob", { 665, 574, 200, 212 } },
        { View::basic, "beastOnButton", { 449, 788, 52, 22 } },
        { View::advanced, "engineTabButton", { 346, 20, 98, 24 } },
        { View::advanced, "controlTabButton", { 770, 20, 124, 24 } },
        { View::advanced, "flavourKnob", { 1008, 348, 120, 128 } },
        { View::advanced, "flavourOnButton", { 1042, 478, 52, 22 } },
        { View::advanced, "subKnob", { 520, 574, 200, 212 } },
        { View::advanced, "detailOnButton", { 884, 788, 52, 22 } },
        { View::engine, "micBox", { 494, 308, 360, 30 } },
        { View::engine, "notch3Slider", { 494, 402, 360, 30 } },
        { View::engine, "adaptMixSlider", { 494, 434, 360, 22 } },
        { View::engine, "analyzeButton", { 494, 492, 360, 28 } },
        { View::output, "presetSlotBox", { 494, 118, 160, 30 } },
        { View::output, "renameButton", { 786, 156, 68, 28 } },
        { View::output, "limiterCeilingSlider", { 494, 384, 360, 28 } },
        { View::eq, "linearPhaseButton", { 674, 118, 180, 24 } },
        { View::eq, "eqHighSlider", { 494, 234, 360, 28 } },
        { View::reverb, "liveReverbDuckSlider", { 494, 318, 230, 28 } },
        { View::reverb, "flavourReverbAmountSlider", { 748, 128, 230, 28 } },
        { View::control, "wildcardHybridButton", { 889, 146, 257, 26 } },
        { View::control, "popFilterButton", { 624, 180, 522, 26 } },
        { View::control, "clearLearnButton", { 945, 214, 201, 26 } },
        { View::control, "punchOnButton", { 308, 252, 72, 26 } },
        { View::control, "transientSustainSlider", { 174, 307, 962, 28 } },
        { View::control, "pathLabels[3]", { 94, 446, 72, 28 } },
        { View::control, "limModuleButton", { 94, 666, 70, 24 } },
        { View::control, "limBlendSlider", { 176, 664, 960, 28 } },
    };

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.name);
        // The control's view is shown first, because controls off their view can be hidden with
        // empty bounds.
        EditorTestAccess::showView (*editor, place.view);
        auto& control = EditorTestAccess::control (*editor, place.name);
        EXPECT_TRUE (control.isVisible());
        EXPECT_EQ (control.getBounds(), place.bounds);
    }
}

// The CONTROL page's own controls give up their places whenever another page or none is active.
TEST_F (EditorFixture, ControlPageControlsHaveNoPlaceOffTheirPage)
{
    // A mix of switches, labels and sliders, including indexed members of the label arrays.
    const char* controlPageOnly[] {
        "learnKickButton",    "clearLearnButton",    "eqModuleButton",     "limModuleButton", "transientTitleLabel",
        "pathTitleLabel",     "blendTitleLabel",     "transientLabels[1]", "pathLabels[0]",   "transientAttackSlider",
        "antiPopBlendSlider", "adaptMixBlendSlider", "eqBlendSlider",      "limBlendSlider",  "punchOnButton",
    };

    // Only views whose active page is not CONTROL are walked here.
    for (auto view : { View::basic, View::advanced, View::engine, View::reverb })
    {
        SCOPED_TRACE (viewName (view));
        EditorTestAccess::showView (*editor, view);

        for (const auto* name : controlPageOnly)
        {
            EXPECT_FALSE (EditorTestAccess::control (*editor, name).isVisible()) << name;
            // Empty bounds as well as hidden, so the per-view overlap test skips these entries.
            EXPECT_TRUE (EditorTestAccess::control (*editor, name).getBounds().isEmpty()) << name;
        }
    }

    // The overlay hides the page, but the page keeps its places for when the overlay closes.
    EditorTestAccess::showView (*editor, View::overlay, ModulePage::control);
    // The bounds expected below are the same place ControlsSitAtTheirDesignPlaces pins for
    // limBlendSlider.
    EXPECT_FALSE (EditorTestAccess::control (*editor, "limBlendSlider").isVisible());
    EXPECT_EQ (EditorTestAccess::control (*editor, "limBlendSlider").getBounds(),
               juce::Rectangle<int> (176, 664, 960, 28));
}

// The calibration panel is painted over the controls while a calibration runs, so no control the
// basic or advanced view shows may lie under it, knobs with their values included.
TEST_F (EditorFixture, TheCalibrationPanelCoversNoShownControl)
{
    // The panel is only painted while calibrating, so the test stops if the run does not start
    // one.
    MeasurementRun run (processor);
    run.calibrateTo (0.5f);
    ASSERT_TRUE (processor.isCalibrating());
    // In design coordinates, the same space occupiedArea returns, so no transform is applied.
    const auto panel = designSpace::calibrationPanel.toFloat();

    for (const auto size : referenceSizes)
        for (const auto view : { View::basic, View::advanced })
        {
            SCOPED_TRACE (std::to_string (size.x) + " x " + std::to_string (size.y) + " " + viewName (view));
            editor->setSize (size.x, size.y);
            EditorTestAccess::showView (*editor, view);
            int shown = 0;

            for (const auto& c : EditorTestAccess::controls (*editor))
            {
                // Hidden controls and those without a place are not drawn under the panel.
                if (! c.component->isVisible() || c.component->getBounds().isEmpty())
                    continue;

                ++shown;
                EXPECT_FALSE (occupiedArea (*c.component).intersects (panel))
                    << c.name << " " << c.component->getBounds().toString() << " lies under the panel";
            }

            // At least ten checked controls per size and view, so an empty layout does not pass.
            EXPECT_GE (shown, 10);
        }
}

// The running calibration's rows stack inside the panel a few pixels apart even in the smallest
// window, and the chips' letters stay readable at the default size.
TEST (EditorLayout, CalibrationRowsKeepApartAndReadable)
{
    namespace rows = designSpace::calibrationRows;
    const auto panel = designSpace::calibrationPanel.toFloat();
    // Listed top to bottom, which the gap check below relies on.
    const juce::Rectangle<float> stack[] { rows::title, rows::hint, rows::status, rows::chips, rows::track };

    // The scales at the 900 x 620 minimum and the 1080 x 732 initial size: 0.7258 and 0.8710.
    const auto smallest = LiveMasterProcessorEditor::designTransformFor (900, 620).scale;
    const auto reference = LiveMasterProcessorEditor::designTransformFor (1080, 732).scale;

    for (size_t i = 0; i < std::size (stack); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (panel.reduced (6.0f).contains (stack[i])) << stack[i].toString();

        if (i > 0)
        {
            // A design gap times the smallest scale gives window pixels. A 2-unit gap gives 2 *
            // 0.7258 = 1.45 and passes 1.4.
            EXPECT_GE ((stack[i].getY() - stack[i - 1].getBottom()) * smallest, 1.4f);
        }
    }

    // The chips, the status above and the track below are the rows that must not run together.
    EXPECT_GE ((rows::chips.getY() - rows::status.getBottom()) * reference, 4.0f);
    // 4 window pixels at the reference scale need at least 4 / 0.871 = 4.6 design units.
    EXPECT_GE ((rows::track.getY() - rows::chips.getBottom()) * reference, 4.0f);

    // Three chips and the two gaps between them fit the chips row's width.
    EXPECT_LE (3.0f * rows::chipWidth + 2.0f * rows::chipGap, rows::chips.getWidth());
    // uiFont keeps the height it is given, so chipLabelHeight must be at least 11 / 0.871 = 12.63
    // design units.
    EXPECT_GE (LiveMasterProcessorEditor::uiFont (rows::chipLabelHeight, true).getHeight() * reference, 11.0f);
    EXPECT_LE (rows::chipLabelHeight, rows::chips.getHeight());
}
