/*
 * Checks the stage's filter bank against reference filter magnitudes, by measuring how much each
 * chain scales a steady sine. The microphone equaliser, cupped microphone, detector and notch
 * chains are each compared with the product of their reference sections. Further tests cover the
 * notch edge cases: a zero frequency leaves the input untouched, a frequency below 30 Hz is
 * designed at 30 Hz, and a disabled notch set fades to the bare input. The last test shows that
 * processing a run of frames gives exactly the same samples as processing them one at a time, even
 * while settings glide between runs.
 */
#include "Noise.h"
#include "processor/stages/VoiceFilterBank.h"

#include "CookbookReference.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    using cookbook::cookbookMagnitude;
    using cookbook::Shape;

    constexpr double pi = juce::MathConstants<double>::pi;

    // Steady-state gain of a per-sample process for a sine, from its correlation with the sine over a
    // whole second (a whole number of cycles for any integer frequency).
    double measureGain (const std::function<float (float)>& process, double sampleRate, double frequencyHz,
                        double amplitude)
    {
        // A quarter second lets the filter's start-up transient die away. A full second then holds
        // a whole number of cycles for any integer frequency, so the sine and cosine sums cancel
        // cleanly.
        const auto settleSamples = (int) sampleRate / 4;
        const auto measureSamples = (int) sampleRate;
        const auto step = 2.0 * pi * frequencyHz / sampleRate;

        for (int n = 0; n < settleSamples; ++n)
            process ((float) (amplitude * std::sin (step * n)));

        // The output is projected onto the sine and the cosine of the input phase, so a phase
        // shift in the filter does not lower the measured gain.
        double inPhase = 0.0, quadrature = 0.0;

        for (int n = 0; n < measureSamples; ++n)
        {
            const auto phase = step * (settleSamples + n);
            const auto y = (double) process ((float) (amplitude * std::sin (phase)));
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }

        // For y = g * A * sin(phase + p), the two sums come to g * A * N / 2 times cos p and sin
        // p; hypot gives g * A * N / 2, and scaling by 2 / (N * A) leaves g.
        return 2.0 * std::hypot (inPhase, quadrature) / (measureSamples * amplitude);
    }

    juce::dsp::ProcessSpec specAt (double sampleRate)
    {
        // Rate, largest block of 512 samples and two channels.
        return { sampleRate, 512, 2 };
    }

    std::vector<float> noise (int length, int seed)
    {
        return fixtures::noiseSamples (length, seed);
    }
} // namespace

//==============================================================================
TEST (VoiceFilterBank, NotchWithoutFrequencyIsDesignedAt30HzAndStaysUnmixed)
{
    constexpr double sampleRate = 48000.0;
    const auto input = noise (4096, 4);

    VoiceFilterBank bank;
    bank.prepare (specAt (sampleRate));
    // All three frequencies are zero, at Q 16 and -8 dB with the set enabled; the output must then
    // equal the input bit for bit.
    bank.setNotches ({ { 0.0f, 0.0f, 0.0f }, 16.0f, -8.0f, true });

    for (const auto x : input)
        ASSERT_EQ (bank.processNotches (0, x), x);

    // A nonzero frequency below 30 Hz does mix in, designed at 30 Hz.
    VoiceFilterBank low, at30;

    for (auto* b : { &low, &at30 })
        b->prepare (specAt (sampleRate));

    low.setNotches ({ { 10.0f, 0.0f, 0.0f }, 4.0f, -8.0f, true });
    at30.setNotches ({ { 30.0f, 0.0f, 0.0f }, 4.0f, -8.0f, true });

    // A 10 Hz notch and a 30 Hz notch give identical samples, so the lower frequency is designed
    // at 30 Hz.
    for (const auto x : input)
        ASSERT_EQ (low.processNotches (1, x), at30.processNotches (1, x));

    const auto gain = measureGain ([&] (float x) { return low.processNotches (0, x); }, sampleRate, 30.0, 1.0e-3);
    // The gain at the notch centre equals the notch's gain, -8 dB, within 0.01 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), -8.0, 0.01);
}

