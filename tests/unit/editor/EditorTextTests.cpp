// Whether a performer can read every text of the window: each whole in its box, clear of the window's
// and its panel's edges and of the other controls, and distinct from what lies behind it.

#include "EditorFixtures.h"

#include "editor/DesignSpace.h"
#include "editor/PaintingHelpers.h"

#include <algorithm>
#include <map>
#include <optional>

using editorFixtures::EditorFixture;
using editorFixtures::MeasurementRun;
using View = EditorTestAccess::View;
using editorFixtures::allViews;
using editorFixtures::referenceSizes;
using editorFixtures::sizeAndViewName;
using editorFixtures::viewName;

namespace
{
    // The text a control writes, the font it writes it in and the box that must hold it, in the
    // control's own coordinates; no text when the control writes none of its own.
    struct WrittenText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> box;
    };

    std::optional<WrittenText> writtenText (juce::Component& c)
    {
        if (auto* textButton = dynamic_cast<juce::TextButton*> (&c))
        {
            auto* lookAndFeel = dynamic_cast<EditorUiLookAndFeel*> (&c.getLookAndFeel());

            if (lookAndFeel == nullptr || textButton->getButtonText().isEmpty())
                return {};

            const auto layout = lookAndFeel->textButtonLayout (*textButton);
            return WrittenText { textButton->getButtonText(), layout.font, layout.area.toFloat() };
        }

        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        {
            return WrittenText {
                toggle->getButtonText(), EditorUiLookAndFeel::toggleTextFont (toggle->getHeight()),
                juce::Rectangle<int> (8, 1, toggle->getWidth() - 16, toggle->getHeight() - 2).toFloat()
            };
        }

        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return WrittenText { label->getText(), label->getLookAndFeel().getLabelFont (*label),
                                 label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat() };

        return {};
    }

    juce::Rectangle<float> inWindow (juce::Component& c)
    {
        return c.getBounds().toFloat().transformedBy (c.getTransform());
    }

    // The panel that an open page or the overlay paints behind its controls, in design coordinates.
    std::optional<juce::Rectangle<int>> panelOf (View view)
    {
        switch (view)
        {
            case View::engine:
            case View::output:
            case View::eq:
            case View::reverb: return designSpace::pageBox;
            case View::control: return designSpace::controlPageBox;
            case View::overlay: return designSpace::overlayPanel;
            case View::basic:
            case View::advanced: break;
        }

        return {};
    }

    // The contrast of a text with its background in a rendered area: the background is the colour
    // most of the area shows, the text the pixel that differs from it most (where a glyph covers a
    // pixel whole).
    double textContrastIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        std::map<juce::uint32, int> counts;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];

        if (counts.empty())
            return 0.0;

        const auto background = juce::Colour (
            std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })
                ->first);

        auto best = 1.0;

        for (const auto& [argb, count] : counts)
            best = juce::jmax (best, painting::contrastRatio (background, juce::Colour (argb)));

        return best;
    }
} // namespace

// In every view at every reference size, each control's text fits its box whole on one line, and
// each control stays clear of the window's edges and inside the panel it stands on.
class EditorTextsPerView : public EditorFixture,
                           public ::testing::WithParamInterface<std::tuple<juce::Point<int>, View>>
{
};

TEST_P (EditorTextsPerView, TextsFitTheirBoxesClearOfTheEdges)
{
    const auto [size, view] = GetParam();
    editor->setSize (size.x, size.y);
    EditorTestAccess::showView (*editor, view, ModulePage::control);

    const auto window = editor->getLocalBounds().toFloat().reduced (1.0f);
    const auto panel = panelOf (view);
    auto checked = 0;

    for (const auto& c : EditorTestAccess::controls (*editor))
    {
        if (! c.component->isVisible() || c.component->getBounds().isEmpty())
            continue;

        EXPECT_TRUE (window.contains (inWindow (*c.component)))
            << c.name << " " << inWindow (*c.component).toString() << " touches the window's edge";

        if (panel.has_value() && panel->intersects (c.component->getBounds()))
        {
            EXPECT_TRUE (panel->reduced (2).contains (c.component->getBounds()))
                << c.name << " " << c.component->getBounds().toString() << " touches its panel's edge";
        }

        if (const auto written = writtenText (*c.component))
        {
            ++checked;
            EXPECT_LE (written->font.getStringWidthFloat (written->text), written->box.getWidth())
                << c.name << " \"" << written->text << "\" is wider than its box";
            EXPECT_LE (written->font.getHeight(), written->box.getHeight())
                << c.name << " \"" << written->text << "\" is taller than its box";
        }
    }

    if (view != View::overlay)
    {
        EXPECT_GE (checked, 3);
    }
}

