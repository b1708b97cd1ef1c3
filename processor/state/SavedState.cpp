// The processor's saved state and profile commands.

#include "processor/LiveMasterProcessor.h"
#include "processor/state/FactoryPreset.h"
#include "processor/state/LearnedHitsTree.h"
#include "processor/state/StateXml.h"

// Lock order: the profile slots' lock first, then the parameter tree's own lock (taken inside
// copyState and replaceState). Nothing takes them the other way round, and the audio thread takes
// neither.

namespace
{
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
        const juce::ScopedLock slotLock (profiles.getLock());

        if (const auto state = copyParameterState(); state.isValid())
            root.addChildElement (state.createXml().release());

        profiles.writeInto (*root.createNewChildElement (profilesTag));
        root.addChildElement (LearnedHitsTree::create (learnedHitsToSave()).createXml().release());
    }

    copyXmlToBinary (root, destData);
}

void LiveMasterProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Everything is checked and parsed before anything changes: a rejected block leaves the
    // parameters, the slots and the learned hits as they were.
    const auto document = StateXml::parseBinaryXml (data, sizeInBytes);

    if (document == nullptr)
        return;

    // An older state is a bare parameter tree, known by the parameter tree's own tag. Any other
    // document (another program's state, say) is refused rather than taken as one, which would
    // empty the slots. Written back, a bare tree sits under the state's root, one level deeper;
    // one that would then be too deep to read again is refused now.
    const auto isBareParameterTree = ! StateXml::hasTag (*document, stateTag);

    if (isBareParameterTree
        && (! StateXml::hasTag (*document, parameterTreeType)
            || StateXml::nestingDepth (*document) >= StateXml::maxNestingDepth))
        return;

    const auto restoreParameters = [this] (juce::ValueTree state)
    {
        if (! state.isValid())
            return;

        StateXml::sanitiseParameterTree (state, parameters);
        replaceParameterState (state);
    };

    const juce::ScopedLock slotLock (profiles.getLock());

    // A calibration or analysis still running would otherwise write its results over the values
    // restored here.
    measurement.cancel();
    adaptiveHitEngine.clearRequested.store (true);
    profiles.clear();

    if (isBareParameterTree)
    {
        restoreParameters (StateXml::toValueTree (*document));
        return;
    }

    // Every other child is a parameter tree and the last one wins. Each replacement sets every
    // parameter, so the earlier ones are skipped rather than applied in turn: a state of many small
    // children would otherwise hold this thread for seconds.
    const juce::XmlElement* lastParameterTree = nullptr;

    for (const auto* child : document->getChildIterator())
    {
        if (StateXml::hasTag (*child, profilesTag))
        {
            for (const auto* profile : child->getChildIterator())
                if (StateXml::hasTag (*profile, profileTag))
                    profiles.restore (*profile);
        }
        else if (StateXml::hasTag (*child, learnTag))
        {
            adaptiveHitEngine.importLearnedProfiles (LearnedHitsTree::read (*child));
        }
        else if (! child->isTextElement())
        {
            lastParameterTree = child;
        }
    }

    if (lastParameterTree != nullptr)
        restoreParameters (StateXml::toValueTree (*lastParameterTree));
}

juce::String LiveMasterProcessor::getProfileName (int slot) const
{
    return profiles.getName (slot);
}

void LiveMasterProcessor::setProfileName (int slot, const juce::String& name)
{
    profiles.setName (slot, name);
}

bool LiveMasterProcessor::isProfileUsed (int slot) const
{
    return profiles.isUsed (slot);
}

void LiveMasterProcessor::saveProfile (int slot)
{
    const juce::ScopedLock slotLock (profiles.getLock());

    // copyState flushes the current values under the tree's lock and returns a deep copy that
    // nothing else holds.
    profiles.store (slot, copyParameterState(), LearnedHitsTree::create (learnedHitsToSave()));
}

bool LiveMasterProcessor::loadProfile (int slot)
{
    const juce::ScopedLock slotLock (profiles.getLock());

    if (! profiles.isUsed (slot))
        return false;

    measurement.cancel();

    // The parameter tree adopts the tree it is given and adds to it, so it gets a copy.
    auto state = profiles.getParameterState (slot).createCopy();
    StateXml::sanitiseParameterTree (state, parameters);
    replaceParameterState (state);

    if (profiles.hasLearnedHits (slot))
        adaptiveHitEngine.importLearnedProfiles (LearnedHitsTree::read (profiles.getLearnedHits (slot)));
    else
        adaptiveHitEngine.clearRequested.store (true);

    return true;
}

void LiveMasterProcessor::resetToDefaults()
{
    measurement.cancel();
    FactoryPreset::resetToDefaults (parameters);
}

void LiveMasterProcessor::applyFactoryPreset()
{
    measurement.cancel();
    FactoryPreset::apply (parameters);
}

void LiveMasterProcessor::replaceParameterState (const juce::ValueTree& newState)
{
    stateReplacingThread.store (juce::Thread::getCurrentThreadId());
    parameters.replaceState (newState);

    // The tree sets only a parameter whose stored value differs from the raw value the chain reads.
    // A switch keeps whatever normalised value a host gave it (0.3 reads as off), so a stored "off"
    // would leave it reporting 0.3; each such parameter is set to its stored value, and the host told.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto stored = ranged->convertTo0to1 (parameters.getRawParameterValue (ranged->paramID)->load());

            if (ranged->getValue() != stored)
                ranged->setValueNotifyingHost (stored);
        }
    }

    stateReplacingThread.store (nullptr);
}

LearnedHitProfiles LiveMasterProcessor::learnedHitsToSave() const
{
    // A clear waits for the next block; until then the hits it forgets must not be saved.
    if (adaptiveHitEngine.clearRequested.load())
        return {};

    return adaptiveHitEngine.exportLearnedProfiles();
}

juce::ValueTree LiveMasterProcessor::copyParameterState()
{
    auto state = parameters.copyState();
    measurementWrites.writePendingInto (state);
    return state;
}
