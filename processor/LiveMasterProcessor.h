#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

#include "processor/AdaptiveHitEngine.h"
#include "processor/DeferredParameterWrites.h"
#include "processor/MacroMapping.h"
#include "processor/ParameterCatalogue.h"
#include "processor/measurement/CalibrationAnalysis.h"
#include "processor/stages/AirExciter.h"
#include "processor/stages/AutoLevel.h"
#include "processor/stages/BlockContext.h"
#include "processor/stages/BusCompressor.h"
#include "processor/stages/Ceiling.h"
#include "processor/stages/InputConditioning.h"
#include "processor/stages/LinearPhasePath.h"
#include "processor/stages/ListeningSimulator.h"
#include "processor/stages/LoudnessMetering.h"
#include "processor/stages/Makeup.h"
#include "processor/stages/Multiband.h"
#include "processor/stages/OutputGain.h"
#include "processor/stages/ReverbSends.h"
#include "processor/stages/Saturation.h"
#include "processor/stages/SubHarmonics.h"
#include "processor/stages/TransientShaper.h"
#include "processor/stages/VoiceEq.h"
#include "processor/stages/Width.h"
#include "processor/state/ProfileSlots.h"

#include <atomic>
#include <memory>

// Re-announces a parameter's current value to the host from the message thread. A value set while
// the host's own parameter callback runs (the "venue" listener moving "loudness") is otherwise
// dropped by the plug-in wrapper, and the host would go on showing and automating a stale value.
class DeferredHostNotification : private juce::Timer
{
public:
    explicit DeferredHostNotification (juce::AudioProcessorParameter* parameterToEcho);
    ~DeferredHostNotification() override;

    // Safe from any thread, the audio thread included: it only raises a flag.
    void request() noexcept { pending.store (true); }

private:
    void timerCallback() override;

    juce::AudioProcessorParameter* parameter;
    std::atomic<bool> pending { false };
};

// The latency that the blocks find, announced from the message thread. The framework's setter takes
// the processor's listener lock and, inside a plug-in wrapper, posts a message to tell the host, which
// the audio thread must not do; so a block only stores the value and a timer passes it on.
class DeferredLatencyReport : private juce::Timer
{
public:
    explicit DeferredLatencyReport (juce::AudioProcessor& processorToReportFor);
    ~DeferredLatencyReport() override;

    // Audio thread: the latency from this block on. Announced with the next announce().
    void store (int samples) noexcept { latest.store (samples, std::memory_order_relaxed); }

    // Message thread, or a host's prepare and release: tells the host of the stored latency if it
    // differs from the one announced last.
    void announce();

private:
    void timerCallback() override { announce(); }

    juce::AudioProcessor& processor;
    std::atomic<int> latest { 0 };
};

class MeasurementPort;

