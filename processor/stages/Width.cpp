/*
 * Splits each channel at 540 Hz, puts the low bands only into the mid and rebuilds the stereo
 * image from the high bands. Their side is scaled by the width factor above a one-pole low-pass of
 * itself, and where the side is quiet a decorrelation term is added, made from two all-passes with
 * different cutoffs. Each block is worked in runs of 64 frames: first the recursive filters,
 * sample by sample, into scratch arrays, then the shaping in a separate loop. Filter states are
 * copied into locals or SSE lane pairs before the runs and written back after them. A copy of the
 * input is kept, and the result is blended back toward it by the width amount and the module ramp.
 */
#include "processor/stages/Width.h"

#include "processor/dsp/Math.h"

namespace
{
    constexpr float widthSplitHz = 540.0f;
    constexpr float widthAllpassLeftHz = 2920.0f, widthAllpassRightHz = 6550.0f;
    constexpr float widthSideHz = 235.0f;

    constexpr float widthKappa[3] { 2.25f, 2.7f, 3.2f }; // "Transparent", "Small Beast", "Total Beast"
    constexpr float voiceWidthKappa = 0.75f;
    // The fade reaches 0 once |side| is 1/26 ≈ 0.038, so decorrelation is only added to quiet side
    // content.
    constexpr float decorrelationDepth = 0.92f, decorrelationFade = 26.0f;

    // This checks only the count; the order of widthKappa must still follow the order that toIndex
    // gives MixMode.
    static_assert (std::size (widthKappa) == numChoices<MixMode>);

    // The recursions of a run alone, the per-sample math after them in loops that vectorise.
    constexpr int runLength = 64;

    float sideScale (bool voice, MixMode mixMode) noexcept
    {
        return voice ? voiceWidthKappa : widthKappa[toIndex (mixMode)];
    }
} // namespace

float widthFactor (bool voice, MixMode mixMode, float width) noexcept
{
    // For example, Transparent at width 0.5 gives 1 + 2.25 × 0.5 = 2.125, and voice mode at the
    // same width gives 1 + 0.75 × 0.5 = 1.375; width 0 always gives 1.
    return 1.0f + sideScale (voice, mixMode) * width;
}

Width::Width (const ParameterRefs& parameters) noexcept
    : engine (parameters.engine)
    , amount (parameters.amount)
{
}

void Width::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    for (size_t i = 0; i < 2; ++i)
    {
        widthSplitFilters[i].prepare (spec);
        widthAllpassFilters[i].prepare (spec);
        widthSplitFilters[i].setCutoffFrequency (widthSplitHz);
    }

    widthAllpassFilters[0].setCutoffFrequency (widthAllpassLeftHz);
    widthAllpassFilters[1].setCutoffFrequency (widthAllpassRightHz);

    widthSideLow = 0.0f;
    widthSideCoeff = dsp::onePoleCoefficient (spec.sampleRate, widthSideHz);
    // A negative value marks that no block has been seen yet, so the first process starts on the
    // current scale without a glide.
    lastSideScale = -1.0f;
}

void Width::reset() noexcept
{
    for (size_t i = 0; i < 2; ++i)
    {
        widthSplitFilters[i].reset();
        widthAllpassFilters[i].reset();
    }
}

void Width::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;
    const auto& macros = context.macros;
    const auto n = block.getNumSamples();

    // Followed while the stage rests too, so that it resumes on the current scale.
    const auto mixMode = engine.mixMode.get();
    const auto scale = sideScale (flags.voice, mixMode);
    const auto startScale = lastSideScale < 0.0f ? scale : lastSideScale;

    // An empty block leaves the stored scale alone, so a pending glide still starts from the old
    // scale at the next block with samples.
    if (n > 0)
        lastSideScale = scale;

    if (! flags.widthRun || block.getNumChannels() == 0)
        return;

    const auto factor = widthFactor (flags.voice, mixMode, macros.width);
    // Decorrelation grows with the width macro, and at width 0 none is added.
    const auto decorrelation = decorrelationDepth * macros.width;

    // The factor of each sample while the scale moves: in equal steps, the block's own on the last.
    const auto scaleGlides = startScale != scale;
    // jmax keeps the divide valid for an empty block, for which the run loop below does nothing.
    const auto scaleStep = (scale - startScale) / (float) juce::jmax (1, n);
    float factors[runLength];

    // Taken before any sample changes, so the blend at the end mixes against the unprocessed
    // block.
    context.dryBuffer.copyToDryBuffer (block);

    const auto stereo = block.getNumChannels() > 1;
    auto* left = block.getWritePointer (0);
    // For mono, right aliases left: both split filters see the same samples, the side is 0, and
    // only left is written back.
    auto* right = stereo ? block.getWritePointer (1) : left;

#if LIVEMASTER_SSE2
    // Left and right in the lanes of one vector; the side's low-pass runs in the left lane.
    dsp::LinkwitzRileySplitPair split (widthSplitFilters[0], widthSplitFilters[1]);
    dsp::FirstOrderTptPair allpass (widthAllpassFilters[0], widthAllpassFilters[1]);
    auto sideLow = _mm_set_ss (widthSideLow);
    const auto sideCoeff = dsp::lanes::splat (widthSideCoeff);
