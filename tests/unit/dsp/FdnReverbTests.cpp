/*
 * Tests the feedback-delay-network reverb for its delay geometry, its clamping of size, rate and
 * pre-delay, its pass-through when the send is zero, reset, recovery from non-finite input,
 * freedom from allocation and decay times measured from impulse responses. processBuffer wraps a
 * buffer in a block for the reverb's process call. impulseResponse records what the reverb adds to
 * a unit impulse, and measureT60 turns that into a reverberation time in one band. PlainReverb
 * rebuilds the signal path sample by sample in double precision from a prepared FdnReverb's
 * lengths and feedback target, and MatchesThePlainReverb holds the two within float rounding.
 */
#include "processor/dsp/FdnReverb.h"
#include "processor/stages/ReverbSends.h"

#include "AllocationCounter.h"
#include "ProcessorFixtures.h"
#include "StageHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    using dsp::FdnReverb;

    // The two sizes that ReverbSends prepares, as TheReverbSendsPrepareBothSizes checks.
    constexpr float liveSize = 0.84f, flavourSize = 1.56f;

    void processBuffer (FdnReverb& reverb, juce::AudioBuffer<float>& buffer, float wet, float width)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        reverb.process (block, wet, width);
    }

    using StereoResponse = std::array<std::vector<float>, 2>;

    // Reverberation time of a stereo impulse response in one band: Schroeder's backward integration
    // of the band's energy in both channels, and a straight line fitted to its decay from -5 to
    // -35 dB.
    double measureT60 (const StereoResponse& response, double sampleRate, double lowHz, double highHz,
                       double top = -5.0, double bottom = -35.0)
    {
        using Coefficients = juce::dsp::IIR::Coefficients<double>;
        // Both channels are taken to have this length, and at least one sample is needed for the
        // backward sum below.
        const auto numSamples = response[0].size();
        std::vector<double> energy (numSamples, 0.0);

        for (const auto& channel : response)
        {
            // Two high-passes and two low-passes in series give steeper band edges than one of
            // each; each channel gets fresh filters, so no state leaks between channels.
            juce::dsp::IIR::Filter<double> band[4];
            band[0].coefficients = band[1].coefficients = Coefficients::makeHighPass (sampleRate, lowHz);
            band[2].coefficients = band[3].coefficients = Coefficients::makeLowPass (sampleRate, highHz);

            for (size_t i = 0; i < numSamples; ++i)
            {
                auto y = (double) channel[i];

                for (auto& filter : band)
                    y = filter.processSample (y);

                // The band energy of both channels adds into one curve.
                energy[i] += y * y;
            }
        }

        // Backward running sum: afterwards energy[i] holds all the energy from sample i to the
        // end, so energy[0] is the total.
        for (size_t i = numSamples - 1; i-- > 0;)
            energy[i] += energy[i + 1];

        double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0, count = 0.0;

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Level of the remaining energy in dB relative to the total, falling from 0 dB as the
            // tail decays.
            const auto level = 10.0 * std::log10 (energy[i] / energy[0]);

            // Only points between top and bottom (by default -5 to -35 dB) enter the least-squares
            // fit, leaving out the onset and the noise floor.
            if (level <= top && level >= bottom)
            {
                const auto t = (double) i / sampleRate;
                sumT += t;
                sumL += level;
                sumTT += t * t;
                sumTL += t * level;
                count += 1.0;
            }
        }

        // Least-squares slope of level over time, in dB per second.
        const auto slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
        // A slope of -30 dB/s, for example, gives 60 / 30 = 2 s.
        return -60.0 / slope;
    }

    // What the reverb adds to a unit impulse in both channels, after its send has faded in.
    StereoResponse impulseResponse (FdnReverb& reverb, int numSamples)
    {
        constexpr int blockSize = 256;
        juce::AudioBuffer<float> buffer (2, blockSize);

        // 40 silent blocks, 10240 samples, at full send and width: with zero input nothing enters
        // the network while the send settles.
        for (int i = 0; i < 40; ++i)
        {
            buffer.clear();
            processBuffer (reverb, buffer, 1.0f, 1.0f);
        }

        StereoResponse response;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            buffer.clear();

            // The unit impulse goes into both channels at the first sample only.
            if (start == 0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, 0, 1.0f);

            processBuffer (reverb, buffer, 1.0f, 1.0f);

            // process leaves the dry input in the buffer and adds the reverb to it, so subtracting
            // the impulse leaves only what the reverb added.
            if (start == 0)
                for (int c = 0; c < 2; ++c)
                    buffer.addSample (c, 0, -1.0f);

            // Whole blocks are appended, so the response length is rounded up to a multiple of
            // 256.
            for (int c = 0; c < 2; ++c)
                response[(size_t) c].insert (response[(size_t) c].end(), buffer.getReadPointer (c),
                                             buffer.getReadPointer (c) + blockSize);
        }

        return response;
    }

    // The reverb as written out plainly: the signal in double precision with the library's tanh,
    // the full 8 x 8 Hadamard sum and a modulo on every index. The gliding settings are floats as
    // in the reverb, since over a long tail a loop gain one float step apart drifts visibly.
    class PlainReverb
    {
    public:
        // Line, diffuser and ring lengths are copied from the prepared reverb, so both run on
        // identical geometry.
        PlainReverb (const FdnReverb& shape, double rate)
            : fs (rate)
        {
            for (int k = 0; k < 8; ++k)
                lines[(size_t) k].assign ((size_t) shape.getLineLength (k), 0.0);

            for (int k = 0; k < 4; ++k)
                diffusers[(size_t) k].assign ((size_t) shape.getDiffuserLength (k), 0.0);

            ring.assign ((size_t) shape.getPreDelayRingSize(), 0.0);
            // Initial tone settings: damping at 6000 Hz and low cut at 85 Hz.
            damping = dampingTarget = coefficient (6000.0f);
            lowCut = lowCutTarget = coefficient (85.0f);
        }

        void setParameters (const FdnReverb& reverb, float preDelayMs, float dampingHz, float lowCutHz)
        {
            // The feedback target comes from the reverb rather than being derived again, so
            // setParameters must be called on the reverb first.
            feedbackTarget = reverb.getFeedbackTarget();
            dampingTarget = coefficient (juce::jlimit (1200.0f, 18000.0f, dampingHz));
            lowCutTarget = coefficient (juce::jlimit (20.0f, 600.0f, lowCutHz));
            // Pre-delay is rounded to whole samples and capped at the last ring slot; at 48 kHz
            // 37.3 ms is 1790.4 samples, which rounds to 1790.
            preDelayTarget =
                (float) juce::jlimit (0.0, (double) ring.size() - 1.0, std::round (preDelayMs * 0.001 * fs));
        }

        void process (juce::AudioBuffer<float>& buffer, float wetGoal, float widthGoal)
        {
            // A one-channel buffer feeds its only channel as both left and right.
            const auto stereo = buffer.getNumChannels() > 1;

            for (int n = 0; n < buffer.getNumSamples(); ++n)
            {
                const auto inL = (double) buffer.getSample (0, n);
                const auto inR = stereo ? (double) buffer.getSample (1, n) : inL;

                // One-pole glides toward each target on every sample; wet, for example, closes
                // 0.28 % of its remaining gap per sample.
                preDelay += (preDelayTarget - preDelay) * 0.08f;
                feedback += (feedbackTarget - feedback) * 0.03f;
                damping += (dampingTarget - damping) * 0.04f;
                lowCut += (lowCutTarget - lowCut) * 0.05f;
                wet += (wetGoal - wet) * 0.0028f;
                width += (widthGoal - width) * 0.0028f;

                const auto size = (double) ring.size();
                // The ring holds the mid signal, written before the read so that a pre-delay of 0
                // reads the current sample.
                ring[ringIndex] = (inL + inR) * 0.5;
                // Fractional read position preDelay samples behind the write, wrapped into the
                // ring; x interpolates linearly between the two neighbouring slots.
                auto p = (double) ringIndex - preDelay;
                p = p < 0.0 ? p + size : p;
                const auto i0 = (size_t) std::fmod (std::floor (p), size), i1 = (i0 + 1) % ring.size();
                auto x = ring[i0] + (ring[i1] - ring[i0]) * (p - std::floor (p));

                // A fixed one-pole low-pass on the network input.
                inputTone += (x - inputTone) * 0.34;
                x = inputTone;

                // Four allpass diffusers in series; each reads and then overwrites the same slot,
                // sampleCount modulo its length, so its delay is its full length.
                for (int k = 0; k < 4; ++k)
                {
                    auto& d = diffusers[(size_t) k];
                    const auto i = (size_t) (sampleCount % (juce::int64) d.size());
                    const auto delayed = d[i];
                    d[i] = x + diffuserGains[k] * delayed;
                    x = delayed - diffuserGains[k] * x;
                }

                // The ring index advances only after this sample's write and read are done.
                const auto u = x * 0.98;
                ringIndex = (ringIndex + 1) % ring.size();

                double o[8];

                // Each line gives up its oldest sample, the slot about to be rewritten, through a
                // one-pole damping low-pass.
                for (size_t k = 0; k < 8; ++k)
                {
                    const auto i = (size_t) (sampleCount % (juce::int64) lines[k].size());
                    dampStates[k] += (lines[k][i] - dampStates[k]) * damping;
                    o[k] = dampStates[k];
                }

                // Hadamard sign: +1 when k & j has an even number of set bits; k = 3, j = 5 gives
                // k & j = 1, one bit, so -1. Scaling by 0.353553 (1 / sqrt 8) makes the mix
                // orthonormal.
                for (size_t k = 0; k < 8; ++k)
                {
                    double sum = 0.0;

                    for (size_t j = 0; j < 8; ++j)
                        sum += (juce::countNumberOfBits ((juce::uint32) (k & j)) % 2 == 0 ? 1.0 : -1.0) * o[j];

                    // Each line takes the diffused input plus the mixed, scaled feedback into the
                    // slot it was just read from.
                    lines[k][(size_t) (sampleCount % (juce::int64) lines[k].size())] =
                        u + feedback * 0.987 * sum * 0.353553;
                }

                // The right output uses the same taps in reverse order, so the two channels draw
                // on the lines differently.
                const double taps[8] { 0.56, -0.43, 0.5, -0.34, 0.35, -0.31, 0.29, -0.25 };
                double tapL = 0.0, tapR = 0.0;

                for (size_t k = 0; k < 8; ++k)
                {
                    tapL += taps[k] * o[k];
                    tapR += taps[7 - k] * o[k];
                }

                // Gentle saturation on each tap sum through the library's tanh.
                double e[2] { 0.91 * std::tanh (1.04 * tapL), 0.91 * std::tanh (1.04 * tapR) };

                for (size_t c = 0; c < 2; ++c)
                {
                    // lowCutStates tracks the low end, so e minus it is a high-passed signal;
                    // toneStates then low-passes that with a fixed coefficient.
                    lowCutStates[c] += (e[c] - lowCutStates[c]) * lowCut;
                    toneStates[c] += (e[c] - lowCutStates[c] - toneStates[c]) * 0.16;
                }

                // Width is bent upward and capped at 1.36: 0.5 gives 0.595, while 1 gives 1.38 and
                // is capped.
                const auto w = juce::jlimit (0.0, 1.36, (double) width * (1.0 + 0.38 * (double) width));
                const auto mid = (toneStates[0] + toneStates[1]) * 0.5;
                const auto side = (toneStates[0] - toneStates[1]) * 0.5 * w;
                // The dry input plus the mid/side mix scaled by the gliding wet amount.
                buffer.setSample (0, n, (float) (inL + (mid + side) * wet));

                if (stereo)
                    buffer.setSample (1, n, (float) (inR + (mid - side) * wet));

                // One counter drives every line and diffuser index through its modulo.
                ++sampleCount;
            }
        }

    private:
        // One-pole coefficient dt / (dt + RC) with RC = 1 / (2 pi f); at 48 kHz and 6000 Hz this
        // is about 2.08e-5 / (2.08e-5 + 2.65e-5), roughly 0.44.
        float coefficient (float hz) const
        {
            const auto dt = (float) (1.0 / fs);
            return dt / (dt + 1.0f / (2.0f * juce::MathConstants<float>::pi * hz));
        }

        static constexpr double diffuserGains[4] { 0.54, 0.58, 0.52, 0.62 };
        double fs;
        std::array<std::vector<double>, 8> lines;
        std::array<std::vector<double>, 4> diffusers;
        std::vector<double> ring;
        size_t ringIndex = 0;
        juce::int64 sampleCount = 0;
        double dampStates[8] {}, lowCutStates[2] {}, toneStates[2] {};
        float preDelay = 0.0f, preDelayTarget = 0.0f, feedback = 0.6f, feedbackTarget = 0.6f;
        float damping, dampingTarget, lowCut, lowCutTarget, wet = 0.0f, width = 1.0f;
        double inputTone = 0.0;
    };

    // Eight line lengths followed by four diffuser lengths, the order the tables below use.
    std::vector<int> lineLengths (const FdnReverb& reverb)
    {
        std::vector<int> lengths;
        lengths.reserve ((size_t) FdnReverb::numLines + (size_t) FdnReverb::numDiffusers);

        for (int k = 0; k < FdnReverb::numLines; ++k)
            lengths.push_back (reverb.getLineLength (k));

        for (int k = 0; k < FdnReverb::numDiffusers; ++k)
            lengths.push_back (reverb.getDiffuserLength (k));

        return lengths;
    }

    // Processes blocks of noise at full send.
    void feedNoise (FdnReverb& reverb, juce::AudioBuffer<float>& buffer, juce::Random& random, int numBlocks)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            fixtures::fillNoise (buffer, random, 0.5f);
            processBuffer (reverb, buffer, 1.0f, 1.0f);
        }
    }

    // Prepared as stereo and reset; the reverb is returned by value to the caller.
    FdnReverb preparedReverb (double rate, int blockSize, float size)
    {
        FdnReverb reverb (size);
        reverb.prepare ({ rate, (juce::uint32) blockSize, 2 });
        reverb.reset();
        return reverb;
    }
} // namespace

