#pragma once

#include <juce_dsp/juce_dsp.h>

#include "processor/dsp/StereoLanes.h"

#include <cmath>

namespace dsp
{
    // The framework's topology-preserving-transform filters for one channel, written inline: the same
    // coefficient formulas and the same operations in the same order as juce::dsp::FirstOrderTPTFilter
    // and juce::dsp::LinkwitzRileyFilter, so they give the same samples. A call per sample into the
    // framework's classes costs more than the few multiplies of the filter itself.

    namespace tpt_detail
    {
        // What the filters share: the rate and the cut-off, and the prewarped gain tan(pi fc / fs) that
        // their coefficients come from. A cut-off at or above Nyquist would make the gain explode (the
        // framework's filters only assert there), so it is held below. Filter derives its coefficients in
        // update() and clears its state in reset().
        template <typename SampleType, typename Filter>
        class CutoffFilter
        {
        public:
            // Keeps the cut-off; clears the state.
            void prepare (const juce::dsp::ProcessSpec& spec) noexcept
            {
                sampleRate = spec.sampleRate;
                self().update();
                self().reset();
            }

            // Blocks mostly bring the cut-off they had: the coefficients (a tangent) are worked out
            // only when it moves.
            void setCutoffFrequency (SampleType newCutoffHz) noexcept
            {
                if (newCutoffHz == cutoffHz)
                    return;

                cutoffHz = newCutoffHz;
                self().update();
            }

        protected:
            explicit CutoffFilter (SampleType initialCutoffHz) noexcept
                : cutoffHz (initialCutoffHz)
            {
            }

            SampleType prewarpedGain() const noexcept
            {
                const auto limited = juce::jmin (cutoffHz, (SampleType) (0.49 * sampleRate));
                return (SampleType) std::tan (juce::MathConstants<double>::pi * limited / sampleRate);
            }

        private:
            Filter& self() noexcept { return static_cast<Filter&> (*this); }

            double sampleRate = 44100.0;
            SampleType cutoffHz;
        };
    } // namespace tpt_detail

    // First-order filter with a low-pass and an all-pass output of one shared state.
    template <typename SampleType>
    class FirstOrderTpt : public tpt_detail::CutoffFilter<SampleType, FirstOrderTpt<SampleType>>
    {
    public:
        FirstOrderTpt() noexcept
            : Base (1000)
        {
            update();
        }

        void reset() noexcept { state = 0; }
        SampleType getState() const noexcept { return state; }

        SampleType lowPass (SampleType x) noexcept { return step (x); }
        SampleType allPass (SampleType x) noexcept { return 2 * step (x) - x; }

    private:
        using Base = tpt_detail::CutoffFilter<SampleType, FirstOrderTpt<SampleType>>;
        friend Base;
        friend class FirstOrderTptPair;

        SampleType step (SampleType x) noexcept
        {
            const auto v = G * (x - state);
            const auto y = v + state;
            state = y + v;
            return y;
        }

        void update() noexcept
        {
            const auto g = this->prewarpedGain();
            G = g / (1 + g);
        }

        SampleType G = 0, state = 0;
    };

    // Fourth-order Linkwitz-Riley crossover giving the low and the high band of one input; they sum to
    // an all-pass of the input.
    template <typename SampleType>
    class LinkwitzRileySplit : public tpt_detail::CutoffFilter<SampleType, LinkwitzRileySplit<SampleType>>
    {
    public:
        LinkwitzRileySplit() noexcept
            : Base (2000)
        {
            update();
        }

        void reset() noexcept { s1 = s2 = s3 = s4 = 0; }

        void split (SampleType x, SampleType& low, SampleType& high) noexcept
        {
            const auto yH = (x - (R2 + g) * s1 - s2) * h;

            const auto yB = g * yH + s1;
            s1 = g * yH + yB;

            const auto yL = g * yB + s2;
            s2 = g * yB + yL;

            const auto yH2 = (yL - (R2 + g) * s3 - s4) * h;

            const auto yB2 = g * yH2 + s3;
            s3 = g * yH2 + yB2;

            const auto yL2 = g * yB2 + s4;
            s4 = g * yB2 + yL2;

            low = yL2;
            high = yL - R2 * yB + yH - yL2;
        }

    private:
        using Base = tpt_detail::CutoffFilter<SampleType, LinkwitzRileySplit<SampleType>>;
        friend Base;
        friend class LinkwitzRileySplitPair;

