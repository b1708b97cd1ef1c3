/*
 * Shapes transients per channel. A 160 Hz double-precision low-pass feeds a fast envelope (0.8 ms
 * rising, 20 ms falling) and a slow one, and the relation between the two sets a gain target
 * between -4.8 and +5.8 dB. The gain glides toward that target with a 14 ms step before
 * multiplying the sample. makeTransientShape() turns the punch switch and the attack and sustain
 * macros into the block's shape, which process() caches together with the slow coefficient until
 * one of the three changes. process() splits each block into runs of 64 frames and runs the
 * recursions apart from the per-sample math, giving the values transientShaperGain() gives sample
 * by sample. Envelopes and gain persist through prepare(); only reset() clears them.
 */
#include "processor/stages/TransientShaper.h"

#include "processor/dsp/FastMath.h"
#include "processor/dsp/Math.h"
#include "processor/dsp/StereoLanes.h"

namespace
{
    constexpr double detectorHz = 160.0, detectorQ = 0.707;
    constexpr double attackSeconds = 0.0008, releaseSeconds = 0.02, gainSeconds = 0.014, resumeSeconds = 0.002;

    // Below this envelope level the target is 0 dB, so near-silence is neither boosted nor cut.
    constexpr float envelopeFloor = 0.000004f;
    constexpr float maxBoostDb = 5.8f, maxCutDb = -4.8f;

    // The shaper's gain target in dB from its two envelopes: a boost while the fast envelope leads the
    // slow one, a cut where it has fallen back to it; nothing while both are near silence. Written
    // with min and max (the same values as clamping) so that a loop over it vectorises.
    forcedinline float transientTargetDb (float fast, float slow, float A, float S) noexcept
    {
        const auto clamp = [] (float low, float high, float x) { return std::min (high, std::max (low, x)); };
        // The small constants in the denominators keep both ratios finite at silence. For fast 0.2
        // and slow 0.1: t ≈ 0.58 and s ≈ 0.5. With A = 1 and S = 0, the target is 5.8·0.58 −
        // 4.48·(1 − 0.85)·0.5 ≈ 3.36 − 0.34 ≈ 3.03 dB. Once 2.25·t reaches 1, only 15 % of the cut
        // is left.
        const auto t = clamp (0.0f, 1.0f, 0.58f * std::max (fast - slow, 0.0f) / (slow + 0.000025f));
        const auto s = clamp (0.0f, 1.0f, slow / (fast + 0.000001f));
        const auto target =
            clamp (maxCutDb, maxBoostDb,
                   5.8f * A * t
                       - 6.4f * (1.0f - S) * (0.22f + 0.48f * A) * (1.0f - 0.85f * clamp (0.0f, 1.0f, 2.25f * t)) * s);
        return std::max (slow, fast) > envelopeFloor ? target : 0.0f;
    }

#if LIVEMASTER_SSE2
    // transientTargetDb on both channels at once, operation for operation the same.
    struct TransientTargetLanes
    {
        // The two per-block products of the target's formula, worked out once per run rather than
        // once per sample.
        dsp::lanes::Floats boostPerT, cutScale;

        explicit TransientTargetLanes (const TransientShape& shape) noexcept
            : boostPerT (dsp::lanes::splat (5.8f * shape.attack))
            , cutScale (dsp::lanes::splat (6.4f * (1.0f - shape.sustain) * (0.22f + 0.48f * shape.attack)))
        {
        }

        LIVEMASTER_FAST_INLINE dsp::lanes::Floats operator() (dsp::lanes::Floats fast,
                                                              dsp::lanes::Floats slow) const noexcept
        {
            using namespace dsp::lanes;
            const auto zero = _mm_setzero_ps(), one = splat (1.0f);
            const auto clamp = [] (Floats low, Floats high, Floats x) { return stdMin (high, stdMax (low, x)); };
            const auto t = clamp (
                zero, one, div (mul (splat (0.58f), stdMax (sub (fast, slow), zero)), add (slow, splat (0.000025f))));
            const auto s = clamp (zero, one, div (slow, add (fast, splat (0.000001f))));
            const auto cutShare = sub (one, mul (splat (0.85f), clamp (zero, one, mul (splat (2.25f), t))));
            const auto target = clamp (splat (maxCutDb), splat (maxBoostDb),
                                       sub (mul (boostPerT, t), mul (mul (cutScale, cutShare), s)));
            // The compare gives all-ones lanes where the louder envelope passes the floor, so the
            // AND keeps the target there and gives 0.0f elsewhere, as the scalar ternary does.
            return _mm_and_ps (_mm_cmpgt_ps (stdMax (slow, fast), splat (envelopeFloor)), target);
        }
    };
#endif
} // namespace

