#pragma once

#include "processor/ParameterCatalogue.h"

#include <array>
#include <atomic>

// Parameter values that the audio thread sets without entering the framework's notification path,
// which takes locks and, with an editor attached, posts messages. The parameter and the raw value that
// the chain reads change at once; the message thread then announces the change, which tells the host
// and every listener and brings the tree's saved copy in line.
class DeferredParameterWrites : private juce::Timer
{
public:
    static constexpr int maxParameters = 16;

    // The parameters that write() may set, by index into this list. An identifier that the tree
    // lacks gives a slot that write() skips.
    DeferredParameterWrites (juce::AudioProcessorValueTreeState& tree, const char* const* parameterIDs,
                             int numParameters);
    ~DeferredParameterWrites() override;

    // Audio thread: sets the parameter, without notifying, and the raw value to what the parameter
    // holds for this plain value (its range snaps it), and queues the announcement.
    void write (int index, float plainValue) noexcept;

    // Message thread: announces every parameter written since the last call, as its host-notifying
    // setter would. A parameter changed by anyone else since it was written keeps that later value.
    void flush();

    // Any thread: puts the values written but not yet announced into a copy of the parameter tree, so
    // that a state or a profile saved in between holds them.
    void writePendingInto (juce::ValueTree& parameterState) const;

    // Construction: the chain's references to the written parameters, for settleCaptured().
    void bind (const ParameterRefs& references);

    // Audio thread, after each capture: an announcement moves a raw value one float step away for a
    // moment (see flush()); a block that captured it then still sees the written value, so that the
    // output never depends on when the message thread ran.
    void settleCaptured() noexcept;

private:
    struct Slot
    {
        juce::RangedAudioParameter* parameter = nullptr;
        // The parameter's range, kept here for write(): when a write comes, seconds apart from the
        // last, the parameter object lies cold in the cache, and snapping through it costs far more
        // than on this copy.
        juce::NormalisableRange<float> range;
        std::atomic<float>* raw = nullptr;
        CapturedValue* captured = nullptr;
        std::atomic<float> written { 0.0f };
        std::atomic<bool> used { false }, pending { false };
    };

    static float passingStep (float written) noexcept;

    void timerCallback() override { flush(); }

    std::array<Slot, maxParameters> slots;
    int numSlots = 0;

    JUCE_DECLARE_NON_COPYABLE (DeferredParameterWrites)
};
