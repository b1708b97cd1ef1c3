#pragma once

#include <juce_dsp/juce_dsp.h>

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

        void update() noexcept
        {
            g = this->prewarpedGain();
            R2 = (SampleType) std::sqrt (2.0);
            h = (SampleType) (1.0 / (1.0 + R2 * g + g * g));
        }

        SampleType g = 0, R2 = 0, h = 0;
        SampleType s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    };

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
