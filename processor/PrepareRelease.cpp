#include "processor/LiveMasterProcessor.h"

void LiveMasterProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // A host that announces no positive rate or block size still gets a chain that is safe to run.
    const auto fs = std::isfinite (newSampleRate) ? juce::jmax (newSampleRate, 1.0) : 44100.0;
    const auto maxBlock = juce::jmax (1, samplesPerBlock);
    const juce::dsp::ProcessSpec spec { fs, (juce::uint32) maxBlock, 2 };

    sampleRate = fs;

    inputConditioning.prepare (spec);
    voiceEq.prepare (spec);
    saturation.prepare (spec);
    transientShaper.prepare (spec);
    multiband.prepare (spec);
    airExciter.prepare (spec);
    subHarmonics.prepare (spec);
    width.prepare (spec);
    busCompressor.prepare (spec);
    reverbSends.prepare (spec);
    autoLevel.prepare (spec);
    outputGain.prepare (spec);
    listeningSimulator.prepare (spec);
    ceiling.prepare (spec);
    loudnessMetering.prepare (spec);
    dryBuffer.prepare (spec);
    adaptiveHitEngine.prepare (spec);
    measurement.prepare (spec);

    // The latency the first block will report, so that an activation announces a change only
    // when the linear-phase path really switched: a host that re-activates on every change would
    // otherwise loop, and every host would compensate wrongly for the first blocks.
    latencyReport.store (latencyForCurrentParameters());
    latencyReport.announce();

    const bool toggles[numModuleRamps] { params.module.dynamics.get(), params.module.saturation.get(),
                                         params.module.reverb.get(), params.module.width.get() };

    for (size_t i = 0; i < numModuleRamps; ++i)
        moduleRamps[i] = toggles[i] ? 1.0f : 0.0f;

    bypassInput.setSize (2, maxBlock, false, false, true);
    processedShare = params.engine.bypass.getNow() ? 0.0f : 1.0f;
    fadeInStep = fadeStepFor (bypassFadeSeconds);
    fadingWithInput = true;
    chainPathSettled = false;

    std::fill (std::begin (adaptiveOffsets), std::end (adaptiveOffsets), 0.0f);

    // The linear-phase kernel for the settings just captured, so that the first block runs it rather
    // than whichever kernel a designer thread happens to finish first.
    auto macros = mapMacros (readKnobs (params), params.engine.responseProfile.get());
    applyAdaptiveOffsets (macros, adaptiveOffsets);
    linearPhasePath.prepare (spec, makeMicEqCurve (params.input.mic.get(), deriveFlags (requestedPath()), macros));

    detectedHitClass.store (0);
    detectedHitStrength.store (0.0f);

    preparedBlockSize = maxBlock;

    setParameterValue (ids::input::antiFeedback, 1.0f);
}

void LiveMasterProcessor::releaseResources()
{
    preparedBlockSize = 0;

    measurement.release();
    multiband.reset();
    saturation.reset();
    ceiling.reset();
    linearPhasePath.release();
    transientShaper.reset();
    dryBuffer.release();
    airExciter.reset();
    width.reset();
    listeningSimulator.reset();
    outputGain.reset();
    subHarmonics.reset();

    std::fill (std::begin (adaptiveOffsets), std::end (adaptiveOffsets), 0.0f);

    detectedHitClass.store (0);
    detectedHitStrength.store (0.0f);

    // A released plug-in reports the latency it will have when it is prepared again.
    latencyReport.store (latencyForCurrentParameters());
    latencyReport.announce();
}
