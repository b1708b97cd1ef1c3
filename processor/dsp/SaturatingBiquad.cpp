#include "processor/dsp/SaturatingBiquad.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

// The wider path needs a run-time check of the processor. Windows builds leave it out: MinGW's
// compiler cannot keep 256-bit spills on its stack aligned.
#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))      \
    && ! defined(_WIN32)
#define LIVEMASTER_WIDE_SATURATING_CHAIN 1
#else
#define LIVEMASTER_WIDE_SATURATING_CHAIN 0
#endif

#if LIVEMASTER_WIDE_SATURATING_CHAIN
#include <immintrin.h>
#endif

namespace dsp
{
    namespace
    {
        constexpr double coefficientGlide = 0.16;
        constexpr double driveAndMixGlide = 0.09;
        constexpr double arrivalDistance = 1.0e-12;

        // The longest chain that runs as one: its states fill the vector registers.
        constexpr int longestSettledChain = 4;
    } // namespace

    // The stages of a chain, every one settled at full mix in both channels, run four frames at a
    // time through the whole chain. Each stage does what its own settled run does, operation for
    // operation, so the output is the same to the bit.
    struct SettledChain
    {
        using Function = int (*) (SaturatingBiquad*, int, float*, float*, int) noexcept;

        static bool canRun (const SaturatingBiquad* stages, int numStages) noexcept
        {
            for (int s = 0; s < numStages; ++s)
            {
                const auto& stage = stages[s];

                if (! (stage.settled[0] && stage.settled[1] && stage.mix[0] == 1.0 && stage.mix[1] == 1.0))
                    return false;
            }

            return true;
        }

#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
        struct Values
        {
            __m128d b0, b1, b2, a1, a2, drive, z1, z2;
            __m128 scale;
        };

        static LIVEMASTER_FAST_INLINE void load (const SaturatingBiquad& stage, Values& v) noexcept
        {
            v.b0 = _mm_loadu_pd (stage.b0);
            v.b1 = _mm_loadu_pd (stage.b1);
            v.b2 = _mm_loadu_pd (stage.b2);
            v.a1 = _mm_loadu_pd (stage.a1);
            v.a2 = _mm_loadu_pd (stage.a2);
            v.drive = _mm_loadu_pd (stage.drive);
            v.z1 = _mm_loadu_pd (stage.s1);
            v.z2 = _mm_loadu_pd (stage.s2);
            const auto scale = _mm_cvtpd_ps (_mm_div_pd (_mm_set1_pd (1.0), v.drive));
            v.scale = _mm_movelh_ps (scale, scale);
        }

        static LIVEMASTER_FAST_INLINE void store (const Values& v, SaturatingBiquad& stage) noexcept
        {
            _mm_storeu_pd (stage.s1, v.z1);
            _mm_storeu_pd (stage.s2, v.z2);
        }

