#include "processor/dsp/FdnReverb.h"

#include "processor/dsp/FastMath.h"
#include "processor/dsp/Math.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

// The steady pass is written with four-lane vectors and the fast saturation.
#define LIVEMASTER_STEADY_RUNS (LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH)

namespace dsp
{
    namespace
    {
        constexpr float minSize = 0.6f, maxSize = 1.8f;
        constexpr int minLength = 8;
        constexpr float lineMilliseconds[FdnReverb::numLines] {
            31.0f, 37.0f, 43.0f, 47.0f, 53.0f, 59.0f, 67.0f, 73.0f
        };
        constexpr float diffuserSeconds[FdnReverb::numDiffusers] { 0.0041f, 0.0087f, 0.0139f, 0.0277f };
        constexpr float diffuserGains[FdnReverb::numDiffusers] { 0.54f, 0.58f, 0.52f, 0.62f };
        constexpr float preDelayRingSeconds = 0.2f;
        constexpr int preDelayRingHeadroom = 8;

        constexpr float startDampingHz = 6000.0f, startLowCutHz = 85.0f, startFeedback = 0.6f;
        constexpr float minDampingHz = 1200.0f, maxDampingHz = 18000.0f;
        constexpr float minLowCutHz = 20.0f, maxLowCutHz = 600.0f;

        // Per-sample glide factors of the smoothed settings.
        constexpr float preDelayGlide = 0.08f, feedbackGlide = 0.03f, dampingGlide = 0.04f, lowCutGlide = 0.05f;
        constexpr float sendGlide = 0.0028f;

        constexpr float inputToneCoeff = 0.34f;
        constexpr float networkInputGain = 0.98f;
        constexpr float loopLoss = 0.987f;
        constexpr float hadamardScale = 0.353553f;

        // The pairs of the natural-order Walsh-Hadamard transform's three stages of butterflies: they
        // give Sylvester's signs exactly, in 24 additions instead of 56.
        constexpr std::pair<int, int> hadamardButterflies[] { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 },
                                                              { 0, 2 }, { 1, 3 }, { 4, 6 }, { 5, 7 },
                                                              { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };
        constexpr float tapGains[FdnReverb::numLines] { 0.56f, -0.43f, 0.5f, -0.34f, 0.35f, -0.31f, 0.29f, -0.25f };
        constexpr float outputDrive = 1.04f, outputLevel = 0.91f;
        constexpr float outputToneCoeff = 0.16f;
        constexpr float widthCurve = 0.38f, maxWidthFactor = 1.36f;
        constexpr float silentSend = 0.0001f;

        // The decay setting is the reverberation time at this frequency: low enough that the damping
        // barely shortens it, and where the mapping makes up for what the damping does take.
        constexpr double decayReferenceHz = 200.0;

        // Share of the mean loop length that the heard decay follows (see feedbackForDecay).
        constexpr double heardLoopShare = 0.95;

        // Whether a glide's step, value += (goal - value) x glide, leaves the value as it is: then every
        // later step does too.
        bool isSettled (float value, float goal, float glide) noexcept
        {
            return value + (goal - value) * glide == value;
        }

        float widthFactorOf (float amount) noexcept
        {
            return juce::jlimit (0.0f, maxWidthFactor, amount * (1.0f + widthCurve * amount));
        }

        // Limits v to lo..hi; a value that is not a number counts as lo.
        float limitOrLowest (float lo, float hi, float v) noexcept
        {
            return v >= lo ? (v <= hi ? v : hi) : lo;
        }
    } // namespace

    FdnReverb::FdnReverb (float roomSize) noexcept
        : size (limitOrLowest (minSize, maxSize, roomSize))
    {
    }

