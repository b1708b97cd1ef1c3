/*
 * Checks LinearPhaseEq in two layers: its kernel design against double-precision reference
 * formulas, and its running audio path. The references rebuild each kernel from scratch.
 * Hann-windowed sinc low-passes are split into three bands, and the band response is multiplied by
 * the cookbook microphone curve. That product is sampled at 512 angles and turned back into a
 * kernel by a cosine sum around the centre tap. The path tests feed a click at the start of a
 * block and compare the output to the designed kernel padded with zeros, polling isKernelPending
 * against a deadline while a designer thread works. Between them they cover the pure delay before
 * any kernel, rebuild thresholds, allocation-free updates, rate changes and deterministic in-block
 * design.
 */
#include "processor/dsp/LinearPhaseEq.h"

#include "AllocationCounter.h"
#include "CookbookReference.h"
#include "Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
    using cookbook::cookbookMagnitude;
    using cookbook::Shape;
    using dsp::LinearPhaseEq;
    using Settings = LinearPhaseEq::Settings;

    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr int numTaps = LinearPhaseEq::numTaps;
    // The kernel's middle tap, which is also the path's latency: the reference kernels are centred
    // on it and the path's click response is expected to peak there.
    constexpr int centre = LinearPhaseEq::latencySamples;
    constexpr int blockSize = 512;

    // Tone bands low, mid, high in dB, then the microphone curve: high-pass, low-mid gain, presence
    // frequency, Q and gain, shelf frequency and gain.
    const Settings flatSettings { 0.0f, 0.0f, 0.0f, { 18.0f, 0.0f, 2600.0f, 0.78f, 0.0f, 9000.0f, 0.0f } };
    const Settings voiceSettings { 2.0f, -1.5f, 3.0f, { 40.0f, -1.95f, 2600.0f, 0.78f, 3.2f, 9650.0f, 4.1f } };
    const Settings silentSettings { -100.0f, -100.0f, -100.0f, { 40.0f, 0.0f, 2600.0f, 0.78f, 0.0f, 9000.0f, 0.0f } };

    juce::dsp::ProcessSpec specAt (double sampleRate)
    {
        // Two channels, matching probe's default, at a fixed 512-sample block.
        return { sampleRate, (juce::uint32) blockSize, 2 };
    }

    std::vector<float> designKernel (const LinearPhaseEq& eq, const Settings& s)
    {
        // Composes the kernel in the class's own order: the three-band kernel first, then the
        // microphone curve applied to it in place. The path tests compare the running output to
        // this result.
        auto kernel = eq.buildBandKernel (s.lowDb, s.midDb, s.highDb);
        eq.applyEqCurve (kernel, s.mic);
        return kernel;
    }

    //==========================================================================
    // Direct double-precision forms of the kernel formulas, as written, without any of the shortcuts
    // the implementation takes.
    std::vector<double> referenceLowPass (double sampleRate, double cutoffHz)
    {
        // Cutoffs below 10 Hz, negatives included, become 10 Hz, and the rest are capped at 0.45
        // of the rate. For example, 30000 Hz at 44100 gives 19845 Hz, and 3600 Hz at 6000 gives
        // 2700 Hz.
        const auto fc = cutoffHz < 10.0 ? 10.0 : std::min (0.45 * sampleRate, cutoffHz);
        const auto r = fc / sampleRate;
        std::vector<double> taps ((size_t) numTaps);
        auto sum = 0.0;

        for (size_t i = 0; i < taps.size(); ++i)
        {
            const auto d = (double) i - centre;
            // The centre tap takes the limit of sin(2πrd)/(πd) as d goes to zero, which is 2r.
            const auto value = i == (size_t) centre ? 2.0 * r : std::sin (2.0 * pi * r * d) / (pi * d);
            // A Hann window with period 256, so tap 0 gets weight zero and tap 128 gets weight
            // one.
            taps[i] = (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / 256.0)) * value;
            sum += taps[i];
        }

        // Scaling to a tap sum of one gives unit gain at DC; a sum at or below 1e-6 is left
        // unscaled rather than blown up.
        if (sum > 1.0e-6)
            for (auto& t : taps)
                t /= sum;

        return taps;
    }

    double referenceBandGain (double gainDb)
    {
        // Gains at -100 dB or below become exactly zero, so a band can be switched off. Just above
        // that, -99 dB still gives 10^(-4.95), about 1.122e-5, the value the silence test expects
        // at DC.
        return gainDb > -100.0 ? std::pow (10.0, gainDb / 20.0) : 0.0;
    }

    std::vector<double> referenceBandKernel (double sampleRate, double lowDb, double midDb, double highDb)
    {
        const auto a = referenceLowPass (sampleRate, 220.0);
        const auto b = referenceLowPass (sampleRate, 3600.0);
        std::vector<double> kernel ((size_t) numTaps);

        for (size_t i = 0; i < kernel.size(); ++i)
        {
            const auto impulse = i == (size_t) centre ? 1.0 : 0.0;
            // The low band is the 220 Hz low-pass, the mid band is the 3600 Hz low-pass minus the
            // 220 Hz one, and the high band is the centre impulse minus the 3600 Hz low-pass. With
            // all three gains equal the terms collapse to that gain times the impulse.
            kernel[i] = referenceBandGain (lowDb) * a[i] + referenceBandGain (midDb) * (b[i] - a[i])
                        + referenceBandGain (highDb) * (impulse - b[i]);
        }

        return kernel;
    }

    double designFrequency (double sampleRate, double f)
    {
        // Curve frequencies are clamped to between 18 Hz and 0.48 of the rate. For example, a
        // 12200 Hz shelf stays put at 96 kHz, but a 7400 Hz shelf at 6 kHz becomes 2880 Hz.
        return f < 18.0 ? 18.0 : std::min (f, 0.48 * sampleRate);
    }

    // The microphone curve's magnitude at an angle in radians per sample.
    double micCurveMagnitude (double sampleRate, const Settings& s, double angle)
    {
        // Converts the angle back to Hz for cookbookMagnitude; an angle of π at 48 kHz is 24000
        // Hz.
        const auto f = angle * sampleRate / (2.0 * pi);
        const auto& mic = s.mic;
        // The product of four sections: a high-pass, a fixed 320 Hz peak with Q 1, the presence
        // peak with its Q floored at 0.2 (so a Q of 0.1 acts as 0.2), and a high shelf. The Q
        // constants pass through float, so they carry float-rounded values.
        return cookbookMagnitude (Shape::highPass, sampleRate, designFrequency (sampleRate, mic.highPassHz),
                                  (double) 0.707f, 0.0, f)
               * cookbookMagnitude (Shape::peak, sampleRate, 320.0, 1.0, mic.lowMidDb, f)
               * cookbookMagnitude (Shape::peak, sampleRate, designFrequency (sampleRate, mic.presenceHz),
                                    std::max ((double) mic.presenceQ, (double) 0.2f), mic.presenceDb, f)
               * cookbookMagnitude (Shape::highShelf, sampleRate, designFrequency (sampleRate, mic.shelfHz),
                                    (double) 0.72f, mic.shelfDb, f);
    }

    template <typename Sample>
    std::complex<double> dtft (const std::vector<Sample>& taps, double angle)
    {
        // Sums each tap times e^(-i·angle·j); taking the magnitude of this removes any effect of
        // where the kernel is centred.
        std::complex<double> sum;

        for (size_t j = 0; j < taps.size(); ++j)
            sum += (double) taps[j] * std::polar (1.0, -angle * (double) j);

        return sum;
    }

    std::vector<double> referenceKernel (double sampleRate, const Settings& s)
    {
        const auto band = referenceBandKernel (sampleRate, s.lowDb, s.midDb, s.highDb);
        // The 512 angles span the whole circle, from 0 to just under 2π.
        std::vector<double> magnitudes (512);

        for (size_t k = 0; k < magnitudes.size(); ++k)
        {
            const auto angle = 2.0 * pi * (double) k / 512.0;
            // The target magnitude is the microphone curve times the band kernel's measured
            // response, with no phase kept.
            magnitudes[k] = micCurveMagnitude (sampleRate, s, angle) * std::abs (dtft (band, angle));
        }

        std::vector<double> kernel ((size_t) numTaps);

        for (size_t j = 0; j < kernel.size(); ++j)
        {
            for (size_t k = 0; k < magnitudes.size(); ++k)
                kernel[j] += magnitudes[k] * std::cos (2.0 * pi * (double) k / 512.0 * ((double) j - centre));

            kernel[j] /= 512.0;
        }

        return kernel;
    }

    template <typename A, typename B>
    double maxDifference (const std::vector<A>& a, const std::vector<B>& b)
    {
        auto worst = 0.0;

        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));

        // Mismatched sizes return 1e9, so a length error fails every tolerance instead of
        // comparing only the overlap.
        return a.size() == b.size() ? worst : 1.0e9;
    }

    //==========================================================================
    void process (LinearPhaseEq& eq, juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        eq.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // The path's response to a click at the start of a block; a block is longer than the kernel, so
    // earlier clicks leave nothing in it.
    std::vector<std::vector<float>> probe (LinearPhaseEq& eq, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        // Clearing first leaves a lone unit click at sample 0 of each channel.
        buffer.clear();

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, 0, 1.0f);

        process (eq, buffer);

        std::vector<std::vector<float>> response;
        response.reserve ((size_t) numChannels);

        for (int channel = 0; channel < numChannels; ++channel)
            response.emplace_back (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);

        return response;
    }

    std::vector<float> padded (std::vector<float> kernel)
    {
        // Zero-pads to the probe length. The response to a click at sample 0 is the kernel itself,
        // with its peak at the centre tap.
        kernel.resize ((size_t) blockSize, 0.0f);
        return kernel;
    }

    constexpr auto waitLimitMs = 10000;

    // Runs silent blocks until the requested kernel has left the designer for the convolution.
    bool waitForHandOver (LinearPhaseEq& eq)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        // A 10 s wall-clock deadline makes a designer that never finishes fail the test instead of
        // hanging it.
        const auto deadline = juce::Time::getMillisecondCounter() + waitLimitMs;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            silence.clear();
            // Blocks keep flowing during the wait, since the path hands a finished kernel over
            // while it processes.
            process (eq, silence);

            if (! eq.isKernelPending())
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }

    // The designer builds each new kernel on its own thread and the path then crossfades for 50 ms, so
    // probe until the response is the expected kernel, then check that it stays so past a whole crossfade.
    bool waitForResponse (LinearPhaseEq& eq, const std::vector<float>& kernel)
    {
        constexpr double tolerance = 1.0e-5;
        // Twelve blocks of 512 are 6144 samples: 128 ms at 48 kHz and 64 ms at 96 kHz, both longer
        // than the 50 ms crossfade.
        constexpr int blocksPastCrossfade = 12;
        const auto expected = padded (kernel);
        const auto deadline = juce::Time::getMillisecondCounter() + waitLimitMs;

        const auto matches = [&]
        {
            for (const auto& channel : probe (eq))
                if (maxDifference (channel, expected) > tolerance)
                    return false;

            return true;
        };

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // Each probe also lets the path hand a finished kernel to the convolution.
            if (matches() && ! eq.isKernelPending())
            {
                // Every further probe must still match, so a response that matches only partway
                // through the crossfade fails.
                for (int i = 0; i < blocksPastCrossfade; ++i)
                    if (! matches())
                        return false;

                return true;
            }

            juce::Thread::sleep (1);
        }

        return false;
    }
} // namespace

