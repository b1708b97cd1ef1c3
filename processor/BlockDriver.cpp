#include "processor/LiveMasterProcessor.h"

#include <cmath>

namespace
{
    // Loudest sample the chain accepts from a host, +48 dBFS: far above any real input, low enough
    // that no filter state can overflow.
    constexpr float maxInputMagnitude = 256.0f;

    constexpr float rampTimeSeconds = 0.02f;
    constexpr float minRampStep = 0.02f;
    constexpr float moduleRunThreshold = 0.001f;

    bool isOn (const std::atomic<float>* value) noexcept { return value->load() > 0.5f; }

    // NaN, infinities and subnormals from the host would stick in filter states; they become
    // silence before anything measures or filters the block.
    void sanitiseInput (juce::AudioBuffer<float>& block) noexcept
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getWritePointer (channel);

            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto x = samples[i];

                if (! std::isfinite (x) || std::abs (x) < std::numeric_limits<float>::min())
                    samples[i] = 0.0f;
                else
                    samples[i] = juce::jlimit (-maxInputMagnitude, maxInputMagnitude, x);
            }
        }
    }

    void sanitiseOutput (juce::AudioBuffer<float>& block) noexcept
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getWritePointer (channel);

            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]) || std::abs (samples[i]) < std::numeric_limits<float>::min())
                    samples[i] = 0.0f;
        }
    }
} // namespace

int choiceIndexFromRaw (float rawValue, int maxIndex) noexcept
{
    return juce::jlimit (0, juce::jmax (0, maxIndex), juce::roundToInt (rawValue));
}

int getChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, int maxIndex)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));

    if (choice == nullptr)
        return 0;

    return choiceIndexFromRaw ((float) choice->getIndex(), maxIndex);
}

float smoothingCoefficient (double sampleRate, float seconds) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (sampleRate * (double) juce::jmax (seconds, 0.00001f))));
}

float onePoleCoefficient (double sampleRate, float cutoffHz) noexcept
{
    const auto fs = (float) sampleRate;
    const auto period = 1.0f / fs;
    return period / (1.0f / (juce::MathConstants<float>::twoPi * juce::jmax (1.0f, cutoffHz)) + period);
}

ChannelSquareSums sumOfSquares (const juce::AudioBuffer<float>& block) noexcept
{
    const auto n = block.getNumSamples();

    const auto sum = [n] (const float* x)
    {
        // Four partial sums, so that the additions do not wait on each other.
        double partial[4] {};
        int i = 0;

        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; ++k)
                partial[k] += (double) x[i + k] * (double) x[i + k];

        for (; i < n; ++i)
            partial[0] += (double) x[i] * (double) x[i];

        return (partial[0] + partial[1]) + (partial[2] + partial[3]);
    };

    ChannelSquareSums sums;

    if (block.getNumChannels() > 0)
    {
        sums.left = sum (block.getReadPointer (0));
        sums.right = block.getNumChannels() > 1 ? sum (block.getReadPointer (1)) : sums.left;
    }

    return sums;
}

void LiveMasterProcessor::copyToDryBuffer (const juce::AudioBuffer<float>& block)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (dryBuffer.getNumChannels() < numChannels || dryBuffer.getNumSamples() < numSamples)
        dryBuffer.setSize (juce::jmax (numChannels, dryBuffer.getNumChannels()),
                           juce::jmax (numSamples, dryBuffer.getNumSamples()), false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
        dryBuffer.copyFrom (channel, 0, block, channel, 0, numSamples);
}

void LiveMasterProcessor::blendWithDry (juce::AudioBuffer<float>& block, float amount) noexcept
{
    if (amount >= 0.999f || dryBuffer.getNumChannels() == 0)
        return;

    const auto dryChannels = dryBuffer.getNumChannels();

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* out = block.getWritePointer (channel);
        const auto* dry = dryBuffer.getReadPointer (juce::jmin (channel, dryChannels - 1));

        for (int i = 0; i < block.getNumSamples(); ++i)
            out[i] = (1.0f - amount) * dry[i] + amount * out[i];
    }
}

