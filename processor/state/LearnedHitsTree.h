#pragma once

#include "processor/AdaptiveHitEngine.h"

#include <juce_data_structures/juce_data_structures.h>

// The learned hit profiles as the "ADAPTIVE_HIT_LEARN" element that the saved state and the
// profile slots carry: three "HIT" children, kick, snare and hi-hat, with the attributes "class",
// "count", "transient", "lowRatio", "highRatio" and "zcr".
namespace LearnedHitsTree
{
    // The tree for a record: "class" and "count" as integers, the statistics as doubles, so that
    // converted to XML it reads exactly like the element written from the engine.
    juce::ValueTree create (const LearnedHitProfiles& profiles);

    // A record that starts at zero, with every "HIT" child (tags compared without case) read into it
    // at index class - 1; a later child of a class overwrites an earlier one.
    LearnedHitProfiles read (const juce::ValueTree& learnTree);
    LearnedHitProfiles read (const juce::XmlElement& learnElement);
} // namespace LearnedHitsTree
