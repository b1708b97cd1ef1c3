/*
 * Runs three block stages of LiveMasterProcessor: an oversampled waveshaper, a transient shaper
 * and the multiband dynamics. The saturation and dynamics stages each copy the block to the dry
 * buffer, process it in place, then mix the dry copy back with blendWithDry at a wet amount from
 * their settings and moduleRamps. The transient shaper feeds each of the first two channels
 * through transientDetectors into a fast and a slow envelope, turns their gap into a dB target,
 * and glides a gain toward it. The envelopes and the gain live in transientFastEnv,
 * transientSlowEnv and transientGainDb, carry over between blocks, and are shared by
 * runTransientShaper and the per-sample transientShaperGain. Each stage returns early when
 * flags.wildcard is set.
 */
#include "processor/LiveMasterProcessor.h"

namespace
{
    // One weight per macro, in the order beast, sub, punch; saturationDrive picks the total table
    // for mix mode 2 and the small one otherwise.
    constexpr float smallBeastWeights[3] { 1.22f, 0.78f, 1.22f }; // beast, sub, punch
    constexpr float totalBeastWeights[3] { 2.05f, 1.18f, 2.08f };

    // While both envelopes stay at or below this level the target is 0 dB, so the gain glides back
    // to unity in silence.
    constexpr float envelopeFloor = 0.000004f;
    // Bounds of the gain target in dB; the boost and cut terms below are clamped into this range.
    constexpr float maxBoostDb = 5.8f, maxCutDb = -4.8f;

    // The shaper's gain target in dB from its two envelopes: a boost while the fast envelope leads the
    // slow one, a cut where it has fallen back to it; nothing while both are near silence. Written
    // with min and max (the same values as clamping) so that a loop over it vectorises.
    forcedinline float transientTargetDb (float fast, float slow, float A, float S) noexcept
    {
        const auto clamp = [] (float low, float high, float x) { return std::min (high, std::max (low, x)); };
        // t grows with how far the fast envelope leads the slow one: with fast at twice slow it is
        // about 0.58, and from about 2.72 times it saturates at 1. s is the ratio slow/fast, near
        // 1 when the signal is steady and small during a transient.
        const auto t = clamp (0.0f, 1.0f, 0.58f * std::max (fast - slow, 0.0f) / (slow + 0.000025f));
        const auto s = clamp (0.0f, 1.0f, slow / (fast + 0.000001f));
        // With A = 1 and S = 0 on a steady signal (t = 0, s near 1) this is -6.4 * 1 * 0.7 = -4.48
        // dB. At t = 1, s is at most about 0.37, so the cut shrinks to about 0.25 dB and the
        // target is about 5.55 dB.
        const auto target =
            clamp (maxCutDb, maxBoostDb,
                   5.8f * A * t
                       - 6.4f * (1.0f - S) * (0.22f + 0.48f * A) * (1.0f - 0.85f * clamp (0.0f, 1.0f, 2.25f * t)) * s);
        return std::max (slow, fast) > envelopeFloor ? target : 0.0f;
    }
} // namespace

// Example: mix mode 1 with beast 1 and the other macros 0 gives 1 + 1.22 = 2.22. Mix mode 2 with
// the same macros gives 3.05, which is past the threshold where saturate keeps only 10% of the
// clean signal.
float saturationDrive (int mixMode, float beast, float sub, float punch) noexcept
{
    const auto& w = mixMode == 2 ? totalBeastWeights : smallBeastWeights;
    return 1.0f + beast * w[0] + sub * w[1] + punch * w[2];
}

TransientShape makeTransientShape (bool punchOn, float attack, float sustain) noexcept
{
    TransientShape shape;
    // Punch on with attack at 0 and sustain at 0.999 or above still leaves the shaper inactive.
    shape.active = punchOn && (attack > 0.00001f || sustain < 0.999f);
    shape.attack = macroTaper (std::pow (c01 (logTaper (attack)), 0.54f));
    shape.sustain = std::pow (c01 (logTaper (sustain)), 0.72f);
    return shape;
}

