#pragma once

#include <cstdint>
#include <cstring>

namespace dsp
{
    // The last input and result of a pure function of one float (a pow, a dB-to-gain), so that a
    // block whose input is bit for bit the last one's reuses the result instead of recomputing it.
    // Keyed on the input's bits rather than on ==, so that -0 and +0 are told apart and a NaN still
    // matches itself: the result is always exactly what the conversion would return.
    template <typename Result = float>
    class OnChange
    {
    public:
        template <typename Conversion>
        Result operator() (float input, Conversion&& convert) noexcept
        {
            const auto bits = bitsOf (input);

            if (! valid || bits != lastBits)
            {
                lastBits = bits;
                lastResult = convert (input);
                valid = true;
            }

            return lastResult;
        }

    private:
        static std::uint32_t bitsOf (float value) noexcept
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            return bits;
        }

        std::uint32_t lastBits = 0;
        Result lastResult {};
        bool valid = false;
    };
} // namespace dsp
