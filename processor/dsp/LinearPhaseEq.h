#pragma once

#include "processor/dsp/MicEqCurve.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace dsp
{
    // The microphone and tone equalisers as one 257-tap linear-phase FIR, run by the framework's
    // convolution. The kernel is symmetric about its centre tap, so the path delays by 128 samples.
    //
    // update() only publishes the wanted settings; a designer thread owned by this object builds the
    // kernel and its impulse-response buffer, and process() hands the newest finished one to the
    // convolution, so the audio thread never designs or allocates.
    class LinearPhaseEq
    {
    public:
        static constexpr int numTaps = 257;
        static constexpr int latencySamples = 128;
        static constexpr int numSettings = 10;

        // The tone equaliser's three bands and the microphone equaliser's curve of one block.
        struct Settings
        {
            float lowDb = 0.0f, midDb = 0.0f, highDb = 0.0f;
            MicEqCurve mic;
        };

        LinearPhaseEq();
        ~LinearPhaseEq();

        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset();
        void update (const Settings& wanted) noexcept;
        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

        // True from a rebuild that update() requested until process() hands its kernel to the convolution
        // (or drops it as designed for a rate that a later prepare replaced); read it on the audio thread.
        bool isKernelPending() const noexcept;

        std::vector<float> makeLowPassKernel (float cutoffHz) const;
        std::vector<float> buildBandKernel (float lowDb, float midDb, float highDb) const;
        void applyEqCurve (std::vector<float>& kernel, const MicEqCurve& curve) const;

    private:
        class Designer;

        // A finished kernel on its way from the designer to the audio thread. Only the designer writes an
        // empty slot and only the audio thread empties a filled one, so the flag is the whole hand-over.
        struct KernelSlot
        {
            juce::AudioBuffer<float> impulseResponse;
            double designRate = 0.0;
            juce::uint32 generation = 0;
            juce::uint64 version = 0;
            std::atomic<bool> filled { false };
        };

        static constexpr int numKernelSlots = 3;

        void publishRequest (const float (&settings)[numSettings]) noexcept;
        void takeFinishedKernel() noexcept;
        void releaseSlot (KernelSlot& slot) noexcept;

        double sampleRate = 44100.0;
        juce::dsp::Convolution convolution;
        float lastSettings[numSettings] { 1000.0f, 1000.0f, 1000.0f, 1.0e9f, 1.0e9f,
                                          1.0e9f,  1.0e9f,  1.0e9f,  1.0e9f, 1.0e9f };
        bool needsRebuild = true;
        bool prepared = false;

        // Counts prepares: a kernel is loaded only in the generation, and so at the rate, it was designed for.
        juce::uint32 generation = 0;
        juce::uint64 requestedVersion = 0;
        juce::uint64 settledVersion = 0;

        // The latest request, written by update() and read by the designer under a sequence lock: the
        // sequence is odd while a write is in progress and counts two per request.
        std::atomic<juce::uint64> requestSequence { 0 };
        std::atomic<float> requestSettings[numSettings] {};
        std::atomic<double> requestRate { 0.0 };
        std::atomic<juce::uint32> requestGeneration { 0 };

        KernelSlot slots[numKernelSlots];
        std::unique_ptr<Designer> designer;

        JUCE_DECLARE_NON_COPYABLE (LinearPhaseEq)
    };
} // namespace dsp