//==============================================================================
TEST (LinearPhaseEqKernels, LowPassIsAHannWindowedSincWithUnitDcGain)
{
    struct Case
    {
        double sampleRate;
        float requestedHz;
        double usedHz;
    };

    // Each case gives the cutoff the reference should use after clamping: 5 and -20 Hz rise to 10
    // Hz, 3600 Hz at 6 kHz falls to 2700 Hz, and 30000 Hz at 44.1 kHz falls to 19845 Hz.
    const Case cases[] { { 48000.0, 220.0f, 220.0 }, { 48000.0, 3600.0f, 3600.0 }, { 6000.0, 3600.0f, 2700.0 },
                         { 48000.0, 5.0f, 10.0 },    { 44100.0, -20.0f, 10.0 },    { 44100.0, 30000.0f, 19845.0 },
                         { 96000.0, 10.0f, 10.0 } };

    for (const auto& c : cases)
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (c.sampleRate));

        const auto taps = eq.makeLowPassKernel (c.requestedHz);
        ASSERT_EQ (taps.size(), (size_t) numTaps);
        EXPECT_LT (maxDifference (taps, referenceLowPass (c.sampleRate, c.usedHz)), 1.0e-6)
            << c.requestedHz << " Hz at " << c.sampleRate;

        double sum = 0.0;

        for (const auto t : taps)
            sum += t;

        // Independent of the reference, the taps themselves must sum to one, which is unit gain at
        // DC.
        EXPECT_NEAR (sum, 1.0, 1.0e-6);
    }
}

