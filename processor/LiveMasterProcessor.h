#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/AdaptiveHitEngine.h"
#include "processor/DeferredParameterWrites.h"
#include "processor/EnhancerStages.h"
#include "processor/FastDynamics.h"
#include "processor/FdnReverb.h"
#include "processor/LinearPhaseEq.h"
#include "processor/LoudnessMeter.h"
#include "processor/MacroMapping.h"
#include "processor/MultibandDynamics.h"
#include "processor/OutputStages.h"
#include "processor/SaturationDynamicsStage.h"
#include "processor/StereoFilters.h"
#include "processor/StereoOversampler.h"
#include "processor/TptFilters.h"
#include "processor/VoiceEqStage.h"
#include "processor/VoiceFilterBank.h"

#include <array>
#include <atomic>

// Outcome of the last calibration run, published for the editor.
struct CalibrationResult
{
    std::atomic<bool> valid { false };
    std::atomic<float> gate { 0.0f };
    std::atomic<float> loudness { 0.0f };
    std::atomic<float> smart { 0.0f };
    std::atomic<float> noiseFloorDb { -90.0f };
    std::atomic<float> peakDb { 0.0f };
};

// Outcome of the last input analysis, published for the editor.
struct InputAnalysisResult
{
    std::atomic<bool> valid { false };
    std::atomic<float> rmsDb { -90.0f };
    std::atomic<float> peakDb { -90.0f };
    std::atomic<float> programLoudness { -70.0f };
    std::atomic<float> limiterCeilingDb { -1.0f };
    std::atomic<float> transientAttack { 0.42f };
    std::atomic<float> transientSustain { 0.52f };
};

// The raw-value atomics of every parameter the block reads, looked up once at construction so
// the audio thread never searches the tree by identifier.
struct ParameterAtomics
{
    explicit ParameterAtomics (juce::AudioProcessorValueTreeState& tree);

    std::atomic<float>* gateKnobOn;
    std::atomic<float>* smackKnobOn;
    std::atomic<float>* punchKnobOn;
    std::atomic<float>* loudKnobOn;
    std::atomic<float>* widthKnobOn;
    std::atomic<float>* airKnobOn;
    std::atomic<float>* smartKnobOn;
    std::atomic<float>* liveKnobOn;
    std::atomic<float>* flavourKnobOn;
    std::atomic<float>* beastKnobOn;
    std::atomic<float>* subKnobOn;
    std::atomic<float>* detailKnobOn;

    std::atomic<float>* gate;
    std::atomic<float>* smack;
    std::atomic<float>* transientAttack;
    std::atomic<float>* transientSustain;
    std::atomic<float>* beast;
    std::atomic<float>* sub;
    std::atomic<float>* detail;
    std::atomic<float>* loudness;
    std::atomic<float>* width;
    std::atomic<float>* air;
    std::atomic<float>* smart;
    std::atomic<float>* live;
    std::atomic<float>* flavour;

    std::atomic<float>* revDecay;
    std::atomic<float>* revDamping;
    std::atomic<float>* revLowCut;
    std::atomic<float>* revLiveDecay;
    std::atomic<float>* revLiveDamping;
    std::atomic<float>* revLiveLowCut;
    std::atomic<float>* revLiveWidth;
    std::atomic<float>* revFlavourDecay;
    std::atomic<float>* revFlavourDamping;
    std::atomic<float>* revFlavourLowCut;
    std::atomic<float>* revFlavourWidth;
    std::atomic<float>* revDuckLive;
    std::atomic<float>* revDuckFlavour;

    std::atomic<float>* inputGain;
    std::atomic<float>* eqPct;
    std::atomic<float>* dynPct;
    std::atomic<float>* satPct;
    std::atomic<float>* revPct;
    std::atomic<float>* widPct;
    std::atomic<float>* limPct;
    std::atomic<float>* antiPopPct;
    std::atomic<float>* makeupPct;
    std::atomic<float>* subHarmPct;

    std::atomic<float>* autoGain;
    std::atomic<float>* wildcardMode;
    std::atomic<float>* wildcardHybridFx;
    std::atomic<float>* adaptiveHit;
    std::atomic<float>* adaptMix;

    std::atomic<float>* eqOn;
    std::atomic<float>* linearEq;
    std::atomic<float>* dynamicsOn;
    std::atomic<float>* saturationOn;
    std::atomic<float>* reverbOn;
    std::atomic<float>* widthOn;
    std::atomic<float>* limiterOn;

