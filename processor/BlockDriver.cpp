#include "processor/LiveMasterProcessor.h"

#include "processor/dsp/ZeroAbnormal.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr float moduleRunThreshold = 0.001f;
    // A switch of the path: the old path fades out to silence, then the new one fades in.
    constexpr float pathFadeSeconds = 0.01f;

    // NaN, infinities and subnormals from the host would stick in filter states; they become
    // silence before anything measures or filters the block.
    void sanitiseInput (juce::AudioBuffer<float>& block) noexcept
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            dsp::zeroAbnormal (block.getWritePointer (channel), block.getNumSamples(), dsp::maxInputMagnitude);
    }

    // The chain's share of the output at a point of a fade: an S-curve whose slope is zero at both
    // ends, so that neither end bends the signal's envelope sharply enough to be heard as a tick.
    float fadeGain (float share) noexcept
    {
        return share * share * (3.0f - 2.0f * share);
    }

    // The knobs' ON switches in the order of ids::knobOn::all.
    template <typename Switches>
    auto knobSwitches (Switches& k) noexcept
    {
        return std::array { &k.gate,  &k.smack, &k.punch,   &k.loud,  &k.width, &k.air,
                            &k.smart, &k.live,  &k.flavour, &k.beast, &k.sub,   &k.detail };
    }

    // Limited to the largest float, a finite sample stays as it is.
    void sanitiseOutput (juce::AudioBuffer<float>& block) noexcept
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            dsp::zeroAbnormal (block.getWritePointer (channel), block.getNumSamples(),
                               std::numeric_limits<float>::max());
    }
} // namespace

void LiveMasterProcessor::updateModuleRamps (int numSamples) noexcept
{
    const auto step = moduleRampStep (numSamples, sampleRate);
    const auto& module = params.module;
    const bool targets[numModuleRamps] { module.dynamics.get(), module.saturation.get(), module.reverb.get(),
                                         module.width.get() };

    std::copy (std::begin (moduleRamps), std::end (moduleRamps), std::begin (moduleRampStarts));

    for (int i = 0; i < numModuleRamps; ++i)
        moduleRamps[i] += ((targets[i] ? 1.0f : 0.0f) - moduleRamps[i]) * step;
}

LiveMasterProcessor::ChainPath LiveMasterProcessor::requestedPath() const noexcept
{
    ChainPath path;
    path.wildcard = params.engine.wildcardMode.get() && ! params.engine.wildcardHybridFx.get();
    path.voice = params.input.voiceMode.get();
    std::uint16_t bit = 1;

    for (const auto* knobOn : knobSwitches (params.knobOn))
    {
        if (knobOn->get())
            path.knobsOn |= bit;

        bit = (std::uint16_t) (bit << 1);
    }

    path.speaker = params.output.speaker.get();
    return path;
}

void LiveMasterProcessor::holdPath (const ChainPath& path) noexcept
{
    std::uint16_t bit = 1;

    for (auto* knobOn : knobSwitches (params.knobOn))
    {
        knobOn->hold ((path.knobsOn & bit) != 0);
        bit = (std::uint16_t) (bit << 1);
    }

    params.output.speaker.hold (path.speaker);
}

BlockFlags LiveMasterProcessor::deriveFlags (ChainPath path) const noexcept
{
    const auto& module = params.module;

    BlockFlags f;
    f.wildcard = path.wildcard;
    f.linearPhase = module.eq.get() && params.tone.linearPhase.get() && ! f.wildcard;
    f.dynRun = module.dynamics.get() || moduleRamps[dynamicsRamp] > moduleRunThreshold;
    f.satRun = module.saturation.get() || moduleRamps[saturationRamp] > moduleRunThreshold;
    f.revRun = module.reverb.get() || moduleRamps[reverbRamp] > moduleRunThreshold;
    f.widthRun = module.width.get() || moduleRamps[widthRamp] > moduleRunThreshold;
    f.voice = path.voice;
    f.stage = params.input.venue.get() == Venue::stage;
    f.pop = params.input.popFilter.get();
    f.offline = isNonRealtime();
    return f;
}

int LiveMasterProcessor::latencyFor (const BlockFlags& flags) noexcept
{
    return flags.linearPhase ? LinearPhasePath::latencySamples : 0;
}