TEST (LinearPhaseEqKernels, EqualBandsSumToAUnitImpulse)
{
    LinearPhaseEq eq;
    eq.prepare (specAt (48000.0));

    std::vector<float> impulse ((size_t) numTaps, 0.0f);
    impulse[(size_t) centre] = 1.0f;

    // With 0 dB on every band the low-passes must cancel to within float error, leaving only the
    // centre impulse.
    EXPECT_LT (maxDifference (eq.buildBandKernel (0.0f, 0.0f, 0.0f), impulse), 1.0e-7);

    // With a flat band kernel the loaded kernel is the microphone curve alone.
    auto kernel = impulse;
    eq.applyEqCurve (kernel, voiceSettings.mic);

    Settings curveOnly;
    curveOnly.mic = voiceSettings.mic;
    EXPECT_LT (maxDifference (kernel, referenceKernel (48000.0, curveOnly)), 1.0e-6);
}

TEST (LinearPhaseEqKernels, BandsAtMinus100DbOrBelowAreSilent)
{
    constexpr double sampleRate = 48000.0;
    LinearPhaseEq eq;
    eq.prepare (specAt (sampleRate));

    struct Case
    {
        float lowDb, midDb, highDb;
        double probeHz, expectedGain, tolerance;
    };

    // DC lies in the low band only, 1 kHz well inside the middle band and Nyquist in the high band.
    const Case cases[] {
        { -100.0f, 0.0f, 0.0f, 0.0, 0.0, 1.0e-6 },     { -140.0f, 6.0f, 6.0f, 0.0, 0.0, 1.0e-6 },
        { -99.0f, 0.0f, 0.0f, 0.0, 1.122e-5, 1.0e-6 }, { 0.0f, -100.0f, 0.0f, 1000.0, 0.0, 0.01 },
        { 0.0f, -20.0f, 0.0f, 1000.0, 0.1, 0.01 },     { 0.0f, 0.0f, -100.0f, 24000.0, 0.0, 1.0e-3 },
        { 0.0f, 0.0f, -20.0f, 24000.0, 0.1, 1.0e-3 },
    };

    for (const auto& c : cases)
    {
        const auto kernel = eq.buildBandKernel (c.lowDb, c.midDb, c.highDb);
        // Measures the kernel's gain at the probe frequency. At DC, -140 dB silences the low band
        // just as -100 dB does, even with the other bands at +6 dB, while -20 dB gives 0.1. The
        // mid and Nyquist probes take wider tolerances.
        EXPECT_NEAR (std::abs (dtft (kernel, 2.0 * pi * c.probeHz / sampleRate)), c.expectedGain, c.tolerance)
            << "bands " << c.lowDb << " " << c.midDb << " " << c.highDb << " dB at " << c.probeHz << " Hz";
    }

    // With every gain zero, each tap must be exactly 0.0f, not merely small.
    for (const auto tap : eq.buildBandKernel (-100.0f, -100.0f, -100.0f))
        ASSERT_EQ (tap, 0.0f);
}

