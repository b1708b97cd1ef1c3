/*
 * Darkens and levels the output for every listening choice other than "Off". Each of the first two
 * channels goes through a first-order low-pass at the room's cut-off. That is mixed with the
 * unfiltered signal by the room's mix and scaled by the room's gain. prepare sets a fixed cut-off.
 * process retunes only when the room's cut-off differs from the stored one. "Off" clears the
 * filter states, so a later room starts from silence.
 */
#include "processor/stages/ListeningSimulator.h"

namespace
{
    constexpr float listeningLowPassHz = 4200.0f;

    constexpr ListeningRoom listeningRooms[] { { 0.64f, 3600.0f, -1.0f },
                                               { 0.44f, 5000.0f, 0.15f },
                                               { 0.58f, 2700.0f, 0.45f } };

    // One row per choice except "Off", which process handles before any row is looked up.
    static_assert (std::size (listeningRooms) == numChoices<Speaker> - 1);

    // The recursions of a run alone, the mix after them in loops that vectorise.
    constexpr int runLength = 64;
} // namespace

const ListeningRoom& listeningRoom (Speaker speaker) noexcept
{
    // The index is clamped to 1..rows and shifted down by one, so index 2 reads row 1, { 0.44,
    // 5000, 0.15 }, and nothing outside the table is ever read.
    return listeningRooms[juce::jlimit (1, (int) std::size (listeningRooms), toIndex (speaker)) - 1];
}

ListeningSimulator::ListeningSimulator (const ParameterRefs& parameters) noexcept
    : output (parameters.output)
{
    // Row order matches the table, so process can index this array by a row's offset; -1 dB
    // becomes about 0.891.
    for (size_t i = 0; i < roomGains.size(); ++i)
        roomGains[i] = juce::Decibels::decibelsToGain (listeningRooms[i].gainDb, -100.0f);
}

void ListeningSimulator::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    for (auto& filter : listeningFilters)
    {
        filter.prepare (spec);
        filter.setCutoffFrequency (listeningLowPassHz);
    }

    filterCutoffHz = listeningLowPassHz;
}

void ListeningSimulator::reset() noexcept
{
    for (auto& filter : listeningFilters)
        filter.reset();
}

void ListeningSimulator::process (juce::AudioBuffer<float>& block) noexcept
{
    const auto speaker = output.speaker.get();

    if (speaker == Speaker::off)
    {
        for (auto& filter : listeningFilters)
            filter.reset();

        return;
    }

    const auto& room = listeningRoom (speaker);
    // listeningRoom returns a reference into listeningRooms, so the pointer difference is the
    // row's index.
    const auto gain = roomGains[(size_t) (&room - listeningRooms)];
    // Channels past the second pass through untouched.
    const auto numChannels = juce::jmin (block.getNumChannels(), 2);
    const auto n = block.getNumSamples();
    float* x[2] {};

    if (room.cutoffHz != filterCutoffHz)
    {
        for (auto& filter : listeningFilters)
            filter.setCutoffFrequency (room.cutoffHz);

        filterCutoffHz = room.cutoffHz;
    }

    for (int c = 0; c < numChannels; ++c)
        x[c] = block.getWritePointer (c);

    // Local copies keep the states in registers: the block could alias them otherwise.
    auto filters = listeningFilters;
    float lowPassed[2][runLength];

    // The block goes in runs of 64 samples, the last one shorter: 150 samples run as 64, 64 and
    // 22.
    for (int start = 0; start < n; start += runLength)
    {
        const auto length = juce::jmin (runLength, n - start);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < numChannels; ++c)
                lowPassed[c][i] = filters[(size_t) c].lowPass (x[c][start + i]);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                x[c][start + i] = ((1.0f - room.mix) * x[c][start + i] + room.mix * lowPassed[c][i]) * gain;
    }

    // Writes the advanced filter states back so the next block continues from them.
    listeningFilters = filters;
}
