/*
 * Derives one block's voice equaliser from the microphone choice, venue, mode flags and macros,
 * and runs the block stages: anti-pop high-pass and optional gate, input gain, and an EQ loop.
 * Over runs of 64 frames, that loop applies the filter bank's cupped-mic blend, mic EQ and
 * feedback notches, a detector-driven ducker, and the tone EQ. designVoiceEq stores voiceEq, which
 * runLinearPhaseEq reads, and retunes the filters the loop runs, so within a block it has to come
 * first. With the linear-phase flag set, the loop leaves mic and tone EQ to runLinearPhaseEq,
 * which aligns its dry blend to the kernel's latency through a ring buffer.
 */
#include "processor/LiveMasterProcessor.h"

namespace
{
    // Per-microphone corrections, in the order of the "mic" choice: added high-pass frequency (Hz),
    // added low-mid, presence and air-shelf gains (dB), and the body makeup weight.
    struct MicProfile
    {
        // Offsets are added on top of the mode-dependent base values in makeVoiceEqSettings;
        // makeupWeight is only read through micMakeupWeight.
        float highPassAddHz, lowMidAddDb, presenceAddDb, airAddDb, makeupWeight;
    };

    // Indexed by the mic choice through micProfile, which clamps out-of-range indices to the first
    // or last row, so the row order must match the choice list.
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

    // Third-octave centres of the feedback choices; index 0 is "Off".
    constexpr float notchFrequencies[] { 0.0f,    160.0f,  200.0f,  250.0f,  315.0f,  400.0f,  500.0f,
                                         630.0f,  800.0f,  1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f,
                                         3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f };

    // Fixed Q for the presence peak, which makeVoiceEqSettings hands to both filter paths.
    constexpr float presenceQ = 0.78f;
    // Stage notches are narrower and deeper than home ones; designVoiceEq picks the pair by the
    // stage flag.
    constexpr float stageNotchQ = 16.0f, stageNotchDb = -8.0f;
    constexpr float homeNotchQ = 14.0f, homeNotchDb = -6.5f;
    // Time constant handed to smoothingCoefficient for the cupped-mic crossfade.
    constexpr float cuppedGlideSeconds = 0.01f;
    // Below this mix the EQ loop skips the cupped chain entirely, so a fade-out ends with the
    // chain idle rather than running at near-zero weight.
    constexpr float cuppedActiveThreshold = 0.001f;

    // The framework's designs expect frequencies below Nyquist; at unusually low rates the fixed
    // shelf frequencies would exceed it.
    float belowNyquist (float frequency, double sampleRate)
    {
        // At 8 kHz the limit is 3840 Hz, so the 6200 Hz tone shelf would be designed at 3840 Hz.
        return juce::jmin (frequency, 0.48f * (float) sampleRate);
    }

    float decibelsToGain (float dB)
    {
        // -100 dB and below map to exact silence rather than 1e-5; 6 dB gives about 1.995.
        return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }

    // Three sections in order over a run of frames of both channels, in place.
    template <size_t runLength>
    void runFilters (std::array<StereoBiquad<float>, 3>& filters, float (&samples)[2][runLength],
                     int numSamples) noexcept
    {
        // Each section finishes the whole run before the next starts, and frames stay in order
        // within each section, so the output matches running frame by frame.
        for (auto& filter : filters)
        {
            // Works on a local copy and writes it back, so the section's state carries into the
            // next run and the next block.
            auto section = filter;

            for (int k = 0; k < numSamples; ++k)
            {
                float frame[2] { samples[0][k], samples[1][k] };
                section.processFrame (frame);
                samples[0][k] = frame[0];
                samples[1][k] = frame[1];
            }

            filter = section;
        }
    }
} // namespace

// Negative indices give 0, no notch; indices past the end take the last centre, so 25 gives 8000
// Hz.
float notchFrequencyHz (int index) noexcept
{
    if (index < 0)
        return 0.0f;

    return notchFrequencies[juce::jmin (index, (int) std::size (notchFrequencies) - 1)];
}

// C++ % keeps the sign of a, so -3 % 128 is -3 and this returns 125. b must be nonzero, which the
// ring-buffer callers ensure by checking the ring length first.
juce::int64 positiveModulo (juce::int64 a, int b) noexcept
{
    const auto r = a % b;
    return r < 0 ? r + b : r;
}