TEST (LinearPhaseEqKernels, KernelIsSymmetricAndMatchesTheDirectFormulas)
{
    struct Case
    {
        double sampleRate;
        Settings settings;
    };

    const Case cases[] {
        { 44100.0, flatSettings },
        { 48000.0, voiceSettings },
        { 96000.0, { -12.0f, 12.0f, -6.0f, { 176.0f, -2.5f, 2200.0f, 0.78f, 5.0f, 12200.0f, 6.0f } } },
        { 6000.0, { 3.0f, -3.0f, 3.0f, { 40.0f, 1.0f, 2600.0f, 0.78f, -2.0f, 7400.0f, 3.0f } } },
        { 44100.0, { -100.0f, 0.0f, 4.0f, { 60.0f, -1.0f, 2600.0f, 0.1f, 1.0f, 8000.0f, -3.0f } } },
    };

    for (const auto& c : cases)
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (c.sampleRate));
        const auto kernel = designKernel (eq, c.settings);

        ASSERT_EQ (kernel.size(), (size_t) numTaps);
        // The match must hold to 1e-6 against the full double-precision design, at rates from 6
        // kHz to 96 kHz.
        EXPECT_LT (maxDifference (kernel, referenceKernel (c.sampleRate, c.settings)), 1.0e-6)
            << "rate " << c.sampleRate;

        for (size_t d = 1; d <= (size_t) centre; ++d)
            ASSERT_EQ (kernel[(size_t) centre - d], kernel[(size_t) centre + d]) << "tap distance " << d;
    }
}