TEST (FdnReverb, LineAndDiffuserLengthsAt48kHz)
{
    // Eight line lengths, then four diffuser lengths, for each size at 48 kHz.
    const std::vector<int> live { 1250, 1492, 1734, 1895, 2137, 2379, 2701, 2943, 165, 351, 560, 1117 };
    const std::vector<int> flavour { 2321, 2771, 3220, 3519, 3969, 4418, 5017, 5466, 307, 651, 1041, 2074 };

    EXPECT_EQ (lineLengths (preparedReverb (48000.0, 512, liveSize)), live);
    EXPECT_EQ (lineLengths (preparedReverb (48000.0, 512, flavourSize)), flavour);
}

TEST (FdnReverb, SizeIsClampedAndTinyRatesGiveEightSampleLines)
{
    // Sizes outside 0.6 to 1.8 are clamped to the nearer end and give the same lengths as that
    // end.
    EXPECT_EQ (preparedReverb (48000.0, 512, 2.5f).getSize(), 1.8f);
    EXPECT_EQ (lineLengths (preparedReverb (48000.0, 512, 2.5f)), lineLengths (preparedReverb (48000.0, 512, 1.8f)));
    EXPECT_EQ (preparedReverb (48000.0, 512, 0.2f).getSize(), 0.6f);
    EXPECT_EQ (lineLengths (preparedReverb (48000.0, 512, 0.2f)), lineLengths (preparedReverb (48000.0, 512, 0.6f)));

    // A rate of 1, 0 or a negative rate gives lines of 8 samples and a pre-delay ring of block
    // size plus 8.
    for (const auto rate : { 1.0, 0.0, -44100.0 })
    {
        auto reverb = preparedReverb (rate, 16, 1.8f);
        EXPECT_EQ (lineLengths (reverb), std::vector<int> (12, 8)) << rate;
        EXPECT_EQ (reverb.getPreDelayRingSize(), 16 + 8) << rate;

        juce::AudioBuffer<float> buffer (2, 16);
        juce::Random random (5);
        fixtures::fillNoise (buffer, random, 0.5f);
        // Long decay and a 100 ms pre-delay far beyond the 24-sample ring must still leave no bad
        // sample.
        reverb.setParameters ({ 8.0f, 100.0f, 1200.0f, 20.0f });
        processBuffer (reverb, buffer, 1.0f, 1.0f);
        EXPECT_EQ (fixtures::countBadSamples (buffer), 0) << rate;
    }
}

