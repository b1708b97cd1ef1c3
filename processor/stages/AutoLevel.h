#pragma once

#include "processor/stages/BlockContext.h"

// The automatic level's correction for the level the chain took away (positive ratioDb, the input's
// level over the output's) or added: 55 % of a loss or 45 % of a gain beyond a 1 dB dead band,
// within -4..+3 dB.
float autoLevelCorrectionDb (float ratioDb) noexcept;

// Gives back the level the chain took away, or takes back what it added, by comparing the level
// entering the equaliser loop with the level after the bus compressor; while "autogain" and the
// dynamics module are on, outside the wildcard path. Off, its gain returns to unity unheard.
class AutoLevel
{
public:
    explicit AutoLevel (const ParameterRefs& parameters) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    // The two sums are of (left^2 + right^2) / 2 over the block.
    void process (juce::AudioBuffer<float>& block, const BlockContext& context, double inputSumOfSquares,
                  double outputSumOfSquares) noexcept;

    float getGain() const noexcept { return autoLevelGain; }

private:
    // The glides' steps for one block length, worked out again only when the length changes.
    struct Steps
    {
        int numSamples = -1;
        float level = 0.0f, fall = 0.0f, rise = 0.0f, back = 0.0f;
    };

    const Steps& stepsFor (int numSamples) noexcept;

    const ParameterRefs::Output& output;
    const ParameterRefs::Modules& module;
    double sampleRate = 44100.0;
    Steps steps;

    float autoLevelInput = 0.08f;
    float autoLevelOutput = 0.08f;
    float autoLevelGain = 1.0f;
};