void LiveMasterProcessor::captureParameters() noexcept
{
    params.capture();
    measurementWrites.settleCaptured();
}

int LiveMasterProcessor::latencyForCurrentParameters() noexcept
{
    captureParameters();
    return latencyFor (deriveFlags (requestedPath()));
}

void LiveMasterProcessor::publishOutputLevels (const juce::AudioBuffer<float>& buffer, int numChannels,
                                               bool passedThrough) noexcept
{
    const auto n = buffer.getNumSamples();

    // What passes through untouched may hold anything a host sends: the meter reads it as the chain
    // takes its input, so that the window's smoothed level never turns infinite or NaN.
    const auto levelOf = [&] (int channel)
    {
        if (! passedThrough)
            return buffer.getMagnitude (channel, 0, n);

        const auto* samples = buffer.getReadPointer (channel);
        auto level = 0.0f;

        for (int i = 0; i < n; ++i)
            level = juce::jmax (level, std::abs (dsp::zeroAbnormal (samples[i], dsp::maxInputMagnitude)));

        return level;
    };

    const auto left = numChannels > 0 ? levelOf (0) : 0.0f;
    const auto right = numChannels > 1 ? levelOf (1) : left;
    // Meter readings that order nothing else: plain stores, not fences.
    outputLevelLeft.store (left, std::memory_order_relaxed);
    outputLevelRight.store (right, std::memory_order_relaxed);
}

void LiveMasterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The chain works on the first two channels; any further channels pass through untouched.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    // A bypassed block is the input, bit for bit, from the first such block on; the chain stands
    // still until bypass is off again, and then fades in from the input.
    const auto bypassed = params.engine.bypass.getNow();

    if (bypassed)
        standStillBypassed();

    if (bypassed || numChannels == 0 || preparedBlockSize == 0)
    {
        publishOutputLevels (buffer, numChannels, true);
        return;
    }

    measurement.process (buffer, numChannels);

    // Blocks longer than prepare announced run as consecutive chunks the chain is sized for; a
    // switch of the path may end a chunk early.
    auto* const* channels = buffer.getArrayOfWritePointers();
    int start = 0;

    do
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (channels, numChannels, start, length);
        start += processChunkFading (chunk);
    } while (start < numSamples);

    publishOutputLevels (buffer, numChannels, false);
}

void LiveMasterProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    standStillBypassed();

    // Output channels that have no input are silent, as the framework leaves them.
    const auto numOutputChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = getMainBusNumInputChannels(); channel < numOutputChannels; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    publishOutputLevels (buffer, juce::jmin (buffer.getNumChannels(), 2), true);
}

void LiveMasterProcessor::standStillBypassed() noexcept
{
    processedShare = 0.0f;
    fadeInStep = fadeStepFor (bypassFadeSeconds);
    fadingWithInput = true;
}

float LiveMasterProcessor::fadeStepFor (float seconds) const noexcept
{
    return 1.0f / juce::jmax (1.0f, seconds * (float) sampleRate);
}

