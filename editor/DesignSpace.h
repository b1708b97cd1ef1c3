#pragma once

#include "processor/ParameterCatalogue.h"

#include <juce_graphics/juce_graphics.h>

// Areas of the 1240 x 840 design space that the editor paints itself and that change while the
// window is open. The refresh repaints these alone when only what they show has changed.
namespace designSpace
{
    // The animated level wave around y 205: an amplitude of at most 28 plus a 4 ripple, its stroke
    // and the edge smoothing.
    inline const juce::Rectangle<int> waveBand { 0, 168, 1240, 74 };

    // The opaque box of an open module page, which hides the wave behind it.
    inline const juce::Rectangle<int> pageBox { 34, 78, 1172, 498 };
    inline const juce::Rectangle<int> controlPageBox { 34, 78, 1172, 720 };

    // The opaque panel of the control guide and changelog overlay, which hides the wave as well.
    inline const juce::Rectangle<int> overlayPanel { 50, 54, 1140, 732 };

    // Below the knobs' ON switches, between the bottom row's buttons, where no view has a control.
    inline const juce::Rectangle<int> statusBox { 240, 812, 800, 22 };
    // Left of the large knobs' grid and above the CALIBRATE button, so that no view's control lies
    // under it; its lines lie 12 in from either side.
    inline const juce::Rectangle<int> calibrationPanel { 34, 620, 188, 136 };

    // The running calibration's rows: two lines each for the hint and the status, as the panel is
    // narrow, then the hit chips and the progress track, each a few units below the row above.
    namespace calibrationRows
    {
        inline const juce::Rectangle<float> title { 46.0f, 628.0f, 164.0f, 20.0f };
        inline const juce::Rectangle<float> hint { 46.0f, 650.0f, 164.0f, 30.0f };
        inline const juce::Rectangle<float> status { 46.0f, 682.0f, 164.0f, 30.0f };
        inline const juce::Rectangle<float> chips { 46.0f, 718.0f, 164.0f, 18.0f };
        inline const juce::Rectangle<float> track { 46.0f, 742.0f, 164.0f, 6.0f };

        inline constexpr float chipWidth = 50.0f, chipGap = 7.0f;
        // Large enough to read at the smallest window.
        inline constexpr float chipLabelHeight = 13.0f;
    } // namespace calibrationRows
    inline const juce::Rectangle<int> analysisBox { 56, 488, 1128, 68 };
    // What the analysis paints: every line stays inside its box.
    inline const juce::Rectangle<int> analysisArea = analysisBox;

    // A caption above a macro knob, drawn in its switch's on or off colour.
    struct KnobCaption
    {
        const char* text;
        const char* switchID;
    };

    inline constexpr KnobCaption basicSmallCaptions[] { { "GATE", ids::knobOn::gate },
                                                        { "SMACK", ids::knobOn::smack },
                                                        { "LOUD", ids::knobOn::loud },
                                                        { "SMART", ids::knobOn::smart } };
    inline constexpr KnobCaption basicLargeCaptions[] { { "BEAST", ids::knobOn::beast },
                                                        { "DETAIL", ids::knobOn::detail } };

    // The advanced grid captions every macro knob, so these two name all eleven knob switches.
    inline constexpr KnobCaption advancedSmallCaptions[] {
        { "GATE", ids::knobOn::gate },   { "SMACK", ids::knobOn::smack },    { "LOUD", ids::knobOn::loud },
        { "WIDTH", ids::knobOn::width }, { "AIR", ids::knobOn::air },        { "SMART", ids::knobOn::smart },
        { "LIVE", ids::knobOn::live },   { "FLAVOUR", ids::knobOn::flavour }
    };
    inline constexpr KnobCaption advancedLargeCaptions[] { { "BEAST", ids::knobOn::beast },
                                                           { "SUB", ids::knobOn::sub },
                                                           { "DETAIL", ids::knobOn::detail } };
} // namespace designSpace