INSTANTIATE_TEST_SUITE_P (SizesAndViews, EditorTextsPerView,
                          ::testing::Combine (::testing::ValuesIn (referenceSizes), ::testing::ValuesIn (allViews)),
                          sizeAndViewName);

// The status line's box lies clear of every control that any view shows.
TEST_F (EditorFixture, StatusLineLiesClearOfTheControls)
{
    for (auto view : allViews)
    {
        EditorTestAccess::showView (*editor, view, ModulePage::control);

        for (const auto& c : EditorTestAccess::controls (*editor))
        {
            if (c.component->isVisible())
            {
                EXPECT_FALSE (designSpace::statusBox.intersects (c.component->getBounds()))
                    << viewName (view) << ": " << c.name << " " << c.component->getBounds().toString();
            }
        }
    }
}

// Every button's text stands out from its fill at least 3:1, in every state it can show.
TEST_F (EditorFixture, ButtonTextsContrastWithTheirFill)
{
    editor->setSize (1680, 1140);
    MeasurementRun run (processor);

    enum class State
    {
        normal,
        toggled,
        disabled,
        toggledAndDisabled
    };

    const auto check = [&] (const char* stateName, const char* name, juce::Button& button)
    {
        // Where the button writes its text, in the window.
        auto area = juce::Rectangle<int> (8, 1, button.getWidth() - 16, button.getHeight() - 2);

        auto* textButton = dynamic_cast<juce::TextButton*> (&button);
        auto* lookAndFeel = dynamic_cast<EditorUiLookAndFeel*> (&button.getLookAndFeel());

        if (textButton != nullptr && lookAndFeel != nullptr)
            area = lookAndFeel->textButtonLayout (*textButton).area;

        area =
            (area + button.getPosition()).toFloat().transformedBy (button.getTransform()).getSmallestIntegerContainer();

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_GE (textContrastIn (image, area.reduced (2)), 3.0) << name << " " << stateName;
    };

    for (auto view : { View::basic, View::advanced, View::engine, View::output, View::control })
    {
        SCOPED_TRACE (viewName (view));
        EditorTestAccess::showView (*editor, view);

        for (const auto& c : EditorTestAccess::controls (*editor))
        {
            auto* button = dynamic_cast<juce::Button*> (c.component);

            if (button == nullptr || ! button->isVisible() || button->getButtonText().isEmpty())
                continue;

            const auto wasOn = button->getToggleState();
            const auto wasEnabled = button->isEnabled();
            const auto wasAlpha = button->getAlpha();

            for (auto state : { State::normal, State::toggled, State::disabled, State::toggledAndDisabled })
            {
                button->setToggleState (state == State::toggled || state == State::toggledAndDisabled,
                                        juce::dontSendNotification);
                // Disabled as the window dims an inactive control.
                EditorTestAccess::setControlActive (*button, state == State::normal || state == State::toggled, true);
                constexpr const char* stateNames[] { "normal", "toggled", "disabled", "toggled and disabled" };
                check (stateNames[(int) state], c.name, *button);
            }

            button->setToggleState (wasOn, juce::dontSendNotification);
            button->setEnabled (wasEnabled);
            button->setAlpha (wasAlpha);
        }
    }

    // A calibration and an analysis in progress, as the window shows them.
    EditorTestAccess::showView (*editor, View::advanced);
    run.calibrateTo (0.4f);
    EditorTestAccess::tick (*editor);
    check ("running", "calibrateButton", EditorTestAccess::button (*editor, "calibrateButton"));

    EditorTestAccess::showView (*editor, View::basic);
    EditorTestAccess::tick (*editor);
    check ("running", "calibrateButton", EditorTestAccess::button (*editor, "calibrateButton"));
    run.calibrateTo (1.0f);

    EditorTestAccess::showView (*editor, View::engine);
    run.analyseTo (0.41f);
    EditorTestAccess::tick (*editor);
    check ("running", "analyzeButton", EditorTestAccess::button (*editor, "analyzeButton"));
}