TEST (FdnReverb, PreDelayIsLimitedToTheRing)
{
    auto reverb = preparedReverb (48000.0, 512, liveSize);
    EXPECT_EQ (reverb.getPreDelayRingSize(), 10120);

    // 5000 ms is capped at the last ring slot, 10119; 200 ms is 9600 samples; 37.3 ms rounds to
    // 1790; negative and NaN settings give 0.
    const std::pair<float, int> cases[] { { 5000.0f, 10119 }, { 200.0f, 9600 },
                                          { 37.3f, 1790 },    { 0.0f, 0 },
                                          { -20.0f, 0 },      { std::numeric_limits<float>::quiet_NaN(), 0 } };

    for (const auto& [preDelayMs, samples] : cases)
    {
        reverb.setParameters ({ 1.6f, preDelayMs, 5500.0f, 105.0f });
        EXPECT_EQ (reverb.getPreDelaySamples(), samples) << preDelayMs;
    }
}

TEST (FdnReverb, NoSendLeavesBufferAndStateUntouched)
{
    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, 512), impulse (2, 4096), again (2, 4096);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    again.makeCopyOf (impulse);

    auto idle = preparedReverb (48000.0, 512, liveSize);
    auto fresh = preparedReverb (48000.0, 512, liveSize);
    idle.setParameters ({ 1.6f, 0.0f, 5500.0f, 105.0f });
    fresh.setParameters ({ 1.6f, 0.0f, 5500.0f, 105.0f });

    // Eight blocks at zero send must leave the noise as it was and, as the impulse comparison
    // afterwards shows, must not move the reverb's state either.
    for (int block = 0; block < 8; ++block)
    {
        fixtures::fillNoise (noise, random, 0.8f);
        const auto input = noise;
        processBuffer (idle, noise, 0.0f, 1.0f);
        ASSERT_TRUE (fixtures::sameSamples (noise, input));
    }

    processBuffer (idle, impulse, 1.0f, 1.0f);
    processBuffer (fresh, again, 1.0f, 1.0f);
    EXPECT_TRUE (fixtures::sameSamples (impulse, again));
}