// Cut to 257 taps without a window, the kernel cannot resolve detail finer than about rate / 257
// (187 Hz at 48 kHz): near a 40 Hz high-pass and the 220 Hz band edge it misses the curve by several
// dB (measured up to 6 dB at 20 Hz and 4 dB at 60 Hz for typical settings, 22 dB below a 120 Hz
// high-pass at 96 kHz), and the truncation ripple of steep low-frequency features reaches up to
// about 12 * rate / 257. From there up the curve holds within a fraction of a decibel; the bound is
// wider for extreme band gains, whose ripple is larger.
TEST (LinearPhaseEqKernels, MagnitudeFollowsTheBandsTimesTheMicrophoneCurveAboveItsResolution)
{
    struct Case
    {
        double sampleRate;
        Settings settings;
        double boundDb;
    };

    const Case cases[] {
        { 48000.0, voiceSettings, 0.25 },
        { 48000.0, { -6.0f, 4.0f, 6.0f, { 176.0f, -2.5f, 2200.0f, 0.78f, 5.0f, 12200.0f, 6.0f } }, 0.25 },
        { 96000.0, { -6.0f, 6.0f, -6.0f, { 120.0f, 0.5f, 2200.0f, 0.78f, -3.0f, 12200.0f, 6.0f } }, 0.25 },
        { 44100.0, flatSettings, 0.25 },
        { 44100.0, { 12.0f, -12.0f, 12.0f, { 40.0f, -2.5f, 2600.0f, 0.78f, 6.0f, 7400.0f, -4.0f } }, 1.25 },
    };

    for (const auto& c : cases)
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (c.sampleRate));

        const auto& s = c.settings;
        const auto kernel = designKernel (eq, s);
        const auto band = eq.buildBandKernel (s.lowDb, s.midDb, s.highDb);
        auto worstDb = 0.0;

        // The sweep starts at 12·rate/numTaps, where the comment above puts the end of the
        // truncation ripple (about 2241 Hz at 48 kHz with 257 taps). It then steps up by 1% at a
        // time to 0.45 of the rate.
        for (auto f = 12.0 * c.sampleRate / numTaps; f < 0.45 * c.sampleRate; f *= 1.01)
        {
            const auto angle = 2.0 * pi * f / c.sampleRate;
            // The target uses the class's own band kernel, so this checks how well the microphone
            // curve is imposed on it.
            const auto target = std::abs (dtft (band, angle)) * micCurveMagnitude (c.sampleRate, s, angle);
            const auto actual = std::abs (dtft (kernel, angle));
            // Absolute dB error, so an overshoot and an undershoot count the same.
            worstDb = std::max (worstDb, std::abs (juce::Decibels::gainToDecibels (actual / target)));
        }

        EXPECT_LT (worstDb, c.boundDb) << "rate " << c.sampleRate << ", bands " << s.lowDb << " " << s.midDb << " "
                                       << s.highDb;
    }
}

//==============================================================================
TEST (LinearPhaseEq, ProcessBeforeTheFirstPrepareLeavesTheBlockUntouched)
{
    LinearPhaseEq eq;
    // An update before any prepare must not make process touch the audio.
    eq.update (voiceSettings);

    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, blockSize), original (2, blockSize);

    for (int block = 0; block < 20; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                original.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        buffer.makeCopyOf (original);
        process (eq, buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

        // The sleep gives any designer thread time to act between blocks, so a kernel loaded late
        // would also show.
        juce::Thread::sleep (1);
    }
}

