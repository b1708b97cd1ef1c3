// The control guide and the changelog, drawn last in the paint pass over a dimmed window.

#include "editor/DesignSpace.h"
#include "editor/LiveMasterProcessorEditor.h"
#include "editor/PaintingHelpers.h"

namespace
{
    using painting::accentOrange, painting::captionGrey, painting::panelColour;

    // A title and a body, both string literals in the tables below.
    struct GuideEntry
    {
        const char* title;
        const char* body;
    };

    // Nine entries, two fewer than the right column, so this column has two spare rows that a long
    // body can take.
    constexpr GuideEntry leftColumn[] {
        { "GATE", "Cuts room noise, breath and spill when you are not actively beatboxing." },
        { "SMACK", "Adds more attack and bite so snares, hats and clicks cut through faster." },
        { "TRANSIENT SHAPER",
          "Dual knobs under CONTROL (low-pass detection ~160 Hz): Attack boosts the initial hit (~first 20 ms); "
          "Sustain sets decay length - pull Sustain down with Attack up for a very tight slap. Independent of "
          "Dynamics." },
        { "LOUD", "Raises overall density and loudness. Higher feels fuller, but also more compact." },
        { "WIDTH", "Expands the stereo image. For live use, subtle settings usually work best." },
        { "AIR", "Adds top-end openness and shine without only pushing harshness." },
        { "SMART", "Auto-shaping that cleans low-mids, improves presence and balances the chain." },
        { "LIVE", "Short live-space reverb that ducks out of the way while you perform." },
        { "FLAVOUR", "Wider stereo reverb for extra vibe, size and atmosphere." },
    };

    // Eleven entries, so this column sets the row count and has no spare rows.
    constexpr GuideEntry rightColumn[] {
        { "BEAST", "How hard the plugin leans into thick, colored and aggressive processing." },
        { "SUB", "Adds more low-end body and weight to the overall sound." },
        { "DETAIL", "Helps articulations and fine textures stay audible through the mix." },
        { "VOICE MODE", "Cleaner stage-voice voicing with less effect weight and more utility." },
        { "CUPPED MIC", "Use this when you cup the mic with your hand. It corrects extra mud and dullness." },
        { "POP FILTER",
          "Use this when the mic sits behind a pop filter. It restores a bit of clarity, air and presence." },
        { "ANTI FEEDBACK",
          "Turns on three narrow manual notches for stage feedback control without over-processing the whole "
          "tone." },
        { "LOOK-AHEAD", "0 ms is most direct. 1.5 ms is the live-safe default. 20 ms gives extra peak control." },
        { "FB NOTCHES",
          "Choose up to three ringing frequencies to cut. Start low and only notch what actually feeds back." },
        { "BEAST MODE", "Transparent, Small Beast, Total: from light to heavy." },
        { "ADAPT MIX",
          "Controls how strong Adaptive Hit modifies Sub, Smack, Detail, Air and Loudness per detected hit." },
    };

    // Twenty-one lines, drawn one per row in paintChangelog, in this order.
    const char* const changelogLines[] {
        "- Anti-aliased processing: 4x oversampling on Beast saturation and final true-peak soft ceiling",
        "- Cleaner limiter: oversampled tanh soft-knee ceiling with 0 dBFS safety clip when LIMITER is off",
        "- Much higher overall effect quality: cleaner EQ, dynamics, saturation, width, limiter and reverb stages",
        "- Modular chain controls for EQ / DYN / SAT / REV / WIDTH / LIM with click-free ~20 ms crossfades",
        "- New multiband dynamics engine with smarter low / mid / high compression and safer low-band control",
        "- New dual transient shaper: Attack and Sustain for tight kicks, slaps and throat-bass articulation",
        "- Adaptive percussion engine with Learn Kick / Snare / Hi-Hat, Clear and saved learned profiles",
        "- Retuned DADAZUD IZOZE preset for live battle use: kicks, drums, throat bass and voice together",
        "- Major UI redesign: advanced pages, centered module navigation and clearer live-performance workflow",
        "- New advanced pages: ENGINE, OUTPUT, EQ, REVERB and CONTROL with cleaner focused layouts",
        "- CONTROL page cleaned up: module on/off buttons now sit next to their matching chain-blend sliders",
        "- OUTPUT page expanded with Input Gain, Pad, Listen simulator, Output Gain, Target and Limit TP",
        "- Auto Gain reworked for slower, less pumpy level matching and now defaults OFF",
        "- EQ page added: Low / Mid / High user bands plus optional Linear Phase mode for studio use",
        // clang-format off
        "- Reverb quality greatly improved: cleaner galm, smoother diffusion, less metallic ringing and fewer ugly reflections",
        // clang-format on
        "- Reverb rebuilt for a smoother tail: fixed harsh pre-delay reflections and removed pre-delay controls",
        "- Reverb controls are clearer: Level / Width / Duck show percentages, Flavour has more range at 100%",
        "- Anti-feedback notches are always stage-safe and can be tuned from the ENGINE page",
        "- User Profiles: five save/load slots, custom names and adaptive learn data saved with the profile",
        "- Analyzer improved: sets input/output balance, limiter ceiling and transient targets from real input",
        "- UI polish: centered module bar, cleaner bottom chrome behavior and tighter panel spacing",
    };

