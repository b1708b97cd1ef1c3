#include "EditorFixtures.h"

using editorFixtures::clickInWindow;
using editorFixtures::dispatchPendingMessages;
using editorFixtures::parameter;
using editorFixtures::WindowedEditorFixture;

namespace
{
    juce::Image render (LiveMasterProcessorEditor& editor)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    // The pixels that differ between two pictures and lie outside the area asked to be repainted:
    // on screen they would go on showing the old picture.
    int stalePixels (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& repainted)
    {
        auto stale = 0;

        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y) && ! repainted.containsPoint ({ x, y }))
                    ++stale;

        return stale;
    }
} // namespace

namespace
{
    // The editor at one of the reference sizes, where the design space's edges fall between pixels.
    struct SizedWindowFixture : WindowedEditorFixture, ::testing::WithParamInterface<juce::Point<int>>
    {
        void sizeEditor() override { editor->setSize (GetParam().x, GetParam().y); }
    };
} // namespace

// The refresh asks for a repaint only of what changed; whatever it leaves out must look the same.
// Each step changes what the window shows, as the processor, the host or the user would, and the
// window, redrawn in full, may differ from before only inside the repainted areas.
TEST_P (SizedWindowFixture, RepaintsCoverEverythingThatChanges)
{
    auto& engine = processor.getAdaptiveHitEngine();
    editorFixtures::MeasurementRun run (processor);

    const std::pair<const char*, std::function<void()>> steps[] {
        { "level", [&] { processor.outputLevelLeft.store (0.8f); } },
        { "knob switch from the host", [&] { parameter (processor, ids::knobOn::gate).setValueNotifyingHost (0.0f); } },
        { "factory preset",
          [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "factoryPresetButton")); } },
        { "calibration runs",
          [&]
          {
              run.calibrateTo (0.3f);
              processor.detectedHitClass.store (2);
              processor.detectedHitStrength.store (0.9f);
          } },
        { "calibration ends", [&] { run.calibrateTo (1.0f); } },
        { "help opens", [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "helpButton")); } },
        { "advanced view",
          [&]
          {
              clickInWindow (*editor, EditorTestAccess::control (*editor, "advancedButton"));
              dispatchPendingMessages();
          } },
        { "status counts down", [] {} },
        { "calibration runs over the knobs",
          [&]
          {
              run.calibrateTo (0.9f);
              processor.detectedHitClass.store (1);
          } },
        { "calibration ends over the knobs", [&] { run.calibrateTo (1.0f); } },
        { "engine page", [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "engineTabButton")); } },
        { "analysis runs", [&] { run.analyseTo (0.5f); } },
        { "analysis ends", [&] { run.analyseTo (1.0f); } },
        { "control page", [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "controlTabButton")); } },
        { "learning",
          [&]
          {
              engine.learningClass.store (2);
              engine.learnProgress.store (0.4f);
          } },
        { "calibration behind the CONTROL page", [&] { run.calibrateTo (0.2f); } },
        { "calibration ends behind the CONTROL page", [&] { run.calibrateTo (1.0f); } },
        { "wildcard from the host",
          [&] { parameter (processor, ids::engine::wildcardMode).setValueNotifyingHost (1.0f); } },
        { "overlay", [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "infoButton")); } },
        { "level under the overlay", [&] { processor.outputLevelLeft.store (0.1f); } },
        { "calibration under the overlay", [&] { run.calibrateTo (0.6f); } },
        { "calibration ends under the overlay", [&] { run.calibrateTo (1.0f); } },
        { "changelog", [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "updatesButton")); } },
        { "overlay closes", [&] { clickInWindow (*editor, EditorTestAccess::control (*editor, "updatesButton")); } },
    };

    EditorTestAccess::tick (*editor);

    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE (name);
        const auto before = render (*editor);
        window->peer().dirty.clear();

        step();
        dispatchPendingMessages();
        EditorTestAccess::tick (*editor);

        EXPECT_EQ (stalePixels (before, render (*editor), window->peer().dirty), 0);
    }
}

// The window paints only the parts of itself that a repaint reaches, and strokes only the stretches
// of the wave that it reaches. Whatever a tick repaints must come out as a full repaint draws it:
// each step changes what the window shows, in a view where the repaint reaches only part of it.
TEST_P (SizedWindowFixture, APartialRepaintDrawsWhatAFullOneDoes)
{
    editorFixtures::MeasurementRun run (processor);
    const auto paintInto = [this] (juce::Image& image, const juce::RectangleList<int>* area)
    {
        juce::Graphics g (image);

        if (area != nullptr)
            g.reduceClipRegion (*area);

        window->paintEntireComponent (g, false);
    };

    using View = EditorTestAccess::View;
    const std::tuple<const char*, View, std::function<void()>> steps[] {
        { "level in the basic view", View::basic, [&] { processor.outputLevelLeft.store (0.7f); } },
        { "level beside a page", View::engine, [&] { processor.outputLevelLeft.store (0.2f); } },
        { "level beside the overlay", View::overlay, [&] { processor.outputLevelLeft.store (0.9f); } },
        { "status line", View::advanced, [&] { EditorTestAccess::setStatus (*editor, "Saved", 90); } },
        { "calibration", View::basic, [&] { run.calibrateTo (0.4f); } },
        { "calibration over the advanced grid", View::advanced, [&] { run.calibrateTo (0.7f); } },
        { "calibration under the overlay", View::overlay, [&] { run.calibrateTo (0.9f); } },
        { "analysis", View::engine, [&] { run.analyseTo (0.5f); } },
        { "analysis ends", View::engine, [&] { run.analyseTo (1.0f); } },
    };

    for (const auto& [name, view, step] : steps)
    {
        SCOPED_TRACE (name);
        EditorTestAccess::showView (*editor, view);
        EditorTestAccess::tick (*editor);

        juce::Image partial (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paintInto (partial, nullptr);
        window->peer().dirty.clear();

        step();
        EditorTestAccess::tick (*editor);
        ASSERT_FALSE (window->peer().dirty.isEmpty());
        paintInto (partial, &window->peer().dirty);

        juce::Image full (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paintInto (full, nullptr);

        EXPECT_EQ (stalePixels (full, partial, {}), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (ReferenceSizes, SizedWindowFixture,
                          ::testing::Values (juce::Point<int> (1080, 732), juce::Point<int> (1680, 1140),
                                             juce::Point<int> (900, 620)));

// With nothing but the level wave moving, a tick repaints a band of the window, not all of it.
TEST_F (WindowedEditorFixture, ASteadyTickRepaintsOnlyTheWave)
{
    for (auto view : { EditorTestAccess::View::basic, EditorTestAccess::View::control })
    {
        EditorTestAccess::showView (*editor, view);
        EditorTestAccess::tick (*editor);
        window->peer().dirty.clear();

        EditorTestAccess::tick (*editor);

        const auto repainted = window->peer().dirty.getBounds();
        EXPECT_FALSE (repainted.isEmpty());
        EXPECT_LT (repainted.getHeight(), editor->getHeight() / 8) << repainted.toString();
    }
}