    void FdnReverb::prepare (const juce::dsp::ProcessSpec& spec)
    {
        const auto fs = std::isfinite (spec.sampleRate) ? juce::jmax (spec.sampleRate, 1.0) : 44100.0;
        const auto fsFloat = (float) fs;
        const auto maximumBlockSize = (int) spec.maximumBlockSize;

        sampleRate = fs;

        preDelayBuffer.assign ((size_t) juce::jmax (1, juce::roundToInt (fsFloat * preDelayRingSeconds)
                                                           + juce::jmax (0, maximumBlockSize) + preDelayRingHeadroom),
                               0.0f);
        preDelayWriteIndex = 0;

        for (size_t k = 0; k < lines.size(); ++k)
        {
            auto& line = lines[k];
            line.length = juce::jmax (minLength, juce::roundToInt (fsFloat * lineMilliseconds[k] * 0.001f * size));
            line.buffer.assign ((size_t) line.length, 0.0f);
            line.writeIndex = 0;
            line.dampState = 0.0f;
        }

        for (size_t k = 0; k < diffusers.size(); ++k)
        {
            auto& diffuser = diffusers[k];
            diffuser.gain = diffuserGains[k];
            diffuser.length = juce::jmax (minLength, juce::roundToInt (fsFloat * diffuserSeconds[k] * size));
            diffuser.buffer.assign ((size_t) diffuser.length, 0.0f);
            diffuser.writeIndex = 0;
        }

        const auto dt = (float) (1.0 / fs);
        preDelayCurrent = 0.0f;
        preDelaySamples = 0;
        feedback = feedbackTarget = startFeedback;
        damping = dampingTarget = onePoleCoefficientForPeriod (dt, startDampingHz);
        lowCut = lowCutTarget = onePoleCoefficientForPeriod (dt, startLowCutHz);
        lowCutState[0] = lowCutState[1] = 0.0f;
        toneState[0] = toneState[1] = 0.0f;
        inputToneState = 0.0f;
        wet = 0.0f;
        width = 1.0f;
        mappedDecay = mappedDamping = -1.0f;
        designedDampingHz = designedLowCutHz = -1.0f;
    }

    void FdnReverb::reset() noexcept
    {
        std::fill (preDelayBuffer.begin(), preDelayBuffer.end(), 0.0f);
        preDelayWriteIndex = 0;

        for (auto& line : lines)
        {
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
            line.writeIndex = 0;
            line.dampState = 0.0f;
        }

        for (auto& diffuser : diffusers)
        {
            std::fill (diffuser.buffer.begin(), diffuser.buffer.end(), 0.0f);
            diffuser.writeIndex = 0;
        }

        lowCutState[0] = lowCutState[1] = 0.0f;
        toneState[0] = toneState[1] = 0.0f;
        inputToneState = 0.0f;
        wet = 0.0f;
        width = 1.0f;
    }

    // Each pass through a line multiplies the signal by the loop gain
    //     G = feedback x 0.987 x (0.353553 sqrt 8) x |D|,
    // where the Hadamard mix scaled by 0.353553 is orthogonal to within 1e-6 and |D| is the damping
    // one-pole's magnitude at the reference frequency, and delays it by the line's length plus the
    // one-pole's low-frequency group delay (1 - a)/a. The mix spreads each line's output over all eight,
    // so the energy stored in the network falls by G^2 per pass through a line of the mean length L;
    // a decay of 60 dB in T60 seconds then needs G = 10^(-3 L / (T60 fs)).
    //
    // What the taps hear decays a little faster than that. Measured on the network alone, the energy
    // stored in the lines follows the mean length, but a short line's output decays faster than a long
    // one's and the taps weigh the lines unequally: the energy of both tap outputs decays as if the
    // loops were 0.95 of their mean length (within about 2 % in octaves from 100 Hz to 2 kHz, both
    // sizes, decays of 1.6 to 8 s). The mapping uses that effective length.
    //
    // The feedback limit of 0.93 caps the decay, at any rate: for the live size 0.84 at about 3.3 s
    // with the damping at 12 kHz, 3.26 s at 5.5 kHz and 2.95 s at 1.5 kHz; for the flavour size 1.56
    // at about 6.1 s with 9.8 kHz, 5.95 s at 3.35 kHz and 5.2 s at 1.2 kHz. Longer settings are held
    // there. The lower limit of 0.05 would bind only below 0.1 s (0.84) or 0.18 s (1.56), under the
    // shortest setting. Short settings meet another floor: the last input diffuser (gain 0.62) rings
    // for about 0.34 s at size 0.84 and 0.62 s at 1.56 by itself, so the heard tail follows the
    // setting from about 0.5 s (0.84) and 0.9 s (1.56) up.
    float FdnReverb::feedbackForDecay (float decaySeconds, float dampingCoefficient) const noexcept
    {
        const auto decay = juce::jmax (1.0e-3, (double) decaySeconds);
        return (float) (std::pow (10.0, -3.0 * effectiveLoopLength (dampingCoefficient) / (decay * sampleRate))
                        / fixedLoopGain (dampingCoefficient));
    }

