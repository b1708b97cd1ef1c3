#include "processor/dsp/DirectFir.h"

#include <cstring>

// The 256-bit path needs a run-time check of the processor. Windows builds leave it out: MinGW's
// compiler cannot keep 256-bit spills on its stack aligned.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && ! defined(_WIN32)
#define LIVEMASTER_WIDE_DIRECT_FIR 1
#else
#define LIVEMASTER_WIDE_DIRECT_FIR 0
#endif

namespace dsp
{
    namespace
    {
        // One output at a time, the reference order every path keeps.
        inline void convolveOneByOne (const float* taps, int numTaps, const float* input, float* output,
                                      int numSamples) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
            {
                auto sum = 0.0f;

                for (int k = 0; k < numTaps; ++k)
                    sum += input[i - k] * taps[k];

                output[i] = sum;
            }
        }

#if defined(__GNUC__)
#define LIVEMASTER_DIRECT_FIR_INLINE inline __attribute__ ((always_inline))

        using Float4 = float __attribute__ ((vector_size (16)));
        using Float8 = float __attribute__ ((vector_size (32)));

        // numVectors consecutive vectors of outputs, each lane its own running sum. Enough sums in
        // flight keep the adders busy while each one waits on its previous addition.
        template <typename Vector, int numVectors>
        LIVEMASTER_DIRECT_FIR_INLINE void convolveRun (const float* taps, int numTaps, const float* input,
                                                       float* output) noexcept
        {
            constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
            Vector sums[(size_t) numVectors] {};

            for (int k = 0; k < numTaps; ++k)
            {
                const auto tap = taps[k];
                const auto* x = input - k;

                for (int v = 0; v < numVectors; ++v)
                {
                    Vector samples;
                    std::memcpy (&samples, x + v * lanes, sizeof (Vector));
                    sums[v] += samples * tap;
                }
            }

            for (int v = 0; v < numVectors; ++v)
                std::memcpy (output + v * lanes, &sums[v], sizeof (Vector));
        }

        template <typename Vector>
        LIVEMASTER_DIRECT_FIR_INLINE void convolveWith (const float* taps, int numTaps, const float* input,
                                                        float* output, int numSamples) noexcept
        {
            constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
            int i = 0;

            for (; i + 8 * lanes <= numSamples; i += 8 * lanes)
                convolveRun<Vector, 8> (taps, numTaps, input + i, output + i);

            for (; i + 4 * lanes <= numSamples; i += 4 * lanes)
                convolveRun<Vector, 4> (taps, numTaps, input + i, output + i);

            for (; i + lanes <= numSamples; i += lanes)
                convolveRun<Vector, 1> (taps, numTaps, input + i, output + i);

            if (i == numSamples)
                return;

            // The last few outputs as one vector ending at the last sample: the outputs before them
            // that it computes again come out as the same bits.
            if (numSamples >= lanes)
            {
                const auto last = numSamples - lanes;
                convolveRun<Vector, 1> (taps, numTaps, input + last, output + last);
            }
            else if constexpr (lanes > 4)
            {
                convolveWith<Float4> (taps, numTaps, input, output, numSamples);
            }
            else
            {
                convolveOneByOne (taps, numTaps, input + i, output + i, numSamples - i);
            }
        }
#endif

#if LIVEMASTER_WIDE_DIRECT_FIR
        __attribute__ ((target ("avx"))) void directFirWide (const float* taps, int numTaps, const float* input,
                                                             float* output, int numSamples) noexcept
        {
            convolveWith<Float8> (taps, numTaps, input, output, numSamples);
        }

        bool processorHasWideVectors() noexcept
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx") != 0;
        }
#endif
    } // namespace

    void directFirBaseline (const float* taps, int numTaps, const float* input, float* output, int numSamples) noexcept
    {
#if defined(__GNUC__)
        convolveWith<Float4> (taps, numTaps, input, output, numSamples);
#else
        convolveOneByOne (taps, numTaps, input, output, numSamples);
#endif
    }

    DirectFirFunction getWideDirectFir() noexcept
    {
#if LIVEMASTER_WIDE_DIRECT_FIR
        return processorHasWideVectors() ? directFirWide : nullptr;
#else
        return nullptr;
#endif
    }

    DirectFirFunction getFastestDirectFir() noexcept
    {
        if (auto* wide = getWideDirectFir())
            return wide;

        return directFirBaseline;
    }
} // namespace dsp
