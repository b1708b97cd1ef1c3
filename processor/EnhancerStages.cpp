/*
 * Turns macro values and block settings into the shapes of the stages after the equaliser (bus
 * compressor, air exciter, makeup, sub harmonics, width and reverb sends) and runs those stages on
 * a block. Free functions hold the arithmetic, and member run functions apply it. The stages with
 * filters work in runs of 64 frames: each run first fills arrays from the recursions, then mixes
 * them in in a second loop, and the filter states live in locals until the block ends. moduleRamps
 * index 0 is the dynamics ramp, 2 the reverb ramp and 3 the width ramp, in the order the block
 * driver fills them.
 */
#include "processor/LiveMasterProcessor.h"

namespace
{
    // Fixed times; only the ratio and the threshold follow the macros.
    constexpr float busAttackMs = 22.0f, busReleaseMs = 132.0f;

    constexpr float airRunThreshold = 0.001f;
    // Time constant of the air band's mean-square follower; at 48 kHz the coefficient is 1 -
    // exp(-1 / 1248), about 0.0008 per sample.
    constexpr double airSmoothingSeconds = 0.026;
    // The band's RMS times 340, clamped to [0.16, 1], scales the added distortion, which reaches
    // full weight at an RMS of about 0.0029. Subtracting 0.94 of the clean band leaves mostly the
    // saturated difference.
    constexpr float airLevelScale = 340.0f, airMinLevel = 0.16f, airCleanShare = 0.94f;

    constexpr float subRunThreshold = 0.03f;

    // Indexed by the mix mode. Width 0.5 in "Transparent" gives a side factor of 1 + 2.25 × 0.5 =
    // 2.125.
    constexpr float widthKappa[3] { 2.25f, 2.7f, 3.2f }; // "Transparent", "Small Beast", "Total Beast"
    constexpr float voiceWidthKappa = 0.75f;
    // The decorrelation fades to nothing once the side magnitude reaches 1 / 26, about 0.038.
    constexpr float decorrelationDepth = 0.92f, decorrelationFade = 26.0f;

    // Beside a multiband that ran, the bus compressor blends in at 35 %, and not at all from a
    // dynamics amount of 35 % on.
    constexpr float multibandBusShare = 0.35f;

    constexpr float sendRunThreshold = 0.0001f;
    constexpr float liveSendGain = 0.034f, flavourSendGain = 0.108f;
    constexpr float liveDuckScale = 1.0f, flavourDuckScale = 0.88f;
    // The duck level is six times the RMS, capped at 0.96. A send keeps at least 0.5 % of its
    // level, since its duck is capped at 0.995.
    constexpr float maxSendDuck = 0.995f, maxDuck = 0.96f, duckRmsScale = 6.0f;
    constexpr float sendWidthPower = 0.88f;

    // Defaults of the three global reverb controls: each scales its reverbs' own setting by 1 there.
    constexpr float globalDecayDefault = 2.1f, globalDampingDefault = 6800.0f, globalLowCutDefault = 95.0f;
    // The damping control's span, which reverbRoom maps linearly onto each reverb's own damping
    // span.
    constexpr float dampingControlLowHz = 1200.0f, dampingControlHighHz = 18000.0f;
    constexpr float liveDampingLowHz = 1500.0f, liveDampingHighHz = 12000.0f;
    constexpr float flavourDampingLowHz = 1200.0f, flavourDampingHighHz = 9800.0f;

    // Stages run stage by stage over runs of frames: recursions alone, the per-sample math after
    // them in loops that vectorise.
    constexpr int runLength = 64;

    // Square roots of a run in place. The library's sqrt keeps a loop from vectorising, since it may
    // have to set errno; the instruction gives the same results four at a time.
    void squareRoots (float* x, int numSamples) noexcept
    {
        int i = 0;

#if LIVEMASTER_SSE2
        // Four lanes per step; the scalar loop below takes the remaining zero to three samples.
        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_ps (x + i, _mm_sqrt_ps (_mm_loadu_ps (x + i)));
#endif

        for (; i < numSamples; ++i)
            x[i] = std::sqrt (x[i]);
    }