TEST (LinearPhaseEq, PathRunsTheDesignedKernelAndDelaysBy128Samples)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (sampleRate));
        eq.reset();
        eq.update (voiceSettings);

        const auto kernel = designKernel (eq, voiceSettings);
        // Polls until both channels give the designed kernel and it holds past the crossfade.
        ASSERT_TRUE (waitForResponse (eq, kernel)) << "rate " << sampleRate;

        for (const auto& channel : probe (eq))
        {
            const auto peak = std::max_element (channel.begin(), channel.end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // The largest-magnitude output sample must sit at the centre tap, the path's delay.
            EXPECT_EQ (std::distance (channel.begin(), peak), centre);
        }

        // A one-channel block runs the same kernel.
        EXPECT_LT (maxDifference (probe (eq, 1)[0], padded (kernel)), 1.0e-5);
    }
}

TEST (LinearPhaseEq, BeforeItsFirstKernelThePathIsAPureDelayAtAnyRate)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (sampleRate));
        eq.reset();

        // A unit impulse at the centre tap: with no kernel loaded, the path must still delay by
        // the full latency.
        std::vector<float> delay ((size_t) LinearPhaseEq::numTaps, 0.0f);
        delay[(size_t) centre] = 1.0f;

        for (const auto& channel : probe (eq))
            EXPECT_LT (maxDifference (channel, padded (delay)), 1.0e-6) << "rate " << sampleRate;
    }
}

TEST (LinearPhaseEq, FirstUpdateAfterConstructionOrPrepareAlwaysRebuilds)
{
    LinearPhaseEq eq;
    // A new equaliser has nothing pending. A request made before prepare stays pending and hands
    // over only once prepare has run and blocks are processed.
    EXPECT_FALSE (eq.isKernelPending());

    eq.update (voiceSettings);
    EXPECT_TRUE (eq.isKernelPending());

    eq.prepare (specAt (48000.0));
    ASSERT_TRUE (waitForHandOver (eq));

    // The same settings still rebuild here because this is the first update after prepare. The
    // third identical update finds nothing changed and requests nothing.
    eq.update (voiceSettings);
    EXPECT_TRUE (eq.isKernelPending());
    ASSERT_TRUE (waitForHandOver (eq));

    eq.update (voiceSettings);
    EXPECT_FALSE (eq.isKernelPending());

    eq.prepare (specAt (48000.0));
    eq.update (voiceSettings);
    EXPECT_TRUE (eq.isKernelPending());
}

namespace
{
    // One setting of a request, to be moved on its own.
    struct Field
    {
        const char* name;
        // Returns a reference into the settings, so a step can add its delta to one field of a
        // copy in place.
        float& (*of) (Settings&);
    };

    const Field lowDb { "low", [] (Settings& s) -> float& { return s.lowDb; } };
    const Field midDb { "mid", [] (Settings& s) -> float& { return s.midDb; } };
    const Field highDb { "high", [] (Settings& s) -> float& { return s.highDb; } };
    const Field highPassHz { "high-pass", [] (Settings& s) -> float& { return s.mic.highPassHz; } };
    const Field lowMidDb { "low-mid gain", [] (Settings& s) -> float& { return s.mic.lowMidDb; } };
    const Field presenceHz { "presence frequency", [] (Settings& s) -> float& { return s.mic.presenceHz; } };
    const Field presenceQ { "presence Q", [] (Settings& s) -> float& { return s.mic.presenceQ; } };
    const Field presenceDb { "presence gain", [] (Settings& s) -> float& { return s.mic.presenceDb; } };
    const Field shelfHz { "shelf frequency", [] (Settings& s) -> float& { return s.mic.shelfHz; } };
    const Field shelfDb { "shelf gain", [] (Settings& s) -> float& { return s.mic.shelfDb; } };
} // namespace