TEST (VoiceFilterBank, DisabledNotchesFadeToTheUntouchedInput)
{
    constexpr double sampleRate = 44100.0;
    const auto input = noise (4096, 5);

    VoiceFilterBank bank;
    bank.prepare (specAt (sampleRate));
    VoiceFilterBank::NotchSettings notches { { 1000.0f, 2000.0f, 3000.0f }, 2.0f, -8.0f, true };
    bank.setNotches (notches);

    auto changed = 0;

    for (const auto x : input)
        changed += bank.processNotches (0, x) != x ? 1 : 0;

    // Nearly all 4096 samples change while the notches are on.
    EXPECT_GT (changed, 4000);

    notches.enabled = false;
    bank.setNotches (notches);

    // After the 0.09-per-sample fade the mix is far below the float resolution of the output.
    for (size_t n = 0; n < input.size(); ++n)
    {
        const auto y = bank.processNotches (0, input[n]);

        if (n >= 1000)
        {
            // From sample 1000 on, the output must equal the input exactly.
            ASSERT_EQ (y, input[n]) << "sample " << n;
        }
    }
}

TEST (VoiceFilterBank, DetectorIsAUnitPeakBandPassAt6200HzOr048TimesTheRate)
{
    struct Case
    {
        double sampleRate, centreHz;
    };

    // The centre is 6200 Hz unless 0.48 times the rate is lower: 12000 * 0.48 = 5760 and 8000 *
    // 0.48 = 3840, while at 44.1 and 48 kHz 6200 is well below that limit.
    for (const auto c :
         { Case { 48000.0, 6200.0 }, Case { 44100.0, 6200.0 }, Case { 12000.0, 5760.0 }, Case { 8000.0, 3840.0 } })
    {
        for (const auto ratio : { 1.0, 0.5, 0.8, 0.92 })
        {
            // Rounded to whole hertz, so measureGain integrates whole cycles over its one-second
            // window.
            const auto f = std::round (c.centreHz * ratio);
            VoiceFilterBank bank;
            bank.prepare (specAt (c.sampleRate));

            const auto gain =
                measureGain ([&] (float x) { return bank.processDetector (0, x); }, c.sampleRate, f, 1.0e-3);
            // The Q is rounded through float, so the reference uses the same 0.85 as a float
            // design would and the 1e-4 tolerance is not used up by that rounding.
            const auto expected = cookbookMagnitude (Shape::bandPass, c.sampleRate, c.centreHz, (double) 0.85f, 0.0, f);
            EXPECT_NEAR (gain, expected, 1.0e-4) << "rate " << c.sampleRate << ", " << f << " Hz";
        }
    }
}

TEST (VoiceFilterBank, ChainsFollowTheProductOfTheirDesigns)
{
    constexpr double sampleRate = 48000.0;
    constexpr double amplitude = 1.0e-3;

    struct Section
    {
        Shape shape;
        double frequency, qOrSlope, gainDb;
    };

    const auto product = [] (const std::vector<Section>& sections, double f)
    {
        auto gain = 1.0;

        for (const auto& s : sections)
            gain *= cookbookMagnitude (s.shape, sampleRate, s.frequency, s.qOrSlope, s.gainDb, f);

        return gain;
    };

    VoiceFilterBank bank;
    bank.prepare (specAt (sampleRate));
    // High-pass at 176 Hz, low-mid at -1.95 dB, presence at 2200 Hz with Q 0.78 and +3.3 dB, and
    // shelf at 9650 Hz with +4.5 dB; the reference below supplies the 320 Hz low-mid centre, the
    // 0.707 high-pass Q and the 0.72 shelf slope.
    bank.setMicEq ({ 176.0f, -1.95f, 2200.0f, 0.78f, 3.3f, 9650.0f, 4.5f });
    // The middle frequency is zero, so only two notches count, which matches the two-section
    // reference.
    bank.setNotches ({ { 1000.0f, 0.0f, 5000.0f }, 14.0f, -6.5f, true });

    const std::vector<Section> micEq { { Shape::highPass, 176.0, (double) 0.707f, 0.0 },
                                       { Shape::peak, 320.0, 1.0, (double) -1.95f },
                                       { Shape::peak, 2200.0, (double) 0.78f, (double) 3.3f },
                                       { Shape::highShelf, 9650.0, (double) 0.72f, (double) 4.5f } };
    // The cupped chain's reference uses fixed sections: -6 dB at 350 Hz, +3 dB at 2800 Hz and a +5
    // dB shelf at 5 kHz.
    const std::vector<Section> cupped { { Shape::peak, 350.0, (double) 1.1f, -6.0 },
                                        { Shape::peak, 2800.0, (double) 0.9f, 3.0 },
                                        { Shape::highShelf, 5000.0, (double) 0.72f, 5.0 } };
    const std::vector<Section> notches { { Shape::peak, 1000.0, 14.0, (double) -6.5f },
                                         { Shape::peak, 5000.0, 14.0, (double) -6.5f } };

    // The test frequencies include the centres of the sections, where a wrong gain or Q shows
    // most.
    for (const auto f : { 100.0, 320.0, 1000.0, 2200.0, 5000.0, 12000.0 })
    {
        for (const auto channel : { 0, 1 })
        {
            const auto mic =
                measureGain ([&] (float x) { return bank.processMicEq (channel, x); }, sampleRate, f, amplitude);
            const auto cup =
                measureGain ([&] (float x) { return bank.processCuppedMic (channel, x); }, sampleRate, f, amplitude);
            const auto notch =
                measureGain ([&] (float x) { return bank.processNotches (channel, x); }, sampleRate, f, amplitude);

            // Comparing as a ratio keeps the 1e-4 tolerance relative, so deep cuts and boosts are
            // held to the same accuracy.
            EXPECT_NEAR (mic / product (micEq, f), 1.0, 1.0e-4) << f << " Hz";
            EXPECT_NEAR (cup / product (cupped, f), 1.0, 1.0e-4) << f << " Hz";
            EXPECT_NEAR (notch / product (notches, f), 1.0, 1.0e-4) << f << " Hz";
        }
    }
}