namespace
{
    // Clamps rather than rejects, so -1 yields the flat profile and any index past the end yields
    // the last row.
    const MicProfile& micProfile (int micIndex) noexcept
    {
        return micProfiles[juce::jlimit (0, (int) std::size (micProfiles) - 1, micIndex)];
    }
} // namespace

float micMakeupWeight (int micIndex) noexcept
{
    return micProfile (micIndex).makeupWeight;
}

// Each field is a base chosen by the voice flag, scaled by the macros, plus the mic offsets and
// the pop adjustments. With the flat mic, stage on, voice and pop off: high-pass is 26 + 0 + 40 =
// 66 Hz. With detail 0.5 and the other macros at 0, presence is 0.8 + 1.375 = 2.175 dB at 2600 Hz.
VoiceEqSettings makeVoiceEqSettings (int micIndex, bool stage, bool voice, bool pop, float smart, float detail,
                                     float smack, float air) noexcept
{
    const auto& mic = micProfile (micIndex);
    const auto sm = smart, de = detail, sk = smack, ai = air;

    VoiceEqSettings eq;
    // Voice mode alone starts at 138 Hz; with stage on and no pop that becomes 164 Hz plus the mic
    // offset.
    eq.highPassHz = (stage ? 26.0f : 0.0f) + mic.highPassAddHz + (voice ? 138.0f : 40.0f) - (pop ? 4.0f : 0.0f);
    eq.lowMidDb = mic.lowMidAddDb - (voice ? 0.6f + 0.58f * sm + 0.18f * de : 1.0f + 1.95f * sm + 0.72f * de)
                  - (pop ? 0.5f : 0.0f);
    eq.presenceDb = (voice ? 0.9f + 1.35f * de + 0.48f * sm : 0.8f + 2.75f * de + 1.62f * sk + 1.48f * sm)
                    + mic.presenceAddDb + (pop ? 0.9f : 0.0f);
    eq.presenceHz = voice ? 2200.0f : 2600.0f;
    eq.presenceQ = presenceQ;
    // Air scales the whole mode-dependent shelf, so air 0 leaves only the mic offset and the pop
    // term.
    eq.shelfDb = ai * (voice ? 2.05f + 0.46f * sm : 4.2f + 0.9f * sm) + mic.airAddDb + (pop ? 0.6f + 0.15f * sm : 0.0f);
    // For air 0 to 1 this runs from 7950 to 11350 Hz, inside the clamp; only air below about -0.16
    // or above 1.25 reaches a bound.
    eq.shelfHz = juce::jlimit (7400.0f, 12200.0f, 7950.0f + 3400.0f * ai);
    return eq;
}

float cleanHighPassHz (float highPassHz) noexcept
{
    // Scales the mic high-pass down and bounds it: 66 Hz gives 49.44 Hz, 134 Hz gives 106.56 Hz,
    // and anything above about 156 Hz gives 125 Hz.
    return juce::jlimit (40.0f, 125.0f, 0.84f * highPassHz - 6.0f);
}

