/*
 * Saves and restores the processor's state as binary XML. A saved document has a state root that
 * holds the parameter tree, a profiles element with one entry per used or renamed slot, and the
 * learned hits exported from the adaptive hit engine. Restoring parses and checks the data through
 * StateXml first, then, under profileLock, resets every slot and fills it from the document. An
 * older document without the state root is taken as a bare parameter tree.
 */
#include "processor/LearnedHitsTree.h"
#include "processor/ProfileSlots.h"
#include "processor/StateXml.h"

namespace
{
    // StateXml::hasTag compares tag names ignoring case.
    constexpr const char* stateTag = "KALDROV2_STATE";
    constexpr const char* profilesTag = "USER_PROFILES";
    constexpr const char* profileTag = "PROFILE";
    constexpr const char* learnTag = "ADAPTIVE_HIT_LEARN";
} // namespace

void LiveMasterProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (stateTag);

    {
        // Held across the parameter copy too, so the parameters and the slots written together
        // come from the same moment, whatever profile command or restore runs on another thread.
        const juce::ScopedLock slotLock (profileLock);

        if (const auto state = copyParameterState(); state.isValid())
            root.addChildElement (state.createXml().release());

        auto* profiles = root.createNewChildElement (profilesTag);

        // A slot that is unused and still carries its default name is left out. A renamed but
        // unused slot is written with its name only.
        for (int slot = 0; slot < numProfileSlots; ++slot)
        {
            const auto used = isProfileUsed (slot);
            const auto name = getProfileName (slot);

            if (! used && name == ProfileSlots::defaultName (slot))
                continue;

            auto* profile = profiles->createNewChildElement (profileTag);
            profile->setAttribute ("slot", slot);
            profile->setAttribute ("name", name);

            if (! used)
                continue;

            // The stored parameters must be the profile's first child element. On restore the
            // first child is read as parameters and only later children are searched for a learn
            // tree.
            profile->addChildElement (profileStates[slot].createXml().release());

            // The learn tree is written only when the slot is flagged and the tree is valid.
            if (profileHasLearn[slot] && profileLearnStates[slot].isValid())
                profile->addChildElement (profileLearnStates[slot].createXml().release());
        }
    }

    // The learned hits are exported outside profileLock.
    if (adaptiveHitEngine != nullptr)
        root.addChildElement (
            LearnedHitsTree::create (adaptiveHitEngine->exportLearnedProfiles()).createXml().release());

    copyXmlToBinary (root, destData);
}

void LiveMasterProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Everything is checked and parsed before anything changes: a rejected block leaves the
    // parameters, the slots and the learned hits as they were.
    const auto document = StateXml::parseBinaryXml (data, sizeInBytes);

    if (document == nullptr)
        return;

    // An older state is a bare parameter tree. Written back it sits under the state's root, one
    // level deeper; one that would then be too deep to read again is refused now.
    const auto isBareParameterTree = ! StateXml::hasTag (*document, stateTag);

    // Saving adds the state root above a bare tree. A tree already at maxNestingDepth would then
    // exceed it, so it is refused here, before anything changes.
    if (isBareParameterTree && StateXml::nestingDepth (*document) >= StateXml::maxNestingDepth)
        return;

    // An invalid tree changes nothing. A valid one has its values checked against the parameters'
    // ranges before it replaces the current state.
    const auto restoreParameters = [this] (juce::ValueTree state)
    {
        if (! state.isValid())
            return;

        StateXml::sanitiseParameterTree (state, parameters);
        replaceParameterState (state);
    };

    const auto restoreProfile = [this] (const juce::XmlElement& profile)
    {
        // A missing slot attribute means slot 0, and an out-of-range number is clamped to the
        // nearest slot. A later profile with the same slot overwrites an earlier one.
        const auto slot = ProfileSlots::clampSlot (
            profile.hasAttribute ("slot") ? StateXml::readInteger (profile.getStringAttribute ("slot")) : 0);

        setProfileName (slot, profile.hasAttribute ("name") ? profile.getStringAttribute ("name")
                                                            : ProfileSlots::defaultName (slot));

        // The first child element is taken as the stored parameters whatever its tag.
        const auto* first = profile.getFirstChildElement();

        if (first == nullptr)
            return;

        if (auto stored = StateXml::toValueTree (*first); stored.isValid())
        {
            profileStates[slot] = stored;
            profileUsed[slot] = true;
        }

        // Only learn-tagged elements after the first child count; if several are valid, the last
        // one wins.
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
    };

    const juce::ScopedLock slotLock (profileLock);

    // The engine is asked to clear its learned hits whether or not the document carries new ones.
    if (adaptiveHitEngine != nullptr)
        adaptiveHitEngine->clearRequested.store (true);

    // Every slot starts empty with its default name, so slots missing from the document end up
    // reset.
    for (int slot = 0; slot < numProfileSlots; ++slot)
    {
        profileStates[slot] = {};
        profileUsed[slot] = false;
        profileLearnStates[slot] = {};
        profileHasLearn[slot] = false;
        profileNames[slot] = ProfileSlots::defaultName (slot);
    }

    // A bare tree restores parameters only; all slots stay empty.
    if (isBareParameterTree)
    {
        restoreParameters (StateXml::toValueTree (*document));
        return;
    }

    // Any child that is neither the profiles element nor the learn tree is applied as a parameter
    // tree. Several such children are applied in turn.
    for (const auto* child : document->getChildIterator())
    {
        if (StateXml::hasTag (*child, profilesTag))
        {
            for (const auto* profile : child->getChildIterator())
                if (StateXml::hasTag (*profile, profileTag))
                    restoreProfile (*profile);
        }
        else if (StateXml::hasTag (*child, learnTag))
        {
            if (adaptiveHitEngine != nullptr)
                adaptiveHitEngine->importLearnedProfiles (LearnedHitsTree::read (*child));
        }
        else
        {
            restoreParameters (StateXml::toValueTree (*child));
        }
    }
}
