// The panels that the editor paints behind its controls: the open module page with its captions,
// the ENGINE page's analysis box, the calibration panel with its hit chips, and the CONTROL page's
// header band over its controls.

#include "editor/DesignSpace.h"
#include "editor/LiveMasterProcessorEditor.h"
#include "editor/PaintingHelpers.h"

namespace
{
    using painting::accentCyan, painting::accentOrange, painting::captionGrey, painting::panelColour;

    // Fills the progress bar's track and the hit chips' background.
    constexpr juce::uint32 trackColour = 0xff20242c;
    constexpr juce::uint32 valueColour = 0xffd7dde7, noteColour = 0xff7d8694, explanationColour = 0xffb8c0cb,
                           helpColour = 0xff9399a4;

    // The same hint shows on the module pages' title row and in the CONTROL page's header band.
    const juce::String pageHint = "Click the same module again to close it, or select another module to switch.";

    // One caption row. Its y is the top of a 28-pixel-high box in which the text is centred
    // vertically, so a control laid out at that y lines up with it.
    struct PageCaption
    {
        int y;
        const char* text;
    };

    // Each caption stands left of the control that the layout puts at the same y.
    constexpr PageCaption engineCaptions[] { { 118, "LIMITER SPEED" }, { 156, "RESPONSE" },   { 194, "TARGET" },
                                             { 232, "BEAST MODE" },    { 270, "VENUE" },      { 308, "MIC PRESET" },
                                             { 342, "FB NOTCH 1" },    { 372, "FB NOTCH 2" }, { 402, "FB NOTCH 3" },
                                             { 434, "ADAPT MIX" } };
    // Uses the same 38-pixel step as the ENGINE captions, from the same starting y of 118.
    constexpr PageCaption outputCaptions[] { { 118, "PROFILE" },   { 156, "PRESET NAME" }, { 194, "INPUT GAIN" },
                                             { 232, "AUTO GAIN" }, { 270, "OUT GAIN" },    { 308, "PAD" },
                                             { 346, "LISTEN" },    { 384, "LIMIT TP" } };
    // The step after LINEAR PHASE is 40 pixels; the steps after that are 38.
    constexpr PageCaption eqCaptions[] { { 118, "LINEAR PHASE" }, { 158, "LOW" }, { 196, "MID" }, { 234, "HIGH" } };
    // Starts at 128 rather than 118 because the two column headings at y 104 sit above the first
    // row.
    constexpr PageCaption reverbRowCaptions[] { { 128, "LEVEL" },   { 166, "DECAY" }, { 204, "COLOR" },
                                                { 242, "LOW-CUT" }, { 280, "WIDTH" }, { 318, "DUCK" } };

    // Takes the array by reference so that numCaptions is deduced and the range-for sees every
    // element, with no pointer decay.
    template <size_t numCaptions>
    void drawPageCaptions (juce::Graphics& g, const PageCaption (&captions)[numCaptions], float x, float width)
    {
        const auto font = LiveMasterProcessorEditor::condensedFont (13.0f);

        // Every caption shares the one x and width. Only y varies between rows.
        for (const auto& caption : captions)
            painting::textLine (g, caption.text, { x, (float) caption.y, width, 28.0f }, font, captionGrey,
                                juce::Justification::centredLeft);
    }

    // A progress bar: its track, and a fill of the given width from the track's left end.
    void drawProgressBar (juce::Graphics& g, juce::Rectangle<float> track, float fillWidth)
    {
        // Draws the track first and the fill over it, both with the same corner radius. The fill
        // width is used as given, so callers do the limiting.
        painting::filledBox (g, track, 3.0f, juce::Colour (trackColour));
        painting::filledBox (g, track.withWidth (fillWidth), 3.0f, juce::Colour (accentOrange));
    }

    // Up to two lines, broken at spaces: a line too wide for the narrow calibration panel wraps
    // rather than being squeezed.
    void twoLines (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                   juce::uint32 colour)
    {
        // The font and colour stay set on g after the call. The maximum of two lines with a
        // horizontal scale of 1.0 means the glyphs are never squeezed to fit.
        g.setFont (font);
        g.setColour (juce::Colour (colour));
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredLeft, 2, 1.0f);
    }

    // The integer part of a progress across a bar, limited to the bar so that a stray value cannot
    // draw past it.
    float progressWidth (float progress, int barWidth)
    {
        // Example: a progress of 0.537 on a 1104-pixel bar gives 592.8, truncated to 592. A
        // progress of 1.3 gives 1104 and -0.2 gives 0.
        return (float) (int) ((float) barWidth * juce::jlimit (0.0f, 1.0f, progress));
    }
} // namespace

