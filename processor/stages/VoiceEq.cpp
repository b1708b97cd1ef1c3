/*
 * Equalises the voice. design() turns the chosen microphone and the block's flags and macros into
 * a mic EQ curve, three feedback notches and two sets of three filters. runLoop() passes the block
 * through these in runs of 64 frames, then mixes the result back over the dry input by the EQ
 * amount. process() designs first, glides the cupped-mic mix, measures the input and runs the loop
 * only while the EQ module is on, returning the measure either way. Filter designs are rebuilt
 * only when their settings change; their storage is sized in the constructor.
 */
#include "processor/stages/VoiceEq.h"

#include "processor/dsp/Math.h"

#include <iterator>

namespace
{
    // Per-microphone corrections, in the order of the "mic" choice: added high-pass frequency (Hz),
    // added low-mid, presence and air-shelf gains (dB), and the body makeup weight.
    struct MicProfile
    {
        float highPassAddHz, lowMidAddDb, presenceAddDb, airAddDb, makeupWeight;
    };

    constexpr MicProfile micProfiles[] {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },     // Flat
        { 0.0f, -0.4f, 1.6f, 2.2f, 0.10f },   // Shure SM7B
        { 6.0f, 0.0f, -1.4f, -0.6f, 0.05f },  // AKG D5
        { 8.0f, 0.3f, 0.8f, -0.8f, 0.04f },   // Shure SM58
        { 10.0f, -0.5f, 1.2f, 0.6f, 0.06f },  // Shure PGA58
        { 6.0f, -0.2f, 0.6f, 0.4f, 0.07f },   // Sennheiser e835
        { 0.0f, 0.0f, -0.4f, -1.6f, 0.0f },   // DPA 2028
        { 0.0f, -0.1f, 0.3f, -1.0f, 0.0f },   // DPA d:facto
        { 5.0f, -0.3f, 0.9f, 0.7f, 0.06f },   // sE V7
        { 7.0f, -0.4f, 1.4f, 1.0f, 0.05f },   // Shure Beta 58
        { 12.0f, 0.1f, -0.8f, -1.4f, 0.03f }, // Audix OM7
        { 2.0f, -0.7f, 1.8f, 2.4f, 0.02f },   // Shure KSM 9
        { 8.0f, -0.3f, 0.5f, 0.8f, 0.05f },   // Sennheiser e945
        { 10.0f, 0.1f, -0.2f, -0.5f, 0.06f }, // Mackie EM-89D
        { 12.0f, 0.2f, -0.9f, -0.9f, 0.04f }, // AKG D7
    };

    // Every microphone choice must have a profile, so a choice added without one fails to compile;
    // the same holds for the notch table below.
    static_assert (std::size (micProfiles) == numChoices<Microphone>);

    // Third-octave centres of the feedback choices; index 0 is "Off".
    constexpr float notchFrequencies[] { 0.0f,    160.0f,  200.0f,  250.0f,  315.0f,  400.0f,  500.0f,
                                         630.0f,  800.0f,  1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f,
                                         3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f };

    static_assert (std::size (notchFrequencies) == numChoices<FeedbackNotch>);

    constexpr float presenceQ = 0.78f;
    constexpr float stageNotchQ = 16.0f, stageNotchDb = -8.0f;
    constexpr float homeNotchQ = 14.0f, homeNotchDb = -6.5f;
    constexpr float cuppedGlideSeconds = 0.01f;
    constexpr float cuppedActiveThreshold = 0.001f;

    // The framework's designs expect frequencies below Nyquist; at unusually low rates the fixed
    // shelf frequencies would exceed it.
    float belowNyquist (float frequency, double sampleRate)
    {
        // At 44.1 kHz the limit is 21168 Hz; at 22.05 kHz a 12000 Hz shelf would be held to 10584
        // Hz.
        return juce::jmin (frequency, 0.48f * (float) sampleRate);
    }

    const MicProfile& micProfile (Microphone mic) noexcept
    {
        // An index out of range is held to the nearest profile rather than reading past the table.
        return micProfiles[juce::jlimit (0, (int) std::size (micProfiles) - 1, toIndex (mic))];
    }
} // namespace