        // One frame of a stage's filter, both channels.
        static LIVEMASTER_FAST_INLINE __m128d step (Values& v, __m128d in) noexcept
        {
            const auto y = _mm_add_pd (_mm_mul_pd (v.b0, in), v.z1);
            v.z1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (v.b1, in), v.z2), _mm_mul_pd (v.a1, y));
            v.z2 = _mm_sub_pd (_mm_mul_pd (v.b2, in), _mm_mul_pd (v.a2, y));
            return y;
        }

        // The driven output of two frames from their filtered values, the frames' channels side by side.
        static LIVEMASTER_FAST_INLINE __m128 shape (const Values& v, __m128d y0, __m128d y1) noexcept
        {
            const auto shaped = detail::rationalTanhFour (
                _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (v.drive, y0)), _mm_cvtpd_ps (_mm_mul_pd (v.drive, y1))));
            return _mm_mul_ps (shaped, v.scale);
        }

        // The filtered values of four frames, each frame's channels side by side.
        struct FilteredGroup
        {
            __m128d y0, y1, y2, y3;
        };

        static LIVEMASTER_FAST_INLINE FilteredGroup filterGroup (Values& v, const float* left,
                                                                 const float* right) noexcept
        {
            const auto l = _mm_loadu_ps (left), r = _mm_loadu_ps (right);
            const auto frames01 = _mm_unpacklo_ps (l, r), frames23 = _mm_unpackhi_ps (l, r);
            const auto y0 = step (v, _mm_cvtps_pd (frames01));
            const auto y1 = step (v, _mm_cvtps_pd (_mm_movehl_ps (frames01, frames01)));
            const auto y2 = step (v, _mm_cvtps_pd (frames23));
            const auto y3 = step (v, _mm_cvtps_pd (_mm_movehl_ps (frames23, frames23)));
            return { y0, y1, y2, y3 };
        }

        // Four output frames, two per vector with their channels side by side, back to the two channels.
        static LIVEMASTER_FAST_INLINE void storeGroup (__m128 out01, __m128 out23, float* left, float* right) noexcept
        {
            _mm_storeu_ps (left, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (right, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        // Four frames of one stage, in place.
        static LIVEMASTER_FAST_INLINE void runGroup (Values& v, float* left, float* right) noexcept
        {
            const auto y = filterGroup (v, left, right);
            storeGroup (shape (v, y.y0, y.y1), shape (v, y.y2, y.y3), left, right);
        }

        // Runs the whole groups of four frames and returns how many frames that was.
        template <int numStages>
        static LIVEMASTER_FAST_INLINE int runGroups (SaturatingBiquad* stages, float* left, float* right,
                                                     int numSamples) noexcept
        {
            Values values[(size_t) numStages];

            for (int s = 0; s < numStages; ++s)
                load (stages[s], values[s]);

            // In round r stage s takes group r - s: within a round the stages work on different groups,
            // so their feedback paths run side by side, and each group reaches a stage one round after
            // the stage before left it in the buffers. Passing through the buffers also keeps one buffer
            // given as both channels the same as stage by stage.
            const auto numGroups = numSamples / 4;

            for (int round = 0; round < numGroups + numStages - 1; ++round)
            {
                for (int s = 0; s < numStages; ++s)
                {
                    const auto group = round - s;

                    if (group >= 0 && group < numGroups)
                        runGroup (values[s], left + 4 * group, right + 4 * group);
                }
            }

            for (int s = 0; s < numStages; ++s)
                store (values[s], stages[s]);

            return 4 * numGroups;
        }

        template <int numStages>
        static int runBaseline (SaturatingBiquad* stages, int, float* left, float* right, int numSamples) noexcept
        {
            return runGroups<numStages> (stages, left, right, numSamples);
        }

#if LIVEMASTER_WIDE_SATURATING_CHAIN
        // rationalTanhFour on eight floats, operation for operation the same in every lane.
        __attribute__ ((target ("avx"))) static LIVEMASTER_FAST_INLINE __m256 tanhEight (__m256 x) noexcept
        {
            using namespace detail;
            const auto k = [] (double value) { return (float) value; };
            x = _mm256_max_ps (_mm256_min_ps (x, _mm256_set1_ps (k (tanhClamp))), _mm256_set1_ps (k (-tanhClamp)));
            const auto s = _mm256_mul_ps (x, x);
            auto p = _mm256_set1_ps (k (tanhP[6]));

            for (int i = 5; i >= 0; --i)
                p = _mm256_add_ps (_mm256_mul_ps (p, s), _mm256_set1_ps (k (tanhP[i])));

            auto q = _mm256_set1_ps (k (tanhQ[3]));

            for (int i = 2; i >= 0; --i)
                q = _mm256_add_ps (_mm256_mul_ps (q, s), _mm256_set1_ps (k (tanhQ[i])));

            return _mm256_max_ps (_mm256_min_ps (_mm256_div_ps (_mm256_mul_ps (x, p), q), _mm256_set1_ps (1.0f)),
                                  _mm256_set1_ps (-1.0f));
        }

        // runGroup with the four frames' drive and tanh in one vector each: the same lanes hold the same
        // values as in the two halves runGroup uses.
        __attribute__ ((target ("avx"))) static LIVEMASTER_FAST_INLINE void
        runGroupWide (Values& v, __m256d drive, __m256 scale, float* left, float* right) noexcept
        {
            const auto y = filterGroup (v, left, right);
            const auto driven01 = _mm256_mul_pd (drive, _mm256_insertf128_pd (_mm256_castpd128_pd256 (y.y0), y.y1, 1));
            const auto driven23 = _mm256_mul_pd (drive, _mm256_insertf128_pd (_mm256_castpd128_pd256 (y.y2), y.y3, 1));
            const auto driven = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (driven01)),
                                                      _mm256_cvtpd_ps (driven23), 1);
            const auto out = _mm256_mul_ps (tanhEight (driven), scale);
            storeGroup (_mm256_castps256_ps128 (out), _mm256_extractf128_ps (out, 1), left, right);
        }

        // runBaseline with the tanh of four frames in one vector.
        template <int numStages>
        __attribute__ ((target ("avx"))) static int runWide (SaturatingBiquad* stages, int, float* left, float* right,
                                                             int numSamples) noexcept
        {
            Values values[(size_t) numStages];
            __m256d drives[(size_t) numStages];
            __m256 scales[(size_t) numStages];

            for (int s = 0; s < numStages; ++s)
            {
                load (stages[s], values[s]);
                drives[s] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (values[s].drive), values[s].drive, 1);
                scales[s] = _mm256_insertf128_ps (_mm256_castps128_ps256 (values[s].scale), values[s].scale, 1);
            }

            const auto numGroups = numSamples / 4;

            for (int round = 0; round < numGroups + numStages - 1; ++round)
            {
                for (int s = 0; s < numStages; ++s)
                {
                    const auto group = round - s;

                    if (group >= 0 && group < numGroups)
                        runGroupWide (values[s], drives[s], scales[s], left + 4 * group, right + 4 * group);
                }
            }

            for (int s = 0; s < numStages; ++s)
                store (values[s], stages[s]);

            return 4 * numGroups;
        }