void LiveMasterProcessor::runSaturation (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                         const BlockFlags& flags, const MacroValues& macros)
{
    // When any of these holds, nothing is copied to the dry buffer and the block is left as it
    // came.
    if (flags.wildcard || ! flags.satRun || settings.mixMode == 0 || flags.voice || saturationOversampler == nullptr)
        return;

    // The dry copy must be taken before shaping, because blendWithDry mixes it back in at the end.
    copyToDryBuffer (block);

    // An empty block skips the oversampler but still goes through the blend.
    if (block.getNumSamples() > 0)
    {
        const auto drive = saturationDrive (settings.mixMode, macros.beast, macros.sub, macros.punch);
        juce::dsp::AudioBlock<float> audio (block);
        // The waveshaper runs on the oversampled copy, and processSamplesDown writes the result
        // back into the block through audio.
        auto oversampled = saturationOversampler->processSamplesUp (audio);

        for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
        {
            auto* samples = oversampled.getChannelPointer (channel);

            for (size_t i = 0; i < oversampled.getNumSamples(); ++i)
                samples[i] = saturate (drive, samples[i]);
        }

        saturationOversampler->processSamplesDown (audio);
    }

    // Wet amount: satPct clamped to 0..1, times the saturation ramp (moduleRamps index 1).
    blendWithDry (block, c01 (settings.satPct) * moduleRamps[1]);
}

// The one-sample form of runTransientShaper's passes. It reads and writes the same per-channel
// state, so both paths must keep identical arithmetic.
float LiveMasterProcessor::transientShaperGain (int channel, float x, const TransientShape& shape) noexcept
{
    const auto c = (size_t) channel;
    const auto e = (float) transientDetectors.processSample (channel, (double) x);
    auto& fast = transientFastEnv[c];
    auto& slow = transientSlowEnv[c];
    auto& gainDb = transientGainDb[c];
    auto target = 0.0f;

    if (shape.active)
    {
        const auto a = std::abs (e);
        // The fast envelope rises with the attack coefficient and falls with the release one. The
        // slow one uses a single coefficient in both directions.
        fast += (a - fast) * (a > fast ? transientAttackCoeff : transientReleaseCoeff);
        slow += (a - slow) * transientSlowCoeff;
        target = transientTargetDb (fast, slow, shape.attack, shape.sustain);
    }
    else
    {
        // While inactive, both envelopes decay toward zero and the target stays 0, so the gain
        // glides back to 0 dB.
        fast -= fast * transientReleaseCoeff;
        slow -= slow * transientSlowCoeff;
    }

    // A one-pole glide of the dB gain toward the target; the detector output e is used only for
    // the envelopes, never applied to x.
    gainDb += (target - gainDb) * transientGainCoeff;
    return x * fastDecibelsToGain (gainDb);
}

// True when one more inactive sample would leave every value bit for bit unchanged and the gain is
// exactly unity. Skipping such a channel then ends in the same state as running it.
bool LiveMasterProcessor::isTransientShaperSettled (size_t channel) const noexcept
{
    // The same operations as one inactive sample, so the answer holds in whatever floating-point mode
    // the block runs.
    const auto fast = transientFastEnv[channel], slow = transientSlowEnv[channel], gainDb = transientGainDb[channel];
    return fast - fast * transientReleaseCoeff == fast && slow - slow * transientSlowCoeff == slow
           && gainDb + (0.0f - gainDb) * transientGainCoeff == gainDb && fastDecibelsToGain (gainDb) == 1.0f;
}

