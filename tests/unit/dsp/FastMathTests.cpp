#include "processor/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

// The errors of the audio path's fast math, measured against the standard library in double
// precision. The bounds stated here are the measured maxima rounded up; a change of the
// approximations that loses accuracy fails them.
namespace
{
    using dsp::fastDecibelsToGain;
    using dsp::fastExp;
    using dsp::fastExp2;
    using dsp::fastGainToDecibels;
    using dsp::fastLog2;
    using dsp::fastPow;
    using dsp::fastTanh;
    using dsp::fastTanhFour;
    using dsp::fastTanhPair;

    float floatFromBits (std::uint32_t bits)
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    struct Error
    {
        double absolute = 0.0, relative = 0.0;
        double worstAbsoluteAt = 0.0, worstRelativeAt = 0.0;

        void add (double x, double value, double reference)
        {
            const auto a = std::abs (value - reference);
            const auto r = reference != 0.0 ? a / std::abs (reference) : a;

            if (a > absolute)
            {
                absolute = a;
                worstAbsoluteAt = x;
            }

            if (r > relative)
            {
                relative = r;
                worstRelativeAt = x;
            }
        }
    };

    // Every 61st positive finite float, from the smallest subnormal to the largest: all magnitudes
    // of the real line that a float can hold, a few tens of millions of them.
    template <typename Visit>
    void forSampledPositiveFloats (Visit&& visit)
    {
        constexpr std::uint32_t stride = LIVEMASTER_SANITIZER_BUILD ? 997 : 61;

        for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += stride)
            visit (floatFromBits (bits));

        visit (std::numeric_limits<float>::max());
    }
} // namespace

TEST (FastMath, TanhIsWithin4e7OfTheLibraryOverTheWholeRealLine)
{
    // Measured: 3.5e-7 absolute and relative (float, worst near |x| = 6, where the float
    // evaluation of the rational rounds most), 3.8e-8 relative in double precision.
    Error single, twice;

    forSampledPositiveFloats (
        [&] (float x)
        {
            const auto reference = std::tanh ((double) x);
            single.add (x, fastTanh (x), reference);
            twice.add (x, fastTanh ((double) x), reference);

            ASSERT_EQ (fastTanh (-x), -fastTanh (x)) << x;
            ASSERT_LE (std::abs (fastTanh (x)), 1.0f) << x;
            ASSERT_LE (std::abs (fastTanh ((double) x)), 1.0) << x;
        });

    EXPECT_LE (single.absolute, 4.0e-7) << "at " << single.worstAbsoluteAt;
    EXPECT_LE (single.relative, 4.0e-7) << "at " << single.worstRelativeAt;
    EXPECT_LE (twice.relative, 4.0e-8) << "at " << twice.worstRelativeAt;
    std::printf ("fastTanh: float %.3g absolute, %.3g relative; double %.3g relative\n", single.absolute,
                 single.relative, twice.relative);
}

TEST (FastMath, TanhSaturatesAtTheEndsAndPassesZero)
{
    const float ends[] { 9.0f, 20.0f, 1.0e6f, std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::infinity() };

    for (const auto x : ends)
    {
        EXPECT_NEAR (fastTanh (x), 1.0f, 1.0e-7f) << x;
        EXPECT_NEAR (fastTanh (-x), -1.0f, 1.0e-7f) << x;
        EXPECT_NEAR (fastTanh ((double) x), 1.0, 1.0e-7) << x;
    }

    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (0.0), 0.0);
}

TEST (FastMath, TanhPairAndFourGiveTheSameValuesAsTheSingleTanh)
{
    for (double x = -12.0; x <= 12.0; x += 0.001)
    {
        double pair[2] { x, -0.37 * x };
        fastTanhPair (pair);
        ASSERT_EQ (pair[0], fastTanh (x)) << x;
        ASSERT_EQ (pair[1], fastTanh (-0.37 * x)) << x;

        // Each lane its own value, the ends beyond the clamp included.
        const float lanes[4] { (float) x, (float) (-0.37 * x), (float) (1.9 * x), (float) (-x * x) };
        float four[4] { lanes[0], lanes[1], lanes[2], lanes[3] };
        fastTanhFour (four);

        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (four[lane], fastTanh (lanes[lane])) << lanes[lane] << " in lane " << lane;
    }
}