// Runs per block: stores the settings in voiceEq for the linear-phase path, retunes the filter
// bank when one exists, and redesigns the wildcard mic EQ and tone EQ sections at sampleRate.
void LiveMasterProcessor::designVoiceEq (const BlockSettings& settings, const BlockFlags& flags,
                                         const MacroValues& macros)
{
    voiceEq = makeVoiceEqSettings (settings.mic, flags.stage, flags.voice, flags.pop, macros.smart, macros.detail,
                                   macros.smack, macros.air);
    const auto& eq = voiceEq;

    if (voiceFilters != nullptr)
    {
        voiceFilters->setMicEq (eq.highPassHz, eq.lowMidDb, eq.presenceHz, eq.presenceQ, eq.presenceDb, eq.shelfHz,
                                eq.shelfDb);
        // A feedback choice of Off passes 0, which the bank turns into a faded-out notch rather
        // than a removed one.
        voiceFilters->setNotches (notchFrequencyHz (settings.fbFreq1), notchFrequencyHz (settings.fbFreq2),
                                  notchFrequencyHz (settings.fbFreq3), flags.stage ? stageNotchQ : homeNotchQ,
                                  flags.stage ? stageNotchDb : homeNotchDb, true);
    }

    // The designs' storage was sized at construction; each block rewrites their values in place.
    using Arrays = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto fs = sampleRate;

    // The wildcard path uses its own gentler curve: the clean high-pass at Butterworth Q, presence
    // at 60% of the mic gain capped to ±6 dB, and a shelf at 56% capped to -4..6.2 dB.
    micEqDesigns[0] = Arrays::makeHighPass (fs, belowNyquist (cleanHighPassHz (eq.highPassHz), fs),
                                            juce::MathConstants<float>::sqrt2 / 2.0f);
    micEqDesigns[1] = Arrays::makePeakFilter (fs, belowNyquist (eq.presenceHz, fs), 0.9f,
                                              decibelsToGain (juce::jlimit (-6.0f, 6.0f, 0.6f * eq.presenceDb)));
    // The shelf frequency comes from the air macro directly, 7350 Hz at air 0 up to 10350 Hz at
    // air 1, not from eq.shelfHz.
    micEqDesigns[2] =
        Arrays::makeHighShelf (fs, belowNyquist (juce::jlimit (7200.0f, 11200.0f, 7350.0f + 3000.0f * macros.air), fs),
                               0.76f, decibelsToGain (juce::jlimit (-4.0f, 6.2f, 0.56f * eq.shelfDb)));

    // Tone EQ gains come straight from the settings in dB; 0 dB designs a flat section.
    toneEqDesigns[0] = Arrays::makeLowShelf (fs, 120.0f, 0.75f, decibelsToGain (settings.eqLowDb));
    toneEqDesigns[1] = Arrays::makePeakFilter (fs, 1250.0f, 0.9f, decibelsToGain (settings.eqMidDb));
    toneEqDesigns[2] =
        Arrays::makeHighShelf (fs, belowNyquist (6200.0f, fs), 0.72f, decibelsToGain (settings.eqHighDb));

    // Copies each design's raw values into the stereo sections; their filter state is left as it
    // is, so changes take effect without a reset.
    for (size_t i = 0; i < 3; ++i)
    {
        micEqFilters[i].setCoefficients (micEqDesigns[i]);
        toneEqFilters[i].setCoefficients (toneEqDesigns[i]);
    }
}

void LiveMasterProcessor::runAntiPopAndGate (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                             const BlockFlags& flags, const MacroValues& macros)
{
    // The framework's filters expect at least one sample.
    if (block.getNumSamples() == 0)
        return;

    // Corner is 35 Hz plain, 55 Hz on stage, 70 Hz with pop and 90 Hz with both; the clamp never
    // binds for these four.
    antiPopFilter.setCutoffFrequency (
        juce::jlimit (35.0f, 110.0f, (flags.pop ? 70.0f : 35.0f) + (flags.stage ? 20.0f : 0.0f)));

    juce::dsp::AudioBlock<float> audio (block);
    const juce::dsp::ProcessContextReplacing<float> context (audio);
    const auto amount = c01 (settings.antiPopPct);

    // Below full wet, the untouched block is saved first so blendWithDry can mix it back in; at
    // 0.999 and above no dry copy is made.
    if (amount < 0.999f)
    {
        copyToDryBuffer (block);
        antiPopFilter.process (context);
        blendWithDry (block, amount);
    }
    else
    {
        antiPopFilter.process (context);
    }

    // Gate values at or below 0.01 skip the gate entirely; otherwise the threshold runs from -80
    // toward -26, e.g. -53 at 0.5.
    if (macros.gate > 0.01f)
    {
        noiseGate.setThreshold (-80.0f + 54.0f * macros.gate);
        noiseGate.process (context);
    }
}

void LiveMasterProcessor::runInputGain (juce::AudioBuffer<float>& block, const BlockSettings& settings) noexcept
{
    const auto gain = decibelsToGain (settings.inputGainDb);

    // Unity gain (0 dB) skips the multiply; anything more than 1e-5 away is applied.
    if (std::abs (gain - 1.0f) > 0.00001f)
        block.applyGain (gain);
}