    // A full row is 64 px with a 10 px gap between rows; the title takes a 20 px band, with 4 px
    // before the body.
    constexpr int fullRowHeight = 64, rowGap = 10, titleBandHeight = 20, titleToBody = 4;
    constexpr int columnGutter = 24;

    // The same font is used to measure bodies in guidePlaces and to draw them in drawGuideEntry,
    // so the row count estimate matches what is drawn.
    juce::Font guideBodyFont()
    {
        return LiveMasterProcessorEditor::uiFont (12.5f, false);
    }

    // The overlay's panel below its title strip.
    juce::Rectangle<int> guideContent()
    {
        // The top 70 px of the panel is the title strip that overlayStripArea returns.
        return designSpace::overlayPanel.withTrimmedTop (70);
    }

    // A full row holds a title and a body of up to three lines. A column of more entries than full
    // rows fit shares its height evenly among them, so that every entry shows.
    int rowHeightFor (int numEntries, int columnHeight)
    {
        // numEntries must be positive. For example, eleven rows in an 800 px column give (800 −
        // 100) / 11 = 63 px, under the 64 px cap; in a 900 px column the result of 72 is capped at
        // 64.
        return juce::jmin (fullRowHeight, (columnHeight - rowGap * (numEntries - 1)) / numEntries);
    }
} // namespace

juce::Rectangle<int> LiveMasterProcessorEditor::overlayStripArea()
{
    const auto panel = designSpace::overlayPanel;
    // Height runs from the panel's top to the start of guideContent, so the strip is the 70 px
    // trimmed off there.
    return panel.withHeight (guideContent().getY() - panel.getY());
}

juce::Rectangle<int> LiveMasterProcessorEditor::changelogBox()
{
    // Inset twice, first 42 by 30 and then 8 by 6, so the box sits 50 px in from each side and 36
    // px from the top and bottom.
    return guideContent().reduced (42, 30).reduced (8, 6);
}

juce::Rectangle<int> LiveMasterProcessorEditor::guideArea()
{
    return guideContent().reduced (28, 10);
}

// Each part is drawn only when its paintAreas flag is set; the changelog replaces the guide while
// it is open.
void LiveMasterProcessorEditor::paintOverlay (juce::Graphics& g) const
{
    // Only the design area is dimmed; margins of a window of another shape keep the background.
    g.setColour (juce::Colour (0xdb000000));
    g.fillRect (juce::Rectangle<int> (designWidth, designHeight));

    // Whether the panel fill paints is passed through to fillOpaqueBox, and the outline follows
    // the same flag.
    const auto panel = overlayPanelBox();
    fillOpaqueBox (g, panel, paintAreas.overlayPanel);

    if (paintAreas.overlayPanel)
        painting::outlinedBox (g, panel.area.toFloat(), panel.corner, 1.4f, 0xff2a313c);

    if (paintAreas.overlayStrip)
    {
        // The same margin inside the panel as the entries keep.
        auto strip = overlayStripArea().reduced (28, 0);
        // The title takes the strip's left 280 px, and the subtitle is right-justified in what
        // remains, 10 px shorter at top and bottom.
        painting::textLine (g, "CONTROL GUIDE", strip.removeFromLeft (280).toFloat(), titleFont (28.0f), 0xfff3f4f8,
                            juce::Justification::centredLeft);
        painting::textLine (g, "Use the top modules to switch control pages.", strip.reduced (0, 10).toFloat(),
                            uiFont (13.5f, false), 0xff8d97a5, juce::Justification::centredRight);
    }

    if (changelogOpen)
    {
        if (paintAreas.changelog)
            paintChangelog (g);
    }
    else if (paintAreas.guide)
    {
        paintGuide (g);
    }
}

void LiveMasterProcessorEditor::paintChangelog (juce::Graphics& g) const
{
    const auto box = changelogPanelBox();
    fillOpaqueBox (g, box, true);
    painting::outlinedBox (g, box.area.toFloat(), box.corner, 1.0f, 0xff27303a);

    // Below a 20 by 16 inset, the heading takes 34 px, the subtitle 24 px and a gap 10 px before
    // the lines begin.
    auto area = box.area.reduced (20, 16);
    painting::textLine (g, "V2 CHANGELOG", area.removeFromTop (34).toFloat(), titleFont (24.0f), accentOrange,
                        juce::Justification::centredLeft);
    painting::textLine (g, "Major V2 updates for cleaner sound, anti-aliasing, live control and workflow.",
                        area.removeFromTop (24).toFloat(), uiFont (12.8f, false), 0xff7f8b9a,
                        juce::Justification::centredLeft);
    area.removeFromTop (10);

    // The lines spread over the box, though never further apart than a line and four fifths.
    const auto font = uiFont (12.2f, false);
    // For example, a 420 px area gives 420 / 21 = 20 against a cap of round(12.2 × 1.8) = 22, so
    // the pitch is 20; in a 630 px area the cap of 22 wins and space is left below the last line.
    const auto pitch =
        juce::jmin (area.getHeight() / (int) std::size (changelogLines), juce::roundToInt (font.getHeight() * 1.8f));

    // Each line takes one pitch from the top; once the area runs out, the remaining lines get
    // empty rectangles.
    for (const auto* line : changelogLines)
        painting::textLine (g, line, area.removeFromTop (pitch).toFloat(), font, captionGrey,
                            juce::Justification::centredLeft);
}