TEST (FastMath, ExponentialsLogarithmAndPowerAreWithinFloatRounding)
{
    // Each row: the range swept, the function against its reference, and the largest error allowed
    // (measured maxima in brackets). A float argument carries a rounding error of its own that
    // grows with its size, which is what the larger ranges show.
    struct Row
    {
        const char* name;
        double from, to, step;
        std::function<double (float)> fast, reference;
        bool relative;
        double bound;
    };

    const Row rows[] {
        { "exp2 over -126..126 (9.4e-8)", -126.0, 126.0, 0.0007, [] (float x) { return (double) fastExp2 (x); },
          [] (float x) { return std::exp2 ((double) x); }, true, 1.0e-7 },
        { "exp over -1..1 (1.2e-7)", -1.0, 1.0, 1.0e-5, [] (float x) { return (double) fastExp (x); },
          [] (float x) { return std::exp ((double) x); }, true, 1.5e-7 },
        { "exp over -87..87 (3.9e-6)", -87.0, 87.0, 0.0007, [] (float x) { return (double) fastExp (x); },
          [] (float x) { return std::exp ((double) x); }, true, 4.0e-6 },
        { "log2 over 0.5..2 (1.1e-7)", 0.5, 2.0, 1.0e-6, [] (float x) { return (double) fastLog2 (x); },
          [] (float x) { return std::log2 ((double) x); }, false, 1.2e-7 },
        { "dB to gain over -99.9..+48 dB (7.6e-7)", -99.9, 48.0, 0.0007,
          [] (float x) { return (double) fastDecibelsToGain (x); },
          [] (float x) { return std::pow (10.0, (double) x / 20.0); }, true, 8.0e-7 },
        { "gain to dB over 1e-5..300 (1.1e-5 dB)", 1.0e-5, 300.0, 0.0007,
          [] (float x) { return (double) fastGainToDecibels (x); },
          [] (float x) { return 20.0 * std::log10 ((double) x); }, false, 1.2e-5 },
    };

    for (const auto& row : rows)
    {
        Error error;
        const auto geometric = row.from > 0.0;

        for (auto x = row.from; x <= row.to; x = geometric ? x * (1.0 + row.step) : x + row.step)
        {
            const auto xf = (float) x;
            error.add (xf, row.fast (xf), row.reference (xf));
        }

        const auto measured = row.relative ? error.relative : error.absolute;
        EXPECT_LE (measured, row.bound) << row.name << ", worst at "
                                        << (row.relative ? error.worstRelativeAt : error.worstAbsoluteAt);
        std::printf ("%s: %.3g\n", row.name, measured);
    }
}

TEST (FastMath, LogarithmHoldsItsRelativeErrorOverEveryNormalFloat)
{
    // Measured: 1.1e-7 of max(1, |log2 x|); the smallest normal float stands in for anything below.
    Error error;

    forSampledPositiveFloats (
        [&] (float x)
        {
            if (x < std::numeric_limits<float>::min())
                return;

            const auto reference = std::log2 ((double) x);
            error.add (x, (double) fastLog2 (x) / std::max (1.0, std::abs (reference)),
                       reference / std::max (1.0, std::abs (reference)));
        });

    EXPECT_LE (error.absolute, 1.2e-7) << "at " << error.worstAbsoluteAt;
    EXPECT_EQ (fastLog2 (0.0f), -126.0f);
    EXPECT_EQ (fastLog2 (-1.0f), -126.0f);
}

TEST (FastMath, PowerIsWithin1point5e6ForTheExponentsTheChainUses)
{
    // Measured: 1.4e-6 relative (bases 0.001..1000); the error is the float rounding of
    // exponent * log2(base), which grows with that product.
    const float exponents[] { -0.9f, -0.5f, -0.25f, 0.54f, 0.72f, 1.65f, 2.2f };
    Error error;

    for (double base = 1.0e-3; base < 1.0e3; base *= 1.0001)
        for (const auto exponent : exponents)
            error.add (base, fastPow ((float) base, exponent), std::pow ((double) (float) base, (double) exponent));

    EXPECT_LE (error.relative, 1.5e-6) << "at base " << error.worstRelativeAt;
    EXPECT_EQ (fastPow (0.0f, 0.5f), 0.0f);
    EXPECT_EQ (fastPow (-2.0f, 0.5f), 0.0f);
}

TEST (FastMath, DecibelsFloorAtMinus100)
{
    EXPECT_EQ (fastDecibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (fastDecibelsToGain (-140.0f), 0.0f);
    EXPECT_GT (fastDecibelsToGain (-99.99f), 0.0f);
    EXPECT_EQ (fastGainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (fastGainToDecibels (1.0e-6f), -100.0f);
    EXPECT_NEAR (fastGainToDecibels (1.0f), 0.0f, 1.0e-6f);
}
