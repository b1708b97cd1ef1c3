#include "processor/ProfileSlots.h"

#include "processor/LearnedHitsTree.h"
#include "processor/StateXml.h"

#include <iterator>

// Lock order: profileLock first, then the parameter tree's own lock (taken inside copyState and
// replaceState). Nothing takes them the other way round, and the audio thread takes neither.

namespace
{
    struct PresetValue
    {
        const char* parameterID;
        float plainValue;
    };

    // The built-in preset, set in this order after a reset to defaults; choices by item index,
    // switches as 0 or 1.
    constexpr PresetValue factoryPreset[] = {
        { "gate", 0.045f },
        { "smack", 0.46f },
        { "kickpunch", 0.58f },
        { "transientattack", 0.6f },
        { "transientsustain", 0.47f },
        { "beast", 0.24f },
        { "sub", 0.43f },
        { "detail", 0.62f },
        { "loudness", 0.32f },
        { "width", 0.22f },
        { "air", 0.23f },
        { "smart", 0.74f },
        { "live", 0.035f },
        { "flavour", 0.02f },
        { "inputgain", -3.0f },
        { "eqpct", 0.88f },
        { "dynpct", 0.66f },
        { "satpct", 0.26f },
        { "revpct", 0.12f },
        { "widpct", 0.55f },
        { "limpct", 1.0f },
        { "antipoppct", 0.78f },
        { "makeuppct", 0.55f },
        { "subharmpct", 0.16f },
        { "eqlow", -1.4f },
        { "eqmid", 1.5f },
        { "eqhigh", 0.25f },
        { "outputgain", -3.0f },
        { "limiterceiling", -1.0f },
        { "lookahead", 1.0f },
        { "outputtarget", 1.0f },
        { "responseprofile", 1.0f },
        { "autogain", 0.0f },
        { "adaptivehit", 1.0f },
        { "adaptmix", 0.42f },
        { "lineareq", 0.0f },
        { "mixmode", 0.0f },
        { "venue", 0.0f },
        { "mic", 0.0f },
        { "popfilter", 1.0f },
        { "antifeedback", 1.0f },
        { "speaker", 0.0f },
        { "output", 1.0f },
        { "revlivedecay", 1.05f },
        { "revlivepredelay", 0.0f },
        { "revlivedamping", 9000.0f },
        { "revlivelowcut", 190.0f },
        { "revlivewidth", 0.52f },
        { "revflavourdecay", 1.9f },
        { "revflavourpredelay", 0.0f },
        { "revflavourdamping", 6200.0f },
        { "revflavourlowcut", 230.0f },
        { "revflavourwidth", 0.6f },
        { "revducklive", 1.0f },
        { "revduckflavour", 1.0f },
    };

    static_assert (std::size (factoryPreset) == 55);

    // The twelve knob-on switches, which the reset takes after the notches, the listening choice
    // and the output pad that follow them in the layout.
    bool isKnobSwitch (const juce::String& parameterID)
    {
        return parameterID.endsWith ("knobon");
    }
} // namespace

juce::String LiveMasterProcessor::getProfileName (int slot) const
{
    const auto index = ProfileSlots::clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);
    const auto name = profileNames[index].trim();
    return name.isEmpty() ? ProfileSlots::defaultName (index) : name;
}

void LiveMasterProcessor::setProfileName (int slot, const juce::String& name)
{
    const auto index = ProfileSlots::clampSlot (slot);

    // substring counts characters, not bytes; a cut may leave white space that getProfileName trims.
    auto stored = name.trim().substring (0, maxProfileNameLength);

    if (stored.isEmpty())
        stored = ProfileSlots::defaultName (index);

    const juce::ScopedLock slotLock (profileLock);
    profileNames[index] = stored;
}

bool LiveMasterProcessor::isProfileUsed (int slot) const
{
    const auto index = ProfileSlots::clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);
    return profileUsed[index] && profileStates[index].isValid();
}

void LiveMasterProcessor::saveProfile (int slot)
{
    const auto index = ProfileSlots::clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);

    // copyState flushes the current values under the tree's lock and returns a deep copy that
    // nothing else holds.
    profileStates[index] = copyParameterState();
    profileUsed[index] = profileStates[index].isValid();
    profileLearnStates[index] = {};
    profileHasLearn[index] = false;

    if (adaptiveHitEngine != nullptr)
    {
        profileLearnStates[index] = LearnedHitsTree::create (adaptiveHitEngine->exportLearnedProfiles());
        profileHasLearn[index] = profileLearnStates[index].isValid();
    }
}

bool LiveMasterProcessor::loadProfile (int slot)
{
    const auto index = ProfileSlots::clampSlot (slot);
    const juce::ScopedLock slotLock (profileLock);

    if (! (profileUsed[index] && profileStates[index].isValid()))
        return false;

    // The parameter tree adopts the tree it is given and adds to it, so it gets a copy.
    auto state = profileStates[index].createCopy();
    StateXml::sanitiseParameterTree (state, parameters);
    replaceParameterState (state);

    if (adaptiveHitEngine != nullptr)
    {
        if (profileHasLearn[index] && profileLearnStates[index].isValid())
            adaptiveHitEngine->importLearnedProfiles (LearnedHitsTree::read (profileLearnStates[index]));
        else
            adaptiveHitEngine->clearRequested.store (true);
    }

    return true;
}

void LiveMasterProcessor::resetToDefaults()
{
    for (const auto knobSwitchPass : { false, true })
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (isKnobSwitch (ranged->paramID) == knobSwitchPass)
                    resetParameter (ranged->paramID);
}

void LiveMasterProcessor::applyFactoryPreset()
{
    resetToDefaults();

    for (const auto& entry : factoryPreset)
        setParameterValue (entry.parameterID, entry.plainValue);
}

void LiveMasterProcessor::resetParameter (const juce::String& parameterID)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

