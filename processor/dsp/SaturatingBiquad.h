#pragma once

#include "processor/dsp/BiquadDesign.h"
#include "processor/dsp/FastMath.h"

namespace dsp
{
    // A two-channel biquad whose coefficients, drive and mix glide toward their targets every sample,
    // followed by a tanh drive blended in by the mix.
    class SaturatingBiquad
    {
    public:
        SaturatingBiquad() noexcept { reset(); }

        void reset() noexcept;
        void setTarget (const BiquadCoefficients& coefficients, double drive, double mix) noexcept;

        float processSample (int channel, float x) noexcept
        {
            const auto lane = channel < 0 ? 0 : (channel > 1 ? 1 : channel);

            if (! settled[lane])
                glide (lane);

            return processSettledOrGlided (lane, x);
        }

        // Both channels of a run of frames, in place; the same as processSample on channel 0 and then
        // on channel 1 for every frame. The frames' tanh calls do not wait for each other, so a run goes
        // much faster than one frame at a time through a chain of stages.
        void process (float* left, float* right, int numSamples) noexcept;

        // The wider instructions are used where the processor has them; the baseline path gives the same bits.
        enum class ChainPath
        {
            fastest,
            baseline
        };

        // A chain of stages over a run of frames, in place: the same as each stage's process in turn.
        // Once every stage has settled at full mix, the stages run side by side on successive groups of
        // frames, so that their feedback paths, which do not wait for each other, overlap.
        static void processChain (SaturatingBiquad* stages, int numStages, float* left, float* right, int numSamples,
                                  ChainPath path = ChainPath::fastest) noexcept;

        // Whether processChain has a faster path than the baseline on this processor.
        static bool hasWideChainPath() noexcept;

    private:
        friend struct SettledChain;

        // processSample past the glide's step.
        float processSettledOrGlided (int lane, float x) noexcept
        {
            // Settled at mix 0 the stage is out of the signal: nothing to filter until it comes back.
            if (settled[lane] && mix[lane] == 0.0)
            {
                dormant[lane] = true;
                return x;
            }

            const auto y = filter (lane, (double) x);

            // At mix 0 the driven signal is weighed by nothing: the input comes out as it went in.
            return mix[lane] == 0.0 ? x : saturate (x, y, drive[lane], 1.0 / drive[lane], mix[lane]);
        }

        // Both channels of one frame while both glide, as two-lane vector operations: the same as
        // processSample on channel 0 and then on channel 1. Returns false, having done nothing, where
        // there is no vector path.
        bool processGlidingFrame (float& left, float& right) noexcept;
        // Every value of the lane takes its target, and the lane has settled.
        void land (int lane) noexcept;

        void glide (int lane) noexcept;
        // The rest of a run once both channels have settled with a mix above 0.
        void runSettled (float* left, float* right, int numSamples) noexcept;

        // The feed-forward term and the older state are summed first, off the feedback's path: the
        // next output then waits on one product, one subtraction and one addition after this one.
        double filter (int lane, double in) noexcept
        {
            const auto y = b0[lane] * in + s1[lane];
            s1[lane] = (b1[lane] * in + s2[lane]) - a1[lane] * y;
            s2[lane] = b2[lane] * in - a2[lane] * y;
            return y;
        }

        // The driven output for an input x whose filtered value is y. Scaling by the reciprocal
        // (rather than dividing) lets a run of frames divide once.
        static float saturate (float x, double y, double drive, double scale, double mix) noexcept
        {
            const auto shaped = fastTanhInFloat (drive * y);

            // At full mix the input is weighed by nothing: the output is the driven filter alone, which
            // ends in a float sample and so is scaled in single precision.
            if (mix == 1.0)
                return (float) shaped * (float) scale;

            const auto in = (double) x;
            return (float) (in + mix * (shaped * scale - in));
        }

        // Every value is kept per channel, the two channels side by side, so that a frame runs as
        // two-lane vector operations. The current coefficients come first, then their targets.
        double b0[2], b1[2], b2[2], a1[2], a2[2];
        double targetB0[2], targetB1[2], targetB2[2], targetA1[2], targetA2[2];
        double s1[2], s2[2];
        double drive[2], targetDrive[2];
        double mix[2], targetMix[2];

        // Everything in use equals its target, so the glide has nothing left to move.
        bool settled[2];
        // Settled at mix 0, the filter has stopped: its state no longer follows the input, and it
        // starts again from silence when a mix above 0 brings it back.
        bool dormant[2];
    };
} // namespace dsp
