#pragma once

#include "processor/dsp/TptFilters.h"
#include "processor/stages/BlockContext.h"

#include <array>

// How far the width stage scales the side content above its split, by the Beast mode and the
// width macro (voice mode has its own, gentler scale).
float widthFactor (bool voice, MixMode mixMode, float width) noexcept;

// Widens the side content above 540 Hz by the width macro and decorrelates quiet side content with
// two all-passes, blended by the width amount and the module's ramp.
class Width
{
public:
    explicit Width (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    // Clears the filters; the side low-pass keeps its state.
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

private:
    const ParameterRefs::Engine& engine;
    const ParameterRefs::Amounts& amount;

    std::array<dsp::LinkwitzRileySplit<float>, 2> widthSplitFilters;
    std::array<dsp::FirstOrderTpt<float>, 2> widthAllpassFilters;
    float widthSideLow = 0.0f;
    float widthSideCoeff = 0.0f;
    // The side scale per unit of the width macro that the last block with samples ended on (below 0
    // until the first): a change of Beast mode or voice mode moves it across the next block instead
    // of stepping at its first sample.
    float lastSideScale = -1.0f;
};