    float FdnReverb::longestDecaySeconds (float dampingCoefficient) const noexcept
    {
        const auto longestGain = (double) maxFeedback * fixedLoopGain (dampingCoefficient);
        return (float) (-3.0 * effectiveLoopLength (dampingCoefficient) / (sampleRate * std::log10 (longestGain)));
    }

    double FdnReverb::effectiveLoopLength (float dampingCoefficient) const noexcept
    {
        const auto a = (double) juce::jlimit (1.0e-6f, 1.0f, dampingCoefficient);
        double meanLength = 0.0;

        for (const auto& line : lines)
            meanLength += (double) line.length;

        return heardLoopShare * (meanLength / (double) numLines + (1.0 - a) / a);
    }

    double FdnReverb::fixedLoopGain (float dampingCoefficient) const noexcept
    {
        const auto a = (double) juce::jlimit (1.0e-6f, 1.0f, dampingCoefficient);
        const auto pole = 1.0 - a;
        const auto omega = juce::MathConstants<double>::twoPi * decayReferenceHz / sampleRate;
        const auto dampingMagnitude = a / std::sqrt (1.0 - 2.0 * pole * std::cos (omega) + pole * pole);
        return (double) loopLoss * (double) hadamardScale * std::sqrt (8.0) * dampingMagnitude;
    }

    void FdnReverb::setParameters (const Settings& settings) noexcept
    {
        const auto dt = (float) (1.0 / sampleRate);
        const auto decay = limitOrLowest (minDecaySeconds, maxDecaySeconds, settings.decaySeconds);

        const auto dampingHz = limitOrLowest (minDampingHz, maxDampingHz, settings.dampingHz);
        const auto lowCutHz = limitOrLowest (minLowCutHz, maxLowCutHz, settings.lowCutHz);

        // Each coefficient is an exponential; blocks mostly bring the frequencies they had.
        if (dampingHz != designedDampingHz)
        {
            dampingTarget = onePoleCoefficientForPeriod (dt, dampingHz);
            designedDampingHz = dampingHz;
        }

        if (lowCutHz != designedLowCutHz)
        {
            lowCutTarget = onePoleCoefficientForPeriod (dt, lowCutHz);
            designedLowCutHz = lowCutHz;
        }

        if (decay != mappedDecay || dampingTarget != mappedDamping)
        {
            feedbackTarget = juce::jlimit (minFeedback, maxFeedback, feedbackForDecay (decay, dampingTarget));
            mappedDecay = decay;
            mappedDamping = dampingTarget;
        }

        const auto longestPreDelay = (float) juce::jmax (0, getPreDelayRingSize() - 1);
        preDelaySamples =
            juce::roundToInt (limitOrLowest (0.0f, longestPreDelay, settings.preDelayMs * 0.001f * (float) sampleRate));
    }

    int FdnReverb::samplesBeforeWrap() const noexcept
    {
        auto n = getPreDelayRingSize() - preDelayWriteIndex;

        for (const auto& line : lines)
            n = juce::jmin (n, line.length - line.writeIndex, line.length);

        for (const auto& diffuser : diffusers)
            n = juce::jmin (n, diffuser.length - diffuser.writeIndex);

        return n;
    }

