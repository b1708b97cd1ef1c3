#include "processor/LiveMasterProcessor.h"

namespace
{
    constexpr float smallBeastWeights[3] { 1.22f, 0.78f, 1.22f }; // beast, sub, punch
    constexpr float totalBeastWeights[3] { 2.05f, 1.18f, 2.08f };

    constexpr float envelopeFloor = 0.000004f;
    constexpr float maxBoostDb = 5.8f, maxCutDb = -4.8f;

    float c01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }
} // namespace

float saturationDrive (int mixMode, float beast, float sub, float punch) noexcept
{
    const auto& w = mixMode == 2 ? totalBeastWeights : smallBeastWeights;
    return 1.0f + beast * w[0] + sub * w[1] + punch * w[2];
}

TransientShape makeTransientShape (bool punchOn, float attack, float sustain) noexcept
{
    TransientShape shape;
    shape.active = punchOn && (attack > 0.00001f || sustain < 0.999f);
    shape.attack = macroTaper (std::pow (c01 (logTaper (attack)), 0.54f));
    shape.sustain = std::pow (c01 (logTaper (sustain)), 0.72f);
    return shape;
}

void LiveMasterProcessor::runSaturation (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                         const BlockFlags& flags, const MacroValues& macros)
{
    if (flags.wildcard || ! flags.satRun || settings.mixMode == 0 || flags.voice || saturationOversampler == nullptr)
        return;

    copyToDryBuffer (block);

    if (block.getNumSamples() > 0)
    {
        const auto drive = saturationDrive (settings.mixMode, macros.beast, macros.sub, macros.punch);
        juce::dsp::AudioBlock<float> audio (block);
        auto oversampled = saturationOversampler->processSamplesUp (audio);

        for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
        {
            auto* samples = oversampled.getChannelPointer (channel);

            for (size_t i = 0; i < oversampled.getNumSamples(); ++i)
                samples[i] = saturate (drive, samples[i]);
        }

        saturationOversampler->processSamplesDown (audio);
    }

    blendWithDry (block, c01 (settings.satPct) * moduleRamps[1]);
}

float LiveMasterProcessor::transientShaperGain (int channel, float x, const TransientShape& shape) noexcept
{
    const auto c = (size_t) channel;
    const auto e = transientDetectors[c].processSample (x);
    auto& fast = transientFastEnv[c];
    auto& slow = transientSlowEnv[c];
    auto& gainDb = transientGainDb[c];
    auto target = 0.0f;

    if (shape.active)
    {
        const auto a = std::abs (e);
        fast += (a - fast) * (a > fast ? transientAttackCoeff : transientReleaseCoeff);
        slow += (a - slow) * transientSlowCoeff;

        if (slow > envelopeFloor || fast > envelopeFloor)
        {
            const auto A = shape.attack, S = shape.sustain;
            const auto t = c01 (0.58f * std::max (fast - slow, 0.0f) / (slow + 0.000025f));
            const auto s = c01 (slow / (fast + 0.000001f));
            target = juce::jlimit (
                maxCutDb, maxBoostDb,
                5.8f * A * t - 6.4f * (1.0f - S) * (0.22f + 0.48f * A) * (1.0f - 0.85f * c01 (2.25f * t)) * s);
        }
    }
    else
    {
        fast -= fast * transientReleaseCoeff;
        slow -= slow * transientSlowCoeff;
    }

    gainDb += (target - gainDb) * transientGainCoeff;
    return x * fastDecibelsToGain (gainDb);
}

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
    if (flags.wildcard || flags.voice)
        return;

    const auto shape = makeTransientShape (settings.knobs.punchOn, macros.attack, macros.sustain);
    const auto slowSeconds = (5.0 + 195.0 * (double) shape.sustain) * 0.001;
    transientSlowCoeff = (float) (1.0 - std::exp (-1.0 / (slowSeconds * juce::jmax (1.0, sampleRate))));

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

    // Both channels in one loop, so that their recursions overlap.
    for (int i = 0; i < n; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto c = (size_t) channel;

            if (resting[c])
                transientDetectors[c].processSample (samples[c][i]);
            else
                samples[c][i] = transientShaperGain (channel, samples[c][i], shape);
        }
}

bool LiveMasterProcessor::runMultiband (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                        const BlockFlags& flags, const MacroValues& macros)
{
    if (flags.wildcard || ! flags.dynRun || multibandDynamics == nullptr)
        return false;

    copyToDryBuffer (block);
    multibandDynamics->update (macros.loudness, macros.smart, macros.beast, macros.sub, macros.detail, macros.smack,
                               macros.air, flags.voice, flags.stage, settings.lookahead);
    multibandDynamics->process (block);
    blendWithDry (block, c01 (settings.dynPct) * moduleRamps[0]);
    return true;
}
