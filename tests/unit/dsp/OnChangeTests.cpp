#include "processor/dsp/OnChange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A sequence of inputs: each must give exactly what the conversion returns for it, and the
// conversion runs only when the input's bits differ from the last one's.
TEST (OnChange, RecomputesOnlyWhenTheInputsBitsChange)
{
    struct Step
    {
        float input;
        bool recomputes;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] { { 0.0f, true }, { 0.0f, false }, { -0.0f, true }, { -0.0f, false },
                         { 0.0f, true }, { 1.5f, true },  { 1.5f, false }, { nan, true },
                         { nan, false }, { 1.5f, true },  { -6.0f, true }, { -6.0f, false } };

    int calls = 0;
    const auto convert = [&calls] (float x)
    {
        ++calls;
        return std::copysign (1.0f, x) * std::pow (10.0f, x / 20.0f);
    };

    dsp::OnChange<> cached;

    for (const auto& step : steps)
    {
        const auto before = calls;
        const auto result = cached (step.input, convert);
        const auto expected = std::copysign (1.0f, step.input) * std::pow (10.0f, step.input / 20.0f);

        EXPECT_EQ (calls - before, step.recomputes ? 1 : 0) << step.input;

        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (result));
        else
            EXPECT_EQ (result, expected) << step.input;
    }
}
