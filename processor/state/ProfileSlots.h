#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The five user profile slots: each a name of at most 30 characters and, once saved, a copy of the
// parameter tree and of the learned hits. The window's commands and the saved state are the only
// writers; every call takes the slots' own lock, and a caller that needs several calls to see one
// moment holds getLock() around them. The audio thread never touches the slots.
class ProfileSlots
{
public:
    static constexpr int numSlots = 5;
    static constexpr int maxNameLength = 30;

    static int clampSlot (int slot) noexcept;
    // The name a slot has when nobody named it: "Profile 1" for slot 0.
    static juce::String defaultName (int slot);

    ProfileSlots();

    juce::CriticalSection& getLock() noexcept { return profileLock; }

    // The stored name trimmed, or the default name when it is empty.
    juce::String getName (int slot) const;
    // Trims the name and cuts it to maxNameLength characters; an empty one restores the default.
    void setName (int slot, const juce::String& name);
    bool isUsed (int slot) const;
    bool hasLearnedHits (int slot) const;

    // Keeps the trees as given: the caller hands over copies that nothing else holds.
    void store (int slot, const juce::ValueTree& parameterState, const juce::ValueTree& learnedHits);
    juce::ValueTree getParameterState (int slot) const;
    juce::ValueTree getLearnedHits (int slot) const;

    // Empties every slot and restores the default names.
    void clear();

    // Appends a "PROFILE" element for every slot that is used or named, to the "USER_PROFILES"
    // element of a saved state.
    void writeInto (juce::XmlElement& profilesElement) const;
    // Restores one "PROFILE" element of a saved state: its slot (clamped), its name, and its first
    // child as the stored parameter tree and a later "ADAPTIVE_HIT_LEARN" child as its learned hits.
    void restore (const juce::XmlElement& profileElement);

private:
    juce::ValueTree profileStates[numSlots];
    bool profileUsed[numSlots] {};
    juce::ValueTree profileLearnStates[numSlots];
    bool profileHasLearn[numSlots] {};
    juce::String profileNames[numSlots];
    juce::CriticalSection profileLock;
};