// The guide's two columns share their row pitch, so that their rows line up, and every entry's body
// fits its box whole at its own font, wrapped rather than squeezed.
TEST (EditorGuideText, RowsLineUpAndHoldTheirTextsWhole)
{
    const auto places = LiveMasterProcessorEditor::guidePlaces();
    ASSERT_EQ (places.size(), 20u);

    const std::vector<LiveMasterProcessorEditor::GuideEntryPlace> left (places.begin(), places.begin() + 9),
        right (places.begin() + 9, places.end());
    const auto panel = designSpace::overlayPanel.reduced (2);

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.title);
        EXPECT_TRUE (panel.contains (place.titleArea.getUnion (place.bodyArea)));

        juce::GlyphArrangement lines;
        lines.addJustifiedText (place.bodyFont, place.body, 0.0f, 0.0f, (float) place.bodyArea.getWidth(),
                                juce::Justification::left);
        EXPECT_LE (lines.getBoundingBox (0, -1, true).getHeight(), (float) place.bodyArea.getHeight());
    }

    for (const auto& place : left)
    {
        EXPECT_TRUE (std::any_of (right.begin(), right.end(),
                                  [&] (const auto& r) { return r.titleArea.getY() == place.titleArea.getY(); }))
            << place.title << " at " << place.titleArea.getY() << " has no right-hand row beside it";
    }

    for (size_t i = 0; i < places.size(); ++i)
    {
        for (size_t j = i + 1; j < places.size(); ++j)
        {
            EXPECT_FALSE (places[i]
                              .titleArea.getUnion (places[i].bodyArea)
                              .intersects (places[j].titleArea.getUnion (places[j].bodyArea)))
                << places[i].title << " overlaps " << places[j].title;
        }
    }
}

// The LEARN buttons write in the same size as the LEARN PERCUSSION switch beside them.
TEST_F (EditorFixture, LearnButtonsMatchTheirRowsSwitch)
{
    EditorTestAccess::showView (*editor, View::control);
    auto& lookAndFeel = EditorTestAccess::uiLookAndFeel (*editor);
    const auto switchFont =
        EditorUiLookAndFeel::toggleTextFont (EditorTestAccess::control (*editor, "learnPercussionButton").getHeight());

    for (const auto* name : { "learnKickButton", "learnSnareButton", "learnHiHatButton", "clearLearnButton" })
    {
        auto* button = dynamic_cast<juce::TextButton*> (&EditorTestAccess::control (*editor, name));
        ASSERT_NE (button, nullptr) << name;
        EXPECT_FLOAT_EQ (lookAndFeel.textButtonLayout (*button).font.getHeight(), switchFont.getHeight()) << name;
    }
}

// A text button's letters sit in the middle of its body, not on its bottom edge.
TEST_F (EditorFixture, ButtonTextsSitInTheMiddleOfTheirButtons)
{
    editor->setSize (LiveMasterProcessorEditor::designWidth, LiveMasterProcessorEditor::designHeight);

    for (auto view : { View::basic, View::advanced, View::engine, View::output })
    {
        SCOPED_TRACE (viewName (view));
        EditorTestAccess::showView (*editor, view);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        for (const auto& c : EditorTestAccess::controls (*editor))
        {
            auto* button = dynamic_cast<juce::TextButton*> (c.component);
            auto* lookAndFeel = dynamic_cast<EditorUiLookAndFeel*> (&c.component->getLookAndFeel());

            if (button == nullptr || lookAndFeel == nullptr || ! button->isVisible()
                || button->getButtonText().length() < 2)
                continue;

            // The body's inside, clear of its outline and shadow, across the text's columns.
            const auto columns = lookAndFeel->textButtonLayout (*button).area + button->getPosition();
            const juce::Rectangle<int> inside (columns.getX(), button->getY() + 3, columns.getWidth(),
                                               button->getHeight() - 6);
            std::map<juce::uint32, int> counts;

            for (int y = inside.getY(); y < inside.getBottom(); ++y)
                for (int x = inside.getX(); x < inside.getRight(); ++x)
                    ++counts[image.getPixelAt (x, y).getARGB()];

            const auto fill = juce::Colour (
                std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })
                    ->first);

            int top = -1, bottom = -1;

            for (int y = inside.getY(); y < inside.getBottom(); ++y)
                for (int x = inside.getX(); x < inside.getRight(); ++x)
                    if (painting::contrastRatio (image.getPixelAt (x, y), fill) > 2.0)
                    {
                        top = top < 0 ? y : top;
                        bottom = y + 1;
                    }

            ASSERT_GE (top, 0) << c.name << " shows no text";
            const auto bodyCentre = (float) button->getY() + (float) button->getHeight() / 2.0f - 0.6f;
            EXPECT_NEAR ((float) (top + bottom) / 2.0f, bodyCentre, 1.5f)
                << c.name << " \"" << button->getButtonText() << "\" ink " << top << ".." << bottom;
        }
    }
}