TEST (LinearPhaseEq, RebuildsOnlyWhenASettingMovesPastItsThreshold)
{
    struct Step
    {
        Field field;
        float delta;
    };

    struct Case
    {
        std::vector<Step> steps;
        bool rebuildsOnLastStep;
    };

    // Counted from voiceSettings, the deltas bracket each threshold: gains other than low-mid sit
    // between 0.019 and 0.021 dB, and low-mid between 0.014 and 0.016 dB. High-pass sits between
    // 0.3 and 0.4 Hz, presence frequency between 1.5 and 1.6 Hz, shelf frequency between 2.5 and 3
    // Hz, and Q between 0.009 and 0.011. Negative moves count the same, and two 0.015 mid steps
    // rebuild on the second. Two fields each under their threshold do not add up.
    const Case cases[] {
        { { { midDb, 0.01f } }, false },
        { { { midDb, 0.03f } }, true },
        { { { midDb, -0.03f } }, true },
        { { { midDb, 0.015f }, { midDb, 0.015f } }, true },
        { { { shelfHz, 2.0f } }, false },
        { { { shelfHz, 3.0f } }, true },
        { { { shelfHz, 2.5f } }, false },
        { { { presenceHz, 1.5f } }, false },
        { { { lowMidDb, 0.016f } }, true },
        { { { lowMidDb, 0.014f } }, false },
        { { { lowDb, 0.019f } }, false },
        { { { highDb, -0.021f } }, true },
        { { { highPassHz, 0.3f } }, false },
        { { { highPassHz, 0.4f } }, true },
        { { { presenceHz, 1.4f } }, false },
        { { { presenceHz, 1.6f } }, true },
        { { { presenceQ, 0.009f } }, false },
        { { { presenceQ, 0.011f } }, true },
        { { { presenceDb, 0.019f } }, false },
        { { { shelfDb, 0.021f } }, true },
        { { { midDb, 0.01f }, { shelfHz, 2.0f } }, false },
    };

    for (const auto& c : cases)
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (48000.0));
        eq.update (voiceSettings);
        // Each case starts from a fully handed-over voice kernel, so anything pending afterwards
        // comes from the steps.
        ASSERT_TRUE (waitForHandOver (eq));

        auto settings = voiceSettings;

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& step = c.steps[i];
            // Steps add to the same copy, so the deltas accumulate.
            step.field.of (settings) += step.delta;
            eq.update (settings);

            // Only the last step of a case may leave a request pending; every earlier step must
            // not.
            const auto expected = i + 1 == c.steps.size() && c.rebuildsOnLastStep;
            EXPECT_EQ (eq.isKernelPending(), expected)
                << step.field.name << " moved by " << step.delta << ", step " << i;
        }
    }
}

TEST (LinearPhaseEq, UpdateAndProcessAllocateNothingThroughARebuild)
{
    // The count needs the allocation counter built in; without it the test skips rather than pass
    // with nothing counted.
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the allocation counter is off in this build";

    LinearPhaseEq eq;
    eq.prepare (specAt (48000.0));
    eq.reset();

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::size_t allocations = 0;

    const auto runBlock = [&] (const Settings& settings)
    {
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);

        // The counter covers only update and process; clearing the buffer and writing the click
        // happen outside it.
        ScopedAllocationCounter counter;
        eq.update (settings);
        process (eq, buffer);
        allocations += counter.getCount();
    };

    // The first kernel after prepare, then a change: each goes through request, hand-over and the
    // crossfade.
    for (const auto& settings : { voiceSettings, flatSettings })
    {
        runBlock (settings);

        const auto deadline = juce::Time::getMillisecondCounter() + waitLimitMs;

        // Keeps processing while the designer works, since the hand-over happens inside process;
        // these blocks are counted too.
        while (eq.isKernelPending() && juce::Time::getMillisecondCounter() < deadline)
        {
            runBlock (settings);
            juce::Thread::sleep (1);
        }

        ASSERT_FALSE (eq.isKernelPending());

        // A further 100 blocks are 51200 samples, over a second of audio at 48 kHz and far past
        // the 50 ms crossfade, all under the counter.
        for (int block = 0; block < 100; ++block)
        {
            runBlock (settings);
            juce::Thread::sleep (1);
        }
    }

    EXPECT_EQ (allocations, 0u);
    // The flat kernel must be the one running at the end, so the counted blocks really went
    // through both rebuilds.
    EXPECT_TRUE (waitForResponse (eq, designKernel (eq, flatSettings)));
}

