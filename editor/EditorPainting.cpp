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

    // What paint draws in each of its parts: the header box with the title and tagline below it;
    // the knob captions and the divider of either view; the open page's title and hint, and its
    // captions (the REVERB page's reach furthest right); the CONTROL page's header band.
    const juce::Rectangle<int> headerArea { 0, 20, 1240, 136 };
    const juce::Rectangle<int> captionsArea { 70, 316, 1100, 254 };
    const juce::Rectangle<int> pageTitleArea { 34, 84, 1172, 24 };
    const juce::Rectangle<int> pageCaptionsArea { 82, 94, 896, 382 };
    const juce::Rectangle<int> controlHeaderArea { 42, 84, 1156, 56 };
    const juce::Rectangle<float> basicDivider { 300.0f, 520.0f, 640.0f, 1.0f };
    const juce::Rectangle<float> advancedDivider { 70.0f, 520.0f, 1100.0f, 1.0f };
} // namespace

juce::AffineTransform LiveMasterProcessorEditor::designToWindow() const
{
    return DesignTransform { uiScale, uiOffsetX, uiOffsetY }.toAffine();
}

const std::atomic<float>* LiveMasterProcessorEditor::rawParameter (const char* parameterID) const
{
    for (const auto& [id, value] : rawParameters)
        if (id == parameterID)
            return value;

    const auto* value = processorRef.parameters.getRawParameterValue (parameterID);
    rawParameters.emplace_back (parameterID, value);
    return value;
}

bool LiveMasterProcessorEditor::isSwitchOn (const char* parameterID) const
{
    const auto* value = rawParameter (parameterID);
    return value != nullptr && value->load() > 0.5f;
}

bool LiveMasterProcessorEditor::reaches (const juce::Graphics& g, juce::Rectangle<int> designArea) const
{
    return g.clipRegionIntersects (
        designArea.expanded (paintMargin).toFloat().transformedBy (designToWindow()).getSmallestIntegerContainer());
}

void LiveMasterProcessorEditor::clipToPart (juce::Graphics& g, juce::Rectangle<int> designArea)
{
    g.reduceClipRegion (designArea.expanded (paintMargin));
}

LiveMasterProcessorEditor::PaintAreas LiveMasterProcessorEditor::findPaintAreas (const juce::Graphics& g) const
{
    PaintAreas areas;
    areas.waveChunks = 0;

    for (int chunk = 0; chunk * waveChunkWidth < designWidth; ++chunk)
        if (reaches (g, designSpace::waveBand.withX (chunk * waveChunkWidth).withWidth (waveChunkWidth)))
            areas.waveChunks |= std::uint64_t { 1 } << chunk;

    areas.header = reaches (g, headerArea);
    areas.captions = reaches (g, captionsArea);
    areas.status = reaches (g, designSpace::statusBox);
    areas.pageBox =
        reaches (g, activeModule == (int) ModulePage::control ? designSpace::controlPageBox : designSpace::pageBox);
    areas.pageTitle = reaches (g, pageTitleArea);
    areas.pageCaptions = reaches (g, pageCaptionsArea);
    areas.analysis = reaches (g, designSpace::analysisBox);
    areas.calibration = reaches (g, designSpace::calibrationPanel);
    areas.overlayPanel = reaches (g, designSpace::overlayPanel);
    areas.overlayStrip = reaches (g, overlayStripArea());
    areas.guide = reaches (g, guideArea());
    areas.changelog = reaches (g, changelogBox());
    areas.controlHeader = reaches (g, controlHeaderArea);
    return areas;
}