TEST (FdnReverb, StopsOnceAFadedSendIsSilent)
{
    auto reverb = preparedReverb (48000.0, 512, liveSize);
    reverb.setParameters ({ 2.0f, 0.0f, 5500.0f, 105.0f });
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (8);

    // 20 blocks of noise at full send build up a tail before the send is taken away.
    feedNoise (reverb, buffer, random, 20);

    // The send glides out over about 3300 samples, then the tail stays frozen.
    for (int block = 0; block < 8; ++block)
    {
        fixtures::fillNoise (buffer, random, 0.5f);
        const auto input = buffer;
        processBuffer (reverb, buffer, 0.0f, 1.0f);
        // Blocks 0 to 6 (up to sample 3583) still include the glide that ends near 3300, so only
        // block 7, starting at 3584, must come out unchanged.
        EXPECT_EQ (fixtures::sameSamples (buffer, input), block == 7) << block;
    }

    fixtures::fillNoise (buffer, random, 0.5f);
    const auto input = buffer;
    processBuffer (reverb, buffer, 0.0f, 1.0f);
    EXPECT_TRUE (fixtures::sameSamples (buffer, input));
}

// With a pre-delay, and without one, where the settled reverb takes its steady pass.
TEST (FdnReverb, OneChannelBlockGetsTheLeftOfAStereoPairFedTwice)
{
    for (const auto preDelayMs : { 12.0f, 0.0f })
    {
        auto mono = preparedReverb (48000.0, 256, flavourSize);
        auto stereo = preparedReverb (48000.0, 256, flavourSize);
        juce::Random random (9);

        for (int block = 0; block < 40; ++block)
        {
            // The same noise goes into the mono buffer and into both stereo channels.
            juce::AudioBuffer<float> one (1, 256), two (2, 256);
            fixtures::fillNoise (one, random, 0.5f);
            two.copyFrom (0, 0, one, 0, 0, 256);
            two.copyFrom (1, 0, one, 0, 0, 256);

            mono.setParameters ({ 3.6f, preDelayMs, 3350.0f, 130.0f });
            stereo.setParameters ({ 3.6f, preDelayMs, 3350.0f, 130.0f });
            processBuffer (mono, one, 0.7f, 0.8f);
            processBuffer (stereo, two, 0.7f, 0.8f);

            // The left channel must match byte for byte, block after block.
            ASSERT_EQ (std::memcmp (one.getReadPointer (0), two.getReadPointer (0), 256 * sizeof (float)), 0)
                << preDelayMs << " " << block;
        }
    }
}

