// The editor's own drawing behind its child controls: the background, the level wave, the header,
// the knob captions and the status line, and the order in which the panels and the overlay follow.

#include "editor/DesignSpace.h"
#include "editor/LiveMasterProcessorEditor.h"
#include "editor/PaintingHelpers.h"

namespace
{
    using painting::accentCyan, painting::accentOrange, painting::captionGrey, painting::panelColour;

    constexpr juce::uint32 backgroundColour = 0xff020304, dividerColour = 0xff262b33;

    constexpr float waveCentreY = 205.0f, waveStep = 4.0f, waveAlpha = 0.48f, waveThickness = 2.0f;
    constexpr float waveLevelGain = 1.2f, waveMinimumAmplitude = 10.0f, waveLevelAmplitude = 18.0f;
    constexpr float rippleAmplitude = 4.0f;

    constexpr int statusFadeTicks = 140;
    constexpr float statusMaximumAlpha = 0.95f;

    // Captions of the small knobs stand 160 apart in the basic view and 128 in the advanced grid, those
    // of the large knobs 290 apart in both.
    struct CaptionRow
    {
        int x, pitch, width, y, height;
        float fontSize;
        juce::uint32 onColour, offColour;
    };

    constexpr juce::uint32 smallCaptionOff = 0xff4f5866, largeCaptionOff = 0xff6a5a48;
    constexpr CaptionRow basicSmallRow { 320, 160, 120, 316, 24, 17.0f, 0xff838b96, smallCaptionOff };
    constexpr CaptionRow advancedSmallRow { 112, 128, 120, 316, 24, 17.0f, captionGrey, smallCaptionOff };
    constexpr CaptionRow basicLargeRow { 375, 290, 200, 540, 30, 22.0f, accentOrange, largeCaptionOff };
    constexpr CaptionRow advancedLargeRow { 230, 290, 200, 540, 30, 22.0f, accentOrange, largeCaptionOff };

    const juce::Rectangle<float> headerBox { 300.0f, 20.0f, 640.0f, 34.0f };
    const juce::Rectangle<float> basicDivider { 300.0f, 520.0f, 640.0f, 1.0f };
    const juce::Rectangle<float> advancedDivider { 70.0f, 520.0f, 1100.0f, 1.0f };
} // namespace

juce::AffineTransform LiveMasterProcessorEditor::designToWindow() const
{
    return DesignTransform { uiScale, uiOffsetX, uiOffsetY }.toAffine();
}

bool LiveMasterProcessorEditor::isSwitchOn (const char* parameterID) const
{
    const auto* value = processorRef.parameters.getRawParameterValue (parameterID);
    return value != nullptr && value->load() > 0.5f;
}

void LiveMasterProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.addTransform (designToWindow());

    paintLevelWave (g);
    paintHeader (g);

    // The overlay covers the body of the window, so none of it is drawn beneath.
    if (! infoOverlayOpen)
    {
        if (! advancedView)
        {
            paintCaptions (g);
        }
        else if (activeModule == (int) ModulePage::none)
        {
            paintCaptions (g);
            paintStatusLine (g);
        }
        else if (activeModule >= (int) ModulePage::engine && activeModule <= (int) ModulePage::control)
        {
            paintPagePanel (g);
        }
    }

    // Beneath the overlay the calibration panel is dimmed with the rest; otherwise it stands over the
    // controls (paintOverChildren).
    if (infoOverlayOpen)
    {
        if (isCalibrationPanelShown())
            paintCalibrationPanel (g);

        paintOverlay (g);
    }
}

void LiveMasterProcessorEditor::paintLevelWave (juce::Graphics& g) const
{
    // Most repaints are of other areas; the stroke is the costliest shape of the pass.
    if (! g.clipRegionIntersects (designSpace::waveBand))
        return;

    const auto level = juce::jlimit (0.0f, 1.0f, displayLevel * waveLevelGain);
    const auto amplitude = waveMinimumAmplitude + waveLevelAmplitude * level;
    const auto phase = wavePhase;
    constexpr auto width = (float) designWidth;

    juce::Path wave;
    wave.startNewSubPath (0.0f, waveCentreY);

    for (auto x = 0.0f; x <= width; x += waveStep)
    {
        const auto t = x / width * juce::MathConstants<float>::twoPi;
        wave.lineTo (x, waveCentreY + amplitude * std::sin (2.2f * t + phase)
                            + rippleAmplitude * std::sin (5.0f * t - 0.6f * phase));
    }

    g.setColour (juce::Colour (accentOrange).withAlpha (waveAlpha));
    g.strokePath (wave, juce::PathStrokeType (waveThickness));
}

void LiveMasterProcessorEditor::paintHeader (juce::Graphics& g) const
{
    painting::filledBox (g, headerBox, 8.0f, juce::Colour (panelColour));

    // In the advanced view the page tabs stand on the box instead.
    if (! advancedView)
        painting::outlinedBox (g, headerBox, 8.0f, 1.2f, accentCyan);

    if (! advancedView || activeModule == (int) ModulePage::none)
    {
        painting::textLine (g, "KALDRO V2", { 0.0f, 58.0f, 1240.0f, 64.0f }, titleFont (52.0f), 0xfff3f4f8,
                            juce::Justification::centred);
        painting::textLine (g, "ULTIMATE KALDRO CONSOLE", { 0.0f, 124.0f, 1240.0f, 32.0f }, condensedFont (28.0f),
                            accentOrange, juce::Justification::centred);
    }
}

void LiveMasterProcessorEditor::paintCaptions (juce::Graphics& g) const
{
    const auto drawRow = [&] (const CaptionRow& row, const auto& captions)
    {
        auto x = row.x;

        for (const auto& caption : captions)
        {
            painting::textLine (g, caption.text, juce::Rectangle<int> (x, row.y, row.width, row.height).toFloat(),
                                condensedFont (row.fontSize),
                                isSwitchOn (caption.switchID) ? row.onColour : row.offColour,
                                juce::Justification::centred);
            x += row.pitch;
        }
    };

    if (advancedView)
    {
        drawRow (advancedSmallRow, designSpace::advancedSmallCaptions);
        g.setColour (juce::Colour (dividerColour));
        g.fillRect (advancedDivider);
        drawRow (advancedLargeRow, designSpace::advancedLargeCaptions);
    }
    else
    {
        drawRow (basicSmallRow, designSpace::basicSmallCaptions);
        g.setColour (juce::Colour (dividerColour));
        g.fillRect (basicDivider);
        drawRow (basicLargeRow, designSpace::basicLargeCaptions);
    }
}

void LiveMasterProcessorEditor::paintStatusLine (juce::Graphics& g) const
{
    if (statusTicks <= 0 || statusMessage.isEmpty())
        return;

    // The box fades out over the message's life; the text stays until the box is gone.
    const auto fade = statusMaximumAlpha * juce::jlimit (0.0f, 1.0f, (float) statusTicks / (float) statusFadeTicks);
    const auto box = designSpace::statusBox.toFloat();
    painting::filledBox (g, box, 6.0f, juce::Colour (panelColour).withAlpha (fade));
    painting::textLine (g, statusMessage, box.reduced (10.0f, 2.0f), uiFont (12.0f, true), captionGrey,
                        juce::Justification::centredLeft);
}