#else
    // Local copies keep the filter states in registers: the block could alias them otherwise.
    auto splitLeft = widthSplitFilters[0], splitRight = widthSplitFilters[1];
    auto allpassLeft = widthAllpassFilters[0], allpassRight = widthAllpassFilters[1];
    auto sideLow = widthSideLow;
#endif
    // Scratch for one run; both channels are read into these before the copies at the end of the
    // run overwrite the block, so aliased mono input is still read intact.
    float lowL[runLength], highL[runLength], lowR[runLength], highR[runLength];
    float sideLows[runLength], apL[runLength], apR[runLength], outL[runLength], outR[runLength];

    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

#if LIVEMASTER_SSE2
        for (int i = 0; i < length; ++i)
        {
            using namespace dsp::lanes;
            Floats low, high;
            split.split (pair (left[start + i], right[start + i]), low, high);
            // Only the left lane is read afterwards, and it holds (highL - highR) / 2.
            const auto side = div (sub (high, _mm_shuffle_ps (high, high, 1)), splat (2.0f));
            // One-pole low-pass, y += (x − y) × coeff, the same recursion as on the scalar path
            // below.
            sideLow = add (sideLow, mul (sub (side, sideLow), sideCoeff));
            const auto ap = allpass.allPass (high);
            lowL[i] = dsp::lanes::left (low);
            lowR[i] = dsp::lanes::right (low);
            highL[i] = dsp::lanes::left (high);
            highR[i] = dsp::lanes::right (high);
            sideLows[i] = dsp::lanes::left (sideLow);
            apL[i] = dsp::lanes::left (ap);
            apR[i] = dsp::lanes::right (ap);
        }
#else
        for (int i = 0; i < length; ++i)
        {
            splitLeft.split (left[start + i], lowL[i], highL[i]);
            splitRight.split (right[start + i], lowR[i], highR[i]);
            sideLow += ((highL[i] - highR[i]) / 2.0f - sideLow) * widthSideCoeff;
            sideLows[i] = sideLow;
            apL[i] = allpassLeft.allPass (highL[i]);
            apR[i] = allpassRight.allPass (highR[i]);
        }
#endif

        const auto shapeRun = [&] (auto factorAt)
        {
            for (int i = 0; i < length; ++i)
            {
                // Only the part of the side above its low-pass is scaled, so the low-passed share
                // stays at unit gain: with sideLow 0.1, side 0.3 and factor 2, scaledSide = 0.1 +
                // 0.2 × 2 = 0.5.
                const auto side = (highL[i] - highR[i]) / 2.0f;
                const auto scaledSide = sideLows[i] + (side - sideLows[i]) * factorAt (i);
                // For example, |side| = 0.02 gives a fade of 1 − 0.52 = 0.48.
                const auto fade = std::min (1.0f, std::max (0.0f, 1.0f - decorrelationFade * std::abs (side)));
                const auto S = scaledSide + decorrelation * fade * (apL[i] - apR[i]) / 2.0f;
                // Both bands enter the mid, but S comes only from the high bands, so below the
                // split the output's left and right are equal.
                const auto mid = (lowL[i] + lowR[i]) / 2.0f + (highL[i] + highR[i]) / 2.0f;
                outL[i] = mid + S;
                outR[i] = mid - S;
            }
        };

        if (scaleGlides)
        {
            // Sample j of the block, counting from 0, uses startScale + step × (j + 1), and the
            // last sample takes factor directly so rounding cannot leave it off the new scale; for
            // example, 2.25 to 3.2 over 4 samples steps by 0.2375, so the first sample uses
            // 2.4875.
            for (int i = 0; i < length; ++i)
                factors[i] = start + i + 1 == n
                                 ? factor
                                 : 1.0f + (startScale + scaleStep * (float) (start + i + 1)) * macros.width;

            // The two lambdas let one loop take either a per-sample factor or a constant one.
            shapeRun ([&factors] (int i) { return factors[i]; });
        }
        else
        {
            shapeRun ([factor] (int) { return factor; });
        }

        std::copy (outL, outL + length, left + start);

        if (stereo)
            std::copy (outR, outR + length, right + start);
    }

#if LIVEMASTER_SSE2
    // The lane states are written back so the next block continues from them.
    split.storeTo (widthSplitFilters[0], widthSplitFilters[1]);
    allpass.storeTo (widthAllpassFilters[0], widthAllpassFilters[1]);
    widthSideLow = _mm_cvtss_f32 (sideLow);
#else
    widthSplitFilters[0] = splitLeft;
    widthSplitFilters[1] = splitRight;
    widthAllpassFilters[0] = allpassLeft;
    widthAllpassFilters[1] = allpassRight;
    widthSideLow = sideLow;
#endif

    // The width amount, clamped to 0..1, scales both the ramp's start value and its value for this
    // block; the two products are passed as the blend's start and end weights.
    const auto share = dsp::clamp01 (amount.width.get());
    context.dryBuffer.blendWithDry (block, share * context.moduleRampStart (widthRamp),
                                    share * context.moduleRamps[widthRamp]);
}
