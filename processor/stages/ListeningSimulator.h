#pragma once

#include "processor/dsp/TptFilters.h"
#include "processor/stages/BlockContext.h"

#include <array>

// One row of the listening simulator: how much of the low-passed signal is heard, the low-pass
// cut-off and the level.
struct ListeningRoom
{
    float mix, cutoffHz, gainDb;
};

// The row of a listening choice other than "Off".
const ListeningRoom& listeningRoom (Speaker speaker) noexcept;

// Softly darkens and levels the output as a small speaker or a room would, for checking a mix;
// "Off" passes the block and clears the filters.
class ListeningSimulator
{
public:
    explicit ListeningSimulator (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

private:
    const ParameterRefs::Output& output;

    std::array<dsp::FirstOrderTpt<float>, 2> listeningFilters;
    // The cut-off the filters are set to, so that a block of the same room designs nothing; 0 before
    // the first prepare.
    float filterCutoffHz = 0.0f;
    // Each room's level as a gain, in row order.
    std::array<float, numChoices<Speaker> - 1> roomGains {};
};
