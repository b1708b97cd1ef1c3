#pragma once

#include "processor/MacroMapping.h"
#include "processor/ParameterCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Run flags of one block, derived once from the settings and the module ramps.
struct BlockFlags
{
    bool wildcard = false; // "wildcardmode" on without the hybrid effects
    // "eqon" and "lineareq" on, outside the wildcard path; the block driver keeps it on while the
    // linear-phase path crossfades to or from the equalisers it stands in for.
    bool linearPhase = false;
    bool dynRun = false, satRun = false, revRun = false, widthRun = false;
    bool voice = false, stage = false, pop = false;
    bool offline = false; // the host renders faster than real time: no work may wait for another thread
    // The chain fades in after bypass or a switch of the path (the wildcard path, voice mode, a knob's
    // ON switch, the listening room), from states that may have stood still while it did not run.
    bool resuming = false;
};

// The gliding on-amounts of the modules that fade in and out, in the order the block driver keeps
// them.
enum ModuleRamp
{
    dynamicsRamp,
    saturationRamp,
    reverbRamp,
    widthRamp,
    numModuleRamps
};

// How far a gliding on-amount moves toward its target in a block of numSamples: a time constant of
// about 20 ms of audio with short blocks, at once from 20 ms on, and at least 2 % of the distance.
float moduleRampStep (int numSamples, double sampleRate) noexcept;

// A copy of the block taken before a blended stage, mixed back by the stage's amount. One buffer
// serves every stage in turn.
class DryBuffer
{
public:
    // Two channels of the largest block; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Gives the storage back.
    void release();

    void copyToDryBuffer (const juce::AudioBuffer<float>& block);
    // block = (1 - amount) x dry + amount x block; nothing to do from an amount of 0.999 on.
    void blendWithDry (juce::AudioBuffer<float>& block, float amount) const noexcept;
    // The same with an amount that moves in equal steps from startAmount to endAmount, reaching
    // endAmount at the last sample; a steady amount blends exactly as above.
    void blendWithDry (juce::AudioBuffer<float>& block, float startAmount, float endAmount) const noexcept;

    const float* getReadPointer (int channel) const noexcept { return buffer.getReadPointer (channel); }
    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getNumSamples() const noexcept { return buffer.getNumSamples(); }

private:
    juce::AudioBuffer<float> buffer;
};

// Sums of the squared samples of channel 0 and of channel 1 (channel 0 again for a one-channel
// block), in double precision; the mean of the two is the sum of (left^2 + right^2) / 2.
struct ChannelSquareSums
{
    double left = 0.0, right = 0.0;

    double mean() const noexcept { return 0.5 * (left + right); }
};

ChannelSquareSums sumOfSquares (const juce::AudioBuffer<float>& block) noexcept;

// What every stage of one block receives besides the audio: the parameters as captured for the
// block, its run flags and macro values, the module ramps and the shared dry buffer.
struct BlockContext
{
    const ParameterRefs& parameters;
    const BlockFlags& flags;
    const MacroValues& macros;
    const float (&moduleRamps)[numModuleRamps];
    DryBuffer& dryBuffer;
    // The module ramps at the start of the block, from which a stage's blend glides to the values
    // above within the block; null when the ramps stand still.
    const float* moduleRampStarts = nullptr;

    float moduleRampStart (ModuleRamp ramp) const noexcept
    {
        return moduleRampStarts != nullptr ? moduleRampStarts[ramp] : moduleRamps[ramp];
    }
};