BlockSettings LiveMasterProcessor::readSettings() const noexcept
{
    BlockSettings s;
    auto& k = s.knobs;

    k.gateOn = isOn (params.gateKnobOn);
    k.smackOn = isOn (params.smackKnobOn);
    k.punchOn = isOn (params.punchKnobOn);
    k.loudOn = isOn (params.loudKnobOn);
    k.widthOn = isOn (params.widthKnobOn);
    k.airOn = isOn (params.airKnobOn);
    k.smartOn = isOn (params.smartKnobOn);
    k.liveOn = isOn (params.liveKnobOn);
    k.flavourOn = isOn (params.flavourKnobOn);
    k.beastOn = isOn (params.beastKnobOn);
    k.subOn = isOn (params.subKnobOn);
    k.detailOn = isOn (params.detailKnobOn);

    // A knob whose switch is off is not read at all, so automation of it has no effect.
    k.gate = k.gateOn ? params.gate->load() : 0.0f;
    k.smack = k.smackOn ? params.smack->load() : 0.0f;
    k.transientAttack = k.punchOn ? params.transientAttack->load() : 0.0f;
    k.transientSustain = k.punchOn ? params.transientSustain->load() : 1.0f;
    k.beast = k.beastOn ? params.beast->load() : 0.0f;
    k.sub = k.subOn ? params.sub->load() : 0.0f;
    k.detail = k.detailOn ? params.detail->load() : 0.0f;
    k.loudness = k.loudOn ? params.loudness->load() : 0.0f;
    k.width = k.widthOn ? params.width->load() : 0.0f;
    k.air = k.airOn ? params.air->load() : 0.0f;
    k.smart = k.smartOn ? params.smart->load() : 0.0f;
    k.live = k.liveOn ? params.live->load() : 0.0f;
    k.flavour = k.flavourOn ? params.flavour->load() : 0.0f;

    s.revDecay = params.revDecay->load();
    s.revDamping = params.revDamping->load();
    s.revLowCut = params.revLowCut->load();
    s.revLiveDecay = params.revLiveDecay->load();
    s.revLiveDamping = params.revLiveDamping->load();
    s.revLiveLowCut = params.revLiveLowCut->load();
    s.revLiveWidth = params.revLiveWidth->load();
    s.revFlavourDecay = params.revFlavourDecay->load();
    s.revFlavourDamping = params.revFlavourDamping->load();
    s.revFlavourLowCut = params.revFlavourLowCut->load();
    s.revFlavourWidth = params.revFlavourWidth->load();
    s.revDuckLive = params.revDuckLive->load();
    s.revDuckFlavour = params.revDuckFlavour->load();

    s.inputGainDb = params.inputGain->load();
    s.eqPct = params.eqPct->load();
    s.dynPct = params.dynPct->load();
    s.satPct = params.satPct->load();
    s.revPct = params.revPct->load();
    s.widPct = params.widPct->load();
    s.limPct = params.limPct->load();
    s.antiPopPct = params.antiPopPct->load();
    s.makeupPct = params.makeupPct->load();
    s.subHarmPct = params.subHarmPct->load();

    s.autoGain = isOn (params.autoGain);
    s.wildcardMode = isOn (params.wildcardMode);
    s.wildcardHybridFx = isOn (params.wildcardHybridFx);
    s.adaptiveHit = isOn (params.adaptiveHit);
    s.adaptMix = params.adaptMix->load();

    s.eqOn = isOn (params.eqOn);
    s.linearEq = isOn (params.linearEq);
    s.dynamicsOn = isOn (params.dynamicsOn);
    s.saturationOn = isOn (params.saturationOn);
    s.reverbOn = isOn (params.reverbOn);
    s.widthOn = isOn (params.widthOn);
    s.limiterOn = isOn (params.limiterOn);

    s.outputGainDb = params.outputGain->load();
    s.eqLowDb = params.eqLow->load();
    s.eqMidDb = params.eqMid->load();
    s.eqHighDb = params.eqHigh->load();
    s.limiterCeilingDb = params.limiterCeiling->load();
    s.lookahead = choiceIndexFromRaw (params.lookahead->load(), 2);
    s.voiceMode = isOn (params.voiceMode);
    s.mixMode = choiceIndexFromRaw (params.mixMode->load(), 2);
    s.venue = choiceIndexFromRaw (params.venue->load(), 1);
    s.mic = choiceIndexFromRaw (params.mic->load(), 14);
    s.cupped = isOn (params.cupped);
    s.popFilter = isOn (params.popFilter);
    s.fbFreq1 = choiceIndexFromRaw (params.fbFreq1->load(), 18);
    s.fbFreq2 = choiceIndexFromRaw (params.fbFreq2->load(), 18);
    s.fbFreq3 = choiceIndexFromRaw (params.fbFreq3->load(), 18);
    s.responseProfile = choiceIndexFromRaw (params.responseProfile->load(), 2);
    s.outputTarget = choiceIndexFromRaw (params.outputTarget->load(), 4);

    return s;
}