TEST (LinearPhaseEq, RateChangeNeverLoadsAKernelDesignedForTheOldRate)
{
    LinearPhaseEq eq;
    eq.prepare (specAt (44100.0));
    eq.reset();
    // A silencing request at 44.1 kHz is followed by a new rate before it can load, so the kernel
    // it would produce no longer fits the rate.
    eq.update (silentSettings);

    eq.prepare (specAt (48000.0));
    eq.reset();

    // Whatever the convolution runs before its first kernel, the silencing kernel of the old rate
    // must never replace it: the request counts as settled once its kernel has been dropped.
    const auto before = probe (eq);
    // Waits until the old request counts as settled, meaning its kernel was dropped and nothing is
    // pending.
    ASSERT_TRUE (waitForHandOver (eq));

    for (int i = 0; i < 200; ++i)
    {
        const auto now = probe (eq);

        for (size_t channel = 0; channel < now.size(); ++channel)
            ASSERT_LT (maxDifference (now[channel], before[channel]), 1.0e-6) << "probe " << i;

        juce::Thread::sleep (1);
    }

    eq.update (voiceSettings);
    // A fresh request at the new rate must still design and load normally.
    EXPECT_TRUE (waitForResponse (eq, designKernel (eq, voiceSettings)));
}

TEST (LinearPhaseEq, PreparedWithSettingsRunsTheirKernelFromTheFirstBlock)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        LinearPhaseEq eq;
        // Given settings, prepare builds their kernel before any block is processed.
        eq.prepare (specAt (sampleRate), voiceSettings);
        const auto expected = padded (designKernel (eq, voiceSettings));

        for (const auto& channel : probe (eq))
            EXPECT_LT (maxDifference (channel, expected), 1.0e-5) << "rate " << sampleRate;

        eq.update (voiceSettings);
        // Those settings count as already built, so the same update requests nothing.
        EXPECT_FALSE (eq.isKernelPending()) << "rate " << sampleRate;
    }
}

// A kernel designed in the block that asks for it takes over at the same sample in every run, with
// no designer thread involved: two equalisers fed the same blocks and the same changes agree bit for
// bit, and once the crossfade is over the new kernel runs alone.
TEST (LinearPhaseEq, AKernelDesignedHereTakesOverAtTheSameSampleInEveryRun)
{
    constexpr double sampleRate = 48000.0;
    constexpr int numBlocks = 40;
    // The third change keeps the voice microphone curve but moves the band gains.
    const Settings changes[] { voiceSettings, flatSettings, { -3.0f, 2.0f, 1.0f, voiceSettings.mic } };

    const auto run = [&] (std::vector<float>& output)
    {
        LinearPhaseEq eq;
        eq.prepare (specAt (sampleRate), flatSettings);
        juce::Random random (17);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            // Two changes close together: the second waits for the first one's crossfade.
            if (block == 4 || block == 5 || block == 20)
            {
                // Passing true designs the kernel inside this call, so nothing is left pending.
                // Block 4 asks for the voice kernel, block 5 for the flat one while the first
                // crossfade still runs, and block 20 for the third change.
                eq.update (changes[block == 4 ? 0 : (block == 5 ? 1 : 2)], true);
                EXPECT_FALSE (eq.isKernelPending());
            }

            // The fixed seed gives both runs the same noise.
            fixtures::fillNoise (buffer, random, 0.5f);
            process (eq, buffer);

            for (int channel = 0; channel < 2; ++channel)
                output.insert (output.end(), buffer.getReadPointer (channel),
                               buffer.getReadPointer (channel) + blockSize);
        }

        // The first probe also carries the tail of the last noise block.
        probe (eq);

        // After both probes, only the last change's kernel may be running.
        for (const auto& channel : probe (eq))
            EXPECT_LT (maxDifference (channel, padded (designKernel (eq, changes[2]))), 1.0e-5);
    };

    std::vector<float> first, second;
    run (first);
    run (second);

    ASSERT_EQ (first.size(), second.size());
    // A bytewise comparison: being equal to within rounding is not enough, and both runs must
    // produce identical floats.
    EXPECT_EQ (std::memcmp (first.data(), second.data(), first.size() * sizeof (float)), 0);
}
