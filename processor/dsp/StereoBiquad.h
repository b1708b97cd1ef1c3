#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/dsp/StereoLanes.h"

namespace dsp
{
    // One second-order section for the two channels of a stereo signal: the framework's transposed
    // direct form II (juce::dsp::IIR::Filter) with its operation order, so it computes exactly what a
    // pair of those filters would, but inline. A call into the framework per filter and sample costs
    // more than the arithmetic; here a run of frames keeps both channels' states in registers and
    // runs them side by side.
    template <typename Sample>
    class StereoBiquad
    {
    public:
        // Takes the normalised coefficients of a framework design; the states stay.
        void setCoefficients (const juce::dsp::IIR::Coefficients<Sample>& designed) noexcept
        {
            const auto* c = designed.getRawCoefficients();
            b0 = c[0];
            b1 = c[1];
            b2 = c[2];
            a1 = c[3];
            a2 = c[4];
        }

        void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = Sample (0); }

        Sample processSample (int channel, Sample in) noexcept
        {
            const auto c = channel > 0 ? 1 : 0;
            const auto out = b0 * in + s1[c];
            s1[c] = b1 * in - a1 * out + s2[c];
            s2[c] = b2 * in - a2 * out;
            return out;
        }

        void processFrame (Sample (&frame)[2]) noexcept
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto in = frame[c];
                const auto out = b0 * in + s1[c];
                s1[c] = b1 * in - a1 * out + s2[c];
                s2[c] = b2 * in - a2 * out;
                frame[c] = out;
            }
        }

#if LIVEMASTER_SSE2
        // The section with both channels in one vector, the same operations lane by lane: taken before
        // a run of frames and given back after it, so that the states stay in registers in between.
        struct Lanes
        {
            using Vector = decltype (lanes::splat (Sample()));
            Vector b0, b1, b2, a1, a2, s1, s2;

            LIVEMASTER_FAST_INLINE Vector process (Vector in) noexcept
            {
                using namespace lanes;
                const auto out = add (mul (b0, in), s1);
                s1 = add (sub (mul (b1, in), mul (a1, out)), s2);
                s2 = sub (mul (b2, in), mul (a2, out));
                return out;
            }
        };

        Lanes getLanes() const noexcept
        {
            using namespace lanes;
            return { splat (b0), splat (b1), splat (b2), splat (a1), splat (a2), loadPair (s1), loadPair (s2) };
        }

        void setLanes (const Lanes& vectors) noexcept
        {
            lanes::storePair (s1, vectors.s1);
            lanes::storePair (s2, vectors.s2);
        }
#endif

    private:
        Sample b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        Sample s1[2] {}, s2[2] {};
    };
} // namespace dsp