void LiveMasterProcessor::updateModuleRamps (int numSamples, const BlockSettings& settings) noexcept
{
    const auto fs = (float) sampleRate;
    const auto step = juce::jlimit (minRampStep, 1.0f, (float) numSamples / juce::jmax (1.0f, rampTimeSeconds * fs));
    const bool targets[4] { settings.dynamicsOn, settings.saturationOn, settings.reverbOn, settings.widthOn };

    for (int i = 0; i < 4; ++i)
        moduleRamps[i] += ((targets[i] ? 1.0f : 0.0f) - moduleRamps[i]) * step;
}

BlockFlags LiveMasterProcessor::deriveFlags (const BlockSettings& settings) const noexcept
{
    BlockFlags f;
    f.wildcard = settings.wildcardMode && ! settings.wildcardHybridFx;
    f.linearPhase = settings.eqOn && settings.linearEq && ! f.wildcard;
    f.dynRun = settings.dynamicsOn || moduleRamps[0] > moduleRunThreshold;
    f.satRun = settings.saturationOn || moduleRamps[1] > moduleRunThreshold;
    f.revRun = settings.reverbOn || moduleRamps[2] > moduleRunThreshold;
    f.widthRun = settings.widthOn || moduleRamps[3] > moduleRunThreshold;
    f.voice = settings.voiceMode;
    f.stage = settings.venue == 0;
    f.pop = settings.popFilter;
    return f;
}

int LiveMasterProcessor::latencyFor (const BlockFlags& flags) const noexcept
{
    return flags.linearPhase && linearPhaseEq != nullptr ? LinearPhaseEq::latencySamples : 0;
}

void LiveMasterProcessor::publishOutputLevels (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto left = numChannels > 0 ? buffer.getMagnitude (0, 0, n) : 0.0f;
    const auto right = numChannels > 1 ? buffer.getMagnitude (1, 0, n) : left;
    outputLevelLeft.store (left);
    outputLevelRight.store (right);
}

void LiveMasterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The chain works on the first two channels; any further channels pass through untouched.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (params.bypass->load() > 0.5f || numChannels == 0 || preparedBlockSize == 0)
    {
        publishOutputLevels (buffer, numChannels);
        return;
    }

    runCalibrationAndAnalysis (buffer, numChannels);

    // Blocks longer than prepare announced run as consecutive chunks the chain is sized for.
    auto* const* channels = buffer.getArrayOfWritePointers();
    int start = 0;

    do
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (channels, numChannels, start, length);
        processChunk (chunk);
        start += length;
    } while (start < numSamples);

    publishOutputLevels (buffer, numChannels);
}

void LiveMasterProcessor::processChunk (juce::AudioBuffer<float>& block)
{
    sanitiseInput (block);

    const auto settings = readSettings();
    updateModuleRamps (block.getNumSamples(), settings);
    auto flags = deriveFlags (settings);

    setLatencySamples (latencyFor (flags));

    auto macros = mapMacros (settings.knobs, settings.responseProfile);

    const auto hit = adaptiveHitEngine != nullptr ? adaptiveHitEngine->classifyBlock (block) : HitDetection {};
    detectedHitClass.store (static_cast<int> (hit.hitClass));
    detectedHitStrength.store (hit.confidence);

    glideAdaptiveOffsets (adaptiveOffsets, hit, settings.adaptiveHit && adaptiveHitEngine != nullptr,
                          settings.adaptMix);
    applyAdaptiveOffsets (macros, adaptiveOffsets);

    designVoiceEq (settings, flags, macros);
    setBusCompressorSettings (macros);

    if (! flags.wildcard)
    {
        runAntiPopAndGate (block, settings, flags, macros);
        runInputGain (block, settings);
    }

    glideCuppedMix (settings);
    const auto eqInputSumOfSquares = runEqLoop (block, settings, flags, macros);
    runLinearPhaseEq (block, settings, flags);
    runSaturation (block, settings, flags, macros);
    runTransientShaper (block, settings, flags, macros);
    flags.multibandRan = runMultiband (block, settings, flags, macros);
    runAirExciter (block, settings, flags, macros);
    runMakeup (block, settings, flags, macros);
    runSubHarmonics (block, settings, flags, macros);
    runWidth (block, settings, flags, macros);
    runBusCompressor (block, settings, flags);

    const auto afterDynamics = sumOfSquares (block);
    runReverbSends (block, settings, flags, macros, duckLevel (afterDynamics.left, block.getNumSamples()));

    runAutoLevel (block, settings, flags, eqInputSumOfSquares, afterDynamics.mean());
    runOutputGain (block, settings);
    runListeningSimulator (block);
    runCeiling (block, settings);
    runLoudnessMeter (block, settings);

    sanitiseOutput (block);
}