// The plug-in's audio processor: the parameter tree, the chain of stages the block driver runs in
// order, calibration and analysis, the Adaptive Hit engine, the profile slots and the saved state.
// The third base lets a host reach the plug-in's measurement interface (measurement/MeasurementInterface.h).
class LiveMasterProcessor : public juce::AudioProcessor,
                            public juce::AudioProcessorValueTreeState::Listener,
                            public juce::VST3ClientExtensions
{
public:
    static constexpr int numProfileSlots = ProfileSlots::numSlots;
    static constexpr int maxProfileNameLength = ProfileSlots::maxNameLength;

    // The parameter tree's type, which is also the root tag of an older state's bare tree.
    static constexpr const char* parameterTreeType = "PARAMS";

    LiveMasterProcessor();
    ~LiveMasterProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // The host's own bypass: the input passes as "bypass" passes it, and the chain fades in from it
    // in the same way when the host turns its bypass off.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    int32_t queryIAudioProcessor (const Steinberg::TUID requestedIid, void** object) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String hitClassName (int hitClass);

    // The Adaptive Hit engine's learning, for the window.
    int getLearnedHitMask() const;
    float getHitLearnProgress() const;
    int getHitLearningClass() const;
    void clearLearnedHits();
    void startHitLearning (int hitClass);
    juce::String getDetectedHitName() const;
    AdaptiveHitEngine& getAdaptiveHitEngine() noexcept { return adaptiveHitEngine; }

    // Calibration and input analysis, for the window and a host: a request is taken by the next
    // block that is not bypassed.
    void requestCalibration() noexcept { measurement.calibrateRequested.store (true); }
    void requestAnalysis() noexcept { measurement.analyzeRequested.store (true); }
    bool isCalibrationRequested() const noexcept { return measurement.calibrateRequested.load(); }
    bool isAnalysisRequested() const noexcept { return measurement.analyzeRequested.load(); }
    bool isCalibrating() const noexcept { return measurement.calibrating.load(); }
    bool isAnalyzing() const noexcept { return measurement.analyzing.load(); }
    float getCalibrationProgress() const noexcept { return measurement.calibrationProgress.load(); }
    float getAnalysisProgress() const noexcept { return measurement.analysisProgress.load(); }
    const CalibrationResult& getCalibrationResult() const noexcept { return measurement.calibrationResult; }
    const InputAnalysisResult& getAnalysisResult() const noexcept { return measurement.analysisResult; }

    // The output target's loudness reading in LUFS, -70 when there is none.
    float getMeasuredLoudness() const noexcept { return loudnessMetering.getMeasuredLoudness(); }

    juce::String getProfileName (int slot) const;
    void setProfileName (int slot, const juce::String& name);
    bool isProfileUsed (int slot) const;
    void saveProfile (int slot);
    bool loadProfile (int slot);
    void resetToDefaults();
    void applyFactoryPreset();

    // Message thread: tells the host of the latency and the parameter values that the blocks and the
    // "venue" listener changed without telling it. Timers call it a few times a second; a host or a
    // test that wants them at once may call it too.
    void announcePendingChanges();

    // Largest block the chain is sized for; 0 until the first prepare and after a release.
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // How far a module that fades in and out is switched on, 0..1, as the last block left it.
    float getModuleRamp (ModuleRamp ramp) const noexcept { return moduleRamps[ramp]; }

    juce::AudioProcessorValueTreeState parameters;

    // Linear peak magnitude of output channels 0 and 1 over the last block.
    std::atomic<float> outputLevelLeft { 0.0f }, outputLevelRight { 0.0f };
    // HitClass of the last processed block, and its confidence 0..1.
    std::atomic<int> detectedHitClass { 0 };
    std::atomic<float> detectedHitStrength { 0.0f };

private:
    // The switches that start and stop whole stages or swap their settings at once: the wildcard
    // path, voice mode, the knobs' ON switches and the listening room. A change of any of them fades
    // the chain out to silence and the new path in.
    struct ChainPath
    {
        bool wildcard = false, voice = false;
        // The knobs' ON switches, one bit each in the order of ids::knobOn::all.
        std::uint16_t knobsOn = 0;
        Speaker speaker = Speaker::off;

        bool operator== (const ChainPath& other) const noexcept
        {
            return wildcard == other.wildcard && voice == other.voice && knobsOn == other.knobsOn
                   && speaker == other.speaker;
        }
        bool operator!= (const ChainPath& other) const noexcept { return ! (*this == other); }
    };

    // Runs the chain over a chunk whose input is already clean of NaN and subnormals; fadingIn when
    // the chain fades in after bypass or a switch of the path.
    void processChunk (juce::AudioBuffer<float>& block, const ChainPath& requested, bool fadingIn);
    // Captures the parameters, cleans the chunk's input and runs processChunk, crossfaded with the chunk's input while
    // the chain fades in after bypass, and faded to and from silence where the path switches. Returns how many samples
    // of the chunk it processed: fewer than all where the old path has faded out and the new one is to start.
    int processChunkFading (juce::AudioBuffer<float>& chunk);
    // Either bypass: the chain stands still, to fade in from the input when the bypass ends.
    void standStillBypassed() noexcept;
    float fadeStepFor (float seconds) const noexcept;
    static constexpr float bypassFadeSeconds = 0.02f;
    void updateModuleRamps (int numSamples) noexcept;
    // The path as the captured settings ask for it.
    ChainPath requestedPath() const noexcept;
    // While a change fades out, the stages read the knobs' ON switches and the listening room of the
    // path they still run; the wildcard path and voice mode reach them through the block's flags.
    void holdPath (const ChainPath& path) noexcept;
    BlockFlags deriveFlags (ChainPath path) const noexcept;
    static int latencyFor (const BlockFlags& flags) noexcept;
    // What the next block would report with the parameters as they are now; captures them.
    int latencyForCurrentParameters() noexcept;

    // Every parameter's value for the next block, as ParameterRefs::capture() and the measurement's
    // written values settle it.
    void captureParameters() noexcept;
    void publishOutputLevels (const juce::AudioBuffer<float>& buffer, int numChannels, bool passedThrough) noexcept;

    // Looks the parameter up by identifier, skips one the tree lacks and tells the host.
    void setParameterValue (const juce::String& parameterID, float plainValue);
    void replaceParameterState (const juce::ValueTree& newState);
    // The parameter tree as saved: with the values the audio thread has written but not announced.
    juce::ValueTree copyParameterState();
    // The learned hits as saved: none while a clear is waiting for the next block.
    LearnedHitProfiles learnedHitsToSave() const;

    ParameterRefs params;
    DeferredParameterWrites measurementWrites;
    CalibrationAnalysis measurement { measurementWrites };
    AdaptiveHitEngine adaptiveHitEngine;

    // The chain, in the block driver's order.
    InputConditioning inputConditioning { params };
    VoiceEq voiceEq { params };
    LinearPhasePath linearPhasePath { params };
    Saturation saturation { params };
    TransientShaper transientShaper { params };
    Multiband multiband { params };
    AirExciter airExciter { params };
    Makeup makeup { params };
    SubHarmonics subHarmonics { params };
    Width width { params };
    BusCompressor busCompressor { params };
    ReverbSends reverbSends { params };
    AutoLevel autoLevel { params };
    OutputGain outputGain { params };
    ListeningSimulator listeningSimulator { params };
    Ceiling ceiling { params };
    LoudnessMetering loudnessMetering { params };

    DryBuffer dryBuffer;
    double sampleRate = 44100.0;
    float moduleRamps[numModuleRamps] { 1.0f, 1.0f, 1.0f, 1.0f };
    // The ramps before this block's move: the stages' blends glide from these within the block.
    float moduleRampStarts[numModuleRamps] { 1.0f, 1.0f, 1.0f, 1.0f };
    // How far the chain's output has faded in (heard through an S-curve): 0 while either bypass is
    // on, then up to 1 over 20 ms of audio once it is off; down to 0 over 10 ms and up again over
    // 10 ms when the path switches. Below 0 while a fade-in waits out the chain's latency.
    float processedShare = 1.0f;
    // The per-sample rise of processedShare while the chain fades in.
    float fadeInStep = 0.0f;
    // What the chain's output is crossfaded with below full share: the input, from a bypass until
    // the next switch of the path; otherwise silence, so that all that is heard has passed the
    // output gain, the pad, the listening room and the ceiling.
    bool fadingWithInput = false;
    // The path the chain runs: it follows the settings only where the chain is faded out, and at
    // once in the first block after a prepare.
    ChainPath chainPath;
    bool chainPathSettled = false;
    // The host's input of a chunk, kept for the bypass crossfade; made at prepare.
    juce::AudioBuffer<float> bypassInput;
    float adaptiveOffsets[numAdaptiveOffsets] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    MacroMapper macroMapper;
    int preparedBlockSize = 0;

    ProfileSlots profiles;
    std::atomic<juce::Thread::ThreadID> stateReplacingThread { nullptr };
    // The venue the listener last heard of. The tree calls its listeners on the first set of a
    // parameter even when the value stays, so the listener tells a change by this.
    std::atomic<int> listenedVenue;
    // Read once: the framework's own test for the message thread takes a lock.
    const juce::Thread::ThreadID messageThread;
    DeferredHostNotification loudnessEcho;
    DeferredLatencyReport latencyReport { *this };
    std::unique_ptr<MeasurementPort> measurementPort;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveMasterProcessor)
};