TransientShape makeTransientShape (bool punchOn, float attack, float sustain) noexcept
{
    TransientShape shape;
    // The shaper is active only with punch on and either control off its neutral end: attack near
    // 0 together with sustain near 1 leaves it inactive.
    shape.active = punchOn && (attack > 0.00001f || sustain < 0.999f);
    // The exponents below 1 lift small settings: a tapered value of 0.25 becomes about 0.47 for
    // attack (before macroTaper) and about 0.37 for sustain.
    shape.attack = macroTaper (std::pow (dsp::clamp01 (logTaper (attack)), 0.54f));
    shape.sustain = std::pow (dsp::clamp01 (logTaper (sustain)), 0.72f);
    return shape;
}

TransientShaper::TransientShaper (const ParameterRefs& parameters) noexcept
    : knobOn (parameters.knobOn)
{
}

void TransientShaper::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto fs = spec.sampleRate;
    sampleRate = fs;

    transientDetectors.setCoefficients (*juce::dsp::IIR::Coefficients<double>::makeLowPass (fs, detectorHz, detectorQ));
    transientDetectors.reset();

    // These coefficients are rate-dependent and are computed only here; until prepare() runs they
    // are 0, and the envelopes and gain stand still.
    transientAttackCoeff = dsp::timeConstantStep (fs, attackSeconds);
    transientReleaseCoeff = dsp::timeConstantStep (fs, releaseSeconds);
    transientGainCoeff = dsp::timeConstantStep (fs, gainSeconds);
    transientResumeCoeff = dsp::timeConstantStep (fs, resumeSeconds);
    // A new rate needs a new slow coefficient, so the first block after prepare() recomputes the
    // shape.
    shapeWorkedOut = false;
}

void TransientShaper::reset() noexcept
{
    transientDetectors.reset();

    for (size_t i = 0; i < 2; ++i)
        transientFastEnv[i] = transientSlowEnv[i] = transientGainDb[i] = 0.0f;
}

float TransientShaper::transientShaperGain (int channel, float x, const TransientShape& shape) noexcept
{
    const auto c = (size_t) channel;
    // The detector runs whether or not the shaper is active, so its state follows the input for
    // when shaping resumes.
    const auto e = (float) transientDetectors.processSample (channel, (double) x);
    auto& fast = transientFastEnv[c];
    auto& slow = transientSlowEnv[c];
    auto& gainDb = transientGainDb[c];
    auto target = 0.0f;

    if (shape.active)
    {
        const auto a = std::abs (e);
        fast += (a - fast) * (a > fast ? transientAttackCoeff : transientReleaseCoeff);
        slow += (a - slow) * transientSlowCoeff;
        target = transientTargetDb (fast, slow, shape.attack, shape.sustain);
    }
    else
    {
        // While inactive, both envelopes only decay and the target stays 0 dB, so the gain glides
        // back to unity.
        fast -= fast * transientReleaseCoeff;
        slow -= slow * transientSlowCoeff;
    }

    gainDb += (target - gainDb) * transientGainCoeff;
    return x * dsp::fastDecibelsToGain (gainDb);
}

