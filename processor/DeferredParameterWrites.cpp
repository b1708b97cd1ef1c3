#include "processor/DeferredParameterWrites.h"

#include <cmath>
#include <limits>

DeferredParameterWrites::DeferredParameterWrites (juce::AudioProcessorValueTreeState& tree,
                                                  const char* const* parameterIDs, int numParameters)
    : numSlots (juce::jlimit (0, maxParameters, numParameters))
{
    jassert (numParameters <= maxParameters);

    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        slot.parameter = tree.getParameter (parameterIDs[i]);
        slot.raw = tree.getRawParameterValue (parameterIDs[i]);

        if (slot.raw == nullptr)
            slot.parameter = nullptr;

        if (slot.parameter != nullptr)
            slot.range = slot.parameter->getNormalisableRange();
    }

    constexpr int pollsPerSecond = 20;
    startTimerHz (pollsPerSecond);
}

DeferredParameterWrites::~DeferredParameterWrites()
{
    stopTimer();
}

void DeferredParameterWrites::write (int index, float plainValue) noexcept
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;

    auto& slot = slots[(size_t) index];

    if (slot.parameter == nullptr)
        return;

    // What the parameter's convertFrom0to1 (convertTo0to1 (plainValue)) gives, step by step.
    const auto& range = slot.range;
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));
    const auto value = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    slot.written.store (value);

    // The parameter itself reports the value at once, without telling anyone: a host hands a value on
    // only when it differs from the one the parameter reports, and one that the host sends again
    // before the announcement must not be taken for no change. It comes before the raw value, so
    // that a host's set in between leaves the raw value behind, which the flush then sees.
    slot.parameter->setValue (range.convertTo0to1 (value));
    slot.raw->store (value);
    slot.used.store (true);
    slot.pending.store (true);
}

void DeferredParameterWrites::flush()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];

        if (slot.parameter == nullptr || ! slot.pending.exchange (false))
            continue;

        // The tree passes a change on to its listeners and to its saved copy only when the
        // parameter's value differs from the raw value, which already holds the written one. So the
        // raw value first moves one step of float precision away; settleCaptured() keeps that step
        // from the chain.
        // When it no longer holds the written value, the host or the editor has set the parameter
        // since, and that later value stands.
        auto written = slot.written.load();

        // The parameter already holds the value, so only the announcement remains. Setting it here
        // again would put the written value over one that the host set since the exchange.
        if (slot.raw->compare_exchange_strong (written, passingStep (written)))
            slot.parameter->sendValueChangedMessageToListeners (slot.parameter->getValue());
    }
}

void DeferredParameterWrites::writePendingInto (juce::ValueTree& parameterState) const
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[(size_t) i];

        if (slot.parameter == nullptr || ! slot.used.load())
            continue;

        // Also once announced: an announcement under way (the raw value one step away) or just
        // finished may not have reached the tree's copy yet when another thread saves. While the raw
        // value still holds the written one, that is the parameter's value.
        const auto written = slot.written.load();
        const auto raw = slot.raw->load();

        if (raw != written && raw != passingStep (written))
            continue;

        auto child = parameterState.getChildWithProperty (idProperty, slot.parameter->paramID);

        if (child.isValid())
            child.setProperty (valueProperty, written, nullptr);
    }
}

void DeferredParameterWrites::bind (const ParameterRefs& references)
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        slot.captured = slot.raw != nullptr ? references.find (slot.raw) : nullptr;
    }
}

void DeferredParameterWrites::settleCaptured() noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];

        if (slot.captured != nullptr && slot.used.load (std::memory_order_relaxed))
        {
            const auto written = slot.written.load (std::memory_order_relaxed);
            slot.captured->settle (passingStep (written), written);
        }
    }
}

float DeferredParameterWrites::passingStep (float written) noexcept
{
    return std::nextafter (written, std::numeric_limits<float>::max());
}