TEST (FdnReverb, AddsNothingBeforeTheShortestLineAfterReset)
{
    // The block of 2048 samples is longer than the live size's shortest line of 1250, so the first
    // reverb output falls inside it.
    auto reverb = preparedReverb (48000.0, 2048, liveSize);
    reverb.setParameters ({ 1.6f, 0.0f, 5500.0f, 105.0f });
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::Random random (10);

    // Leave a tail, then reset: nothing of it may come back.
    fixtures::fillNoise (buffer, random, 0.9f);
    processBuffer (reverb, buffer, 1.0f, 1.0f);
    reverb.reset();

    fixtures::fillNoise (buffer, random, 0.9f);
    const auto input = buffer;
    processBuffer (reverb, buffer, 1.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        // With no pre-delay, nothing may change before sample 1250, the shortest line's length,
        // and sample 1250 must change in both channels.
        for (int i = 0; i < 1250; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << c << " " << i;

        EXPECT_NE (buffer.getSample (c, 1250), input.getSample (c, 1250)) << c;
    }
}

TEST (FdnReverb, NonFiniteInputDoesNotStayInTheTail)
{
    auto reverb = preparedReverb (48000.0, 128, liveSize);
    reverb.setParameters ({ 8.0f, 30.0f, 18000.0f, 20.0f });
    juce::AudioBuffer<float> buffer (2, 128);
    juce::Random random (11);

    feedNoise (reverb, buffer, random, 3);
    // A NaN in the left channel and an infinity in the right go in at different samples.
    buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
    processBuffer (reverb, buffer, 1.0f, 1.0f);

    // Longer than the slowest loop's round trip, so anything stuck in a line would come out.
    for (int block = 0; block < 100; ++block)
    {
        // 100 blocks of 128 give 12800 samples, with every output checked.
        feedNoise (reverb, buffer, random, 1);
        ASSERT_EQ (fixtures::countBadSamples (buffer), 0) << block;
    }
}

// The chunked, vectorisable loop with the fast tanh against the plain reverb: moving settings, a
// gliding pre-delay or none (settings that then settle take the steady pass), block sizes that split
// at every kind of wrap, stereo and mono.
TEST (FdnReverb, MatchesThePlainReverb)
{
    for (const auto& [channels, withPreDelay] : { std::pair { 2, true }, { 1, true }, { 2, false }, { 1, false } })
    {
        // A maximum block of 700 covers the largest entry in blockSizes.
        auto reverb = preparedReverb (44100.0, 700, liveSize);
        PlainReverb plain (reverb, 44100.0);
        juce::Random random (12);
        // Seven block sizes in rotation, so block edges fall at many different points in the lines
        // and the ring.
        const int blockSizes[] { 1, 700, 17, 333, 128, 64, 5 };
        float peakDifference = 0.0f;

        for (int block = 0; block < 600; ++block)
        {
            // Integer division gives steps 0 to 5, each lasting 100 blocks; decay thus runs from
            // 0.5 to 7.5 s and width from 0 to 1.
            const auto phase = (float) (block / 100);
            const auto decay = 0.5f + 1.4f * phase, preDelayMs = withPreDelay ? 3.0f * phase + 0.7f : 0.0f;
            const auto dampingHz = 1500.0f + 2000.0f * phase, lowCutHz = 40.0f + 80.0f * phase;
            // Wet stays at 0.9 for 120 of every 150 blocks, then drops to 0.3, so the wet glide
            // runs both ways.
            const auto wetAmount = block % 150 < 120 ? 0.9f : 0.3f, width = 0.2f * phase;

            reverb.setParameters ({ decay, preDelayMs, dampingHz, lowCutHz });
            // Must follow reverb.setParameters, since the plain reverb copies the feedback target
            // just computed.
            plain.setParameters (reverb, preDelayMs, dampingHz, lowCutHz);

            juce::AudioBuffer<float> buffer (channels, blockSizes[block % 7]);
            fixtures::fillNoise (buffer, random, 0.6f);
            auto expected = buffer;

            processBuffer (reverb, buffer, wetAmount, width);
            plain.process (expected, wetAmount, width);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    peakDifference =
                        std::max (peakDifference, std::abs (buffer.getSample (c, i) - expected.getSample (c, i)));
        }

        // The output reaches about 1.5, where a float step is 1.2e-7.
        EXPECT_LT (peakDifference, 2.0e-6f) << channels << " " << withPreDelay;
    }
}

TEST (FdnReverb, ProcessAndSetParametersAllocateNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in the sanitizer build";

    auto reverb = preparedReverb (96000.0, 1024, flavourSize);
    juce::Random random (13);

    for (const auto channels : { 2, 1 })
        for (const auto blockSize : { 1, 31, 1024 })
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            fixtures::fillNoise (buffer, random, 0.5f);
            // The counter starts after the buffer is allocated, so only setParameters and process
            // are counted.
            ScopedAllocationCounter counter;

            for (int block = 0; block < 50; ++block)
            {
                const auto step = (float) block;
                // Every call changes every setting: decay from 0.3 to 7.65 s, pre-delay from 0 to
                // 49 ms, damping from 1200 to 15900 Hz, low cut from 20 to 510 Hz.
                reverb.setParameters ({ 0.3f + 0.15f * step, step, 1200.0f + 300.0f * step, 20.0f + 10.0f * step });
                processBuffer (reverb, buffer, 1.0f, 0.5f);
            }

            EXPECT_EQ (counter.getCount(), 0u) << channels << " " << blockSize;
        }
}