void LiveMasterProcessor::glideCuppedMix (const BlockSettings& settings) noexcept
{
    // One step of a one-pole glide per call, toward 1 when cupped is on and toward 0 when off; the
    // result sets the cupped blend in runEqLoop.
    cuppedMix += ((settings.cupped ? 1.0f : 0.0f) - cuppedMix) * smoothingCoefficient (sampleRate, cuppedGlideSeconds);
}

// Returns the input's mean sum of squares, measured before any processing, whether or not the EQ
// runs. Each run of up to 64 frames is copied into x (dry) and y (wet), processed in y, and
// written back as x + (y - x) * amount.
double LiveMasterProcessor::runEqLoop (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                       const BlockFlags& flags, const MacroValues& macros) noexcept
{
    const auto inputSumOfSquares = sumOfSquares (block).mean();

    if (! settings.eqOn)
        return inputSumOfSquares;

    const auto n = block.getNumSamples();
    const auto stereo = block.getNumChannels() > 1;
    auto* left = block.getWritePointer (0);
    // For a mono block both lanes read the same channel, and only the left is written back.
    auto* right = stereo ? block.getWritePointer (1) : left;

    // The linear-phase path does its own dry blend, so this loop runs fully wet there.
    const auto amount = flags.linearPhase ? 1.0f : c01 (settings.eqPct);
    const auto sm = macros.smart;
    // Smart lowers the ducking threshold and steepens the slope: 0.08 and 2.8 at smart 0, 0.06 and
    // 4.2 at smart 1.
    const auto duckThreshold = 0.08f - 0.02f * sm;
    const auto duckSlope = 2.8f + 1.4f * sm;
    auto* bank = voiceFilters.get();

    // The block runs stage by stage over short runs of frames rather than frame by frame through
    // every stage: each stage's samples then no longer wait for the stage before, and every filter
    // still sees its samples in order, so the result is the same.
    constexpr int runLength = 64;
    float x[2][runLength], y[2][runLength], side[2][runLength];

    for (int start = 0; start < n; start += runLength)
    {
        // The last run may be shorter: n = 100 gives runs of 64 and 36.
        const auto length = juce::jmin (runLength, n - start);

        for (int k = 0; k < length; ++k)
        {
            x[0][k] = y[0][k] = left[start + k];
            x[1][k] = y[1][k] = right[start + k];
        }

        if (flags.wildcard)
        {
            // The wildcard path skips the filter bank, ducker and tone EQ and runs only its three
            // mic-EQ sections.
            runFilters (micEqFilters, y, length);
        }
        else
        {
            if (bank != nullptr)
            {
                // side takes the cupped chain's output, and y becomes its crossfade with the dry x
                // by cuppedMix.
                if (cuppedMix > cuppedActiveThreshold)
                {
                    std::copy (x[0], x[0] + length, side[0]);
                    std::copy (x[1], x[1] + length, side[1]);
                    bank->processCuppedMic (side[0], side[1], length);

                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < length; ++k)
                            y[c][k] = (1.0f - cuppedMix) * x[c][k] + cuppedMix * side[c][k];
                }

                // With linear phase on, the mic EQ is left to the linear-phase kernel; the notches
                // still run here.
                if (! flags.linearPhase)
                    bank->processMicEq (y[0], y[1], length);

                bank->processNotches (y[0], y[1], length);
            }

            // Outside voice mode, a ducker lowers y when the detector band of y gets loud; side is
            // a copy, so the detector never alters the signal path.
            if (! flags.voice)
            {
                std::copy (y[0], y[0] + length, side[0]);
                std::copy (y[1], y[1] + length, side[1]);

                if (bank != nullptr)
                    bank->processDetector (side[0], side[1], length);

                for (int k = 0; k < length; ++k)
                {
                    const auto d = (std::abs (side[0][k]) + std::abs (side[1][k])) * 0.5f;
                    // Fast rise (0.16 per sample) and slow fall (0.012) on the mean absolute level
                    // of both channels.
                    duckerEnvelope += (d - duckerEnvelope) * (d > duckerEnvelope ? 0.16f : 0.012f);

                    if (duckerEnvelope > duckThreshold)
                    {
                        // At smart 0 an envelope of 0.2 gives 1 - 0.12 * 2.8 = 0.664; from about
                        // 0.216 upward the gain holds at 0.62.
                        const auto duck =
                            juce::jlimit (0.62f, 1.0f, 1.0f - (duckerEnvelope - duckThreshold) * duckSlope);
                        y[0][k] *= duck;
                        y[1][k] *= duck;
                    }
                }
            }

            // Tone EQ follows the ducker; with linear phase it too is left to the kernel.
            if (! flags.linearPhase)
                runFilters (toneEqFilters, y, length);
        }

        for (int k = 0; k < length; ++k)
            left[start + k] = x[0][k] + (y[0][k] - x[0][k]) * amount;

        if (stereo)
            for (int k = 0; k < length; ++k)
                right[start + k] = x[1][k] + (y[1][k] - x[1][k]) * amount;
    }

    return inputSumOfSquares;
}

