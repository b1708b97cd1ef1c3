#pragma once

#include "processor/LiveMasterProcessor.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

// How loud the click of a live change is: a hum whose partials all sit below 1 kHz runs through the
// chain, a change is made at a block boundary, and what the output holds above 3 kHz around the
// change that neither the old nor the new steady state explains is the click.
//
// The output is high-passed steeply at 3 kHz, as are two references rendered without the change:
// one under the old settings throughout, one under the new. In short overlapping windows the
// changed output is fitted by least squares as a mix of the two references; a crossfade is such a
// mix in every window, a jump is not. The residual is the largest error of any window's fit.
namespace clicks
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr int blockSize = 256;
    inline constexpr int numChannels = 2;

    // A parameter by identifier and plain value.
    struct Setting
    {
        const char* parameterID;
        float plainValue;
    };

    // Settings made before prepare, then a change at the switch block; a ride instead moves one
    // parameter by a step in every block from the switch block on.
    struct Change
    {
        const char* name;
        std::vector<Setting> before;
        std::vector<Setting> after;
        const char* rideParameterID = nullptr;
        float rideStep = 0.0f;
        int rideBlocks = 0;
        // The right channel carries the hum with its partials in other phases, so that the two
        // channels differ and the stereo stages have a side signal to work on.
        bool stereo = false;
        // A louder voice instead of a changed setting: the hum itself rises by this many decibels in
        // each of rideBlocks blocks from the switch block on, gliding across each block as the input
        // gain does, with no setting changed.
        float humRideStepDb = 0.0f;
    };

    // Not a parameter of the plug-in but the host's own bypass, which a plug-in wrapper adds: while it
    // is on, the host calls processBlockBypassed instead of processBlock.
    inline constexpr const char* hostBypass = "(the host's bypass)";

    inline void setPlain (LiveMasterProcessor& processor, const char* id, float plain)
    {
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Makes the settings; the host's bypass among them goes to hostBypassed.
    inline void apply (LiveMasterProcessor& processor, const std::vector<Setting>& settings, bool& hostBypassed)
    {
        for (const auto& setting : settings)
        {
            if (std::string_view (setting.parameterID) == hostBypass)
                hostBypassed = setting.plainValue > 0.5f;
            else
                setPlain (processor, setting.parameterID, setting.plainValue);
        }
    }

    inline float plainOf (LiveMasterProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // 120 Hz and seven partials up to 960 Hz, 1 / k in level, scaled to a peak of -13 dBFS; the
    // period is exactly 400 samples. A phase offset turns each partial k by k times it.
    inline std::vector<float> makeHum (int numSamples, double phaseOffset = 0.0)
    {
        constexpr int partials[] { 1, 2, 3, 4, 5, 6, 8 };
        std::vector<float> hum ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            double x = 0.0;

            for (auto k : partials)
                x += std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * k * i / sampleRate
                               + (0.3 + phaseOffset) * k)
                     / k;

            hum[(size_t) i] = (float) x;
        }

        float peak = 0.0f;

        for (auto x : hum)
            peak = std::max (peak, std::abs (x));

        const auto scale = juce::Decibels::decibelsToGain (-13.0f) / peak;

        for (auto& x : hum)
            x *= scale;

        return hum;
    }

    // Channel 0 of the processor's output for the hum, blocks of blockSize; the change is made
    // before block switchBlock when applyChange is true.
    inline std::vector<float> render (const Change& change, bool startWithNewSettings, bool applyChange,
                                      int switchBlock, int numBlocks, const std::vector<float>& hum)
    {
        const auto rightHum = change.stereo ? makeHum ((int) hum.size(), 0.9) : hum;

        LiveMasterProcessor processor;
        processor.setNonRealtime (true);
        bool hostBypassed = false;
        apply (processor, change.before, hostBypassed);

        if (startWithNewSettings)
        {
            apply (processor, change.after, hostBypassed);

            if (change.rideParameterID != nullptr)
                setPlain (processor, change.rideParameterID,
                          plainOf (processor, change.rideParameterID) + change.rideStep * (float) change.rideBlocks);
        }

        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out ((size_t) (numBlocks * blockSize));

        for (int b = 0; b < numBlocks; ++b)
        {
            if (applyChange && b == switchBlock)
                apply (processor, change.after, hostBypassed);

            if (applyChange && change.rideParameterID != nullptr && b >= switchBlock
                && b < switchBlock + change.rideBlocks)
                setPlain (processor, change.rideParameterID,
                          plainOf (processor, change.rideParameterID) + change.rideStep);

            block.copyFrom (0, 0, hum.data() + b * blockSize, blockSize);
            block.copyFrom (1, 0, rightHum.data() + b * blockSize, blockSize);

            if (change.humRideStepDb != 0.0f)
            {
                const auto stepsAt = [&] (int blockIndex)
                {
                    if (startWithNewSettings)
                        return change.rideBlocks;

                    return applyChange ? std::clamp (blockIndex - switchBlock + 1, 0, change.rideBlocks) : 0;
                };

                const auto gainAfter = [&] (int steps)
                { return juce::Decibels::decibelsToGain (change.humRideStepDb * (float) steps); };

                block.applyGainRamp (0, blockSize, gainAfter (stepsAt (b - 1)), gainAfter (stepsAt (b)));
            }

            if (hostBypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            std::copy (block.getReadPointer (0), block.getReadPointer (0) + blockSize, out.begin() + b * blockSize);
        }

        processor.releaseResources();
        return out;
    }

    // An eighth-order Butterworth high-pass at 3 kHz, in double precision.
    inline std::vector<double> highPass (const std::vector<float>& x)
    {
        // Sections of the Butterworth prototype: Q = 1 / (2 cos theta).
        constexpr double qs[] { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };
        const auto w0 = 2.0 * juce::MathConstants<double>::pi * 3000.0 / sampleRate;
        std::vector<double> y (x.begin(), x.end());

        for (auto q : qs)
        {
            const auto alpha = std::sin (w0) / (2.0 * q), c = std::cos (w0);
            const auto a0 = 1.0 + alpha;
            const auto b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
            const auto a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

            for (auto& v : y)
            {
                const auto in = v;
                const auto out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = in;
                y2 = y1;
                y1 = out;
                v = out;
            }
        }

        return y;
    }

    // Largest error, over windows of 64 samples every 16 from begin to end, of the least-squares fit
    // of the changed output by the two references; where it lies goes to peakIndex when given.
    inline double unexplainedPeak (const std::vector<double>& changed, const std::vector<double>& oldRef,
                                   const std::vector<double>& newRef, size_t begin, size_t end,
                                   size_t* peakIndex = nullptr)
    {
        constexpr size_t window = 64, hop = 16;
        double worst = 0.0;

        for (auto start = begin; start + window <= end; start += hop)
        {
            double aa = 0.0, ab = 0.0, bb = 0.0, ay = 0.0, by = 0.0;

            for (auto i = start; i < start + window; ++i)
            {
                aa += oldRef[i] * oldRef[i];
                ab += oldRef[i] * newRef[i];
                bb += newRef[i] * newRef[i];
                ay += oldRef[i] * changed[i];
                by += newRef[i] * changed[i];
            }

            // A small ridge keeps the fit defined where the references are alike or silent.
            const auto ridge = 1.0e-6 * (aa + bb) + 1.0e-30;
            aa += ridge;
            bb += ridge;
            const auto det = aa * bb - ab * ab;
            const auto a = (ay * bb - by * ab) / det, b = (by * aa - ay * ab) / det;

            for (auto i = start; i < start + window; ++i)
            {
                const auto error = std::abs (changed[i] - a * oldRef[i] - b * newRef[i]);

                if (error > worst)
                {
                    worst = error;

                    if (peakIndex != nullptr)
                        *peakIndex = i;
                }
            }
        }

        return worst;
    }

    // The click of a change: its level in dBFS (-200 for none) and how long after the change the
    // residual peaks, in milliseconds (negative before it).
    struct Click
    {
        double levelDb = -200.0, peakMs = 0.0;
    };

    // The click of a change from warmUpBlocks of steady hum before the change and settleBlocks after
    // it; the residual is taken from 10 ms before the change to the end.
    inline Click measureClick (const Change& change, int warmUpBlocks, int settleBlocks)
    {
        const auto numBlocks = warmUpBlocks + settleBlocks;
        const auto hum = makeHum (numBlocks * blockSize);

        const auto changed = highPass (render (change, false, true, warmUpBlocks, numBlocks, hum));
        const auto oldRef = highPass (render (change, false, false, warmUpBlocks, numBlocks, hum));
        const auto newRef = highPass (render (change, true, false, warmUpBlocks, numBlocks, hum));

        const auto switchSample = (size_t) warmUpBlocks * (size_t) blockSize;
        size_t peakIndex = switchSample;
        const auto peak = unexplainedPeak (changed, oldRef, newRef, switchSample - (size_t) (0.01 * sampleRate),
                                           changed.size(), &peakIndex);

        Click click;
        click.levelDb = peak > 1.0e-10 ? 20.0 * std::log10 (peak) : -200.0;
        click.peakMs = peak > 1.0e-10 ? ((double) peakIndex - (double) switchSample) * 1000.0 / sampleRate : 0.0;
        return click;
    }

    // The level of a change's click in dBFS, -200 for none.
    inline double clickLevelDb (const Change& change, int warmUpBlocks, int settleBlocks)
    {
        return measureClick (change, warmUpBlocks, settleBlocks).levelDb;
    }

    // Every live change the chain is asked to make without a click.
    inline std::vector<Change> changes()
    {
        const auto totalBeast = plainValueOf (MixMode::totalBeast);
        const auto transparent = plainValueOf (MixMode::transparent);

        return {
            { "Beast Mode Transparent to Total Beast",
              { { ids::engine::mixMode, transparent } },
              { { ids::engine::mixMode, totalBeast } } },
            { "Bypass off", { { ids::engine::bypass, 1.0f } }, { { ids::engine::bypass, 0.0f } } },
            { "Bypass off (Linear Phase EQ on)",
              { { ids::tone::linearPhase, 1.0f }, { ids::engine::bypass, 1.0f } },
              { { ids::engine::bypass, 0.0f } } },
            { "Bypass on", {}, { { ids::engine::bypass, 1.0f } } },
            { "Host bypass off", { { hostBypass, 1.0f } }, { { hostBypass, 0.0f } } },
            { "Host bypass off (Linear Phase EQ on)",
              { { ids::tone::linearPhase, 1.0f }, { hostBypass, 1.0f } },
              { { hostBypass, 0.0f } } },
            { "Host bypass on", {}, { { hostBypass, 1.0f } } },
            { "Linear Phase EQ on", {}, { { ids::tone::linearPhase, 1.0f } } },
            { "Linear Phase EQ off", { { ids::tone::linearPhase, 1.0f } }, { { ids::tone::linearPhase, 0.0f } } },
            { "Saturation off (Total Beast)",
              { { ids::engine::mixMode, totalBeast } },
              { { ids::module::saturation, 0.0f } } },
            { "Saturation on (Total Beast)",
              { { ids::engine::mixMode, totalBeast }, { ids::module::saturation, 0.0f } },
              { { ids::module::saturation, 1.0f } } },
            { "Limiter Ceiling -1 to -6 dB",
              { { ids::output::limiterCeiling, -1.0f } },
              { { ids::output::limiterCeiling, -6.0f } } },
            { "Wildcard on", {}, { { ids::engine::wildcardMode, 1.0f } } },
            { "Wildcard off", { { ids::engine::wildcardMode, 1.0f } }, { { ids::engine::wildcardMode, 0.0f } } },
            { "Voice Mode on", {}, { { ids::input::voiceMode, 1.0f } } },
            { "Voice Mode off", { { ids::input::voiceMode, 1.0f } }, { { ids::input::voiceMode, 0.0f } } },
            { "Sub Knob On off", {}, { { ids::knobOn::sub, 0.0f } } },
            { "Sub Knob On on, stereo",
              { { ids::knobOn::sub, 0.0f } },
              { { ids::knobOn::sub, 1.0f } },
              nullptr,
              0.0f,
              0,
              true },
            { "Beast Knob On off", {}, { { ids::knobOn::beast, 0.0f } } },
            { "Loud Knob On off", {}, { { ids::knobOn::loud, 0.0f } } },
            { "Listening Off to Small Speaker",
              {},
              { { ids::output::speaker, plainValueOf (Speaker::smallSpeaker) } } },
            { "Listening Small Room to Large Room",
              { { ids::output::speaker, plainValueOf (Speaker::smallRoom) } },
              { { ids::output::speaker, plainValueOf (Speaker::largeRoom) } } },
            { "Width off", {}, { { ids::module::width, 0.0f } } },
            { "Dynamics off", {}, { { ids::module::dynamics, 0.0f } } },
            { "Output pad 0 to -3 dB",
              { { ids::output::pad, plainValueOf (OutputPad::zeroDb) } },
              { { ids::output::pad, plainValueOf (OutputPad::minus3Db) } } },
            { "Beast Mode Small to Total Beast",
              { { ids::engine::mixMode, plainValueOf (MixMode::smallBeast) } },
              { { ids::engine::mixMode, totalBeast } } },
            { "Beast Mode Small to Total Beast, no Dynamics",
              { { ids::module::dynamics, 0.0f }, { ids::engine::mixMode, plainValueOf (MixMode::smallBeast) } },
              { { ids::engine::mixMode, totalBeast } } },
            { "Beast Mode Transparent to Total Beast, no Dynamics",
              { { ids::module::dynamics, 0.0f }, { ids::engine::mixMode, transparent } },
              { { ids::engine::mixMode, totalBeast } } },
            { "Saturation on (Total Beast), no Dynamics",
              { { ids::module::dynamics, 0.0f },
                { ids::engine::mixMode, totalBeast },
                { ids::module::saturation, 0.0f } },
              { { ids::module::saturation, 1.0f } } },
            { "Beast Mode on stereo, no Saturation",
              { { ids::module::saturation, 0.0f }, { ids::engine::mixMode, transparent } },
              { { ids::engine::mixMode, totalBeast } },
              nullptr,
              0.0f,
              0,
              true },
            { "Output Target YouTube to Broadcast",
              { { ids::output::target, plainValueOf (OutputTarget::youTube) } },
              { { ids::output::target, plainValueOf (OutputTarget::broadcast) } } },
            { "Output Target Custom to Live PA",
              { { ids::output::target, plainValueOf (OutputTarget::custom) } },
              { { ids::output::target, plainValueOf (OutputTarget::livePa) } } },
            { "Output Target Broadcast to Custom",
              { { ids::output::target, plainValueOf (OutputTarget::broadcast) } },
              { { ids::output::target, plainValueOf (OutputTarget::custom) } } },
            { "Input Gain ride +0.5 dB a block", {}, {}, ids::input::gain, 0.5f, 8 },
            { "The voice itself +0.5 dB a block", {}, {}, nullptr, 0.0f, 8, false, 0.5f },
            { "Output Gain ride -0.5 dB a block", {}, {}, ids::output::gain, -0.5f, 8 },
        };
    }
} // namespace clicks
