#include "processor/LiveMasterProcessor.h"

namespace
{
    constexpr float antiPopCutoffHz = 35.0f;
    constexpr float gateAttackMs = 1.0f, gateReleaseMs = 55.0f, gateRatio = 8.0f;
    constexpr float compressorAttackMs = 10.0f, compressorReleaseMs = 140.0f;
    constexpr float compressorRatio = 2.0f, compressorThresholdDb = -12.0f;
    constexpr float airHighPassHz = 9800.0f;
    constexpr float listeningLowPassHz = 4200.0f;
    constexpr float widthSplitHz = 540.0f;
    constexpr float widthAllpassLeftHz = 2920.0f, widthAllpassRightHz = 6550.0f;
    constexpr double transientDetectorHz = 160.0, transientDetectorQ = 0.707;
    constexpr float filterQ = 0.707f;
    constexpr double transientAttackSeconds = 0.0008, transientReleaseSeconds = 0.02;
    constexpr double transientGainSeconds = 0.014;
    constexpr float widthSideHz = 235.0f, subLowHz = 155.0f;
    constexpr float liveReverbSize = 0.84f, flavourReverbSize = 1.56f;
    constexpr float autoLevelStart = 0.08f;
    constexpr int minDryRingLength = 512;
    constexpr int dryRingHeadroom = 256;

    std::unique_ptr<StereoOversampler> makeOversampler (int maxBlockSize)
    {
        auto oversampler = std::make_unique<StereoOversampler>();
        oversampler->initProcessing ((size_t) maxBlockSize);
        oversampler->reset();
        return oversampler;
    }

    // Grows a buffer to at least the given size, keeping larger storage it already has.
    void ensureSize (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        buffer.setSize (numChannels, numSamples, false, false, true);
    }
} // namespace

void LiveMasterProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // A host that announces no positive rate or block size still gets a chain that is safe to run.
    const auto fs = std::isfinite (newSampleRate) ? juce::jmax (newSampleRate, 1.0) : 44100.0;
    const auto maxBlock = juce::jmax (1, samplesPerBlock);
    const juce::dsp::ProcessSpec stereoSpec { fs, (juce::uint32) maxBlock, 2 };

    sampleRate = fs;

    antiPopFilter.prepare (stereoSpec);
    antiPopFilter.setCutoffFrequency (antiPopCutoffHz);
    antiPopFilter.reset();

    noiseGate.prepare (stereoSpec);
    noiseGate.setAttack (gateAttackMs);
    noiseGate.setRelease (gateReleaseMs);
    noiseGate.setRatio (gateRatio);

    busCompressor.prepare (stereoSpec);
    busCompressor.setAttack (compressorAttackMs);
    busCompressor.setRelease (compressorReleaseMs);
    busCompressor.setRatio (compressorRatio);
    busCompressor.setThreshold (compressorThresholdDb);

    for (auto* filters : { &micEqFilters, &toneEqFilters })
        for (auto& filter : *filters)
            filter.reset();

    airFilters.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (fs, airHighPassHz, filterQ));
    airFilters.reset();

    transientDetectors.setCoefficients (
        *juce::dsp::IIR::Coefficients<double>::makeLowPass (fs, transientDetectorHz, transientDetectorQ));
    transientDetectors.reset();

    for (size_t i = 0; i < 2; ++i)
    {
        widthSplitFilters[i].prepare (fs);
        widthAllpassFilters[i].prepare (fs);
        listeningFilters[i].prepare (fs);
        listeningFilters[i].setCutoffFrequency (listeningLowPassHz);
        widthSplitFilters[i].setCutoffFrequency (widthSplitHz);
    }

    widthAllpassFilters[0].setCutoffFrequency (widthAllpassLeftHz);
    widthAllpassFilters[1].setCutoffFrequency (widthAllpassRightHz);

    transientAttackCoeff = (float) (1.0 - std::exp (-1.0 / (transientAttackSeconds * fs)));
    transientReleaseCoeff = (float) (1.0 - std::exp (-1.0 / (transientReleaseSeconds * fs)));
    transientGainCoeff = (float) (1.0 - std::exp (-1.0 / (transientGainSeconds * fs)));

    saturationOversampler = makeOversampler (maxBlock);
    clipperOversampler = makeOversampler (maxBlock);

    ensureSize (dryBuffer, 2, maxBlock);

    for (auto [reverb, roomSize] :
         { std::pair { liveReverb.get(), liveReverbSize }, std::pair { flavourReverb.get(), flavourReverbSize } })
        if (reverb != nullptr)
        {
            reverb->prepare (fs, samplesPerBlock, roomSize);
            reverb->reset();
        }

    if (voiceFilters != nullptr)
        voiceFilters->prepare (fs);

    if (multibandDynamics != nullptr)
    {
        multibandDynamics->prepare (fs, maxBlock);
        multibandDynamics->reset();
    }

    if (loudnessMeter != nullptr)
        loudnessMeter->prepare (fs);

    if (adaptiveHitEngine != nullptr)
        adaptiveHitEngine->prepare (fs);

    if (linearPhaseEq != nullptr)
    {
        linearPhaseEq->prepare (fs, maxBlock);
        linearPhaseEq->reset();
    }

    ensureSize (linearPhaseDryRing, 2, juce::jmax (minDryRingLength, maxBlock + dryRingHeadroom));
    linearPhaseDryRing.clear();
    linearPhaseWritePos = 0;
    linearPhaseRingPrimed = false;

    // The latency the first block will report, so that an activation announces a change only
    // when the linear-phase path really switched: a host that re-activates on every change would
    // otherwise loop, and every host would compensate wrongly for the first blocks.
    setLatencySamples (latencyForCurrentParameters());

    cuppedMix = 0.0f;
    duckerEnvelope = 0.0f;
    widthSideLow = 0.0f;
    widthSideCoeff = onePoleCoefficient (fs, widthSideHz);
    subLowCoeff = onePoleCoefficient (fs, subLowHz);
    subLowState[0] = subLowState[1] = 0.0f;

    autoLevelInput = autoLevelStart;
    autoLevelOutput = autoLevelStart;
    autoLevelGain = 1.0f;

    const bool toggles[4] { params.dynamicsOn->load() > 0.5f, params.saturationOn->load() > 0.5f,
                            params.reverbOn->load() > 0.5f, params.widthOn->load() > 0.5f };

    for (size_t i = 0; i < 4; ++i)
        moduleRamps[i] = toggles[i] ? 1.0f : 0.0f;

    std::fill (std::begin (adaptiveOffsets), std::end (adaptiveOffsets), 0.0f);
    outputTargetOffsetDb = 0.0f;

    detectedHitClass.store (0);
    detectedHitStrength.store (0.0f);
    measuredLoudness.store (-70.0f);

    calibrating.store (false);
    calibrationProgress.store (0.0f);
    calibrationSamplesLeft = 0;

    analyzing.store (false);
    analysisProgress.store (0.0f);
    analysisSamplesLeft = 0;
    analysisResult.valid.store (false);

    preparedBlockSize = maxBlock;

    setParameterValue ("antifeedback", 1.0f);
}

void LiveMasterProcessor::releaseResources()
{
    preparedBlockSize = 0;

    analyzing.store (false);
    analysisProgress.store (0.0f);
    analysisSamplesLeft = 0;

    if (multibandDynamics != nullptr)
        multibandDynamics->reset();

    for (auto* oversampler : { saturationOversampler.get(), clipperOversampler.get() })
        if (oversampler != nullptr)
            oversampler->reset();

    if (linearPhaseEq != nullptr)
        linearPhaseEq->reset();

    transientDetectors.reset();

    for (size_t i = 0; i < 2; ++i)
        transientFastEnv[i] = transientSlowEnv[i] = transientGainDb[i] = 0.0f;

    for (auto* buffer : { &dryBuffer, &linearPhaseDryRing })
        if (buffer->getNumChannels() > 0 || buffer->getNumSamples() > 0)
            buffer->setSize (0, 0);

    linearPhaseWritePos = 0;
    linearPhaseRingPrimed = false;

    airFilters.reset();

    for (size_t i = 0; i < 2; ++i)
    {
        widthSplitFilters[i].reset();
        widthAllpassFilters[i].reset();
        airMeanSquare[i] = 0.0f;
        listeningFilters[i].reset();
    }

    std::fill (std::begin (adaptiveOffsets), std::end (adaptiveOffsets), 0.0f);
    outputTargetOffsetDb = 0.0f;

    detectedHitClass.store (0);
    detectedHitStrength.store (0.0f);

    subLowState[0] = subLowState[1] = 0.0f;

    // A released plug-in reports the latency it will have when it is prepared again.
    setLatencySamples (latencyForCurrentParameters());
}