#endif
#endif
    };

    namespace
    {
#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
        constexpr SettledChain::Function baselineChains[] { SettledChain::runBaseline<1>, SettledChain::runBaseline<2>,
                                                            SettledChain::runBaseline<3>,
                                                            SettledChain::runBaseline<4> };
        static_assert (std::size (baselineChains) == longestSettledChain);

#if LIVEMASTER_WIDE_SATURATING_CHAIN
        constexpr SettledChain::Function wideChains[] { SettledChain::runWide<1>, SettledChain::runWide<2>,
                                                        SettledChain::runWide<3>, SettledChain::runWide<4> };
        static_assert (std::size (wideChains) == longestSettledChain);

        bool processorHasWideVectors() noexcept
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx") != 0;
        }

        // Chosen once, when the library loads, so that the audio thread only reads it.
        const bool wideVectors = processorHasWideVectors();
#else
        constexpr bool wideVectors = false;
#endif
#endif

        // The whole groups of frames of a settled chain; returns how many frames they were.
        int runChainGroups ([[maybe_unused]] SaturatingBiquad* stages, [[maybe_unused]] int numStages,
                            [[maybe_unused]] float* left, [[maybe_unused]] float* right,
                            [[maybe_unused]] int numSamples, [[maybe_unused]] SaturatingBiquad::ChainPath path) noexcept
        {
#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
#if LIVEMASTER_WIDE_SATURATING_CHAIN
            if (wideVectors && path == SaturatingBiquad::ChainPath::fastest)
                return wideChains[numStages - 1](stages, numStages, left, right, numSamples);
#endif
            return baselineChains[numStages - 1](stages, numStages, left, right, numSamples);
#else
            return 0;
#endif
        }
    } // namespace

    bool SaturatingBiquad::hasWideChainPath() noexcept
    {
#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
        return wideVectors;
#else
        return false;
#endif
    }

    void SaturatingBiquad::reset() noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            b0[lane] = targetB0[lane] = 1.0;
            b1[lane] = b2[lane] = a1[lane] = a2[lane] = 0.0;
            targetB1[lane] = targetB2[lane] = targetA1[lane] = targetA2[lane] = 0.0;
            s1[lane] = s2[lane] = 0.0;
            drive[lane] = targetDrive[lane] = 1.0;
            mix[lane] = targetMix[lane] = 0.0;
            settled[lane] = true;
            dormant[lane] = false;
        }
    }

    void SaturatingBiquad::setTarget (const BiquadCoefficients& coefficients, double newDrive, double newMix) noexcept
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto unchanged = targetB0[lane] == coefficients.b0 && targetB1[lane] == coefficients.b1
                                   && targetB2[lane] == coefficients.b2 && targetA1[lane] == coefficients.a1
                                   && targetA2[lane] == coefficients.a2 && targetDrive[lane] == newDrive
                                   && targetMix[lane] == newMix;

            targetB0[lane] = coefficients.b0;
            targetB1[lane] = coefficients.b1;
            targetB2[lane] = coefficients.b2;
            targetA1[lane] = coefficients.a1;
            targetA2[lane] = coefficients.a2;
            targetDrive[lane] = newDrive;
            targetMix[lane] = newMix;
            settled[lane] = settled[lane] && unchanged;

            if (dormant[lane] && newMix != 0.0)
            {
                s1[lane] = s2[lane] = 0.0;
                dormant[lane] = false;
            }
        }
    }

    void SaturatingBiquad::glide (int lane) noexcept
    {
        b0[lane] += (targetB0[lane] - b0[lane]) * coefficientGlide;
        b1[lane] += (targetB1[lane] - b1[lane]) * coefficientGlide;
        b2[lane] += (targetB2[lane] - b2[lane]) * coefficientGlide;
        a1[lane] += (targetA1[lane] - a1[lane]) * coefficientGlide;
        a2[lane] += (targetA2[lane] - a2[lane]) * coefficientGlide;
        drive[lane] += (targetDrive[lane] - drive[lane]) * driveAndMixGlide;
        mix[lane] += (targetMix[lane] - mix[lane]) * driveAndMixGlide;

        // A geometric glide never quite lands: in double precision it stalls a few steps short of its
        // target. Once every value is within 1e-12 of its target, far below what a float sample can
        // show, it lands and the glide stops.
        const auto near = [] (double value, double target) { return std::abs (target - value) <= arrivalDistance; };

        if (near (b0[lane], targetB0[lane]) && near (b1[lane], targetB1[lane]) && near (b2[lane], targetB2[lane])
            && near (a1[lane], targetA1[lane]) && near (a2[lane], targetA2[lane])
            && near (drive[lane], targetDrive[lane]) && near (mix[lane], targetMix[lane]))
            land (lane);
    }

    void SaturatingBiquad::land (int lane) noexcept
    {
        b0[lane] = targetB0[lane];
        b1[lane] = targetB1[lane];
        b2[lane] = targetB2[lane];
        a1[lane] = targetA1[lane];
        a2[lane] = targetA2[lane];
        drive[lane] = targetDrive[lane];
        mix[lane] = targetMix[lane];
        settled[lane] = true;
    }

    bool SaturatingBiquad::processGlidingFrame ([[maybe_unused]] float& left, [[maybe_unused]] float& right) noexcept
    {
#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
        // Each value moves as glide moves it, both channels in one vector.
        const auto move = [] (double (&value)[2], const double (&target)[2], __m128d rate, __m128d& near)
        {
            const auto v = _mm_loadu_pd (value), t = _mm_loadu_pd (target);
            const auto moved = _mm_add_pd (v, _mm_mul_pd (_mm_sub_pd (t, v), rate));
            _mm_storeu_pd (value, moved);
            const auto distance = _mm_andnot_pd (_mm_set1_pd (-0.0), _mm_sub_pd (t, moved));
            near = _mm_and_pd (near, _mm_cmple_pd (distance, _mm_set1_pd (arrivalDistance)));
        };

        const auto coefficientRate = _mm_set1_pd (coefficientGlide), driveAndMixRate = _mm_set1_pd (driveAndMixGlide);
        auto near = _mm_castsi128_pd (_mm_set1_epi32 (-1));
        move (b0, targetB0, coefficientRate, near);
        move (b1, targetB1, coefficientRate, near);
        move (b2, targetB2, coefficientRate, near);
        move (a1, targetA1, coefficientRate, near);
        move (a2, targetA2, coefficientRate, near);
        move (drive, targetDrive, driveAndMixRate, near);
        move (mix, targetMix, driveAndMixRate, near);
        const auto arrived = _mm_movemask_pd (near);

        for (int lane = 0; lane < 2; ++lane)
        {
            if ((arrived & (1 << lane)) != 0)
                land (lane);
        }

        // A channel that has just landed out of the signal stops its filter: the rest of the frame goes
        // channel by channel, past the glide that has already been done.
        if ((settled[0] && mix[0] == 0.0) || (settled[1] && mix[1] == 0.0))
        {
            left = processSettledOrGlided (0, left);
            right = processSettledOrGlided (1, right);
            return true;
        }

        const auto in = _mm_set_pd ((double) right, (double) left);
        const auto d = _mm_loadu_pd (drive);
        const auto y = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (b0), in), _mm_loadu_pd (s1));
        _mm_storeu_pd (s1, _mm_sub_pd (_mm_add_pd (_mm_mul_pd (_mm_loadu_pd (b1), in), _mm_loadu_pd (s2)),
                                       _mm_mul_pd (_mm_loadu_pd (a1), y)));
        _mm_storeu_pd (s2, _mm_sub_pd (_mm_mul_pd (_mm_loadu_pd (b2), in), _mm_mul_pd (_mm_loadu_pd (a2), y)));

        // saturate's three outcomes for both channels; each channel then takes the one its mix picks.
        const auto shaped = detail::rationalTanhFour (_mm_cvtpd_ps (_mm_mul_pd (d, y)));
        const auto scale = _mm_div_pd (_mm_set1_pd (1.0), d);
        const auto m = _mm_loadu_pd (mix);
        float full[4], blended[4];
        _mm_storeu_ps (full, _mm_mul_ps (shaped, _mm_cvtpd_ps (scale)));
        _mm_storeu_ps (blended, _mm_cvtpd_ps (_mm_add_pd (
                                    in, _mm_mul_pd (m, _mm_sub_pd (_mm_mul_pd (_mm_cvtps_pd (shaped), scale), in)))));

        const auto pick = [this, &full, &blended] (int lane, float x)
        { return mix[lane] == 0.0 ? x : (mix[lane] == 1.0 ? full[lane] : blended[lane]); };

        left = pick (0, left);
        right = pick (1, right);
        return true;
