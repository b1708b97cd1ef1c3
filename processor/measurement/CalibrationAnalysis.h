#pragma once

#include "processor/DeferredParameterWrites.h"
#include "processor/ParameterCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// What the calibration and the input analysis conclude from their measurements, and the
// parameters they set.
namespace measurement
{
    constexpr float calibrationSeconds = 4.0f;
    constexpr float analysisSeconds = 5.0f;

    // The parameters that the two runs set, as indices into writtenParameterIDs.
    enum WrittenParameter
    {
        gate,
        loudness,
        smart,
        limiterCeiling,
        transientAttack,
        transientSustain,
        punchKnobOn,
        limiterOn,
        outputTarget,
        numWrittenParameters
    };

    constexpr const char* writtenParameterIDs[numWrittenParameters] = {
        ids::macro::gate,
        ids::macro::loudness,
        ids::macro::smart,
        ids::output::limiterCeiling,
        ids::macro::transientAttack,
        ids::macro::transientSustain,
        ids::knobOn::punch,
        ids::module::limiter,
        ids::output::target,
    };

    // The output target that an analysis chooses.
    constexpr OutputTarget analysisOutputTarget = OutputTarget::youTube;

    struct CalibrationOutcome
    {
        float gate, loudness, smart, noiseFloorDb, peakDb;
    };

    struct AnalysisOutcome
    {
        float rmsDb, peakDb, programLoudness, limiterCeilingDb, transientAttack, transientSustain;
    };

    // From the largest magnitude, the sum of squared magnitudes over count frames and the noise
    // floor the tracker settled on.
    CalibrationOutcome concludeCalibration (float peak, double sumSquares, juce::int32 count,
                                            float noiseFloor) noexcept;

    // From the sum of squared mid samples over count frames and the largest magnitude.
    AnalysisOutcome concludeAnalysis (double sumSquares, juce::int32 count, float peak) noexcept;

    // Frames in a run of this many seconds at a rate: the single-precision product, truncated, and
    // never less than one frame.
    juce::int32 runLength (double sampleRate, float seconds) noexcept;
} // namespace measurement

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

// The calibration run (4 s) and the input analysis (5 s): each is requested by a flag that the next
// block takes, measures the input as the host delivered it, and in the block where it ends writes its
// results into the published records and, through the deferred writes, into the parameters.
class CalibrationAnalysis
{
public:
    // writes sets the parameters of measurement::writtenParameterIDs, in that order.
    explicit CalibrationAnalysis (DeferredParameterWrites& writes) noexcept;

    // Ends any run without a result; a pending request and the last calibration result survive.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    // Ends a running analysis without a result; a running calibration goes on.
    void release() noexcept;

    // Any thread but the audio thread: drops the requests not yet taken, and has the next block end
    // a run in progress without a result, so that nothing a run concludes lands on values set after
    // this call. A block measuring at this moment may still end a run; this waits for it, so that
    // its results land before those values rather than over them.
    void cancel() noexcept;

    // Takes the requests and measures the first numChannels channels of the block; the audio is not
    // changed.
    void process (const juce::AudioBuffer<float>& block, int numChannels) noexcept;

    std::atomic<bool> calibrateRequested { false };
    std::atomic<bool> calibrating { false };
    std::atomic<float> calibrationProgress { 0.0f };
    CalibrationResult calibrationResult;

    std::atomic<bool> analyzeRequested { false };
    std::atomic<bool> analyzing { false };
    std::atomic<float> analysisProgress { 0.0f };
    InputAnalysisResult analysisResult;

private:
    void measure (const juce::AudioBuffer<float>& block, int numChannels) noexcept;
    void endRuns() noexcept;

    void finishCalibration() noexcept;
    void finishAnalysis() noexcept;

    DeferredParameterWrites& measurementWrites;
    double sampleRate = 44100.0;
    std::atomic<bool> cancelRequested { false };
    // Set while a block measures: between taking a cancel and writing a run's results.
    std::atomic<bool> measuring { false };

    juce::int32 calibrationTotalSamples = 0;
    juce::int32 calibrationSamplesLeft = 0;
    float calibrationPeak = 0.0f;
    double calibrationSumSquares = 0.0;
    juce::int32 calibrationCount = 0;
    float calibrationFloor = 1.0f;
    float calibrationEnvelope = 0.0f;

    juce::int32 analysisTotalSamples = 0;
    juce::int32 analysisSamplesLeft = 0;
    double analysisSumSquares = 0.0;
    juce::int32 analysisCount = 0;
    float analysisPeak = 0.0f;
};
