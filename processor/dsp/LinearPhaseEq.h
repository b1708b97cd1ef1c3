#pragma once

#include "processor/dsp/DirectFir.h"
#include "processor/dsp/MicEqCurve.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace dsp
{
    // The microphone and tone equalisers as one 257-tap linear-phase FIR. The kernel is symmetric about
    // its centre tap, so the path delays by 128 samples.
    //
    // A live update() only publishes the wanted settings; a designer thread owned by this object builds
    // the kernel into a slot made at construction, and process() takes the newest finished one, so the
    // audio thread never waits for a design. While a host renders offline the kernel is designed in the
    // block that asks for it instead, so that two renders of the same input give the same output. A
    // new kernel crossfades in from the old one over 50 ms, and a later one waits for that to end.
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

        // Until its first kernel the path is a pure delay; the first update() always asks for one.
        void prepare (const juce::dsp::ProcessSpec& spec);
        // Prepares with the kernel of these settings already running, designed here: the first block
        // uses it, and an update() with the same settings asks for nothing.
        void prepare (const juce::dsp::ProcessSpec& spec, const Settings& initial);
        // Clears what the filter remembers of its input and ends a crossfade on the newer kernel.
        void reset() noexcept;
        // designHere: design a changed kernel on the calling thread, into storage made at prepare, so
        // that the next process() starts crossfading to it; for offline rendering.
        void update (const Settings& wanted, bool designHere = false) noexcept;
        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

        // True from a rebuild that update() requested until process() takes its kernel (or drops it as
        // designed for a rate that a later prepare replaced); read it on the audio thread.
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
            float taps[numTaps] {};
            juce::uint32 generation = 0;
            juce::uint64 version = 0;
            std::atomic<bool> filled { false };
        };

        static constexpr int numKernelSlots = 3;

        void prepareFilter (const juce::dsp::ProcessSpec& spec);
        void settingsOf (const Settings& wanted, float (&settings)[numSettings]) const noexcept;
        void publishRequest (const float (&settings)[numSettings], juce::uint64 version) noexcept;
        void takeFinishedKernel() noexcept;
        void queueKernel (const float* taps) noexcept;
        void filter (float* samples, int channel, int numSamples) noexcept;

        double sampleRate = 44100.0;
        float lastSettings[numSettings] { 1000.0f, 1000.0f, 1000.0f, 1.0e9f, 1.0e9f,
                                          1.0e9f,  1.0e9f,  1.0e9f,  1.0e9f, 1.0e9f };
        bool needsRebuild = true;
        bool prepared = false;

        // Counts prepares: a kernel is taken only in the generation, and so at the rate, it was designed for.
        juce::uint32 generation = 0;
        // Every request gets the next version; a kernel older than the one last taken is dropped.
        juce::uint64 requestedVersion = 0;
        juce::uint64 settledVersion = 0;
        juce::uint64 takenVersion = 0;

        // The latest live request, written by update() and read by the designer under a sequence lock:
        // the sequence is odd while a write is in progress and counts two per request.
        std::atomic<juce::uint64> requestSequence { 0 };
        std::atomic<float> requestSettings[numSettings] {};
        std::atomic<double> requestRate { 0.0 };
        std::atomic<juce::uint32> requestGeneration { 0 };
        std::atomic<juce::uint64> requestVersion { 0 };

        KernelSlot slots[numKernelSlots];

        // The running kernel, the one it is crossfading from and the next one, waiting for the
        // crossfade to end.
        float currentTaps[numTaps] {};
        float previousTaps[numTaps] {};
        float queuedTaps[numTaps] {};
        bool hasQueuedKernel = false;
        int crossfadeLength = 1;
        int crossfadePosition = 0;
        bool crossfading = false;

        // Per channel, the last numTaps - 1 input samples followed by the block being filtered.
        juce::AudioBuffer<float> history;
        // The block as the previous kernel filters it, during a crossfade.
        juce::AudioBuffer<float> previousOutput;
        int maxBlockSize = 0;

        // The convolution's fastest path on this processor, chosen once here rather than on the audio thread.
        DirectFirFunction convolve = getFastestDirectFir();

        std::unique_ptr<Designer> designer;

        JUCE_DECLARE_NON_COPYABLE (LinearPhaseEq)
    };
} // namespace dsp