// Lays out both columns and returns each entry's title and body rectangles, left column first;
// paintGuide draws from guideLayout, which holds entries of this type.
std::vector<LiveMasterProcessorEditor::GuideEntryPlace> LiveMasterProcessorEditor::guidePlaces()
{
    auto area = guideArea();
    // The left column takes half of the width less the gutter, and the right column gets the rest,
    // so an odd remainder goes to the right: 901 px gives 438 on the left and 439 on the right.
    const auto left = area.removeFromLeft ((area.getWidth() - columnGutter) / 2);
    const auto right = area.withTrimmedLeft (columnGutter);

    // Both columns share one row pitch so that their rows line up; an entry whose body runs over two
    // lines takes two rows where its column has rows to spare.
    const auto numRows = (int) juce::jmax (std::size (leftColumn), std::size (rightColumn));
    // The row height comes from the left column alone; both columns are the same height.
    const auto rowHeight = rowHeightFor (numRows, left.getHeight());
    const auto bodyFont = guideBodyFont();

    std::vector<GuideEntryPlace> places;

    const auto placeColumn = [&] (juce::Rectangle<int> column, const auto& entries)
    {
        auto spareRows = numRows - (int) std::size (entries);

        for (const auto& entry : entries)
        {
            // Estimates the number of lines as the body's single-line width over the column width:
            // 700 px in a 430 px column gives 1.6, so one row; 900 px gives 2.1, so two rows if a
            // spare row is left.
            const auto lines = bodyFont.getStringWidthFloat (entry.body) / (float) column.getWidth();
            // Only the left column has spare rows, so the right column's entries each take one row
            // and its rows stay aligned with the left.
            const auto rows = lines > 2.0f && spareRows > 0 ? 2 : 1;
            spareRows -= rows - 1;

            // A two-row entry includes the gap between its rows, so its bottom lines up with the
            // second row of the other column.
            const auto row = takeRow (rowHeight * rows + rowGap * (rows - 1), column);
            // The title band shrinks to the row when the row is shorter than 20 px, and the body
            // starts 4 px below the title.
            const auto titleHeight = juce::jmin (titleBandHeight, row.getHeight());
            places.push_back ({ entry.title, entry.body, row.withHeight (titleHeight),
                                row.withTop (row.getY() + titleHeight + titleToBody), bodyFont });
        }
    };

    placeColumn (left, leftColumn);
    placeColumn (right, rightColumn);
    return places;
}

void LiveMasterProcessorEditor::paintGuide (juce::Graphics& g) const
{
    // Rebuilds the whole row from the top of the title to the bottom of the body, and
    // drawGuideEntry splits it again in the same way as guidePlaces.
    for (const auto& place : guideLayout)
        drawGuideEntry (g, place.titleArea.withHeight (place.bodyArea.getBottom() - place.titleArea.getY()),
                        place.title, place.body);
}

// Both the row and the gap after it are clamped to what remains, so rows near the bottom of a
// short column shrink or come back empty rather than spill past it.
juce::Rectangle<int> LiveMasterProcessorEditor::takeRow (int rowHeight, juce::Rectangle<int>& area)
{
    const auto row = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
    area.removeFromTop (juce::jmin (rowGap, area.getHeight()));
    return row;
}

void LiveMasterProcessorEditor::drawGuideEntry (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& title,
                                                const juce::String& body)
{
    // Under a scaled transform even an empty row would still touch a line of pixels.
    if (row.isEmpty())
        return;

    const auto titleHeight = juce::jmin (titleBandHeight, row.getHeight());
    painting::textLine (g, title, row.withHeight (titleHeight).toFloat(), condensedFont (14.5f), accentOrange,
                        juce::Justification::centredLeft);

    const auto bodyTop = row.getY() + titleHeight + titleToBody;
    // Wrapped onto more lines rather than squeezed narrower.
    g.setFont (guideBodyFont());
    g.setColour (juce::Colour (0xffd7dde7));
    // Text that runs past four lines is cut off.
    g.drawFittedText (body, row.withTop (bodyTop), juce::Justification::topLeft, 4, 1.0f);
}
