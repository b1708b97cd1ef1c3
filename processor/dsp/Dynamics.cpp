/*
 * Implements a compressor, a two-stage limiter and an RMS noise gate, each working in place on the
 * leading channels of a block. The compressor follows each channel's rectified level with a
 * one-pole envelope whose coefficient switches between attack and release, and scales samples
 * above the threshold by a power of envelope over threshold. The limiter holds a fixed 4:1 first
 * stage, a 1000:1 second stage at the user's threshold, and a smoothed makeup gain that
 * applyOutputVolume applies before clipping to ±1. The gate smooths squared input into an RMS
 * level, smooths that again with its own attack and release, and turns down samples whose level is
 * not above the threshold. Coefficients depend on the sample rate, so prepare sets them for the
 * rate in use.
 */
#include "processor/dsp/Dynamics.h"

#include "processor/dsp/StereoLanes.h"

namespace dsp
{
    namespace
    {
        constexpr float firstStageThresholdDb = -10.0f, firstStageRatio = 4.0f;
        constexpr float firstStageAttackMs = 2.0f, firstStageReleaseMs = 200.0f;
        // The second stage's 0.001 ms attack is not below the cut-off in ballisticsCoefficient,
        // but at 48 kHz it gives exp(−130.9), far below the smallest float, so the coefficient
        // comes out 0 and the envelope jumps straight to each louder sample.
        constexpr float secondStageRatio = 1000.0f, secondStageAttackMs = 0.001f;
        // At 48 kHz a change of makeup gain glides over 48 samples.
        constexpr double outputVolumeRampSeconds = 0.001;

        // The framework's ballistics: the one-pole coefficient for a time in ms, 0 (no smoothing) below
        // a microsecond.
        float ballisticsCoefficient (double sampleRate, float timeMs) noexcept
        {
            const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
            // At 48 kHz and 200 ms this is exp(−0.000654) ≈ 0.99935, so the envelope closes about
            // 0.065 % of its gap to the input each sample.
            return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
        }

        // One compressor or limiter over the first two channels of a block.
        template <typename Processor>
        void processAlone (Processor& processor, const juce::dsp::ProcessContextReplacing<float>& context) noexcept
        {
            auto& block = context.getOutputBlock();
            // Channels beyond Compressor::maxChannels are not passed on, so they come out as they
            // went in.
            const auto numChannels = juce::jmin ((int) block.getNumChannels(), Compressor::maxChannels);
            float* channels[Compressor::maxChannels] {};

            for (int c = 0; c < numChannels; ++c)
                channels[c] = block.getChannelPointer ((size_t) c);

            // The processor is handed over as a group of one; the zero-initialised pointer array
            // leaves any unused slots null.
            Processor::template processSideBySide<1> ({ &processor }, { channels }, numChannels,
                                                      (int) block.getNumSamples());
        }
    } // namespace

    Compressor::Compressor() noexcept
    {
        // Set here from the default rate and times so that processing before prepare still has
        // valid coefficients.
        attackCoefficient = ballisticsCoefficient (sampleRate, attackMs);
        releaseCoefficient = ballisticsCoefficient (sampleRate, releaseMs);
    }

    void Compressor::setThreshold (float newThresholdDb) noexcept
    {
        // An unchanged value returns early, so repeated calls with the same setting skip the
        // decibel conversion.
        if (newThresholdDb == thresholdDb)
            return;

        thresholdDb = newThresholdDb;
        // −10 dB gives threshold ≈ 0.3162 and thresholdInverse ≈ 3.162.
        threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
        thresholdInverse = 1.0f / threshold;
    }

    void Compressor::setRatio (float newRatio) noexcept
    {
        jassert (newRatio >= 1.0f);

        if (newRatio == ratio)
            return;

        ratio = newRatio;
        ratioInverse = 1.0f / ratio;
    }

    void Compressor::setAttack (float newAttackMs) noexcept
    {
        if (newAttackMs == attackMs)
            return;

        attackMs = newAttackMs;
        attackCoefficient = ballisticsCoefficient (sampleRate, attackMs);
    }

    void Compressor::setRelease (float newReleaseMs) noexcept
    {
        if (newReleaseMs == releaseMs)
            return;

        releaseMs = newReleaseMs;
        releaseCoefficient = ballisticsCoefficient (sampleRate, releaseMs);
    }

    void Compressor::prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        jassert (spec.sampleRate > 0.0);
        jassert (spec.numChannels > 0 && spec.numChannels <= (juce::uint32) maxChannels);