    // Each global control scales the reverb's own setting by its ratio to the default, and the
    // result is clamped. For the live reverb at the damping default of 6800 Hz, 6800 Hz maps to
    // 1500 + (5600 / 16800) × 10500 = 5000 Hz. A global decay of 4.2 s doubles a reverb's 1.5 s to
    // 3 s, within FdnReverb's limits. The low cut stays within 20 to 600 Hz.
    ReverbRoom reverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz, float lowCutHz,
                           float dampingLowHz, float dampingHighHz) noexcept
    {
        const auto decayScale = global.decaySeconds / globalDecayDefault;
        const auto dampingScale = global.dampingHz / globalDampingDefault;
        const auto lowCutScale = global.lowCutHz / globalLowCutDefault;
        const auto damping = juce::jlimit (dampingControlLowHz, dampingControlHighHz, dampingScale * dampingHz);

        ReverbRoom room;
        room.decaySeconds =
            juce::jlimit (FdnReverb::minDecaySeconds, FdnReverb::maxDecaySeconds, decayScale * decaySeconds);
        room.dampingHz = juce::jmap (damping, dampingControlLowHz, dampingControlHighHz, dampingLowHz, dampingHighHz);
        room.lowCutHz = juce::jlimit (20.0f, 600.0f, lowCutScale * lowCutHz);
        return room;
    }
} // namespace

// Loudness 1 and smart 0 give a ratio of 2.1 and a threshold of -17.8 dB. Loudness 0.5 and smart
// 0.5 give 1.835 and -19.9 dB.
BusCompressorSettings makeBusCompressorSettings (float loudness, float smart) noexcept
{
    BusCompressorSettings s;
    s.attackMs = busAttackMs;
    s.releaseMs = busReleaseMs;
    s.ratio = 1.35f + 0.75f * loudness + 0.22f * smart;
    s.thresholdDb = 4.2f * loudness - 22.0f;
    return s;
}

AirExciterShape makeAirExciterShape (float air, float eqAmount, bool voice, bool pop, float duckerEnvelope) noexcept
{
    AirExciterShape shape;
    // Voice takes precedence over pop.
    shape.q = voice ? 0.48f * 0.72f : (pop ? 0.62f : 0.82f);
    // An envelope of 0 leaves the amount whole, and an envelope from 0.1875 on cuts it to 0.55 of
    // its value.
    const auto duck = juce::jlimit (0.55f, 1.0f, 1.0f - 2.4f * duckerEnvelope);
    // Air 1 with eqAmount 1, no voice, no pop and no duck gives 0.22 × 0.82 = 0.1804, below the
    // 0.3 cap.
    shape.amount = juce::jlimit (0.0f, 0.3f, (0.03f + 0.19f * air) * eqAmount * shape.q * duck);
    shape.drive = 1.75f + 4.6f * air;
    return shape;
}

// The gain moves from 1 toward body × lift as makeupPct grows. Without voice, at loudness 1 with
// sub and weight at 0, the target is 1.22 × 1.07 ≈ 1.305. Only this branch clamps a negative mic
// weight to 0.
float makeupGain (bool voice, bool pop, float makeupWeight, float loudness, float sub, float makeupPct) noexcept
{
    const auto body = voice ? 1.04f + 0.18f * loudness : 1.02f + 0.2f * loudness + 0.08f * sub;
    const auto lift = voice ? 1.0f + 0.05f * makeupWeight - (pop ? 0.22f * 0.015f : 0.0f)
                            : 1.02f + 0.04f * juce::jmax (0.0f, makeupWeight) + 0.07f * sub + 0.05f * loudness;
    return 1.0f + c01 (makeupPct) * (body * lift - 1.0f);
}

float widthFactor (bool voice, int mixMode, float width) noexcept
{
    // The mode is clamped to 0 to 2, so an out-of-range value picks the nearest table entry.
    const auto kappa = voice ? voiceWidthKappa : widthKappa[juce::jlimit (0, 2, mixMode)];
    return 1.0f + kappa * width;
}

ReverbRoom liveReverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz,
                           float lowCutHz) noexcept
{
    return reverbRoom (global, decaySeconds, dampingHz, lowCutHz, liveDampingLowHz, liveDampingHighHz);
}