TEST (FdnReverb, TheReverbSendsPrepareBothSizes)
{
    fixtures::StageHarness h;
    ReverbSends sends (h.refs());
    sends.prepare (h.spec (48000.0, 512));

    const auto& live = sends.getLiveReverb();
    const auto& flavour = sends.getFlavourReverb();
    EXPECT_EQ (live.getSize(), liveSize);
    EXPECT_EQ (flavour.getSize(), flavourSize);
    // The numbers agree with the 48 kHz tables and the ring size checked above.
    EXPECT_EQ (live.getLineLength (0), 1250);
    EXPECT_EQ (flavour.getLineLength (7), 5466);
    EXPECT_EQ (live.getPreDelayRingSize(), 10120);
}

namespace
{
    struct DecayCase
    {
        float size;
        float decaySeconds;
        float dampingHz;
        double sampleRate;
    };

    class ReverbDecay : public ::testing::TestWithParam<DecayCase>
    {
    };
} // namespace

// The decay measured in the octave around 200 Hz follows the setting within 4 % wherever the
// feedback limit allows it, and stays at the longest reachable decay beyond. Short settings are
// left out: there the input diffusers' own ring, not the network, sets the tail.
TEST_P (ReverbDecay, MeasuredDecayFollowsTheSetting)
{
    const auto c = GetParam();
    auto reverb = preparedReverb (c.sampleRate, 256, c.size);
    reverb.setParameters ({ c.decaySeconds, 0.0f, c.dampingHz, 20.0f });

    // The expected decay is the setting capped at the longest decay the current damping target
    // allows.
    const auto longest = reverb.longestDecaySeconds (reverb.getDampingTarget());
    const auto expected = std::min (c.decaySeconds, longest);
    // The recording lasts 1.3 times the expected decay plus 0.6 s; 2.5 s at 48 kHz gives (3.25 +
    // 0.6) * 48000 = 184800 samples.
    const auto response = impulseResponse (reverb, (int) ((1.3 * expected + 0.6) * c.sampleRate));

    // 141 to 283 Hz is the octave around 200 Hz; the fit must land within 4 % of the expected
    // decay.
    EXPECT_NEAR (measureT60 (response, c.sampleRate, 141.0, 283.0), expected, 0.04 * expected);

    // A setting beyond reach must leave the feedback target pinned at its maximum.
    if (c.decaySeconds > longest)
    {
        EXPECT_EQ (reverb.getFeedbackTarget(), FdnReverb::maxFeedback);
    }
}