        sampleRate = spec.sampleRate;
        attackCoefficient = ballisticsCoefficient (sampleRate, attackMs);
        releaseCoefficient = ballisticsCoefficient (sampleRate, releaseMs);
        // Envelopes are cleared so that a level measured at the old rate does not carry over.
        reset();
    }

    void Compressor::reset() noexcept
    {
        envelopes.fill (0.0f);
    }

    float Compressor::processSample (int channel, float x) noexcept
    {
        auto& envelope = envelopes[(size_t) channel];
        const auto input = std::abs (x);
        const auto cte = input > envelope ? attackCoefficient : releaseCoefficient;
        // The envelope moves toward |x| by (1 − cte) of the gap each sample, with the attack
        // coefficient while the input is louder than the envelope.
        envelope = input + cte * (envelope - input);

        // Above threshold the gain is (envelope / threshold)^(1/ratio − 1): with ratio 4, a −10 dB
        // threshold and an envelope of 1.0, the gain is 3.162^−0.75 ≈ 0.422, so 10 dB over comes
        // out 2.5 dB over.
        const auto gain = envelope < threshold ? 1.0f : fastPow (envelope * thresholdInverse, ratioInverse - 1.0f);
        return gain * x;
    }

    void Compressor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        processAlone (*this, context);
    }

    //==============================================================================
    void Limiter::setThreshold (float newThresholdDb) noexcept
    {
        thresholdDb = newThresholdDb;
        // Every setter goes through update, which resends all stage settings; the compressor
        // setters skip unchanged values, so only what changed is recomputed, while the makeup
        // target is set again each time.
        update();
    }

    void Limiter::setRelease (float newReleaseMs) noexcept
    {
        releaseMs = newReleaseMs;
        update();
    }

    void Limiter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        firstStage.prepare (spec);
        secondStage.prepare (spec);
        // update runs before reset so that resetting the output volume starts its gain at the new
        // makeup target.
        update();
        reset();
    }

    void Limiter::reset() noexcept
    {
        firstStage.reset();
        secondStage.reset();
        outputVolume.reset (sampleRate, outputVolumeRampSeconds);
    }

    void Limiter::update() noexcept
    {
        firstStage.setThreshold (firstStageThresholdDb);
        firstStage.setRatio (firstStageRatio);
        firstStage.setAttack (firstStageAttackMs);
        firstStage.setRelease (firstStageReleaseMs);

        secondStage.setThreshold (thresholdDb);
        secondStage.setRatio (secondStageRatio);
        secondStage.setAttack (secondStageAttackMs);
        secondStage.setRelease (releaseMs);

        // The makeup restores the first stage's reduction at full scale and lifts the ceiling to 0 dBFS.
        const auto ratioInverse = 1.0f / firstStageRatio;
        // 10^(7.5 / 40) ≈ 1.540; with a threshold of −6 dB the next factor is ≈ 1.995, so the
        // target is ≈ 3.07.
        auto gain = (float) std::pow (10.0, 10.0 * (1.0 - ratioInverse) / 40.0);
        gain *= juce::Decibels::decibelsToGain (-thresholdDb, -100.0f);
        outputVolume.setTargetValue (gain);
    }

    void Limiter::applyOutputVolume (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (! outputVolume.isSmoothing())
        {
            // Not smoothing, one vector multiply per channel with the settled gain is enough.
            const auto gain = outputVolume.getTargetValue();

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // While the gain glides, one step is taken per frame and shared by every channel,
                // so all channels follow the same ramp.
                const auto gain = outputVolume.getNextValue();

                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] *= gain;
            }
        }

        // The clip comes after the gain, so nothing leaves beyond ±1 whatever the makeup.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clip (channels[c], channels[c], -1.0f, 1.0f, numSamples);
    }

    void Limiter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        processAlone (*this, context);
    }

    //==============================================================================
    namespace
    {
        // The gate's RMS level: no attack, 50 ms release.
        constexpr float gateRmsAttackMs = 0.0f, gateRmsReleaseMs = 50.0f;

        // Runs of samples whose levels are found first (the recursions alone), then their gains in a
        // loop that vectorises.
        constexpr int gateRunLength = 64;
    } // namespace

    void NoiseGate::prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        // An attack of 0 ms gives coefficient 0, so the RMS level rises to a louder sample at once
        // and only its fall is smoothed.
        rmsAttack = ballisticsCoefficient (sampleRate, gateRmsAttackMs);
        rmsRelease = ballisticsCoefficient (sampleRate, gateRmsReleaseMs);
        update();
        reset();
    }

    void NoiseGate::reset() noexcept
    {
        // Both channels' smoothed power and envelope go back to silence.
        rmsState[0] = rmsState[1] = envelopeState[0] = envelopeState[1] = 0.0f;
    }

    void NoiseGate::setThreshold (float newThresholdDb) noexcept
    {
        // Only the threshold skips an unchanged value; the other setters always recompute through
        // update.
        if (newThresholdDb != thresholdDb)
        {
            thresholdDb = newThresholdDb;
            update();
        }
    }

    void NoiseGate::setRatio (float newRatio) noexcept
    {
        ratio = newRatio;
        update();
    }

    void NoiseGate::setAttack (float newAttackMs) noexcept
    {
        attackMs = newAttackMs;
        update();
    }

    void NoiseGate::setRelease (float newReleaseMs) noexcept
    {
        releaseMs = newReleaseMs;
        update();
    }

    void NoiseGate::update() noexcept
    {
        // −40 dB gives threshold 0.01 and thresholdInverse 100.
        threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
        thresholdInverse = 1.0f / threshold;
        envelopeAttack = ballisticsCoefficient (sampleRate, attackMs);
        envelopeRelease = ballisticsCoefficient (sampleRate, releaseMs);
    }

    void NoiseGate::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        // Only the first two channels are gated; any others pass through untouched.
        const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
        const auto n = (int) block.getNumSamples();
        // Below threshold the gain is (level / threshold)^(ratio − 1): with ratio 2, a level at
        // half the threshold gets gain 0.5, so 6 dB under comes out 12 dB under.
        const auto exponent = ratio - 1.0f;
        float* x[2] {};
        float level[2][gateRunLength];
        // The state is copied into locals for the block and written back only at its end.
        float rms[2] { rmsState[0], rmsState[1] }, envelope[2] { envelopeState[0], envelopeState[1] };

        for (size_t c = 0; c < numChannels; ++c)
            x[c] = block.getChannelPointer (c);

        // Coefficients as locals: the block's stores could otherwise be them, read again every sample.
        const auto attackRms = rmsAttack, releaseRms = rmsRelease;
        const auto attackEnvelope = envelopeAttack, releaseEnvelope = envelopeRelease;
        const auto gateThreshold = threshold, gateThresholdInverse = thresholdInverse;

        const auto levelStep = [&] (size_t c, float input) noexcept
        {
            const auto power = input * input;
            rms[c] = power + (power > rms[c] ? attackRms : releaseRms) * (rms[c] - power);
            // The power is taken back to an amplitude before the second smoothing, so the envelope
            // and the threshold are both in linear gain.
            const auto magnitude = std::abs (std::sqrt (rms[c]));
            envelope[c] =
                magnitude + (magnitude > envelope[c] ? attackEnvelope : releaseEnvelope) * (envelope[c] - magnitude);
            return envelope[c];
        };

        for (int start = 0; start < n; start += gateRunLength)
        {
            // The last run is shorter: a block of 100 samples runs as 64 and then 36.
            const auto length = juce::jmin (gateRunLength, n - start);

            // Both channels' recursions in one loop, so that each fills the other's waits.
            if (numChannels == 2)
            {
#if LIVEMASTER_SSE2
                // ... and in the lanes of one vector, the same operations lane by lane.
                using namespace lanes;
                auto rmsPair = pair (rms[0], rms[1]), envelopePair = pair (envelope[0], envelope[1]);
                const auto rmsUp = splat (attackRms), rmsDown = splat (releaseRms);
                const auto envelopeUp = splat (attackEnvelope), envelopeDown = splat (releaseEnvelope);

                for (int i = 0; i < length; ++i)
                {
                    const auto input = pair (x[0][start + i], x[1][start + i]);
                    const auto power = mul (input, input);
                    rmsPair =
                        add (power, mul (select (_mm_cmpgt_ps (power, rmsPair), rmsUp, rmsDown), sub (rmsPair, power)));
                    const auto magnitude = abs (_mm_sqrt_ps (rmsPair));
                    envelopePair =
                        add (magnitude, mul (select (_mm_cmpgt_ps (magnitude, envelopePair), envelopeUp, envelopeDown),
                                             sub (envelopePair, magnitude)));
                    // The run's levels are copied out per channel so the gain loop below reads
                    // plain arrays.
                    level[0][i] = lanes::left (envelopePair);
                    level[1][i] = lanes::right (envelopePair);
                }

                // The pairs go back into rms and envelope so that the next run resumes from them.
                storePair (rms, rmsPair);
                storePair (envelope, envelopePair);
#else
                for (int i = 0; i < length; ++i)
                {
                    level[0][i] = levelStep (0, x[0][start + i]);
                    level[1][i] = levelStep (1, x[1][start + i]);
                }
#endif
            }
            else
            {
                // With one channel there is no partner whose waits it could fill, so it runs
                // alone.
                for (size_t c = 0; c < numChannels; ++c)
                    for (int i = 0; i < length; ++i)
                        level[c][i] = levelStep (c, x[c][start + i]);
            }

            for (size_t c = 0; c < numChannels; ++c)
            {
                auto* samples = x[c] + start;
                const auto* levels = level[c];
                int closing = 0;

                // Any level not above the threshold, NaN included, marks the run as closing.
                for (int i = 0; i < length; ++i)
                    closing |= ! (levels[i] > gateThreshold);

                // Where every level is above the threshold the gain is exactly 1.
                if (closing == 0)
                    continue;

                for (int i = 0; i < length; ++i)
                {
                    // Levels above the threshold keep gain 1 here as well, so within a closing run
                    // only the samples below it are turned down.
                    const auto gain =
                        levels[i] > gateThreshold ? 1.0f : fastPow (levels[i] * gateThresholdInverse, exponent);
                    samples[i] *= gain;
                }
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            // The block's final levels carry over to the next call.
            rmsState[c] = rms[c];
            envelopeState[c] = envelope[c];
        }
    }
} // namespace dsp
