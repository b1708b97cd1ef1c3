#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace dsp
{
    // The chain's algorithmic reverb: a mono send through a pre-delay and four all-pass diffusers into
    // an eight-line feedback delay network (Hadamard feedback, a damping one-pole in every line), read
    // by two tap sets into a stereo pair that is saturated, low-cut, smoothed, widened and added to
    // the signal already in the block.
    class FdnReverb
    {
    public:
        static constexpr int numLines = 8;
        static constexpr int numDiffusers = 4;
        static constexpr float minFeedback = 0.05f, maxFeedback = 0.93f;
        static constexpr float minDecaySeconds = 0.3f, maxDecaySeconds = 8.0f;

        // The room size (0.6..1.8) scales every delay of the network.
        explicit FdnReverb (float roomSize = 1.0f) noexcept;

        // Sizes every buffer for the rate, the block size and the room size; allocates.
        void prepare (const juce::dsp::ProcessSpec& spec);

        // Clears the signal state; sizes, coefficients and targets stay.
        void reset() noexcept;

        struct Settings
        {
            float decaySeconds = 1.0f, preDelayMs = 0.0f, dampingHz = 6000.0f, lowCutHz = 100.0f;
        };

        // Moves the targets; once per block before process.
        void setParameters (const Settings& settings) noexcept;

        // Adds the reverb of the block's first two channels (channel 0 twice for a mono block) to them.
        void process (const juce::dsp::AudioBlock<float>& block, float wetAmount, float widthAmount) noexcept;

        // The feedback factor, before its limits, whose low-frequency decay time is decaySeconds with
        // the given damping coefficient, for the prepared rate and size.
        float feedbackForDecay (float decaySeconds, float dampingCoefficient) const noexcept;

        // The decay time that the largest feedback gives with the given damping coefficient: longer
        // settings are held at it.
        float longestDecaySeconds (float dampingCoefficient) const noexcept;

        float getSize() const noexcept { return size; }
        int getLineLength (int index) const noexcept { return lines[(size_t) index].length; }
        int getDiffuserLength (int index) const noexcept { return diffusers[(size_t) index].length; }
        int getPreDelayRingSize() const noexcept { return (int) preDelayBuffer.size(); }
        int getPreDelaySamples() const noexcept { return preDelaySamples; }
        float getFeedbackTarget() const noexcept { return feedbackTarget; }
        float getDampingTarget() const noexcept { return dampingTarget; }

    private:
        struct DelayLine
        {
            std::vector<float> buffer;
            int length = 8;
            int writeIndex = 0;
            float dampState = 0.0f;
        };

        struct Diffuser
        {
            std::vector<float> buffer;
            int length = 8;
            int writeIndex = 0;
            float gain = 0.65f;
        };

        // Longest stretch processed stage by stage; its scratch arrays live on the stack.
        static constexpr int maxRunLength = 64;

        // Samples until the first ring, line or diffuser wraps, and no more than the shortest line.
        int samplesBeforeWrap() const noexcept;

        // The loop length, in samples, that the heard decay follows, and the loop gain per pass
        // other than the feedback factor, both at low frequencies.
        double effectiveLoopLength (float dampingCoefficient) const noexcept;
        double fixedLoopGain (float dampingCoefficient) const noexcept;

        template <bool stereo>
        void processRun (float* left, float* right, int numSamples, float wetGoal, float widthGoal) noexcept;

        // Whether every glide but the send's has settled and there is no pre-delay: the state in which
        // processSteadyRun may take over.
        bool isSteady (float widthGoal) const noexcept;

        // processRun's arithmetic in the steady state, every stage of four samples at a time and the
        // last one to three samples of a run one by one. Only where the processor has four-lane float
        // vectors.
        template <bool stereo>
        void processSteadyRun (float* left, float* right, int numSamples, float wetGoal) noexcept;

        // Moves every write position on by a run's length.
        void advance (int numSamples) noexcept;

        double sampleRate = 44100.0;
        float size = 1.0f;
        std::array<DelayLine, numLines> lines;
        std::vector<float> preDelayBuffer;
        int preDelayWriteIndex = 0;
        float preDelayCurrent = 0.0f;
        int preDelaySamples = 0;
        float feedback = 0.6f, feedbackTarget = 0.6f;
        float damping = 0.2f, dampingTarget = 0.2f;
        float lowCut = 0.02f, lowCutTarget = 0.02f;
        float lowCutState[2] { 0.0f, 0.0f };
        float toneState[2] { 0.0f, 0.0f };
        std::array<Diffuser, numDiffusers> diffusers;
        float inputToneState = 0.0f;
        float wet = 0.0f;
        float width = 1.0f;

        // The decay and damping that feedbackTarget was last worked out for: the mapping runs only
        // when one of them moves.
        float mappedDecay = -1.0f, mappedDamping = -1.0f;

        // The damping and low-cut frequencies that dampingTarget and lowCutTarget were worked out for.
        float designedDampingHz = -1.0f, designedLowCutHz = -1.0f;
    };
} // namespace dsp