float notchFrequencyHz (FeedbackNotch notch) noexcept
{
    return notchFrequencies[juce::jlimit (0, (int) std::size (notchFrequencies) - 1, toIndex (notch))];
}

float micMakeupWeight (Microphone mic) noexcept
{
    return micProfile (mic).makeupWeight;
}

dsp::MicEqCurve makeMicEqCurve (Microphone micChoice, const BlockFlags& flags, const MacroValues& macros) noexcept
{
    const auto& mic = micProfile (micChoice);
    const auto stage = flags.stage, voice = flags.voice, pop = flags.pop;
    const auto sm = macros.smart, de = macros.detail, sk = macros.smack, ai = macros.air;

    dsp::MicEqCurve eq;
    // Flat mic, stage, no voice, no pop: 26 + 0 + 40 = 66 Hz; voice mode without stage gives 138
    // Hz.
    eq.highPassHz = (stage ? 26.0f : 0.0f) + mic.highPassAddHz + (voice ? 138.0f : 40.0f) - (pop ? 4.0f : 0.0f);
    // Outside voice mode the low-mids are cut harder: with smart and detail at 1, the cut is 1.36
    // dB in voice mode against 3.67 dB outside, before the mic's own correction.
    eq.lowMidDb = mic.lowMidAddDb - (voice ? 0.6f + 0.58f * sm + 0.18f * de : 1.0f + 1.95f * sm + 0.72f * de)
                  - (pop ? 0.5f : 0.0f);
    eq.presenceDb = (voice ? 0.9f + 1.35f * de + 0.48f * sm : 0.8f + 2.75f * de + 1.62f * sk + 1.48f * sm)
                    + mic.presenceAddDb + (pop ? 0.9f : 0.0f);
    eq.presenceHz = voice ? 2200.0f : 2600.0f;
    eq.presenceQ = presenceQ;
    eq.shelfDb = ai * (voice ? 2.05f + 0.46f * sm : 4.2f + 0.9f * sm) + mic.airAddDb + (pop ? 0.6f + 0.15f * sm : 0.0f);
    // Air 0 gives 7950 Hz and air 1 gives 11350 Hz; the limits only bite for air outside that
    // range.
    eq.shelfHz = juce::jlimit (7400.0f, 12200.0f, 7950.0f + 3400.0f * ai);
    return eq;
}

float cleanHighPassHz (float highPassHz) noexcept
{
    // Moves the curve's high-pass lower for the clean EQ: 66 Hz becomes 49.44 Hz and 138 Hz
    // becomes 109.92 Hz, and results outside 40..125 Hz are held at the nearer end.
    return juce::jlimit (40.0f, 125.0f, 0.84f * highPassHz - 6.0f);
}

VoiceEq::VoiceEq (const ParameterRefs& parameters)
    : input (parameters.input)
    , tone (parameters.tone)
    , module (parameters.module)
    , amount (parameters.amount)
{
    // The designs' storage is sized here once: every block rewrites their values in place, so the
    // audio thread never allocates.
    for (auto* designs : { &micEqDesigns, &toneEqDesigns })
        for (auto& design : *designs)
            design = juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void VoiceEq::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // Clearing cleanEqDesigned below makes the next design() rebuild both sets at the rate just
    // set.
    micEqFilters.reset();
    toneEqFilters.reset();

    voiceFilters.prepare (spec);
    cleanEqDesigned = false;
    cuppedMix = 0.0f;
    duckerEnvelope = 0.0f;
}

double VoiceEq::process (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    design (context);
    cuppedMix +=
        ((input.cupped.get() ? 1.0f : 0.0f) - cuppedMix) * dsp::smoothingCoefficient (sampleRate, cuppedGlideSeconds);

    // Measured before any EQ, so the returned value describes the untouched input whether or not
    // the module runs.
    const auto inputSumOfSquares = sumOfSquares (block).mean();

    if (module.eq.get())
        runLoop (block, context);

    return inputSumOfSquares;
}