ReverbRoom flavourReverbRoom (const GlobalReverbControls& global, float decaySeconds, float dampingHz,
                              float lowCutHz) noexcept
{
    return reverbRoom (global, decaySeconds, dampingHz, lowCutHz, flavourDampingLowHz, flavourDampingHighHz);
}

float sendDuckShare (float duckAmount, float duck, float duckScale) noexcept
{
    return 1.0f - juce::jlimit (0.0f, maxSendDuck, c01 (duckAmount) * duck * duckScale);
}

float flavourSendLevel (float knob) noexcept
{
    // Below 0.2 the knob follows a steeper power curve scaled to 0.08. From 0.2 on, a second curve
    // adds up to 0.92 on top of that 0.08.
    return knob < 0.2f ? 0.08f * std::pow (c01 (knob / 0.2f), 2.2f)
                       : 0.08f + 0.92f * std::pow (c01 ((knob - 0.2f) / 0.8f), 1.65f);
}

float duckLevel (double leftSumOfSquares, int numSamples) noexcept
{
    // Only the left channel's sum is passed in. The floor of one sample keeps an empty block from
    // dividing by zero, and an RMS of 0.1 gives 0.6.
    const auto rms = std::sqrt (leftSumOfSquares / (double) juce::jmax (1, numSamples));
    return juce::jmin (maxDuck, duckRmsScale * (float) rms);
}

// Sets all four compressor settings on every call, so the compressor always follows the current
// macros.
void LiveMasterProcessor::setBusCompressorSettings (const MacroValues& macros) noexcept
{
    const auto s = makeBusCompressorSettings (macros.loudness, macros.smart);
    busCompressor.setAttack (s.attackMs);
    busCompressor.setRelease (s.releaseMs);
    busCompressor.setRatio (s.ratio);
    busCompressor.setThreshold (s.thresholdDb);
}

void LiveMasterProcessor::runAirExciter (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                         const BlockFlags& flags, const MacroValues& macros) noexcept
{
    // Skipped in wildcard mode, with the AIR knob off, or with the air macro at 0.001 or below.
    if (flags.wildcard || ! settings.knobs.airOn || macros.air <= airRunThreshold)
        return;

    // With the EQ module off, the EQ amount does not scale the air.
    const auto eqAmount = settings.eqOn ? c01 (settings.eqPct) : 1.0f;
    const auto shape = makeAirExciterShape (macros.air, eqAmount, flags.voice, flags.pop, duckerEnvelope);
    const auto smoothing = (float) (1.0 - std::exp (-1.0 / (airSmoothingSeconds * juce::jmax (1.0, sampleRate))));
    const auto n = block.getNumSamples();
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    // At most two channels are processed; further channels are left untouched.
    float* x[2] {};

    for (int c = 0; c < numChannels; ++c)
        x[c] = block.getWritePointer (c);

    // Local copies keep the states in registers: the block could alias them otherwise.
    auto filters = airFilters;
    float meanSquare[2] { airMeanSquare[0], airMeanSquare[1] };
    float band[2][runLength], level[2][runLength]; // level: the mean square, then its root

    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

        // The two channels' recursions side by side.
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                // The band's filter state advances on every sample, even when nothing is added, so
                // that it stays in step with the signal.
                const auto h = filters.processSample (c, x[c][start + i]);
                band[c][i] = h;
                meanSquare[c] += (h * h - meanSquare[c]) * smoothing;
                level[c][i] = meanSquare[c];
            }

        // The band and its level still follow the signal with nothing to add.
        if (shape.amount <= 0.0f)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            // Turns each mean square into an RMS before the level is scaled.
            squareRoots (level[c], length);

            for (int i = 0; i < length; ++i)
            {
                const auto h = band[c][i];
                const auto bandLevel = std::min (1.0f, std::max (airMinLevel, airLevelScale * level[c][i]));
                x[c][start + i] += (fastTanh (shape.drive * h) - airCleanShare * h) * bandLevel * shape.amount;
            }
        }
    }

    // The states are written back only after the whole block.
    airFilters = filters;
    airMeanSquare[0] = meanSquare[0];
    airMeanSquare[1] = meanSquare[1];
}