    std::atomic<float>* outputGain;
    std::atomic<float>* eqLow;
    std::atomic<float>* eqMid;
    std::atomic<float>* eqHigh;
    std::atomic<float>* limiterCeiling;
    std::atomic<float>* lookahead;
    std::atomic<float>* voiceMode;
    std::atomic<float>* mixMode;
    std::atomic<float>* venue;
    std::atomic<float>* mic;
    std::atomic<float>* cupped;
    std::atomic<float>* popFilter;
    std::atomic<float>* fbFreq1;
    std::atomic<float>* fbFreq2;
    std::atomic<float>* fbFreq3;
    std::atomic<float>* responseProfile;
    std::atomic<float>* outputTarget;
    std::atomic<float>* output;
    std::atomic<float>* speaker;
    std::atomic<float>* bypass;
};

// Every setting one block uses, read once from the atomics after the calibration step.
struct BlockSettings
{
    MacroKnobs knobs;

    float revDecay = 0.0f, revDamping = 0.0f, revLowCut = 0.0f;
    float revLiveDecay = 0.0f, revLiveDamping = 0.0f, revLiveLowCut = 0.0f, revLiveWidth = 0.0f;
    float revFlavourDecay = 0.0f, revFlavourDamping = 0.0f, revFlavourLowCut = 0.0f, revFlavourWidth = 0.0f;
    float revDuckLive = 0.0f, revDuckFlavour = 0.0f;

    float inputGainDb = 0.0f;
    float eqPct = 0.0f, dynPct = 0.0f, satPct = 0.0f, revPct = 0.0f, widPct = 0.0f, limPct = 0.0f;
    float antiPopPct = 0.0f, makeupPct = 0.0f, subHarmPct = 0.0f;

    bool autoGain = false, wildcardMode = false, wildcardHybridFx = false, adaptiveHit = false;
    float adaptMix = 0.0f;

    bool eqOn = false, linearEq = false, dynamicsOn = false, saturationOn = false;
    bool reverbOn = false, widthOn = false, limiterOn = false;

    float outputGainDb = 0.0f, eqLowDb = 0.0f, eqMidDb = 0.0f, eqHighDb = 0.0f, limiterCeilingDb = 0.0f;
    int lookahead = 0;
    bool voiceMode = false;
    int mixMode = 0, venue = 0, mic = 0;
    bool cupped = false, popFilter = false;
    int fbFreq1 = 0, fbFreq2 = 0, fbFreq3 = 0;
    int responseProfile = 0, outputTarget = 0;
};

// Run flags of one block, derived once from the settings and the module ramps.
struct BlockFlags
{
    bool wildcard = false;    // "wildcardmode" on without the hybrid effects
    bool linearPhase = false; // "eqon" and "lineareq" on, outside the wildcard path
    bool dynRun = false, satRun = false, revRun = false, widthRun = false;
    bool voice = false, stage = false, pop = false;
    bool multibandRan = false; // set by the multiband step; the bus compressor depends on it
};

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

class MeasurementPort;