// Eight cases per size, mixing decays below and above the limit, light and heavy damping, and
// other sample rates.
INSTANTIATE_TEST_SUITE_P (
    BothSizes, ReverbDecay,
    ::testing::Values (
        DecayCase { liveSize, 0.8f, 5500.0f, 48000.0 }, DecayCase { liveSize, 1.6f, 5500.0f, 48000.0 },
        DecayCase { liveSize, 2.5f, 5500.0f, 48000.0 }, DecayCase { liveSize, 3.2f, 5500.0f, 48000.0 },
        DecayCase { liveSize, 8.0f, 5500.0f, 48000.0 }, DecayCase { liveSize, 1.6f, 1500.0f, 48000.0 },
        DecayCase { liveSize, 2.5f, 12000.0f, 48000.0 }, DecayCase { liveSize, 1.6f, 5500.0f, 44100.0 },
        DecayCase { flavourSize, 1.2f, 3350.0f, 48000.0 }, DecayCase { flavourSize, 2.0f, 3350.0f, 48000.0 },
        DecayCase { flavourSize, 3.6f, 3350.0f, 48000.0 }, DecayCase { flavourSize, 5.5f, 3350.0f, 48000.0 },
        DecayCase { flavourSize, 8.0f, 3350.0f, 48000.0 }, DecayCase { flavourSize, 3.6f, 1200.0f, 48000.0 },
        DecayCase { flavourSize, 4.5f, 9800.0f, 48000.0 }, DecayCase { flavourSize, 3.6f, 3350.0f, 96000.0 }));

