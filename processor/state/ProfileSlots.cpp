/*
 * Keeps the five profile slots, each holding a name, a parameter tree, a learned-hits tree and two
 * "used" flags, all guarded by one CriticalSection. Every slot index passes through clampSlot, so
 * an out-of-range slot maps to the nearest end instead of failing. store and clear change the
 * slots directly, while writeInto and restore convert them to and from "PROFILE" elements of a
 * saved state. The XML path applies the same name rules as setName.
 */
#include "processor/state/ProfileSlots.h"

#include "processor/state/StateXml.h"

namespace
{
    constexpr const char* profileTag = "PROFILE";
    constexpr const char* learnTag = "ADAPTIVE_HIT_LEARN";
} // namespace

int ProfileSlots::clampSlot (int slot) noexcept
{
    // Slot -3 reads as 0 and slot 9 as 4.
    return juce::jlimit (0, numSlots - 1, slot);
}

juce::String ProfileSlots::defaultName (int slot)
{
    // A slot of 7 clamps to 4 and is named "Profile 5".
    return "Profile " + juce::String (clampSlot (slot) + 1);
}

ProfileSlots::ProfileSlots()
{
    for (int slot = 0; slot < numSlots; ++slot)
        profileNames[slot] = defaultName (slot);
}

juce::String ProfileSlots::getName (int slot) const
{
    const auto index = clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);
    // Trimmed on read as well, because a cut in setName can leave trailing white space.
    const auto name = profileNames[index].trim();
    return name.isEmpty() ? defaultName (index) : name;
}

void ProfileSlots::setName (int slot, const juce::String& name)
{
    const auto index = clampSlot (slot);

    // substring counts characters, not bytes; a cut may leave white space that getName trims.
    auto stored = name.trim().substring (0, maxNameLength);

    // A name of only spaces stores the default, so writeInto can later skip that slot if it is
    // also unused.
    if (stored.isEmpty())
        stored = defaultName (index);

    const juce::ScopedLock slotLock (profileLock);
    profileNames[index] = stored;
}

bool ProfileSlots::isUsed (int slot) const
{
    const auto index = clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);
    // A slot counts as used only when its flag is set and its tree is valid.
    return profileUsed[index] && profileStates[index].isValid();
}

bool ProfileSlots::hasLearnedHits (int slot) const
{
    const auto index = clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);
    return profileHasLearn[index] && profileLearnStates[index].isValid();
}

void ProfileSlots::store (int slot, const juce::ValueTree& parameterState, const juce::ValueTree& learnedHits)
{
    const auto index = clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);
    profileStates[index] = parameterState;
    // Passing an invalid tree marks the slot, or its learned hits, as empty.
    profileUsed[index] = parameterState.isValid();
    profileLearnStates[index] = learnedHits;
    profileHasLearn[index] = learnedHits.isValid();
}

juce::ValueTree ProfileSlots::getParameterState (int slot) const
{
    const juce::ScopedLock slotLock (profileLock);
    // A ValueTree copy shares its data, so a caller that changes the result must take createCopy
    // first.
    return profileStates[clampSlot (slot)];
}

juce::ValueTree ProfileSlots::getLearnedHits (int slot) const
{
    const juce::ScopedLock slotLock (profileLock);
    return profileLearnStates[clampSlot (slot)];
}

void ProfileSlots::clear()
{
    const juce::ScopedLock slotLock (profileLock);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        profileStates[slot] = {};
        profileUsed[slot] = false;
        profileLearnStates[slot] = {};
        profileHasLearn[slot] = false;
        profileNames[slot] = defaultName (slot);
    }
}

void ProfileSlots::writeInto (juce::XmlElement& profilesElement) const
{
    // JUCE's CriticalSection is re-entrant, so the nested locks in isUsed and getName do not block
    // this thread.
    const juce::ScopedLock slotLock (profileLock);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto used = isUsed (slot);
        const auto name = getName (slot);

        // An unused slot with the default name leaves no element; an unused slot named "Drums"
        // writes only its slot and name.
        if (! used && name == defaultName (slot))
            continue;

        auto* profile = profilesElement.createNewChildElement (profileTag);
        profile->setAttribute ("slot", slot);
        profile->setAttribute ("name", name);

        if (! used)
            continue;

        // createXml builds a new element and release hands its ownership to profile.
        profile->addChildElement (profileStates[slot].createXml().release());

        if (profileHasLearn[slot] && profileLearnStates[slot].isValid())
            profile->addChildElement (profileLearnStates[slot].createXml().release());
    }
}

void ProfileSlots::restore (const juce::XmlElement& profile)
{
    // A missing slot attribute means slot 0; "12" clamps to 4.
    const auto slot =
        clampSlot (profile.hasAttribute ("slot") ? StateXml::readInteger (profile.getStringAttribute ("slot")) : 0);

    const juce::ScopedLock slotLock (profileLock);

    // The lock is held across the name and the trees, so other threads never see them half
    // restored.
    setName (slot, profile.hasAttribute ("name") ? profile.getStringAttribute ("name") : defaultName (slot));

    const auto* first = profile.getFirstChildElement();

    // With no child, only the name changes and the slot keeps the trees it already had.
    if (first == nullptr)
        return;

    // The first child is taken as the parameter tree whatever its tag.
    if (auto stored = StateXml::toValueTree (*first); stored.isValid())
    {
        profileStates[slot] = stored;
        profileUsed[slot] = true;
    }

    // Every later "ADAPTIVE_HIT_LEARN" child that converts to a valid tree replaces the previous
    // one, so the last wins.
    for (const auto* later = first->getNextElement(); later != nullptr; later = later->getNextElement())
    {
        if (! StateXml::hasTag (*later, learnTag))
            continue;

        if (auto learn = StateXml::toValueTree (*later); learn.isValid())
        {
            profileLearnStates[slot] = learn;
            profileHasLearn[slot] = true;
        }
    }
}