void VoiceEq::design (const BlockContext& context) noexcept
{
    const auto& flags = context.flags;
    const auto& macros = context.macros;

    voiceEq = makeMicEqCurve (input.mic.get(), flags, macros);
    const auto& eq = voiceEq;

    voiceFilters.setMicEq (eq);
    // Choices set to Off give 0 Hz. Stage mode uses narrower, deeper notches (Q 16, -8 dB) than
    // home mode (Q 14, -6.5 dB).
    voiceFilters.setNotches (
        { { notchFrequencyHz (input.feedbackNotch1.get()), notchFrequencyHz (input.feedbackNotch2.get()),
            notchFrequencyHz (input.feedbackNotch3.get()) },
          flags.stage ? stageNotchQ : homeNotchQ,
          flags.stage ? stageNotchDb : homeNotchDb,
          true });

    // The designs' storage was sized at construction; each block whose settings changed rewrites
    // their values in place. Most blocks bring the same settings as the last, and redesigning them
    // costs more than a short block's filtering.
    using Arrays = juce::dsp::IIR::ArrayCoefficients<float>;
    using dsp::decibelsToGain;
    const auto fs = sampleRate;

    // Holds exactly the values the three mic designs read, so comparing arrays tells whether any
    // design would change. The presence gain is 60 % of the curve's, held within ±6 dB, and the
    // shelf gain 56 %, held within -4..6.2 dB.
    const std::array<float, 5> micSettings {
        belowNyquist (cleanHighPassHz (eq.highPassHz), fs), belowNyquist (eq.presenceHz, fs),
        juce::jlimit (-6.0f, 6.0f, 0.6f * eq.presenceDb),
        belowNyquist (juce::jlimit (7200.0f, 11200.0f, 7350.0f + 3000.0f * macros.air), fs),
        juce::jlimit (-4.0f, 6.2f, 0.56f * eq.shelfDb)
    };

    // After prepare(), with a possibly new sample rate, both sets are redesigned even when the
    // settings match the stored ones.
    if (! cleanEqDesigned || micSettings != cleanEqSettings)
    {
        cleanEqSettings = micSettings;
        micEqDesigns[0] = Arrays::makeHighPass (fs, micSettings[0], juce::MathConstants<float>::sqrt2 / 2.0f);
        micEqDesigns[1] = Arrays::makePeakFilter (fs, micSettings[1], 0.9f, decibelsToGain (micSettings[2]));
        micEqDesigns[2] = Arrays::makeHighShelf (fs, micSettings[3], 0.76f, decibelsToGain (micSettings[4]));

        for (size_t i = 0; i < 3; ++i)
            micEqFilters.setCoefficients (i, micEqDesigns[i]);
    }

    const std::array<float, 3> toneSettings { tone.lowDb.get(), tone.midDb.get(), tone.highDb.get() };

    if (! cleanEqDesigned || toneSettings != toneEqSettings)
    {
        toneEqSettings = toneSettings;
        toneEqDesigns[0] = Arrays::makeLowShelf (fs, 120.0f, 0.75f, decibelsToGain (toneSettings[0]));
        toneEqDesigns[1] = Arrays::makePeakFilter (fs, 1250.0f, 0.9f, decibelsToGain (toneSettings[1]));
        toneEqDesigns[2] =
            Arrays::makeHighShelf (fs, belowNyquist (6200.0f, fs), 0.72f, decibelsToGain (toneSettings[2]));

        for (size_t i = 0; i < 3; ++i)
            toneEqFilters.setCoefficients (i, toneEqDesigns[i]);
    }

    cleanEqDesigned = true;
}