    void FdnReverb::process (const juce::dsp::AudioBlock<float>& block, float wetAmount, float widthAmount) noexcept
    {
        const auto wetGoal = limitOrLowest (0.0f, 1.0f, wetAmount);
        const auto widthGoal = limitOrLowest (0.0f, 1.0f, widthAmount);

        if (wetGoal <= silentSend && wet <= silentSend)
            return;

        const auto numChannels = block.getNumChannels();
        const auto numSamples = (int) block.getNumSamples();

        if (numChannels == 0 || preDelayBuffer.empty())
            return;

        juce::ScopedNoDenormals noDenormals;
        auto* left = block.getChannelPointer (0);
        auto* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

        for (int start = 0; start < numSamples;)
        {
            const auto n = juce::jmin (numSamples - start, maxRunLength, samplesBeforeWrap());

#if LIVEMASTER_STEADY_RUNS
            if (isSteady (widthGoal))
            {
                if (right != nullptr)
                    processSteadyRun<true> (left + start, right + start, n, wetGoal);
                else
                    processSteadyRun<false> (left + start, nullptr, n, wetGoal);

                start += n;
                continue;
            }
#endif

            if (right != nullptr)
                processRun<true> (left + start, right + start, n, wetGoal, widthGoal);
            else
                processRun<false> (left + start, nullptr, n, wetGoal, widthGoal);

            start += n;
        }
    }

    // A run is no longer than the shortest line, so every line sample it reads was written before it
    // began and nothing it writes is read within it. That lets it go stage by stage over the whole run
    // (network input, damped line outputs, mix and taps, saturation, output), and the mix, the taps and
    // the saturation, free of any recursion, vectorise across the run's samples.
    template <bool stereo>
    void FdnReverb::processRun (float* left, float* right, int numSamples, float wetGoal, float widthGoal) noexcept
    {
        float input[maxRunLength], loopGains[maxRunLength];
        float outputs[numLines][maxRunLength], written[numLines][maxRunLength];
        float taps[2][maxRunLength];

        // The pre-delay and the input tone, beside each line's output through its damping one-pole
        // (read where it is about to be written): the two recursions are independent and fill each
        // other's waits. The diffusers follow over the whole run.
        {
            auto* const ring = preDelayBuffer.data();
            const auto ringSize = getPreDelayRingSize();
            const auto noPreDelay = preDelaySamples == 0 && preDelayCurrent == 0.0f;
            const auto preDelayGoal = (float) preDelaySamples;
            auto preDelay = preDelayCurrent, inputTone = inputToneState;

            const float* lineAt[numLines];
            float dampStates[numLines];

            for (size_t k = 0; k < lines.size(); ++k)
            {
                lineAt[k] = lines[k].buffer.data() + lines[k].writeIndex;
                dampStates[k] = lines[k].dampState;
            }

            auto loopDamping = damping, loopFeedback = feedback;
            const auto feedbackGoal = feedbackTarget, dampingGoal = dampingTarget;

            const auto run = [&] (auto settled, auto delayed)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    // One non-finite sample would circulate in the network for good.
                    const auto inLeft = left[i];
                    const auto mono = (inLeft + (stereo ? right[i] : inLeft)) * 0.5f;
                    const auto writeIndex = preDelayWriteIndex + i;
                    auto x = std::isfinite (mono) ? mono : 0.0f;
                    ring[writeIndex] = x;

                    // Without a pre-delay the glide stays at zero and the ring gives back what was
                    // just written.
                    if constexpr (decltype (delayed)::value)
                    {
                        preDelay += (preDelayGoal - preDelay) * preDelayGlide;

                        // The read position writeIndex - preDelay, with the whole samples counted apart
                        // from the fraction: as one float, a delay of thousands of samples keeps only a
                        // few bits of its fraction.
                        const auto wholeDelay = std::floor (preDelay);
                        const auto delayFraction = preDelay - wholeDelay;
                        const auto behind = delayFraction > 0.0f;
                        auto i0 = writeIndex - (int) wholeDelay - (behind ? 1 : 0);
                        i0 = i0 < 0 ? i0 + ringSize : i0;
                        const auto i1 = i0 + 1 == ringSize ? 0 : i0 + 1;
                        const auto fraction = behind ? 1.0f - delayFraction : 0.0f;
                        x = ring[i0] + (ring[i1] - ring[i0]) * fraction;
                    }

                    inputTone += (x - inputTone) * inputToneCoeff;
                    input[i] = inputTone;

                    if constexpr (! decltype (settled)::value)
                    {
                        loopFeedback += (feedbackGoal - loopFeedback) * feedbackGlide;
                        loopDamping += (dampingGoal - loopDamping) * dampingGlide;
                    }

                    loopGains[i] = loopFeedback * loopLoss * hadamardScale;

                    for (int k = 0; k < numLines; ++k)
                    {
                        dampStates[k] += (lineAt[k][i] - dampStates[k]) * loopDamping;
                        outputs[k][i] = dampStates[k];
                    }
                }
            };