void LiveMasterProcessor::runMakeup (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                     const BlockFlags& flags, const MacroValues& macros) noexcept
{
    // A single gain over the whole block, on every channel.
    block.applyGain (makeupGain (flags.voice, flags.pop, micMakeupWeight (settings.mic), macros.loudness, macros.sub,
                                 settings.makeupPct));
}

void LiveMasterProcessor::runSubHarmonics (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                           const BlockFlags& flags, const MacroValues& macros) noexcept
{
    // Skipped in wildcard or voice mode, or with the sub macro at 0.03 or below.
    if (flags.wildcard || flags.voice || macros.sub <= subRunThreshold)
        return;

    // Over the sub macro's range, the drive runs from 1.18 to 4.58 and the amount from 0.01 to
    // 0.055, before the percentage scales it.
    const auto drive = 1.18f + 3.4f * macros.sub;
    const auto amount = (0.01f + 0.045f * macros.sub) * c01 (settings.subHarmPct);
    const auto n = block.getNumSamples();
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);

    if (numChannels == 0)
        return;

    // A one-channel block feeds channel 0 to both states and writes channel 0 only.
    auto* left = block.getWritePointer (0);
    // On a one-channel block both pointers alias channel 0. outputs[1] is null there, so the sum
    // is added to channel 0 only once.
    auto* right = numChannels > 1 ? block.getWritePointer (1) : left;
    float* const outputs[2] { left, numChannels > 1 ? right : nullptr };
    auto lowL = subLowState[0], lowR = subLowState[1];
    float low[2][runLength];

    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

        for (int i = 0; i < length; ++i)
        {
            // One-pole smoothing per channel with subLowCoeff; the saturated low part, minus the
            // low part itself, is added back.
            lowL += (left[start + i] - lowL) * subLowCoeff;
            lowR += (right[start + i] - lowR) * subLowCoeff;
            low[0][i] = lowL;
            low[1][i] = lowR;
        }

        if (amount > 0.0f)
            for (size_t c = 0; c < 2; ++c)
                if (auto* x = outputs[c])
                    for (int i = 0; i < length; ++i)
                        x[start + i] += (fastTanh (drive * low[c][i]) - low[c][i]) * amount;
    }

    subLowState[0] = lowL;
    subLowState[1] = lowR;
}

void LiveMasterProcessor::runWidth (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                    const BlockFlags& flags, const MacroValues& macros)
{
    // Skipped when the width module neither runs nor ramps, or when the block has no channels.
    if (! flags.widthRun || block.getNumChannels() == 0)
        return;

    const auto factor = widthFactor (flags.voice, settings.mixMode, macros.width);
    const auto decorrelation = decorrelationDepth * macros.width;

    // The untouched block goes to the dry buffer first, so the blend at the end can mix the result
    // with the original.
    copyToDryBuffer (block);

    const auto n = block.getNumSamples();
    const auto stereo = block.getNumChannels() > 1;
    auto* left = block.getWritePointer (0);
    // On a one-channel block the sides cancel to 0, and only the mid, written to channel 0,
    // remains.
    auto* right = stereo ? block.getWritePointer (1) : left;

    // Local copies keep the filter states in registers: the block could alias them otherwise.
    auto splitLeft = widthSplitFilters[0], splitRight = widthSplitFilters[1];
    auto allpassLeft = widthAllpassFilters[0], allpassRight = widthAllpassFilters[1];
    auto sideLow = widthSideLow;
    float lowL[runLength], highL[runLength], lowR[runLength], highR[runLength];
    float sideLows[runLength], apL[runLength], apR[runLength], outL[runLength], outR[runLength];

    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

        for (int i = 0; i < length; ++i)
        {
            // Only the high bands carry side information: the mid sums both lows, so the low band
            // leaves this stage in mono.
            splitLeft.split (left[start + i], lowL[i], highL[i]);
            splitRight.split (right[start + i], lowR[i], highR[i]);
            // Only the side above its slow-moving part is multiplied. With a factor of 2.125, a
            // side of 0.1 and a sideLow of 0.04, the scaled side is 0.04 + 0.06 × 2.125 = 0.1675.
            sideLow += ((highL[i] - highR[i]) / 2.0f - sideLow) * widthSideCoeff;
            sideLows[i] = sideLow;
            apL[i] = allpassLeft.allPass (highL[i]);
            apR[i] = allpassRight.allPass (highR[i]);
        }

        for (int i = 0; i < length; ++i)
        {
            const auto side = (highL[i] - highR[i]) / 2.0f;
            const auto scaledSide = sideLows[i] + (side - sideLows[i]) * factor;
            const auto fade = std::min (1.0f, std::max (0.0f, 1.0f - decorrelationFade * std::abs (side)));
            // The all-pass difference is added to the side at full depth where the side is near 0,
            // fading as the side grows.
            const auto S = scaledSide + decorrelation * fade * (apL[i] - apR[i]) / 2.0f;
            const auto mid = (lowL[i] + lowR[i]) / 2.0f + (highL[i] + highR[i]) / 2.0f;
            outL[i] = mid + S;
            outR[i] = mid - S;
        }

        std::copy (outL, outL + length, left + start);

        if (stereo)
            std::copy (outR, outR + length, right + start);
    }

    widthSplitFilters[0] = splitLeft;
    widthSplitFilters[1] = splitRight;
    widthAllpassFilters[0] = allpassLeft;
    widthAllpassFilters[1] = allpassRight;
    widthSideLow = sideLow;

    // The width result is mixed in by widPct times the width module's ramp.
    blendWithDry (block, c01 (settings.widPct) * moduleRamps[3]);
}

