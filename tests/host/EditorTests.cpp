// The plug-in's own editor, opened through the VST3 interface as a DAW opens it, on the virtual
// display the tests run on.

#include "HostTestSupport.h"
#include "HostedEditor.h"
#include "LivePlayback.h"

#include <set>

using hosttest::loadBuiltPlugin;

namespace
{
    std::unique_ptr<HostedEditor> openEditor (HostedPlugin& plugin)
    {
        juce::String error;
        auto editor = HostedEditor::open (plugin, error);
        EXPECT_NE (editor, nullptr) << error;
        return editor;
    }

    // How many distinct colours a picture holds, counted on a coarse grid.
    int distinctColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return (int) colours.size();
    }
} // namespace

TEST (HostEditor, OpensAtItsInitialSizeAndShowsItsControls)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1080, 732));

    const auto picture = editor->capture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1080);
    EXPECT_EQ (picture.getHeight(), 732);
    // A blank or unpainted window holds one or two colours; the editor's knobs, bars and text many.
    EXPECT_GT (distinctColours (picture), 200);
}

// The host drags the window's edge; the plug-in's view keeps it within its limits, and the next
// window opens at the initial size again.
TEST (HostEditor, ResizingStaysWithinTheLimitsAndReopeningStartsAfresh)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    {
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);

        struct Case
        {
            int width, height, expectedWidth, expectedHeight;
        };

        const Case cases[] { { 400, 300, 900, 620 }, { 3000, 2000, 1680, 1140 }, { 1240, 840, 1240, 840 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
            EXPECT_EQ (editor->resize (c.width, c.height), juce::Rectangle<int> (c.expectedWidth, c.expectedHeight));
        }
    }

    auto reopened = openEditor (*plugin);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getBounds(), juce::Rectangle<int> (0, 0, 1080, 732));
}

// A click reaches the plug-in's controls as real input: clicking a control moves its parameter, the
// host learns of it, and the window shows it.
TEST (HostEditor, ClicksReachTheControls)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);

    const auto before = editor->capture();
    auto changed = false;

    // Any bound control will do, wherever the layout puts it: click down the window until a
    // parameter reports a change.
    std::vector<float> initial;

    for (auto* parameter : plugin->getInstance().getParameters())
        initial.push_back (parameter->getValue());

    for (int y = 130; y < 700 && ! changed; y += 23)
    {
        editor->click ({ 600, y });

        const auto& parameters = plugin->getInstance().getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getValue() != initial[(size_t) i])
                changed = true;
    }

    EXPECT_TRUE (changed);
    const auto after = editor->capture();
    auto pixelsChanged = 0;

    for (int y = 0; y < before.getHeight(); y += 2)
        for (int x = 0; x < before.getWidth(); x += 2)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++pixelsChanged;

    EXPECT_GT (pixelsChanged, 0);
}

// As a validator drives the plug-in: the window opens while audio plays, a calibration starts from
// its own button, and the window closes in the middle of its animation and opens again, twice.
// Meanwhile the window shows the running calibration, and a reopened window paints in full.
TEST (HostEditor, ClosesMidAnimationAndReopensWhileAudioPlays)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    plugin->prepare (rate, blockSize);
    const auto pattern = demo::makeBeatboxPattern (rate);
    auto* hosted = plugin.get();
    LivePlayback playback (pattern, rate, blockSize, plugin->getNumBufferChannels(),
                           [hosted] (juce::AudioBuffer<float>& block) { hosted->process (block); });

    // CALIBRATE and the calibration panel's progress bar at the initial size, where the design space
    // is scaled by 1080 / 1240.
    constexpr float scale = 1080.0f / 1240.0f;
    const auto atDesign = [] (float x, float y) { return juce::Point<float> (x, y) * scale; };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (distinctColours (editor->capture (100)), 200);

        if (round == 0)
        {
            // A busy machine may map the new window late and lose the first click.
            auto* measurements = plugin->getMeasurements();
            ASSERT_NE (measurements, nullptr);
            MeasurementStatus status {};

            for (int attempt = 0; attempt < 5 && status.calibrating == 0; ++attempt)
            {
                editor->click (atDesign (109.0f, 781.0f).toInt());
                HostedPlugin::pumpMessages (200);
                measurements->getStatus (&status);
            }

            ASSERT_NE (status.calibrating, 0);
            const auto picture = editor->capture (600);
            const auto bar = atDesign (50.0f, 745.0f).toInt();
            const auto filled = picture.getPixelAt (bar.x, bar.y);
            // The bar has begun to fill with the calibration's orange.
            EXPECT_GT (filled.getRed(), 180) << filled.toDisplayString (false);
            EXPECT_LT (filled.getBlue(), 60) << filled.toDisplayString (false);
        }
    }
}