// Runs the linear-phase kernel on the block and blends it with dry audio delayed by the kernel's
// latency, read back from linearPhaseDryRing. linearPhaseWritePos counts samples written since
// priming and is only wrapped when indexing, through positiveModulo.
void LiveMasterProcessor::runLinearPhaseEq (juce::AudioBuffer<float>& block, const BlockSettings& settings,
                                            const BlockFlags& flags)
{
    if (! flags.linearPhase || linearPhaseEq == nullptr)
    {
        // Leaving the path unprimes the ring, so the next entry starts from silence.
        linearPhaseRingPrimed = false;
        return;
    }

    // A ring that held samples from an earlier run of this path would mix stale audio in.
    if (! linearPhaseRingPrimed)
    {
        linearPhaseDryRing.clear();
        linearPhaseWritePos = 0;
        linearPhaseRingPrimed = true;
    }

    copyToDryBuffer (block);

    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const auto ringLength = linearPhaseDryRing.getNumSamples();
    const auto dryChannels = dryBuffer.getNumChannels();

    // Stores this block's dry samples at the running write position; a block channel beyond the
    // dry buffer's last channel reuses that last channel.
    if (ringLength > 0 && dryChannels > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* dry = dryBuffer.getReadPointer (juce::jmin (c, dryChannels - 1));
            auto* ring = linearPhaseDryRing.getWritePointer (c);

            for (int k = 0; k < n; ++k)
                ring[positiveModulo (linearPhaseWritePos + k, ringLength)] = dry[k];
        }

    const auto& eq = voiceEq;
    // Fed the same mic curve as the minimum-phase chain through voiceEq, which designVoiceEq must
    // have set for this block, plus the tone gains.
    linearPhaseEq->update (settings.eqLowDb, settings.eqMidDb, settings.eqHighDb, eq.highPassHz, eq.lowMidDb,
                           eq.presenceHz, eq.presenceQ, eq.presenceDb, eq.shelfHz, eq.shelfDb);

    juce::dsp::AudioBlock<float> audio (block);
    linearPhaseEq->process (juce::dsp::ProcessContextReplacing<float> (audio));

    const auto amount = c01 (settings.eqPct);

    // At full wet the ring is written but not read.
    if (amount < 0.999f && ringLength > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* dry = dryBuffer.getReadPointer (juce::jmin (c, dryChannels - 1));
            const auto* ring = linearPhaseDryRing.getReadPointer (c);
            auto* out = block.getWritePointer (c);

            for (int k = 0; k < n; ++k)
            {
                // Until the ring holds 128 samples of this run, the undelayed dry sample stands in.
                const auto j = linearPhaseWritePos + k - LinearPhaseEq::latencySamples;
                // With a latency of 128 at write position 0, k = 10 gives j = -118, so the
                // undelayed dry sample is used; once the position reaches 128, k = 0 reads the
                // sample stored 128 frames earlier.
                const auto delayed = j < 0 ? dry[k] : ring[positiveModulo (j, ringLength)];
                out[k] = (1.0f - amount) * delayed + amount * out[k];
            }
        }

    // Advances by the block length only when a ring exists, keeping positions and ring slots in
    // step.
    if (ringLength > 0)
        linearPhaseWritePos += n;
}