// Where the limit binds: the live size reaches no further than about 3.3 s, the flavour size about
// 6.1 s, less with heavy damping.
TEST (FdnReverb, LongestReachableDecays)
{
    const struct
    {
        float size, dampingHz, longest;
    } cases[] { { liveSize, 12000.0f, 3.29f },   { liveSize, 5500.0f, 3.26f },    { liveSize, 1500.0f, 2.95f },
                { flavourSize, 9800.0f, 6.09f }, { flavourSize, 3350.0f, 5.95f }, { flavourSize, 1200.0f, 5.18f } };

    for (const auto& c : cases)
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            auto reverb = preparedReverb (rate, 512, c.size);
            reverb.setParameters ({ 8.0f, 0.0f, c.dampingHz, 20.0f });
            // The longest decay must agree within 1.5 % at each of the three rates.
            EXPECT_NEAR (reverb.longestDecaySeconds (reverb.getDampingTarget()), c.longest, 0.015f * c.longest)
                << c.size << " " << c.dampingHz << " " << rate;
            EXPECT_EQ (reverb.getFeedbackTarget(), FdnReverb::maxFeedback);

            // Even the shortest allowed decay must ask for more than the minimum feedback.
            reverb.setParameters ({ FdnReverb::minDecaySeconds, 0.0f, c.dampingHz, 20.0f });
            EXPECT_GT (reverb.getFeedbackTarget(), FdnReverb::minFeedback);
        }
}