        void update() noexcept
        {
            g = this->prewarpedGain();
            R2 = (SampleType) std::sqrt (2.0);
            h = (SampleType) (1.0 / (1.0 + R2 * g + g * g));
        }

        SampleType g = 0, R2 = 0, h = 0;
        SampleType s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    };

#if LIVEMASTER_SSE2
    // A left and a right FirstOrderTpt<float> as one, each in its lane of a vector and each with its
    // own cut-off: the same operations lane by lane. Taken from the pair before a run of samples and
    // stored back after it, so that the states stay in registers in between.
    class FirstOrderTptPair
    {
    public:
        FirstOrderTptPair (const FirstOrderTpt<float>& left, const FirstOrderTpt<float>& right) noexcept
            : G (lanes::pair (left.G, right.G))
            , state (lanes::pair (left.state, right.state))
        {
        }

        void storeTo (FirstOrderTpt<float>& left, FirstOrderTpt<float>& right) const noexcept
        {
            left.state = lanes::left (state);
            right.state = lanes::right (state);
        }

        LIVEMASTER_FAST_INLINE lanes::Floats allPass (lanes::Floats x) noexcept
        {
            using namespace lanes;
            const auto v = mul (G, sub (x, state));
            const auto y = add (v, state);
            state = add (y, v);
            return sub (mul (splat (2.0f), y), x);
        }

    private:
        lanes::Floats G, state;
    };

    // A left and a right LinkwitzRileySplit<float> as one, in the lanes of a vector like
    // FirstOrderTptPair.
    class LinkwitzRileySplitPair
    {
    public:
        LinkwitzRileySplitPair (const LinkwitzRileySplit<float>& left, const LinkwitzRileySplit<float>& right) noexcept
            : g (lanes::pair (left.g, right.g))
            , R2 (lanes::pair (left.R2, right.R2))
            , h (lanes::pair (left.h, right.h))
            , s1 (lanes::pair (left.s1, right.s1))
            , s2 (lanes::pair (left.s2, right.s2))
            , s3 (lanes::pair (left.s3, right.s3))
            , s4 (lanes::pair (left.s4, right.s4))
        {
        }

        void storeTo (LinkwitzRileySplit<float>& left, LinkwitzRileySplit<float>& right) const noexcept
        {
            left.s1 = lanes::left (s1);
            left.s2 = lanes::left (s2);
            left.s3 = lanes::left (s3);
            left.s4 = lanes::left (s4);
            right.s1 = lanes::right (s1);
            right.s2 = lanes::right (s2);
            right.s3 = lanes::right (s3);
            right.s4 = lanes::right (s4);
        }

        LIVEMASTER_FAST_INLINE void split (lanes::Floats x, lanes::Floats& low, lanes::Floats& high) noexcept
        {
            using namespace lanes;
            const auto gainSum = add (R2, g);
            const auto yH = mul (sub (sub (x, mul (gainSum, s1)), s2), h);

            const auto yB = add (mul (g, yH), s1);
            s1 = add (mul (g, yH), yB);

            const auto yL = add (mul (g, yB), s2);
            s2 = add (mul (g, yB), yL);

            const auto yH2 = mul (sub (sub (yL, mul (gainSum, s3)), s4), h);

            const auto yB2 = add (mul (g, yH2), s3);
            s3 = add (mul (g, yH2), yB2);

            const auto yL2 = add (mul (g, yB2), s4);
            s4 = add (mul (g, yB2), yL2);

            low = yL2;
            high = sub (add (sub (yL, mul (R2, yB)), yH), yL2);
        }

    private:
        lanes::Floats g, R2, h, s1, s2, s3, s4;
    };
#endif

    // The framework's state-variable TPT filter (juce::dsp::StateVariableTPTFilter<float>) as a
    // high-pass for one or two channels, computing exactly what it computes (the same coefficients,
    // the same arithmetic, the states snapped to zero after every block), but inline.
    class StereoTptHighPass
    {
    public:
        StereoTptHighPass() noexcept;

        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void setCutoffFrequency (float newCutoffHz) noexcept;
        void reset() noexcept;
        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    private:
        void update() noexcept;

        double sampleRate = 44100.0;
        float cutoffHz = 1000.0f;
        float g = 0.0f, h = 0.0f, r2 = 0.0f;
        float s1[2] {}, s2[2] {};
    };
} // namespace dsp
