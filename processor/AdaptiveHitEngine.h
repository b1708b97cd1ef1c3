/*
 * Declares a per-block drum hit classifier: classifyBlock reads an audio block and returns a
 * HitDetection (a HitClass and a confidence), and other threads drive the learning of per-class
 * statistics through the public atomics. The statistics live in atomic arrays, three entries each,
 * and move in and out as a LearnedHitProfiles copy through exportLearnedProfiles and
 * importLearnedProfiles. The private fields carry filter, envelope and hold state from one block
 * to the next, along with a learning window that gathers weighted feature sums. An import takes
 * importMutex and keeps importEpoch odd while it runs, and audioBusy marks a block in progress, so
 * classifyBlock never has to lock.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// The 32-bit integer base lets the class travel as a plain int, as the block driver does when it
// stores it in an atomic.
enum class HitClass : std::int32_t
{
    none = 0,
    kick = 1,
    snare = 2,
    hiHat = 3,
    inwardK = 4
};

// The result of one classifyBlock call; a block with no hit keeps the defaults, none and 0.
struct HitDetection
{
    HitClass hitClass = HitClass::none;
    float confidence = 0.0f;
};

// Learned statistics of kick, snare and hi-hat; element i belongs to class i + 1.
struct LearnedHitProfiles
{
    std::array<float, 3> transient {};
    std::array<float, 3> lowRatio {};
    std::array<float, 3> highRatio {};
    std::array<float, 3> zcr {};
    std::array<std::int32_t, 3> count {};
};

class AdaptiveHitEngine
{
public:
    static constexpr int maxLearnCount = 9;

    AdaptiveHitEngine() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    HitDetection classifyBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    LearnedHitProfiles exportLearnedProfiles() const;
    void importLearnedProfiles (const LearnedHitProfiles& profiles);

    std::atomic<int> learnRequest { 0 };
    std::atomic<bool> clearRequested { false };
    std::atomic<int> learningClass { 0 };
    std::atomic<float> learnProgress { 0.0f };
    std::atomic<int> learnedMask { 0 };

private:
    void accumulateLearning (float transientValue, float lowRatioValue, float highRatioValue, float zcrValue,
                             int numSamples) noexcept;
    void takeRequests (int epoch) noexcept;
    void forgetProfiles() noexcept;
    void closeWindow() noexcept;

    // An import in progress holds the epoch odd.
    static bool isImporting (int epoch) noexcept { return (epoch & 1) != 0; }

    double sampleRate = 44100.0;
    float fastEnvelope = 0.0f, slowEnvelope = 0.0f;
    float lowState = 0.0f;
    float highState = 0.0f;
    float previousSample = 0.0f;
    float fastCoefficient = 0.1f, slowCoefficient = 0.01f;
    float lowCoefficient = 0.1f, highCoefficient = 0.1f;
    std::int32_t holdSamples = 0;
    std::int32_t heldClass = 0;
    float heldConfidence = 0.0f;

public:
    // Atomic counterparts of LearnedHitProfiles' five arrays, public so that other threads can
    // read them without the mutex.
    std::atomic<float> transient[3] {};
    std::atomic<float> lowRatio[3] {};
    std::atomic<float> highRatio[3] {};
    std::atomic<float> zcr[3] {};
    std::atomic<int> count[3] {};

private:
    std::int32_t windowClass = 0;
    // Learning-window state: the class being learned, the samples left and in total, and the
    // weighted feature sums with their weight.
    std::int32_t windowSamplesLeft = 0, windowTotal = 0;
    float windowTransient = 0.0f, windowLowRatio = 0.0f, windowHighRatio = 0.0f, windowZcr = 0.0f;
    float windowWeight = 0.0f;

    // Keeps the audio thread lock-free against importLearnedProfiles (see there): the window
    // remembers the import epoch it was opened in, and an import waits out a block in progress.
    int windowEpoch = 0;
    // Advanced by imports and compared with windowEpoch, so that a window opened before an import
    // does not add to the imported statistics.
    std::atomic<int> importEpoch { 0 };
    std::atomic<bool> audioBusy { false };
    std::mutex importMutex;
};