void LiveMasterProcessor::runTransientShaper (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                              const BlockFlags& flags, const MacroValues& macros) noexcept
{
    // This return comes before the detector runs, so its state does not advance for these blocks.
    if (flags.wildcard || flags.voice)
        return;

    const auto shape = makeTransientShape (settings.knobs.punchOn, macros.attack, macros.sustain);
    // The slow envelope's time constant runs from 5 ms at sustain 0 to 200 ms at sustain 1. At 48
    // kHz and 5 ms the coefficient is 1 - exp(-1/240), about 0.0042. jmax keeps a zero sample rate
    // out of the divisor.
    const auto slowSeconds = (5.0 + 195.0 * (double) shape.sustain) * 0.001;
    transientSlowCoeff = (float) (1.0 - std::exp (-1.0 / (slowSeconds * juce::jmax (1.0, sampleRate))));

    const auto n = block.getNumSamples();
    // Only the first two channels are shaped; any further channels pass unchanged.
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
    constexpr int chunkLength = 64;
    // Per-chunk scratch on the stack. Each array holds one value per sample of the current chunk.
    float detected[2][chunkLength], fastEnvelope[chunkLength], slowEnvelope[chunkLength];
    float targetDb[chunkLength], gainDb[chunkLength];

    // The last chunk is shorter: 150 samples run as 64, 64 and 22.
    for (int start = 0; start < n; start += chunkLength)
    {
        const auto length = juce::jmin (chunkLength, n - start);

        // The detector runs for every channel, resting or not, so its state keeps pace with the
        // audio.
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
            if (resting[c])
                continue;

            // Working copies of the channel's state, stored back once the chunk is done.
            auto fast = transientFastEnv[c], slow = transientSlowEnv[c], gain = transientGainDb[c];

            if (shape.active)
            {
                // Recursive pass: each envelope value depends on the previous one, so this loop
                // cannot vectorise.
                for (int i = 0; i < length; ++i)
                {
                    const auto a = std::abs (detected[c][i]);
                    fast += (a - fast) * (a > fast ? transientAttackCoeff : transientReleaseCoeff);
                    slow += (a - slow) * transientSlowCoeff;
                    fastEnvelope[i] = fast;
                    slowEnvelope[i] = slow;
                }

                // No recursion here, so this loop over the stored envelopes vectorises.
                for (int i = 0; i < length; ++i)
                    targetDb[i] = transientTargetDb (fastEnvelope[i], slowEnvelope[i], shape.attack, shape.sustain);
            }
            else
            {
                // Inactive channel: only the decay is needed, and the target for every sample is
                // 0.
                for (int i = 0; i < length; ++i)
                {
                    fast -= fast * transientReleaseCoeff;
                    slow -= slow * transientSlowCoeff;
                }

                std::fill (targetDb, targetDb + length, 0.0f);
            }

            // The gain glide is recursive again and gets its own pass; the conversion below then
            // runs free of it.
            for (int i = 0; i < length; ++i)
            {
                gain += (targetDb[i] - gain) * transientGainCoeff;
                gainDb[i] = gain;
            }

            auto* x = samples[c] + start;

            for (int i = 0; i < length; ++i)
                x[i] = x[i] * fastDecibelsToGain (gainDb[i]);

            // Writing the state back lets the next chunk and the next block continue from the last
            // sample.
            transientFastEnv[c] = fast;
            transientSlowEnv[c] = slow;
            transientGainDb[c] = gain;
        }
    }
}

// Returns true only when the dynamics ran and the block was blended.
bool LiveMasterProcessor::runMultiband (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                        const BlockFlags& flags, const MacroValues& macros)
{
    if (flags.wildcard || ! flags.dynRun || multibandDynamics == nullptr)
        return false;

    copyToDryBuffer (block);
    // The processor gets this block's macros, flags and lookahead before it processes, so the
    // block uses the new settings.
    multibandDynamics->update (macros.loudness, macros.smart, macros.beast, macros.sub, macros.detail, macros.smack,
                               macros.air, flags.voice, flags.stage, settings.lookahead);
    multibandDynamics->process (block);
    // Wet amount: dynPct clamped to 0..1, times the dynamics ramp (moduleRamps index 0).
    blendWithDry (block, c01 (settings.dynPct) * moduleRamps[0]);
    return true;
}