void LiveMasterProcessorEditor::paint (juce::Graphics& g)
{
    // Reset at the end, so that a pass of the helpers outside paint draws everything.
    paintAreas = findPaintAreas (g);
    const juce::ScopedValueSetter<PaintAreas> resetAreas (paintAreas, paintAreas, PaintAreas {});

    // The opaque boxes that this pass draws over the wave and the background, in their order: the
    // overlay's panel with the changelog's box, or the open page's box with the analysis box.
    const auto page = (ModulePage) activeModule;
    const auto pageOpen = advancedView && page >= ModulePage::engine && page <= ModulePage::control;

    painting::CoveredBoxes::Boxes boxes {};
    size_t numBoxes = 0;

    if (infoOverlayOpen)
    {
        boxes[numBoxes++] = overlayPanelBox();

        if (changelogOpen && paintAreas.changelog)
            boxes[numBoxes++] = changelogPanelBox();
    }
    else if (pageOpen)
    {
        boxes[numBoxes++] = pagePanelBox (page);

        if (page == ModulePage::engine && paintAreas.analysis)
            boxes[numBoxes++] = analysisPanelBox();
    }

    painting::CoveredBoxes covered (g, juce::Colour (backgroundColour), designToWindow(), boxes, numBoxes);
    const juce::ScopedValueSetter<painting::CoveredBoxes*> useBoxes (coveredBoxes, &covered, nullptr);

    paintLevelWave (g);

    if (paintAreas.header)
        paintHeader (g);

    // The overlay covers the body of the window, so none of it is drawn beneath.
    if (! infoOverlayOpen)
    {
        if (! advancedView)
        {
            if (paintAreas.captions)
                paintCaptions (g);
        }
        else if (activeModule == (int) ModulePage::none)
        {
            if (paintAreas.captions)
                paintCaptions (g);

            if (paintAreas.status)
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
        if (paintAreas.calibration && isCalibrationPanelShown())
            paintCalibrationPanel (g);

        paintOverlay (g);
    }
}

painting::OpaqueBox LiveMasterProcessorEditor::overlayPanelBox()
{
    return { designSpace::overlayPanel, 14.0f, panelColour };
}

painting::OpaqueBox LiveMasterProcessorEditor::changelogPanelBox()
{
    return { changelogBox(), 10.0f, 0xff10151c };
}

painting::OpaqueBox LiveMasterProcessorEditor::pagePanelBox (ModulePage page)
{
    return { page == ModulePage::control ? designSpace::controlPageBox : designSpace::pageBox, 10.0f, panelColour };
}

painting::OpaqueBox LiveMasterProcessorEditor::analysisPanelBox()
{
    return { designSpace::analysisBox, 6.0f, 0xff12161d };
}

void LiveMasterProcessorEditor::fillOpaqueBox (juce::Graphics& g, const painting::OpaqueBox& box, bool reached) const
{
    if (reached)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        clipToPart (g, box.area);
        painting::filledBox (g, box.area.toFloat(), box.corner, juce::Colour (box.colour));
    }

    if (coveredBoxes != nullptr)
        coveredBoxes->boxFilled();
}

void LiveMasterProcessorEditor::paintLevelWave (juce::Graphics& g) const
{
    // Most repaints are of other areas; the stroke is the costliest shape of the pass.
    if (paintAreas.waveChunks == 0 || ! g.clipRegionIntersects (designSpace::waveBand))
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    clipToPart (g, designSpace::waveBand);

    const auto level = juce::jlimit (0.0f, 1.0f, displayLevel * waveLevelGain);
    const auto amplitude = waveMinimumAmplitude + waveLevelAmplitude * level;
    const auto phase = wavePhase;
    constexpr auto width = (float) designWidth;

    // Only the stretches that the repaint reaches, each run on for a few points past its ends, so
    // that the ends of a cut stroke lie outside what is repainted.
    constexpr auto pointsPerChunk = waveChunkWidth / (int) waveStep;
    constexpr auto overrun = 3;
    const auto isDrawn = [this] (int point)
    {
        const auto first = juce::jmax (0, (point - overrun) / pointsPerChunk);
        const auto last = juce::jmin (63, (point + overrun) / pointsPerChunk);

        for (auto chunk = first; chunk <= last; ++chunk)
            if ((paintAreas.waveChunks >> chunk) & 1)
                return true;

        return false;
    };

    juce::Path wave;
    auto point = 0;
    auto drawing = false;

    for (auto x = 0.0f; x <= width; x += waveStep, ++point)
    {
        if (! isDrawn (point))
        {
            drawing = false;
            continue;
        }

        const auto t = x / width * juce::MathConstants<float>::twoPi;
        const auto y = waveCentreY + amplitude * std::sin (2.2f * t + phase)
                       + rippleAmplitude * std::sin (5.0f * t - 0.6f * phase);

        // The whole wave starts from the centre line at the window's left edge.
        if (! drawing)
            wave.startNewSubPath (x, point == 0 ? waveCentreY : y);

        if (! drawing && point != 0)
        {
            drawing = true;
            continue;
        }

        drawing = true;
        wave.lineTo (x, y);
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