TEST (VoiceFilterBank, RunsOfFramesAreTheSameAsSampleBySample)
{
    constexpr double sampleRate = 44100.0;

    using PerSample = float (VoiceFilterBank::*) (int, float);
    using PerRun = void (VoiceFilterBank::*) (float*, float*, int);

    struct Chain
    {
        const char* name;
        PerSample perSample;
        PerRun perRun;
    };

    // The member pointer types choose between the per-sample and per-run overloads of each process
    // method.
    const Chain chains[] {
        { "microphone equaliser", &VoiceFilterBank::processMicEq, &VoiceFilterBank::processMicEq },
        { "cupped microphone", &VoiceFilterBank::processCuppedMic, &VoiceFilterBank::processCuppedMic },
        { "detector", &VoiceFilterBank::processDetector, &VoiceFilterBank::processDetector },
        { "notches", &VoiceFilterBank::processNotches, &VoiceFilterBank::processNotches },
    };

    for (const auto& chain : chains)
    {
        SCOPED_TRACE (chain.name);
        VoiceFilterBank byRun, bySample;
        // The seed goes up for every buffer, so each run and each channel gets fresh noise.
        auto seed = 20;

        for (auto* bank : { &byRun, &bySample })
            bank->prepare (specAt (sampleRate));

        // The settings move between runs, so the runs start with gliding sections.
        for (const auto length : { 1, 200, 37, 512, 3, 900 })
        {
            // The settings change with every run, so each run starts while its sections are still
            // gliding toward new targets.
            const auto moved = (float) length / 900.0f;

            for (auto* bank : { &byRun, &bySample })
            {
                bank->setMicEq ({ 60.0f + 100.0f * moved, -1.95f, 2200.0f, 0.78f, 3.3f * moved, 9650.0f, 4.5f });
                // The notches are turned off only for the run of 3 and on again after it, so the
                // fade is crossed in both directions.
                bank->setNotches ({ { 800.0f, 1600.0f * moved, 4000.0f }, 8.0f, -6.0f, length != 3 });
            }

            auto left = noise (length, seed++), right = noise (length, seed++);
            const auto inLeft = left, inRight = right;
            (byRun.*chain.perRun) (left.data(), right.data(), length);

            for (size_t n = 0; n < inLeft.size(); ++n)
            {
                // The reference bank takes channel 0 and then channel 1 for each frame; the match
                // must be exact, not merely close.
                ASSERT_EQ (left[n], (bySample.*chain.perSample) (0, inLeft[n])) << "run of " << length << ", " << n;
                ASSERT_EQ (right[n], (bySample.*chain.perSample) (1, inRight[n])) << "run of " << length << ", " << n;
            }
        }
    }
}