#if LIVEMASTER_SSE2
void TransientShaper::shapeBothRun (float* left, float* right, int length, const TransientShape& shape,
                                    float slowCoeff) noexcept
{
    // Both channels in the lanes of one vector: the detector and the envelopes in one loop, the gain
    // targets of two frames a vector after it (in the loop they would hold up its recursions), then
    // the gain glide.
    using namespace dsp::lanes;
    // Local copies keep the recursions' states in registers; they are written back once the run is
    // done.
    auto detectors = transientDetectors.getLanes();
    auto fast = loadPair (transientFastEnv), slow = loadPair (transientSlowEnv), gain = loadPair (transientGainDb);
    const auto attackStep = splat (transientAttackCoeff), releaseStep = splat (transientReleaseCoeff);
    const auto slowStep = splat (slowCoeff), gainStep = splat (transientGainCoeff);
    const TransientTargetLanes targetDb (shape);
    // Each pair holds a frame's left and right values side by side.
    float fastPairs[2 * maxRunLength + 2], slowPairs[2 * maxRunLength + 2], targetPairs[2 * maxRunLength + 2];
    float gains[2][maxRunLength];

    for (int i = 0; i < length; ++i)
    {
        const auto a = abs (toFloats (detectors.process (toDoubles (pair (left[i], right[i])))));
        fast = add (fast, mul (sub (a, fast), select (_mm_cmpgt_ps (a, fast), attackStep, releaseStep)));
        slow = add (slow, mul (sub (a, slow), slowStep));
        storePair (fastPairs + 2 * i, fast);
        storePair (slowPairs + 2 * i, slow);
    }

    // Two frames a vector; an odd run's last frame fills half of one.
    if ((length & 1) != 0)
    {
        // The padding frame's target is computed but never read, since the gain loop stops at
        // length frames.
        storePair (fastPairs + 2 * length, _mm_setzero_ps());
        storePair (slowPairs + 2 * length, _mm_setzero_ps());
    }

    // Each four-float vector carries two frames, which halves the target computations compared
    // with one frame per vector.
    for (int i = 0; i < 2 * length; i += 4)
        _mm_storeu_ps (targetPairs + i, targetDb (_mm_loadu_ps (fastPairs + i), _mm_loadu_ps (slowPairs + i)));

    for (int i = 0; i < length; ++i)
    {
        // The gain glide is a recursion, so it runs alone, frame by frame, on both lanes at once.
        gain = add (gain, mul (sub (loadPair (targetPairs + 2 * i), gain), gainStep));
        gains[0][i] = dsp::lanes::left (gain);
        gains[1][i] = dsp::lanes::right (gain);
    }

    transientDetectors.setLanes (detectors);
    storePair (transientFastEnv, fast);
    storePair (transientSlowEnv, slow);
    storePair (transientGainDb, gain);

    // The dB conversion and the multiply run in their own loops, one channel at a time, so that
    // they vectorise.
    for (int i = 0; i < length; ++i)
        left[i] = left[i] * dsp::fastDecibelsToGain (gains[0][i]);

    for (int i = 0; i < length; ++i)
        right[i] = right[i] * dsp::fastDecibelsToGain (gains[1][i]);
}
#endif

// True only when one more inactive step would leave every value bit for bit unchanged and the gain
// is exactly unity, so skipping the channel changes no output.
bool TransientShaper::isTransientShaperSettled (size_t channel) const noexcept
{
    // The same operations as one inactive sample, so the answer holds in whatever floating-point mode
    // the block runs.
    const auto fast = transientFastEnv[channel], slow = transientSlowEnv[channel], gainDb = transientGainDb[channel];
    return fast - fast * transientReleaseCoeff == fast && slow - slow * transientSlowCoeff == slow
           && gainDb + (0.0f - gainDb) * transientGainCoeff == gainDb && dsp::fastDecibelsToGain (gainDb) == 1.0f;
}

void TransientShaper::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;

    if (flags.wildcard || flags.voice)
        return;

    const auto& macros = context.macros;
    const auto punch = knobOn.punch.get();

    // The comparisons are exact, so any change to a macro, however small, recomputes the shape and
    // the coefficient.
    if (! shapeWorkedOut || punch != shapePunch || macros.attack != shapeAttack || macros.sustain != shapeSustain)
    {
        blockShape = makeTransientShape (punch, macros.attack, macros.sustain);
        // Takes the slow envelope from 5 ms at a shaped sustain of 0 to 200 ms at 1; a shaped
        // sustain of 0.5 gives 102.5 ms.
        const auto slowSeconds = (5.0 + 195.0 * (double) blockShape.sustain) * 0.001;
        transientSlowCoeff = dsp::timeConstantStep (sampleRate, slowSeconds);
        shapePunch = punch;
        shapeAttack = macros.attack;
        shapeSustain = macros.sustain;
        shapeWorkedOut = true;
    }

    const auto shape = blockShape;
    // A larger coefficient moves the slow envelope faster, so while resuming it catches the signal
    // within about 2 ms.
    const auto slowCoeff = flags.resuming ? std::max (transientSlowCoeff, transientResumeCoeff) : transientSlowCoeff;

    const auto n = block.getNumSamples();
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    float* samples[2] {};
    bool resting[2] {};

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto c = (size_t) channel;
        samples[c] = block.getWritePointer (channel);

        // An inactive shaper whose envelopes and gain no longer move (they settle where their steps
        // flush to zero) passes the block unchanged; only its detector keeps listening.
        resting[c] = ! shape.active && isTransientShaperSettled (c);
    }

    // Sample by sample, as transientShaperGain() does, but split into passes: the recursions (the
    // detector, the envelopes, the gain glide) run alone, and the per-sample math between them (the
    // gain target, the dB conversion) runs in loops that vectorise. The results are the same.
    constexpr int chunkLength = maxRunLength;
    float detected[2][chunkLength], fastEnvelope[chunkLength], slowEnvelope[chunkLength];
    float targetDb[chunkLength], gainDb[chunkLength];

    // Both channels shaping: their recursions run side by side in one loop, so that each channel's
    // steps fill the other's waits.
    const auto shapingBoth = shape.active && numChannels == 2 && ! resting[0] && ! resting[1];