int LiveMasterProcessor::processChunkFading (juce::AudioBuffer<float>& chunk)
{
    captureParameters();
    const auto requested = requestedPath();
    const auto canFade = bypassInput.getNumSamples() >= chunk.getNumSamples();

    // The path changes only where the host hears none of the chain: after it has faded out to
    // silence, after bypass, or before the first block.
    if (! chainPathSettled || ! canFade || (processedShare <= 0.0f && requested != chainPath))
    {
        chainPath = requested;
        chainPathSettled = true;
    }

    // A fade from the input after bypass runs to its end before the old path fades out, so that
    // what fades out to silence is the chain's own output alone.
    const auto switchWaits = requested != chainPath;
    const auto fadingOut = switchWaits && ! (fadingWithInput && processedShare < 1.0f);
    const auto outStep = fadeStepFor (pathFadeSeconds);

    if (switchWaits)
        holdPath (chainPath);

    if (fadingOut)
        fadingWithInput = false;

    // A fade-in waits for the chain's latency: until then its output holds what the linear-phase
    // kernel kept from before it stood still, or its ring-in from silence.
    if (! fadingOut && processedShare == 0.0f)
        processedShare = -(float) latencyFor (deriveFlags (chainPath)) * fadeInStep;

    // The chunk ends where the old path has faded out, so that the next one starts the new path.
    const auto samplesToFadeOut = fadingOut ? (int) std::ceil (processedShare / outStep) : 0;
    const auto length = fadingOut ? juce::jmin (chunk.getNumSamples(), samplesToFadeOut) : chunk.getNumSamples();
    juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), chunk.getNumChannels(), 0, length);

    // The input the chain sees, and the one it fades from after bypass: clean of NaN and subnormals.
    sanitiseInput (block);

    if ((processedShare >= 1.0f && ! fadingOut) || ! canFade)
    {
        processedShare = 1.0f;
        processChunk (block, requested, false);
        return length;
    }

    const auto numChannels = juce::jmin (block.getNumChannels(), bypassInput.getNumChannels());

    if (fadingWithInput)
        for (int channel = 0; channel < numChannels; ++channel)
            bypassInput.copyFrom (channel, 0, block, channel, 0, length);

    processChunk (block, requested, ! fadingOut);

    // With the linear-phase EQ on, the chain's output lags the input by its latency, and the two
    // meet without a jump in level, only in time.
    const auto step = fadingOut ? -outStep : fadeInStep;
    auto share = processedShare;

    for (int i = 0; i < length; ++i)
    {
        // The old path's last sample is silence.
        share = fadingOut && i + 1 == samplesToFadeOut ? 0.0f : juce::jmin (1.0f, share + step);

        // From full share on the chain's output stands as it is.
        if (share >= 1.0f)
            break;

        const auto gain = fadeGain (juce::jmax (0.0f, share));

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto dry = fadingWithInput ? bypassInput.getSample (channel, i) : 0.0f;
            block.setSample (channel, i, dry + (block.getSample (channel, i) - dry) * gain);
        }
    }

    if (fadingOut && length == samplesToFadeOut)
    {
        // Faded out: the new path fades in from the next chunk on.
        share = 0.0f;
        fadeInStep = outStep;
    }

    processedShare = share;
    return length;
}

void LiveMasterProcessor::processChunk (juce::AudioBuffer<float>& block, const ChainPath& requested, bool fadingIn)
{
    updateModuleRamps (block.getNumSamples());
    auto flags = deriveFlags (chainPath);
    flags.resuming = fadingIn;

    // The host is told the latency of the path the settings ask for at once, also while the other
    // path still fades out.
    latencyReport.store (latencyFor (chainPath == requested ? flags : deriveFlags (requested)));

    // While "lineareq" crossfades, the kernel runs beside the equalisers it stands in for.
    flags.linearPhase = linearPhasePath.advanceCrossfade (flags.linearPhase, params.module.eq.get() && ! flags.wildcard,
                                                          block.getNumSamples());

    auto macros = macroMapper.map (readKnobs (params), params.engine.responseProfile.get());

    const auto hit = adaptiveHitEngine.classifyBlock (block);
    detectedHitClass.store (static_cast<int> (hit.hitClass), std::memory_order_relaxed);
    detectedHitStrength.store (hit.confidence, std::memory_order_relaxed);
    glideAdaptiveOffsets (adaptiveOffsets, hit, params.engine.adaptiveHit.get(), params.engine.adaptMix.get());
    applyAdaptiveOffsets (macros, adaptiveOffsets);

    const BlockContext context { params, flags, macros, moduleRamps, dryBuffer, moduleRampStarts };

    inputConditioning.process (block, context);
    const auto eqInputSumOfSquares = voiceEq.process (block, context);
    linearPhasePath.process (block, context, voiceEq);
    saturation.process (block, context);
    transientShaper.process (block, context);
    const auto multibandRan = multiband.process (block, context);
    airExciter.process (block, context, voiceEq.getDuckerEnvelope());
    makeup.process (block, context);
    subHarmonics.process (block, context);
    width.process (block, context);
    busCompressor.process (block, context, multibandRan);

    const auto afterDynamics = sumOfSquares (block);
    reverbSends.process (block, context, duckLevel (afterDynamics.left, block.getNumSamples()));
    autoLevel.process (block, context, eqInputSumOfSquares, afterDynamics.mean());
    outputGain.process (block, loudnessMetering.getMeasuredLoudness(), flags.resuming);
    listeningSimulator.process (block);
    ceiling.process (block, context);
    loudnessMetering.process (block);

    sanitiseOutput (block);
}