void VoiceEq::runLoop (juce::AudioBuffer<float>& block, const BlockContext& context) noexcept
{
    const auto& flags = context.flags;
    const auto n = block.getNumSamples();
    const auto stereo = block.getNumChannels() > 1;
    auto* left = block.getWritePointer (0);
    auto* right = stereo ? block.getWritePointer (1) : left;

    // Linear-phase mode always takes the processed path in full, whatever the amount.
    const auto mix = flags.linearPhase ? 1.0f : dsp::clamp01 (amount.eq.get());
    const auto sm = context.macros.smart;
    // With smart 0 the ducker starts above 0.08 and cuts 2.8 per unit above it; with smart 1 it
    // starts above 0.06 and cuts 4.2.
    const auto duckThreshold = 0.08f - 0.02f * sm;
    const auto duckSlope = 2.8f + 1.4f * sm;
    auto& bank = voiceFilters;

    // The block runs stage by stage over short runs of frames rather than frame by frame through
    // every stage: each stage's samples then no longer wait for the stage before, and every filter
    // still sees its samples in order, so the result is the same.
    constexpr int runLength = 64;
    // x keeps the dry run for the final mix, y the processed run, and side is scratch for paths
    // that reach y only through a blend or a gain.
    float x[2][runLength], y[2][runLength], side[2][runLength];

    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

        for (int k = 0; k < length; ++k)
        {
            x[0][k] = y[0][k] = left[start + k];
            x[1][k] = y[1][k] = right[start + k];
        }

        if (flags.wildcard)
        {
            // The wildcard path takes only the clean mic EQ, with no cupped blend, notches, ducker
            // or tone EQ.
            micEqFilters.process (y[0], y[1], length);
        }
        else
        {
            // Below the threshold the cupped filters see no samples, so their state stays where it
            // was when the mix faded out.
            if (cuppedMix > cuppedActiveThreshold)
            {
                std::copy (x[0], x[0] + length, side[0]);
                std::copy (x[1], x[1] + length, side[1]);
                bank.processCuppedMic (side[0], side[1], length);

                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < length; ++k)
                        y[c][k] = (1.0f - cuppedMix) * x[c][k] + cuppedMix * side[c][k];
            }

            if (! flags.linearPhase)
                bank.processMicEq (y[0], y[1], length);

            bank.processNotches (y[0], y[1], length);

            // A copy of the run through the bank's detector drives a ducker. Its envelope rises
            // with a step of 0.16 and falls with 0.012 per sample, and above the threshold the
            // gain drops linearly, never below 0.62. With smart 0 and an envelope of 0.18, the
            // gain is 1 − 0.1·2.8 = 0.72.
            if (! flags.voice)
            {
                std::copy (y[0], y[0] + length, side[0]);
                std::copy (y[1], y[1] + length, side[1]);
                bank.processDetector (side[0], side[1], length);

                for (int k = 0; k < length; ++k)
                {
                    const auto d = (std::abs (side[0][k]) + std::abs (side[1][k])) * 0.5f;
                    duckerEnvelope += (d - duckerEnvelope) * (d > duckerEnvelope ? 0.16f : 0.012f);

                    if (duckerEnvelope > duckThreshold)
                    {
                        const auto duck =
                            juce::jlimit (0.62f, 1.0f, 1.0f - (duckerEnvelope - duckThreshold) * duckSlope);
                        y[0][k] *= duck;
                        y[1][k] *= duck;
                    }
                }
            }

            if (! flags.linearPhase)
                toneEqFilters.process (y[0], y[1], length);
        }

        // Dry plus mix times the change: with mix 0.5, an input of 1 processed to 0.6 gives 0.8.
        for (int k = 0; k < length; ++k)
            left[start + k] = x[0][k] + (y[0][k] - x[0][k]) * mix;

        // In a mono block right aliases left, so it is not written a second time.
        if (stereo)
            for (int k = 0; k < length; ++k)
                right[start + k] = x[1][k] + (y[1][k] - x[1][k]) * mix;
    }
}

// Runs only the bank's mic EQ and the tone EQ, in place, leaving out the cupped path, notches,
// ducker and dry mix of runLoop().
void VoiceEq::runEqualisers (float* left, float* right, int numSamples) noexcept
{
    voiceFilters.processMicEq (left, right, numSamples);
    toneEqFilters.process (left, right, numSamples);
}