#else
        return false;
#endif
    }

    void SaturatingBiquad::process (float* left, float* right, int numSamples) noexcept
    {
        auto i = 0;

        for (; i < numSamples && ! (settled[0] && settled[1]); ++i)
        {
            if (! (settled[0] || settled[1]) && processGlidingFrame (left[i], right[i]))
                continue;

            left[i] = processSample (0, left[i]);
            right[i] = processSample (1, right[i]);
        }

        if (i == numSamples)
            return;

        if (mix[0] == 0.0 && mix[1] == 0.0)
        {
            // The rest of the run comes out as it went in.
            dormant[0] = dormant[1] = true;
            return;
        }

        if (mix[0] == 0.0 || mix[1] == 0.0)
        {
            // Only one channel is out of the signal: frame by frame, which leaves that one alone.
            for (; i < numSamples; ++i)
            {
                left[i] = processSample (0, left[i]);
                right[i] = processSample (1, right[i]);
            }

            return;
        }

        runSettled (left + i, right + i, numSamples - i);
    }

    void SaturatingBiquad::processChain (SaturatingBiquad* stages, int numStages, float* left, float* right,
                                         int numSamples, ChainPath path) noexcept
    {
        for (int first = 0; first < numStages; first += longestSettledChain)
        {
            const auto length = std::min (longestSettledChain, numStages - first);
            auto* chain = stages + first;
            auto done = 0;

            if (SettledChain::canRun (chain, length))
                done = runChainGroups (chain, length, left, right, numSamples, path);

            // The frames left over, and any chain with a stage still gliding or out of the signal.
            for (int s = 0; s < length; ++s)
                chain[s].process (left + done, right + done, numSamples - done);
        }
    }

    void SaturatingBiquad::runSettled (float* left, float* right, int numSamples) noexcept
    {
        auto i = 0;

#if LIVEMASTER_SSE2 && ! LIVEMASTER_EXACT_MATH
        // Nothing glides: the coefficients, drive and mix stay in registers, the left channel in the
        // lower lane of each vector and the right in the upper, the states likewise.
        const auto pair = [] (const double (&value)[2]) { return _mm_loadu_pd (value); };
        const auto cb0 = pair (b0), cb1 = pair (b1), cb2 = pair (b2), ca1 = pair (a1), ca2 = pair (a2);
        const auto d = pair (drive), m = pair (mix);
        const auto scale = _mm_div_pd (_mm_set1_pd (1.0), d);
        auto z1 = pair (s1), z2 = pair (s2);

        const auto step = [&] (__m128d in)
        {
            const auto y = _mm_add_pd (_mm_mul_pd (cb0, in), z1);
            z1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (cb1, in), z2), _mm_mul_pd (ca1, y));
            z2 = _mm_sub_pd (_mm_mul_pd (cb2, in), _mm_mul_pd (ca2, y));
            return y;
        };

        const auto floatScale = _mm_movelh_ps (_mm_cvtpd_ps (scale), _mm_cvtpd_ps (scale));

        // Four frames at a time: the filters step through them one after the other, and the tanh takes
        // two frames in one vector. The drive does not feed back into the filter, so it overlaps with
        // the filter's next steps. The loop is compiled once for full mix and once for any other, so
        // that the full mix's loop keeps no input for a blend.
        const auto run = [&] (auto fullMix)
        {
            // The driven output of two frames from their filtered values and inputs.
            const auto shape = [&] (__m128d y0, __m128d y1, [[maybe_unused]] __m128 inputs)
            {
                const auto shaped = detail::rationalTanhFour (
                    _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (d, y0)), _mm_cvtpd_ps (_mm_mul_pd (d, y1))));

                if constexpr (decltype (fullMix)::value)
                {
                    return _mm_mul_ps (shaped, floatScale);
                }
                else
                {
                    const auto blend = [&] (__m128 tanhPair, __m128 inputPair)
                    {
                        const auto in = _mm_cvtps_pd (inputPair);
                        return _mm_cvtpd_ps (_mm_add_pd (
                            in, _mm_mul_pd (m, _mm_sub_pd (_mm_mul_pd (_mm_cvtps_pd (tanhPair), scale), in))));
                    };

                    return _mm_movelh_ps (blend (shaped, inputs),
                                          blend (_mm_movehl_ps (shaped, shaped), _mm_movehl_ps (inputs, inputs)));
                }
            };

            for (; i + 4 <= numSamples; i += 4)
            {
                const auto l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
                const auto frames01 = _mm_unpacklo_ps (l, r), frames23 = _mm_unpackhi_ps (l, r);
                const auto y0 = step (_mm_cvtps_pd (frames01));
                const auto y1 = step (_mm_cvtps_pd (_mm_movehl_ps (frames01, frames01)));
                const auto y2 = step (_mm_cvtps_pd (frames23));
                const auto y3 = step (_mm_cvtps_pd (_mm_movehl_ps (frames23, frames23)));
                const auto out01 = shape (y0, y1, frames01), out23 = shape (y2, y3, frames23);
                _mm_storeu_ps (left + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (right + i, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        };

        if (mix[0] == 1.0 && mix[1] == 1.0)
            run (std::true_type {});
        else
            run (std::false_type {});

        _mm_storeu_pd (s1, z1);
        _mm_storeu_pd (s2, z2);
#endif

        for (; i < numSamples; ++i)
        {
            left[i] = saturate (left[i], filter (0, (double) left[i]), drive[0], 1.0 / drive[0], mix[0]);
            right[i] = saturate (right[i], filter (1, (double) right[i]), drive[1], 1.0 / drive[1], mix[1]);
        }
    }
} // namespace dsp