#if ! LIVEMASTER_SSE2
    float fastBoth[2][chunkLength], slowBoth[2][chunkLength], targetBoth[2][chunkLength], gainBoth[2][chunkLength];
#endif

    for (int start = 0; start < n; start += chunkLength)
    {
        const auto length = juce::jmin (chunkLength, n - start);

        if (shapingBoth)
        {
#if LIVEMASTER_SSE2
            shapeBothRun (samples[0] + start, samples[1] + start, length, shape, slowCoeff);
#else
            float fast[2] { transientFastEnv[0], transientFastEnv[1] };
            float slow[2] { transientSlowEnv[0], transientSlowEnv[1] };
            float gain[2] { transientGainDb[0], transientGainDb[1] };
            // The detectors are copied, like the envelopes, so the loop works on local state; the
            // copy is written back after the loop.
            auto detectors = transientDetectors;

            // The detector and the envelopes in one loop, so that their recursions overlap.
            for (int i = 0; i < length; ++i)
            {
                double frame[2] { (double) samples[0][start + i], (double) samples[1][start + i] };
                detectors.processFrame (frame);

                for (size_t c = 0; c < 2; ++c)
                {
                    const auto a = std::abs ((float) frame[c]);
                    fast[c] += (a - fast[c]) * (a > fast[c] ? transientAttackCoeff : transientReleaseCoeff);
                    slow[c] += (a - slow[c]) * slowCoeff;
                    fastBoth[c][i] = fast[c];
                    slowBoth[c][i] = slow[c];
                }
            }

            transientDetectors = detectors;

            for (size_t c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    targetBoth[c][i] = transientTargetDb (fastBoth[c][i], slowBoth[c][i], shape.attack, shape.sustain);

            for (int i = 0; i < length; ++i)
            {
                for (size_t c = 0; c < 2; ++c)
                {
                    gain[c] += (targetBoth[c][i] - gain[c]) * transientGainCoeff;
                    gainBoth[c][i] = gain[c];
                }
            }

            for (size_t c = 0; c < 2; ++c)
            {
                auto* x = samples[c] + start;

                for (int i = 0; i < length; ++i)
                    x[i] = x[i] * dsp::fastDecibelsToGain (gainBoth[c][i]);

                transientFastEnv[c] = fast[c];
                transientSlowEnv[c] = slow[c];
                transientGainDb[c] = gain[c];
            }
#endif
            // Both channels are done for this run, so the per-channel path below is skipped.
            continue;
        }

        // A stereo block feeds both detectors one frame at a time; a mono block feeds channel 0
        // alone.
        if (numChannels == 2)
        {
            for (int i = 0; i < length; ++i)
            {
                double frame[2] { (double) samples[0][start + i], (double) samples[1][start + i] };
                transientDetectors.processFrame (frame);
                detected[0][i] = (float) frame[0];
                detected[1][i] = (float) frame[1];
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
                detected[0][i] = (float) transientDetectors.processSample (0, (double) samples[0][start + i]);
        }

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            // A resting channel's samples are left as they are, and its settled envelopes and gain
            // are not touched.
            if (resting[c])
                continue;

            auto fast = transientFastEnv[c], slow = transientSlowEnv[c], gain = transientGainDb[c];

            if (shape.active)
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto a = std::abs (detected[c][i]);
                    fast += (a - fast) * (a > fast ? transientAttackCoeff : transientReleaseCoeff);
                    slow += (a - slow) * slowCoeff;
                    fastEnvelope[i] = fast;
                    slowEnvelope[i] = slow;
                }

                for (int i = 0; i < length; ++i)
                    targetDb[i] = transientTargetDb (fastEnvelope[i], slowEnvelope[i], shape.attack, shape.sustain);
            }
            else
            {
                // While inactive, the slow envelope decays with the cached coefficient rather than
                // slowCoeff, as in transientShaperGain().
                for (int i = 0; i < length; ++i)
                {
                    fast -= fast * transientReleaseCoeff;
                    slow -= slow * transientSlowCoeff;
                }

                // A zero target lets the gain glide back toward 0 dB.
                std::fill (targetDb, targetDb + length, 0.0f);
            }

            for (int i = 0; i < length; ++i)
            {
                gain += (targetDb[i] - gain) * transientGainCoeff;
                gainDb[i] = gain;
            }

            auto* x = samples[c] + start;

            for (int i = 0; i < length; ++i)
                x[i] = x[i] * dsp::fastDecibelsToGain (gainDb[i]);

            // The states are stored back after each run, so the next run and the next block
            // continue from them.
            transientFastEnv[c] = fast;
            transientSlowEnv[c] = slow;
            transientGainDb[c] = gain;
        }
    }
}