juce::String LiveMasterProcessorEditor::percentText (float value)
{
    // Rounds a fraction to whole percent, for example 0.376 to "38%". Values above 1 or below 0
    // pass through, giving more than 100% or a negative percent.
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

//==============================================================================
void LiveMasterProcessorEditor::paintPagePanel (juce::Graphics& g) const
{
    // The titles below are indexed by activeModule - 1, so their order has to follow the module
    // numbering, with ENGINE at 1.
    const auto page = (ModulePage) activeModule;
    const auto panel = pagePanelBox (page);
    const auto box = panel.area.toFloat();
    // The page's box is filled first so that the title, analysis box and captions paint over it.
    fillOpaqueBox (g, panel, paintAreas.pageBox);

    // The CONTROL page's title stands over its controls (paintOverChildren).
    if (page == ModulePage::control)
        return;

    static const char* const titles[] { "ENGINE - FINE CONTROL", "OUTPUT - FINE CONTROL", "EQ - FINE CONTROL",
                                        "REVERB - FINE CONTROL" };

    // Each part of the page is drawn only when its paintAreas flag is set.
    if (paintAreas.pageTitle)
    {
        // The title is left-aligned 14 pixels in, and the hint is right-aligned in nearly the same
        // band, ending 14 pixels before the box's right edge.
        painting::textLine (g, titles[activeModule - 1], { box.getX() + 14.0f, box.getY() + 6.0f, 1158.0f, 24.0f },
                            condensedFont (18.0f), accentOrange, juce::Justification::centredLeft);
        painting::textLine (g, pageHint, { box.getX(), box.getY() + 8.0f, box.getWidth() - 14.0f, 22.0f },
                            uiFont (12.8f, false), captionGrey, juce::Justification::centredRight);
    }

    // Only the ENGINE page has the analysis box.
    if (page == ModulePage::engine && paintAreas.analysis)
        paintAnalysisBox (g);

    if (! paintAreas.pageCaptions)
        return;

    // The ENGINE, OUTPUT and EQ captions share this column. The reverb rows use their own x and
    // width.
    constexpr float captionX = 82.0f, captionWidth = 126.0f;

    switch (page)
    {
        case ModulePage::engine:
            drawPageCaptions (g, engineCaptions, captionX, captionWidth);
            // Sits under the last ENGINE caption row.
            painting::textLine (g, "Anti-feedback notches are always active (stage-safe).",
                                { captionX, 458.0f, 520.0f, 18.0f }, uiFont (10.5f, false), noteColour,
                                juce::Justification::centredLeft);
            break;

        case ModulePage::output: drawPageCaptions (g, outputCaptions, captionX, captionWidth); break;
        case ModulePage::eq: drawPageCaptions (g, eqCaptions, captionX, captionWidth); break;

        case ModulePage::reverb:
        {
            const auto font = condensedFont (13.0f);
            // Right above the first row of sliders, clear of the hint line.
            painting::textLine (g, "LIVE REVERB", { 494.0f, 104.0f, 230.0f, 22.0f }, font, captionGrey,
                                juce::Justification::centredLeft);
            // The two column headings, at x 494 and x 748, sit right of the row captions, which
            // start at x 386.
            painting::textLine (g, "FLAVOUR REVERB", { 748.0f, 104.0f, 230.0f, 22.0f }, font, captionGrey,
                                juce::Justification::centredLeft);
            drawPageCaptions (g, reverbRowCaptions, 386.0f, 104.0f);
            break;
        }

        // Listed so that the switch names every page. CONTROL has already returned above.
        case ModulePage::none:
        case ModulePage::control: break;
    }
}

void LiveMasterProcessorEditor::paintAnalysisBox (juce::Graphics& g) const
{
    // Filled outside the narrowed clip below: the pass's opaque boxes take the graphics state back to
    // theirs.
    fillOpaqueBox (g, analysisPanelBox(), true);

    // Restores the clip below when the function returns, whichever of its three branches ends it.
    const juce::Graphics::ScopedSaveState saved (g);
    clipToPart (g, designSpace::analysisBox);

    // The progress bar uses the same left and width, so it spans the whole text column.
    constexpr float left = 68.0f, width = 1104.0f;
    const auto leftAligned = juce::Justification::centredLeft;

    // Three states are possible: a run in progress, then a valid last result, then the idle
    // explanation.
    if (processorRef.isAnalyzing())
    {
        const auto progress = processorRef.getAnalysisProgress();
        painting::textLine (g, "ANALYZE: measuring input (5 seconds)", { left, 496.0f, width, 18.0f },
                            condensedFont (12.6f), accentOrange, leftAligned);
        painting::textLine (g, "Perform normally; RMS and peak are tracked at the plugin input.",
                            { left, 516.0f, width, 34.0f }, uiFont (11.5f, false), explanationColour, leftAligned);
        // The fill never drops below 4 pixels, so a bar just started still shows. Example: a
        // progress of 0.25 gives 276 pixels.
        drawProgressBar (g, { left, 544.0f, width, 6.0f }, juce::jmax (4.0f, progressWidth (progress, (int) width)));
        // At the title's end, clear of the bar, which spans the whole width.
        painting::textLine (g, percentText (progress), { left, 496.0f, width, 18.0f }, uiFont (11.0f, false),
                            captionGrey, juce::Justification::centredRight);
        return;
    }

    const auto& result = processorRef.getAnalysisResult();

    // Numbers are shown only while the result's valid flag is set.
    if (result.valid.load())
    {
        // Four lines inside the box, the last ending above its bottom edge.
        painting::textLine (g, "ANALYZE: last pass", { left, 494.0f, width, 18.0f }, condensedFont (12.6f),
                            accentOrange, leftAligned);

        const auto font = uiFont (11.4f, false);
        // Each level shows with one decimal, for example -13.96 as "-14.0". The limiter ceiling
        // below gets two.
        painting::textLine (g,
                            "Est. program ~ " + juce::String (result.programLoudness.load(), 1) + " LUFS   RMS "
                                + juce::String (result.rmsDb.load(), 1) + " dB   Peak "
                                + juce::String (result.peakDb.load(), 1) + " dB",
                            { left, 512.0f, width, 14.0f }, font, valueColour, leftAligned);
        painting::textLine (g, "Applied: YouTube -14 target, limiter on, transient shaper on.",
                            { left, 526.0f, width, 14.0f }, font, captionGrey, leftAligned);
        // The attack and sustain values are fractions shown as percent, for example 0.62 as "62%".
        painting::textLine (g,
                            "Limiter ceiling " + juce::String (result.limiterCeilingDb.load(), 2) + " dB   Attack "
                                + percentText (result.transientAttack.load()) + "   Sustain "
                                + percentText (result.transientSustain.load()),
                            { left, 540.0f, width, 14.0f }, font, captionGrey, leftAligned);
        return;
    }

    // Shown when no run is going and no valid result exists.
    painting::textLine (g, "ANALYZE", { left, 496.0f, width, 16.0f }, condensedFont (12.4f), noteColour, leftAligned);
    painting::textLine (g,
                        "Captures 5 seconds of input level (RMS + peak), then sets limiter ceiling and transient "
                        "Attack/Sustain toward a stable -14 LUFS-style balance.",
                        { left, 514.0f, width, 46.0f }, uiFont (11.2f, false), explanationColour, leftAligned);
}

//==============================================================================
bool LiveMasterProcessorEditor::isCalibrationPanelShown() const
{
    // The panel shows while its help is open or while the processor is calibrating. The run alone
    // is enough to show it, even with the help closed.
    return calibrationHelpOpen || processorRef.isCalibrating();
}

void LiveMasterProcessorEditor::paintCalibrationPanel (juce::Graphics& g) const
{
    namespace rows = designSpace::calibrationRows;
    const juce::Graphics::ScopedSaveState saved (g);
    clipToPart (g, designSpace::calibrationPanel);
    // Clips to the panel and fills it with a corner radius of 6 before any text is drawn.
    painting::filledBox (g, designSpace::calibrationPanel.toFloat(), 6.0f, juce::Colour (panelColour));

    constexpr float left = 46.0f, width = 164.0f;
    const auto leftAligned = juce::Justification::centredLeft;

    if (processorRef.isCalibrating())
    {
        const auto progress = processorRef.getCalibrationProgress();
        painting::textLine (g, "LISTENING " + percentText (progress), rows::title, condensedFont (14.0f), accentOrange,
                            leftAligned);
        twoLines (g, "Keep beatboxing in your normal volume.", rows::hint, uiFont (12.0f, false), helpColour);
        // The timer fills calibrationStatusText while calibrating. This fallback covers a tick in
        // which the text is empty.
        twoLines (g,
                  calibrationStatusText.isNotEmpty() ? calibrationStatusText
                                                     : juce::String ("Listening for kick/snare/hi-hat..."),
                  rows::status, uiFont (11.5f, false), explanationColour);

        // The order K, S, H matches hitFlash indices 0 to 2, which the timer lights from classes 1
        // to 3.
        const char* const labels[] { "K", "S", "H" };

        // Each chip sits one chip width plus one gap further right. Example: chip 2 starts at
        // chips.getX() + 2 × (chipWidth + chipGap).
        for (int i = 0; i < 3; ++i)
            drawHitChip (g, rows::chips.getX() + (rows::chipWidth + rows::chipGap) * (float) i, labels[i],
                         hitFlash[(size_t) i]);

        // Unlike the analysis bar, this bar has no 4-pixel floor, so at 0% only the track shows.
        drawProgressBar (g, rows::track, progressWidth (progress, (int) rows::track.getWidth()));
        return;
    }

    const auto& result = processorRef.getCalibrationResult();

    if (result.valid.load())
    {
        // The heading's accent colour follows advancedView, as the hit chips' dot does.
        painting::textLine (g, "CALIBRATED", { left, 628.0f, width, 18.0f }, condensedFont (13.0f),
                            advancedView ? accentOrange : accentCyan, leftAligned);
        // The "\n" forces AUTO onto the second of the two lines.
        twoLines (g,
                  "GATE " + percentText (result.gate.load()) + "   LOUD " + percentText (result.loudness.load())
                      + "\nAUTO " + percentText (result.smart.load()),
                  { left, 650.0f, width, 32.0f }, uiFont (12.0f, false), valueColour);
        twoLines (g,
                  "Noise floor " + juce::String (result.noiseFloorDb.load(), 1) + " dB   Peak "
                      + juce::String (result.peakDb.load(), 1) + " dB",
                  { left, 686.0f, width, 30.0f }, uiFont (11.0f, false), noteColour);
        painting::textLine (g, "Press CALIBRATE to re-run", { left, 724.0f, width, 18.0f }, uiFont (10.5f, false),
                            0xff5f6772, leftAligned);
        return;
    }

    // The narrow panel wraps each of the three sentences onto a second line.
    g.setFont (uiFont (12.5f, false));
    g.setColour (juce::Colour (helpColour));
    // The y of 640 is the first line's baseline. Lines break at the "\n"s and wherever the
    // 164-pixel width runs out.
    g.drawMultiLineText ("Press CALIBRATE and beatbox 4 sec.\nAuto-sets Gate, Loud and Smart.\nTip: keep your normal "
                         "performance volume.",
                         (int) left, 640, (int) width);
}

void LiveMasterProcessorEditor::drawHitChip (juce::Graphics& g, float x, const juce::String& label, float flash) const
{
    namespace rows = designSpace::calibrationRows;
    // The chip keeps the row's y and height from rows::chips. Only x and width change.
    const auto chip = rows::chips.withX (x).withWidth (rows::chipWidth);

    painting::filledBox (g, chip, 6.0f, juce::Colour (trackColour));

    // Even a dark chip keeps a faint dot; withAlpha rounds to 8 bits and limits to 0..255.
    const auto alpha = juce::jlimit (0.08f, 1.0f, 0.12f + 0.88f * flash);
    g.setColour (juce::Colour (advancedView ? accentOrange : accentCyan).withAlpha (alpha));
    // A 9-pixel dot, 4 pixels in from the chip's left edge and centred vertically.
    g.fillEllipse (chip.getX() + 4.0f, chip.getCentreY() - 4.5f, 9.0f, 9.0f);

    // Trimming 17 pixels clears the dot, which ends 13 pixels in.
    painting::textLine (g, label, chip.withTrimmedLeft (17.0f).withTrimmedRight (2.0f),
                        uiFont (rows::chipLabelHeight, true), 0xffced6e1, juce::Justification::centredLeft);
}

//==============================================================================
void LiveMasterProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Works out, from g, which parts this paint needs.
    paintAreas = findPaintAreas (g);
    // Puts paintAreas back to an empty PaintAreas when the function returns, so the flags hold
    // only during this paint.
    const juce::ScopedValueSetter<PaintAreas> resetAreas (paintAreas, paintAreas, PaintAreas {});
    // From here on, all drawing uses design coordinates.
    g.addTransform (designToWindow());

    if (paintAreas.controlHeader)
        paintControlPageHeader (g);

    // Drawn over the controls, which no view places under it; the CONTROL page has its own controls
    // in that place, so the panel waits until the page closes.
    if (paintAreas.calibration && ! infoOverlayOpen && ! isPageOpen (ModulePage::control) && isCalibrationPanelShown())
        paintCalibrationPanel (g);
}

void LiveMasterProcessorEditor::paintControlPageHeader (juce::Graphics& g) const
{
    // The header band shows only in the advanced view, on the CONTROL page, with the info overlay
    // closed.
    if (infoOverlayOpen || ! advancedView || activeModule != (int) ModulePage::control)
        return;

    // The text area starts 14 pixels inside the band, at x 56. The title may take one line and the
    // hint up to two.
    painting::filledBox (g, { 42.0f, 84.0f, 1156.0f, 56.0f }, 8.0f, juce::Colour (panelColour));
    painting::fittedText (g, "CONTROL - MODULE TOGGLES", { 56, 92, 1128, 24 }, condensedFont (18.0f), accentOrange,
                          juce::Justification::centredLeft, 1);
    painting::fittedText (g, pageHint, { 56, 116, 1128, 24 }, uiFont (12.6f, false), captionGrey,
                          juce::Justification::centredRight, 2);
}
