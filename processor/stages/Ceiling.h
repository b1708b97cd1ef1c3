#pragma once

#include "processor/dsp/FastMath.h"
#include "processor/dsp/OnChange.h"
#include "processor/dsp/StereoOversampler.h"
#include "processor/stages/BlockContext.h"

#include <memory>

// The soft clipper: ceiling c, threshold t above which it bends, knee k.
struct SoftClipShape
{
    float ceiling = 1.0f, threshold = 0.94f, knee = 0.06f;
};

// With the limiter on, the clipper bends from 78 % of the ceiling; off, from 94 % of 0 dBFS.
SoftClipShape makeSoftClipShape (bool limiterOn, float ceilingDb) noexcept;

// x below the threshold; above it, a tanh knee that never passes the ceiling. Written with min and
// max and a select, so that a loop over it vectorises.
inline float softClip (const SoftClipShape& shape, float x) noexcept
{
    const auto magnitude = std::abs (x);
    const auto bent = std::min (
        shape.ceiling, shape.threshold + shape.knee * dsp::fastTanh ((magnitude - shape.threshold) / shape.knee));
    return magnitude <= shape.threshold ? x : std::copysign (bent, x);
}

// The end of the chain: a four times oversampled soft clip toward the ceiling, then a hard clamp at
// it; with the limiter on the ceiling is the lower of the target's and "limiterceiling", and the
// limiter amount blends the result with the unclipped block.
class Ceiling
{
public:
    explicit Ceiling (const ParameterRefs& parameters) noexcept;

    // Builds the oversampler anew; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept;

private:
    void softClipOversampled (juce::AudioBuffer<float>& block, const SoftClipShape& shape) noexcept;

    const ParameterRefs::Output& output;
    const ParameterRefs::Modules& module;
    const ParameterRefs::Amounts& amount;

    std::unique_ptr<dsp::StereoOversampler> clipperOversampler;

    // The limiter's shape, whose ceiling costs a pow: rebuilt only when the ceiling changes.
    dsp::OnChange<SoftClipShape> limitedShape;
};