            // Glides that a step no longer moves stay where they are for good: they are left out.
            const auto settled = isSettled (loopFeedback, feedbackGoal, feedbackGlide)
                                 && isSettled (loopDamping, dampingGoal, dampingGlide);

            if (noPreDelay)
                settled ? run (std::true_type {}, std::false_type {}) : run (std::false_type {}, std::false_type {});
            else
                settled ? run (std::true_type {}, std::true_type {}) : run (std::false_type {}, std::true_type {});

            preDelayCurrent = preDelay;
            inputToneState = inputTone;

            for (size_t k = 0; k < lines.size(); ++k)
                lines[k].dampState = dampStates[k];

            damping = loopDamping;
            feedback = loopFeedback;
        }

        // The four diffusers. A run is no longer than any of them from its write position on, so each
        // sample reads and writes its own cells and the run's samples go through side by side.
        {
            float* diffuserAt[numDiffusers];
            float diffuserGains[numDiffusers];

            for (size_t k = 0; k < diffusers.size(); ++k)
            {
                diffuserAt[k] = diffusers[k].buffer.data() + diffusers[k].writeIndex;
                diffuserGains[k] = diffusers[k].gain;
            }

            int i = 0;

#if LIVEMASTER_SSE2
            for (; i + 4 <= numSamples; i += 4)
            {
                auto x = _mm_loadu_ps (input + i);

                for (int k = 0; k < numDiffusers; ++k)
                {
                    const auto gain = _mm_set1_ps (diffuserGains[k]);
                    const auto delayed = _mm_loadu_ps (diffuserAt[k] + i);
                    _mm_storeu_ps (diffuserAt[k] + i, _mm_add_ps (x, _mm_mul_ps (gain, delayed)));
                    x = _mm_sub_ps (delayed, _mm_mul_ps (gain, x));
                }

                _mm_storeu_ps (input + i, _mm_mul_ps (x, _mm_set1_ps (networkInputGain)));
            }
#endif

            for (; i < numSamples; ++i)
            {
                auto x = input[i];

                for (int k = 0; k < numDiffusers; ++k)
                {
                    auto& cell = diffuserAt[k][i];
                    const auto delayed = cell;
                    cell = x + diffuserGains[k] * delayed;
                    x = delayed - diffuserGains[k] * x;
                }

                input[i] = x * networkInputGain;
            }
        }

        // The Hadamard mix and the two tap sets.
        for (int i = 0; i < numSamples; ++i)
        {
            float x[numLines];

            for (int k = 0; k < numLines; ++k)
                x[k] = outputs[k][i];

            for (const auto& [a, b] : hadamardButterflies)
            {
                const auto sum = x[a] + x[b];
                x[b] = x[a] - x[b];
                x[a] = sum;
            }

            float tapLeft = 0.0f, tapRight = 0.0f;

            for (int k = 0; k < numLines; ++k)
            {
                written[k][i] = input[i] + loopGains[i] * x[k];
                tapLeft += tapGains[k] * outputs[k][i];
                tapRight += tapGains[numLines - 1 - k] * outputs[k][i];
            }

            taps[0][i] = tapLeft;
            taps[1][i] = tapRight;
        }

        for (size_t k = 0; k < lines.size(); ++k)
            std::copy (written[k], written[k] + numSamples, lines[k].buffer.data() + lines[k].writeIndex);

        for (auto& channel : taps)
            for (int i = 0; i < numSamples; ++i)
                channel[i] = outputLevel * fastTanh (outputDrive * channel[i]);

        // Low-cut, output smoothing and width, added to the block.
        {
            auto cut = lowCut, send = wet, spread = width;
            const auto cutGoal = lowCutTarget;
            float cutStates[2] { lowCutState[0], lowCutState[1] };
            float tones[2] { toneState[0], toneState[1] };

            const auto run = [&] (auto settled)
            {
                auto widthFactor = widthFactorOf (spread);

                for (int i = 0; i < numSamples; ++i)
                {
                    if constexpr (! decltype (settled)::value)
                        cut += (cutGoal - cut) * lowCutGlide;

                    send += (wetGoal - send) * sendGlide;

                    if constexpr (! decltype (settled)::value)
                    {
                        spread += (widthGoal - spread) * sendGlide;
                        widthFactor = widthFactorOf (spread);
                    }

                    for (int c = 0; c < 2; ++c)
                    {
                        const auto y = taps[c][i];
                        cutStates[c] += (y - cutStates[c]) * cut;
                        tones[c] += (y - cutStates[c] - tones[c]) * outputToneCoeff;
                    }

                    const auto mid = (tones[0] + tones[1]) * 0.5f;
                    const auto side = (tones[0] - tones[1]) * 0.5f * widthFactor;

                    left[i] += (mid + side) * send;

                    if constexpr (stereo)
                        right[i] += (mid - side) * send;
                }
            };

            // The send follows the ducking and moves in every block; the low-cut and the width settle.
            if (isSettled (cut, cutGoal, lowCutGlide) && isSettled (spread, widthGoal, sendGlide))
                run (std::true_type {});
            else
                run (std::false_type {});

            lowCut = cut;
            wet = send;
            width = spread;

            for (int c = 0; c < 2; ++c)
            {
                lowCutState[c] = cutStates[c];
                toneState[c] = tones[c];
            }
        }

        advance (numSamples);
    }

    void FdnReverb::advance (int numSamples) noexcept
    {
        const auto next = [numSamples] (int index, int length)
        { return index + numSamples == length ? 0 : index + numSamples; };

        preDelayWriteIndex = next (preDelayWriteIndex, getPreDelayRingSize());

        for (auto& line : lines)
            line.writeIndex = next (line.writeIndex, line.length);

        for (auto& diffuser : diffusers)
            diffuser.writeIndex = next (diffuser.writeIndex, diffuser.length);
    }

    bool FdnReverb::isSteady (float widthGoal) const noexcept
    {
        return preDelaySamples == 0 && preDelayCurrent == 0.0f && isSettled (feedback, feedbackTarget, feedbackGlide)
               && isSettled (damping, dampingTarget, dampingGlide) && isSettled (lowCut, lowCutTarget, lowCutGlide)
               && isSettled (width, widthGoal, sendGlide);
    }