void LiveMasterProcessor::runBusCompressor (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                            const BlockFlags& flags)
{
    // Beside a multiband that ran, the bus compressor stops once dynPct reaches 0.35; below that,
    // it blends in at 0.35 times the ramp and the percentage.
    if (! flags.dynRun || (flags.multibandRan && settings.dynPct >= multibandBusShare))
        return;

    copyToDryBuffer (block);
    juce::dsp::AudioBlock<float> audio (block);
    busCompressor.process (juce::dsp::ProcessContextReplacing<float> (audio));
    blendWithDry (block, (flags.multibandRan ? multibandBusShare : 1.0f) * moduleRamps[0] * c01 (settings.dynPct));
}

void LiveMasterProcessor::runReverbSends (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                          const BlockFlags& flags, const MacroValues& macros, float duck) noexcept
{
    // No sends in wildcard or voice mode, or when the reverb module neither runs nor ramps.
    if (! flags.revRun || flags.wildcard || flags.voice)
        return;

    const GlobalReverbControls global { settings.revDecay, settings.revDamping, settings.revLowCut };
    // The reverb module's ramp times the reverb percentage scales both sends.
    const auto sendScale = moduleRamps[2] * c01 (settings.revPct);
    const juce::dsp::AudioBlock<float> audio (block);

    // Each send runs only when its reverb object exists and its macro exceeds 0.0001.
    if (macros.live > sendRunThreshold && liveReverb != nullptr)
    {
        const auto room =
            liveReverbRoom (global, settings.revLiveDecay, settings.revLiveDamping, settings.revLiveLowCut);
        liveReverb->setParameters (room.decaySeconds, 0.0f, room.dampingHz, room.lowCutHz);
        const auto wet = liveSendGain * macros.live * sendDuckShare (settings.revDuckLive, duck, liveDuckScale);
        // The width setting is raised to the power 0.88 before it reaches the reverb.
        liveReverb->process (audio, wet * sendScale, std::pow (c01 (settings.revLiveWidth), sendWidthPower));
    }

    // The flavour send is gated by flavourTaper, but its level comes from flavourKnob through
    // flavourSendLevel.
    if (macros.flavourTaper > sendRunThreshold && flavourReverb != nullptr)
    {
        const auto room =
            flavourReverbRoom (global, settings.revFlavourDecay, settings.revFlavourDamping, settings.revFlavourLowCut);
        flavourReverb->setParameters (room.decaySeconds, 0.0f, room.dampingHz, room.lowCutHz);
        const auto wet = flavourSendGain * flavourSendLevel (macros.flavourKnob)
                         * sendDuckShare (settings.revDuckFlavour, duck, flavourDuckScale);
        flavourReverb->process (audio, wet * sendScale, std::pow (c01 (settings.revFlavourWidth), sendWidthPower));
    }
}
