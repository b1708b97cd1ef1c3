#pragma once

namespace dsp
{
    // y[i] = sum over k of taps[k] x[i - k], for i in 0..numSamples - 1, where x[i] is input[i] and
    // the numTaps - 1 samples before input must be readable.
    //
    // Every output's sum runs over the taps in order from k = 0, each product rounded before it is
    // added, exactly as a plain loop over the taps would: the vector paths run across neighbouring
    // outputs, never across taps, and never fuse a multiply with its add, so all paths give the same
    // bits.
    using DirectFirFunction = void (*) (const float* taps, int numTaps, const float* input, float* output,
                                        int numSamples) noexcept;

    // The path every processor the plug-in runs on can take.
    void directFirBaseline (const float* taps, int numTaps, const float* input, float* output, int numSamples) noexcept;

    // A path with wider vectors, or null where this processor or build has none.
    DirectFirFunction getWideDirectFir() noexcept;

    // The fastest path this processor can take.
    DirectFirFunction getFastestDirectFir() noexcept;
} // namespace dsp