#if LIVEMASTER_STEADY_RUNS
    // Once the glides have settled no coefficient but the send moves within a run, so one pass per four
    // samples takes every stage: the input tone, the diffusers, the damping one-poles (lines 0-3 and
    // 4-7 in two vectors, one lane per line, the line samples turned into that layout and back), the
    // mix, the taps and the saturation, and the output's recursions of the four samples before (both
    // channels in one vector). The three recursions (input tone, damping, output) are independent
    // chains that fill each other's waits. Every value goes through the same operations in the same
    // order as in processRun.
    template <bool stereo>
    void FdnReverb::processSteadyRun (float* left, float* right, int numSamples, float wetGoal) noexcept
    {
        auto* const ring = preDelayBuffer.data() + preDelayWriteIndex;
        float* lineAt[numLines];
        float* diffuserAt[numDiffusers];
        __m128 diffuserGain[numDiffusers];

        for (size_t k = 0; k < lines.size(); ++k)
            lineAt[k] = lines[k].buffer.data() + lines[k].writeIndex;

        for (size_t k = 0; k < diffusers.size(); ++k)
        {
            diffuserAt[k] = diffusers[k].buffer.data() + diffusers[k].writeIndex;
            diffuserGain[k] = _mm_set1_ps (diffusers[k].gain);
        }

        auto dampLow = _mm_setr_ps (lines[0].dampState, lines[1].dampState, lines[2].dampState, lines[3].dampState);
        auto dampHigh = _mm_setr_ps (lines[4].dampState, lines[5].dampState, lines[6].dampState, lines[7].dampState);
        const auto dampingFactor = _mm_set1_ps (damping);
        const auto loopGain = _mm_set1_ps (feedback * loopLoss * hadamardScale);
        const auto inputGain = _mm_set1_ps (networkInputGain);
        const auto drive = _mm_set1_ps (outputDrive), level = _mm_set1_ps (outputLevel);

        auto inputTone = inputToneState, send = wet;
        // The low-cut and smoothing of both channels in one vector, left in lane 0 and right in lane 1.
        const auto cutFactor = _mm_set1_ps (lowCut), toneFactor = _mm_set1_ps (outputToneCoeff);
        const auto half = _mm_set1_ps (0.5f), widthFactor = _mm_set1_ps (widthFactorOf (width));
        auto cutState = _mm_setr_ps (lowCutState[0], lowCutState[1], 0.0f, 0.0f);
        auto tone = _mm_setr_ps (toneState[0], toneState[1], 0.0f, 0.0f);

        // The saturated taps of the last four samples, and their low-cut, smoothing and width, added to
        // the block at the given position.
        __m128 saturated[2];

        // One sample's saturated pair (left, right in the low lanes) through them.
        const auto outputOne = [&] (__m128 y, int at)
        {
            send += (wetGoal - send) * sendGlide;

            cutState = _mm_add_ps (cutState, _mm_mul_ps (_mm_sub_ps (y, cutState), cutFactor));
            tone = _mm_add_ps (tone, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (y, cutState), tone), toneFactor));

            const auto swapped = _mm_shuffle_ps (tone, tone, _MM_SHUFFLE (2, 3, 0, 1));
            const auto mid = _mm_cvtss_f32 (_mm_mul_ps (_mm_add_ps (tone, swapped), half));
            const auto side = _mm_cvtss_f32 (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (tone, swapped), half), widthFactor));

            left[at] += (mid + side) * send;

            if constexpr (stereo)
                right[at] += (mid - side) * send;
        };

        const auto outputFour = [&] (int at)
        {
            const auto early = _mm_unpacklo_ps (saturated[0], saturated[1]);
            const auto late = _mm_unpackhi_ps (saturated[0], saturated[1]);
            outputOne (early, at);
            outputOne (_mm_movehl_ps (early, early), at + 1);
            outputOne (late, at + 2);
            outputOne (_mm_movehl_ps (late, late), at + 3);
        };

        const auto groupedSamples = numSamples & ~3;

        for (int i = 0; i < groupedSamples; i += 4)
        {
            float input[4];

            for (int j = 0; j < 4; ++j)
            {
                // One non-finite sample would circulate in the network for good.
                const auto inLeft = left[i + j];
                const auto mono = (inLeft + (stereo ? right[i + j] : inLeft)) * 0.5f;
                const auto x = std::isfinite (mono) ? mono : 0.0f;
                ring[i + j] = x;
                inputTone += (x - inputTone) * inputToneCoeff;
                input[j] = inputTone;
            }

            // Built from the four values rather than loaded: a load across four separate stores stalls.
            auto networkInput = _mm_setr_ps (input[0], input[1], input[2], input[3]);

            for (int k = 0; k < numDiffusers; ++k)
            {
                const auto delayed = _mm_loadu_ps (diffuserAt[k] + i);
                _mm_storeu_ps (diffuserAt[k] + i, _mm_add_ps (networkInput, _mm_mul_ps (diffuserGain[k], delayed)));
                networkInput = _mm_sub_ps (delayed, _mm_mul_ps (diffuserGain[k], networkInput));
            }

            networkInput = _mm_mul_ps (networkInput, inputGain);

            // Each line's four samples, read where they are about to be written, through its one-pole.
            __m128 outputs[numLines];

            for (int k = 0; k < numLines; ++k)
                outputs[k] = _mm_loadu_ps (lineAt[k] + i);

            _MM_TRANSPOSE4_PS (outputs[0], outputs[1], outputs[2], outputs[3]);
            _MM_TRANSPOSE4_PS (outputs[4], outputs[5], outputs[6], outputs[7]);

            for (int j = 0; j < 4; ++j)
            {
                dampLow = _mm_add_ps (dampLow, _mm_mul_ps (_mm_sub_ps (outputs[j], dampLow), dampingFactor));
                dampHigh = _mm_add_ps (dampHigh, _mm_mul_ps (_mm_sub_ps (outputs[4 + j], dampHigh), dampingFactor));
                outputs[j] = dampLow;
                outputs[4 + j] = dampHigh;
            }

            _MM_TRANSPOSE4_PS (outputs[0], outputs[1], outputs[2], outputs[3]);
            _MM_TRANSPOSE4_PS (outputs[4], outputs[5], outputs[6], outputs[7]);

            // The output of the four samples before: its recursions then run beside this pass's instead
            // of waiting for the saturation.
            if (i > 0)
                outputFour (i - 4);

            __m128 mixed[numLines];
            std::copy (std::begin (outputs), std::end (outputs), mixed);

            for (const auto& [a, b] : hadamardButterflies)
            {
                const auto sum = _mm_add_ps (mixed[a], mixed[b]);
                mixed[b] = _mm_sub_ps (mixed[a], mixed[b]);
                mixed[a] = sum;
            }

            auto tapLeft = _mm_setzero_ps(), tapRight = _mm_setzero_ps();

            for (int k = 0; k < numLines; ++k)
            {
                _mm_storeu_ps (lineAt[k] + i, _mm_add_ps (networkInput, _mm_mul_ps (loopGain, mixed[k])));
                tapLeft = _mm_add_ps (tapLeft, _mm_mul_ps (_mm_set1_ps (tapGains[k]), outputs[k]));
                tapRight = _mm_add_ps (tapRight, _mm_mul_ps (_mm_set1_ps (tapGains[numLines - 1 - k]), outputs[k]));
            }

            saturated[0] = _mm_mul_ps (level, detail::rationalTanhFour (_mm_mul_ps (drive, tapLeft)));
            saturated[1] = _mm_mul_ps (level, detail::rationalTanhFour (_mm_mul_ps (drive, tapRight)));
        }

        if (groupedSamples > 0)
            outputFour (groupedSamples - 4);

        float dampStates[numLines];
        _mm_storeu_ps (dampStates, dampLow);
        _mm_storeu_ps (dampStates + 4, dampHigh);

        // The last samples of a run that does not fill four, one at a time: the general pass would
        // compute the same, but its fixed cost per run outweighs a few samples (about 4 % of the
        // reverbs' work at 128-sample blocks).
        for (int i = groupedSamples; i < numSamples; ++i)
        {
            const auto inLeft = left[i];
            const auto mono = (inLeft + (stereo ? right[i] : inLeft)) * 0.5f;
            const auto x = std::isfinite (mono) ? mono : 0.0f;
            ring[i] = x;
            inputTone += (x - inputTone) * inputToneCoeff;
            auto networkInput = inputTone;

            for (size_t k = 0; k < diffusers.size(); ++k)
            {
                auto& cell = diffuserAt[k][i];
                const auto delayed = cell;
                cell = networkInput + diffusers[k].gain * delayed;
                networkInput = delayed - diffusers[k].gain * networkInput;
            }

            networkInput = networkInput * networkInputGain;

            float outputs[numLines], mixed[numLines];

            for (int k = 0; k < numLines; ++k)
            {
                dampStates[k] += (lineAt[k][i] - dampStates[k]) * damping;
                outputs[k] = mixed[k] = dampStates[k];
            }

            for (const auto& [a, b] : hadamardButterflies)
            {
                const auto sum = mixed[a] + mixed[b];
                mixed[b] = mixed[a] - mixed[b];
                mixed[a] = sum;
            }

            const auto gain = feedback * loopLoss * hadamardScale;
            float tapLeft = 0.0f, tapRight = 0.0f;

            for (int k = 0; k < numLines; ++k)
            {
                lineAt[k][i] = networkInput + gain * mixed[k];
                tapLeft += tapGains[k] * outputs[k];
                tapRight += tapGains[numLines - 1 - k] * outputs[k];
            }

            outputOne (_mm_setr_ps (outputLevel * fastTanh (outputDrive * tapLeft),
                                    outputLevel * fastTanh (outputDrive * tapRight), 0.0f, 0.0f),
                       i);
        }

        for (size_t k = 0; k < lines.size(); ++k)
            lines[k].dampState = dampStates[k];

        inputToneState = inputTone;
        wet = send;

        float cutStates[4], tones[4];
        _mm_storeu_ps (cutStates, cutState);
        _mm_storeu_ps (tones, tone);

        for (int c = 0; c < 2; ++c)
        {
            lowCutState[c] = cutStates[c];
            toneState[c] = tones[c];
        }

        advance (numSamples);
    }
#endif
} // namespace dsp
