#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The microphone and tone equalisers as one 257-tap linear-phase FIR, run by the framework's
// convolution. The kernel is symmetric about its centre tap, so the path delays by 128 samples.
class LinearPhaseEq
{
public:
    static constexpr int numTaps = 257;
    static constexpr int latencySamples = 128;

    LinearPhaseEq();
    ~LinearPhaseEq();

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void update (float lowDb, float midDb, float highDb, float highPassHz, float lowMidDb, float presenceHz,
                 float presenceQ, float presenceDb, float shelfHz, float shelfDb);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    std::vector<float> makeLowPassKernel (float cutoffHz) const;
    std::vector<float> buildBandKernel (float lowDb, float midDb, float highDb) const;
    void applyEqCurve (std::vector<float>& kernel, float highPassHz, float lowMidDb, float presenceHz,
                       float presenceQ, float presenceDb, float shelfHz, float shelfDb) const;

private:
    double sampleRate = 44100.0;
    juce::dsp::Convolution convolution;
    float lastSettings[10] { 1000.0f, 1000.0f, 1000.0f, 1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f, 1.0e9f };
    bool needsRebuild = true;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (LinearPhaseEq)
};