// The third base lets a host reach the plug-in's measurement interface (MeasurementInterface.h).
class LiveMasterProcessor : public juce::AudioProcessor,
                            public juce::AudioProcessorValueTreeState::Listener,
                            public juce::VST3ClientExtensions
{
public:
    static constexpr int numProfileSlots = 5;
    static constexpr int maxProfileNameLength = 30;

    LiveMasterProcessor();
    ~LiveMasterProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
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

    int getLearnedHitMask() const;
    float getHitLearnProgress() const;
    int getHitLearningClass() const;
    void clearLearnedHits();
    void startHitLearning (int hitClass);
    juce::String getDetectedHitName() const;

    juce::String getProfileName (int slot) const;
    void setProfileName (int slot, const juce::String& name);
    bool isProfileUsed (int slot) const;
    void saveProfile (int slot);
    bool loadProfile (int slot);
    void resetToDefaults();
    void applyFactoryPreset();

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> outputLevelLeft { 0.0f }, outputLevelRight { 0.0f };

    // The framework's state-variable high-pass and noise gate, computed inline.
    StereoTptHighPass antiPopFilter;
    std::array<FirstOrderTpt<float>, 2> listeningFilters;
    FastNoiseGate noiseGate;
    FastCompressor busCompressor;
    // The clean microphone equaliser (high-pass, presence peak, high shelf) and the tone equaliser
    // (low shelf, peak, high shelf): each section one inline filter for left and right, with the
    // framework design it was last given.
    std::array<StereoBiquad<float>, 3> micEqFilters;
    std::array<StereoBiquad<float>, 3> toneEqFilters;
    std::array<juce::dsp::IIR::Coefficients<float>, 3> micEqDesigns, toneEqDesigns;
    StereoBiquad<float> airFilters; // the air band's high-pass, left and right side by side
    float airMeanSquare[2] { 0.0f, 0.0f };
    // Left and right, in double precision: a 160 Hz float biquad's rounding noise, about 90 dB below
    // its signal, would make the shaper's gain follow the last bits of its input.
    StereoBiquad<double> transientDetectors;
    float transientFastEnv[2] { 0.0f, 0.0f };
    float transientSlowEnv[2] { 0.0f, 0.0f };
    float transientGainDb[2] { 0.0f, 0.0f };
    float transientAttackCoeff = 0.0f;
    float transientReleaseCoeff = 0.0f;
    float transientSlowCoeff = 0.0f;
    float transientGainCoeff = 0.0f;
    std::array<LinkwitzRileySplit<float>, 2> widthSplitFilters;
    std::array<FirstOrderTpt<float>, 2> widthAllpassFilters;
    // The framework's 4x polyphase IIR oversampler, computed side by side for both channels.
    std::unique_ptr<StereoOversampler> saturationOversampler;
    std::unique_ptr<StereoOversampler> clipperOversampler;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> linearPhaseDryRing;
    juce::int64 linearPhaseWritePos = 0;
    bool linearPhaseRingPrimed = false;
    std::unique_ptr<VoiceFilterBank> voiceFilters;
    std::unique_ptr<FdnReverb> liveReverb;
    std::unique_ptr<FdnReverb> flavourReverb;
    std::unique_ptr<MultibandDynamics> multibandDynamics;
    std::unique_ptr<LoudnessMeter> loudnessMeter;
    std::unique_ptr<AdaptiveHitEngine> adaptiveHitEngine;
    std::unique_ptr<LinearPhaseEq> linearPhaseEq;
    double sampleRate = 44100.0;
    float cuppedMix = 0.0f;
    float duckerEnvelope = 0.0f;
    float widthSideLow = 0.0f;
    float widthSideCoeff = 0.0f;
    float autoLevelInput = 0.08f;
    float autoLevelOutput = 0.08f;
    float autoLevelGain = 1.0f;
    float moduleRamps[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float adaptiveOffsets[5] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float outputTargetOffsetDb = 0.0f;
    float subLowState[2] { 0.0f, 0.0f };
    float subLowCoeff = 0.0f;
    std::atomic<int> detectedHitClass { 0 };
    std::atomic<float> detectedHitStrength { 0.0f };
    std::atomic<float> measuredLoudness { -70.0f };
    std::atomic<bool> calibrateRequested { false };
    std::atomic<bool> calibrating { false };
    std::atomic<float> calibrationProgress { 0.0f };
    juce::int32 calibrationTotalSamples = 0;
    juce::int32 calibrationSamplesLeft = 0;
    float calibrationPeak = 0.0f;
    double calibrationSumSquares = 0.0;
    juce::int32 calibrationCount = 0;
    float calibrationFloor = 1.0f;
    float calibrationEnvelope = 0.0f;
    CalibrationResult calibrationResult;
    std::atomic<bool> analyzeRequested { false };
    std::atomic<bool> analyzing { false };
    std::atomic<float> analysisProgress { 0.0f };
    juce::int32 analysisTotalSamples = 0;
    juce::int32 analysisSamplesLeft = 0;
    double analysisSumSquares = 0.0;
    juce::int32 analysisCount = 0;
    float analysisPeak = 0.0f;
    InputAnalysisResult analysisResult;
    juce::ValueTree profileStates[numProfileSlots];
    bool profileUsed[numProfileSlots] {};
    juce::ValueTree profileLearnStates[numProfileSlots];
    bool profileHasLearn[numProfileSlots] {};
    juce::String profileNames[numProfileSlots];

    // Every setting of one block, read once from the parameter atomics.
    BlockSettings readSettings() const noexcept;

    // Keep a dry copy of the block before a blended stage, and mix it back with the stage's amount.
    void copyToDryBuffer (const juce::AudioBuffer<float>& block);
    void blendWithDry (juce::AudioBuffer<float>& block, float amount) noexcept;

    // The saturation, transient shaper and multiband steps of a block, in chain order; each checks its
    // own run condition, so a test can drive one of them alone. runMultiband tells whether it ran.
    void runSaturation (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                        const MacroValues& macros);
    void runTransientShaper (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                             const MacroValues& macros) noexcept;
    bool runMultiband (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                       const MacroValues& macros);

    // The enhancers, the bus compressor and the reverb sends, in chain order; each checks its own run
    // condition. The bus compressor's settings are made every block, before any audio stage.
    void setBusCompressorSettings (const MacroValues& macros) noexcept;
    void runAirExciter (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                        const MacroValues& macros) noexcept;
    void runMakeup (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                    const MacroValues& macros) noexcept;
    void runSubHarmonics (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                          const MacroValues& macros) noexcept;
    void runWidth (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                   const MacroValues& macros);
    void runBusCompressor (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags);
    // duck is the block's level measure before either reverb adds to it (duckLevel()).
    void runReverbSends (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                         const MacroValues& macros, float duck) noexcept;

    // The output stages, in chain order. The automatic level compares the EQ loop's input with the
    // block after the bus compressor, each as a sum of (left^2 + right^2) / 2 over the block.
    void runAutoLevel (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                       double inputSumOfSquares, double outputSumOfSquares) noexcept;
    void runOutputGain (juce::AudioBuffer<float>& block, const BlockSettings& settings) noexcept;
    void runListeningSimulator (juce::AudioBuffer<float>& block) noexcept;
    void runCeiling (juce::AudioBuffer<float>& block, const BlockSettings& settings);
    void runLoudnessMeter (const juce::AudioBuffer<float>& block, const BlockSettings& settings) noexcept;

    // One sample of the transient shaper on channel 0 or 1.
    float transientShaperGain (int channel, float x, const TransientShape& shape) noexcept;
    bool isTransientShaperSettled (size_t channel) const noexcept;

    // Largest block the chain is sized for; 0 until the first prepare and after a release.
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

private:
    void processChunk (juce::AudioBuffer<float>& block);
    void updateModuleRamps (int numSamples, const BlockSettings& settings) noexcept;
    BlockFlags deriveFlags (const BlockSettings& settings) const noexcept;
    int latencyFor (const BlockFlags& flags) const noexcept;
    // What the next block would report with the parameters as they are now.
    int latencyForCurrentParameters() const noexcept { return latencyFor (deriveFlags (readSettings())); }
    void publishOutputLevels (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    // Takes the calibration and analysis requests and measures the block as the host delivered it;
    // a run that ends in it writes its results. The audio is not changed.
    void runCalibrationAndAnalysis (const juce::AudioBuffer<float>& block, int numChannels) noexcept;
    void finishCalibration() noexcept;
    void finishAnalysis() noexcept;

    // The ceiling stage's oversampled soft clip.
    void softClipOversampled (juce::AudioBuffer<float>& block, const SoftClipShape& shape) noexcept;

    void designVoiceEq (const BlockSettings& settings, const BlockFlags& flags, const MacroValues& macros);
    void runAntiPopAndGate (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                            const MacroValues& macros);
    void runInputGain (juce::AudioBuffer<float>& block, const BlockSettings& settings) noexcept;
    void glideCuppedMix (const BlockSettings& settings) noexcept;
    // Returns the sum of (left^2 + right^2) / 2 over the block as it entered the loop, measured
    // whether or not the equaliser is on.
    double runEqLoop (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags,
                      const MacroValues& macros) noexcept;
    void runLinearPhaseEq (juce::AudioBuffer<float>& block, const BlockSettings& settings, const BlockFlags& flags);

    // Both look the parameter up by identifier, skip one the tree lacks and tell the host.
    void resetParameter (const juce::String& parameterID);
    void setParameterValue (const juce::String& parameterID, float plainValue);
    void replaceParameterState (const juce::ValueTree& newState);
    // The parameter tree as saved: with the values the audio thread has written but not announced.
    juce::ValueTree copyParameterState();

    ParameterAtomics params;
    VoiceEqSettings voiceEq;
    int preparedBlockSize = 0;
    std::atomic<juce::Thread::ThreadID> stateReplacingThread { nullptr };
    DeferredHostNotification loudnessEcho;
    DeferredParameterWrites measurementWrites;
    std::unique_ptr<MeasurementPort> measurementPort;
    juce::CriticalSection profileLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveMasterProcessor)
};

// The current index of a choice parameter, limited to maxIndex; 0 when the tree has no choice
// parameter of that identifier or the index is negative.
int getChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, int maxIndex);

// A choice's raw value as an index: rounded, negatives to 0, limited to maxIndex.
int choiceIndexFromRaw (float rawValue, int maxIndex) noexcept;

float smoothingCoefficient (double sampleRate, float seconds) noexcept;
float onePoleCoefficient (double sampleRate, float cutoffHz) noexcept;

// Sums of the squared samples of channel 0 and of channel 1 (channel 0 again for a one-channel
// block), in double precision; the mean of the two is the sum of (left^2 + right^2) / 2.
struct ChannelSquareSums
{
    double left = 0.0, right = 0.0;

    double mean() const noexcept { return 0.5 * (left + right); }
};

ChannelSquareSums sumOfSquares (const juce::AudioBuffer<float>& block) noexcept;
