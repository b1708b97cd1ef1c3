#include "processor/stages/AirExciter.h"

#include "processor/dsp/FastMath.h"
#include "processor/dsp/Math.h"

namespace
{
    constexpr float airHighPassHz = 9800.0f, airHighPassQ = 0.707f;
    constexpr float airRunThreshold = 0.001f;
    constexpr double airSmoothingSeconds = 0.026;
    constexpr float airLevelScale = 340.0f, airMinLevel = 0.16f, airCleanShare = 0.94f;

    // The recursions of a run alone, the per-sample math after them in loops that vectorise.
    constexpr int runLength = 64;

    // Square roots of a run in place. The library's sqrt keeps a loop from vectorising, since it may
    // have to set errno; the instruction gives the same results four at a time.
    void squareRoots (float* x, int numSamples) noexcept
    {
        int i = 0;

#if LIVEMASTER_SSE2
        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_ps (x + i, _mm_sqrt_ps (_mm_loadu_ps (x + i)));
#endif

        for (; i < numSamples; ++i)
            x[i] = std::sqrt (x[i]);
    }
} // namespace

AirExciterShape makeAirExciterShape (float air, float eqAmount, bool voice, bool pop, float duckerEnvelope) noexcept
{
    AirExciterShape shape;
    shape.q = voice ? 0.48f * 0.72f : (pop ? 0.62f : 0.82f);
    const auto duck = juce::jlimit (0.55f, 1.0f, 1.0f - 2.4f * duckerEnvelope);
    shape.amount = juce::jlimit (0.0f, 0.3f, (0.03f + 0.19f * air) * eqAmount * shape.q * duck);
    shape.drive = 1.75f + 4.6f * air;
    return shape;
}

AirExciter::AirExciter (const ParameterRefs& parameters) noexcept
    : knobOn (parameters.knobOn)
    , module (parameters.module)
    , amount (parameters.amount)
    , airSmoothing (dsp::timeConstantStep (sampleRate, airSmoothingSeconds))
{
}

void AirExciter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    airSmoothing = dsp::timeConstantStep (sampleRate, airSmoothingSeconds);
    // At rates up to twice the cut-off the signal holds no air band; a high-pass designed past the
    // Nyquist frequency would instead boost the whole band into the ceiling.
    airBandExists = airHighPassHz < 0.5 * sampleRate;

    if (airBandExists)
        airFilters.setCoefficients (
            *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, airHighPassHz, airHighPassQ));

    airFilters.reset();
}

void AirExciter::reset() noexcept
{
    airFilters.reset();
    airMeanSquare[0] = airMeanSquare[1] = 0.0f;
}

void AirExciter::process (juce::AudioBuffer<float>& block, const BlockContext& context, float duckerEnvelope) noexcept
{
    const auto& flags = context.flags;
    const auto& macros = context.macros;

    if (flags.wildcard || ! airBandExists || ! knobOn.air.get() || macros.air <= airRunThreshold)
        return;

    const auto eqAmount = module.eq.get() ? dsp::clamp01 (amount.eq.get()) : 1.0f;
    const auto shape = makeAirExciterShape (macros.air, eqAmount, flags.voice, flags.pop, duckerEnvelope);
    const auto smoothing = airSmoothing;
    const auto n = block.getNumSamples();
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    float* x[2] {};

    for (int c = 0; c < numChannels; ++c)
        x[c] = block.getWritePointer (c);

    // Local copies keep the states in registers: the block could alias them otherwise.
    auto filters = airFilters;
    float meanSquare[2] { airMeanSquare[0], airMeanSquare[1] };
    float band[2][runLength], level[2][runLength]; // level: the mean square, then its root

    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

        // The two channels' recursions side by side.
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                const auto h = filters.processSample (c, x[c][start + i]);
                band[c][i] = h;
                meanSquare[c] += (h * h - meanSquare[c]) * smoothing;
                level[c][i] = meanSquare[c];
            }

        // The band and its level still follow the signal with nothing to add.
        if (shape.amount <= 0.0f)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            squareRoots (level[c], length);

            for (int i = 0; i < length; ++i)
            {
                const auto h = band[c][i];
                const auto bandLevel = std::min (1.0f, std::max (airMinLevel, airLevelScale * level[c][i]));
                x[c][start + i] += (dsp::fastTanh (shape.drive * h) - airCleanShare * h) * bandLevel * shape.amount;
            }
        }
    }

    airFilters = filters;
    airMeanSquare[0] = meanSquare[0];
    airMeanSquare[1] = meanSquare[1];
}
