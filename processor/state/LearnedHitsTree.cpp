/*
 * Converts learned hit profiles to and from the "ADAPTIVE_HIT_LEARN" element, as a ValueTree or as
 * XML. create writes one "HIT" child per class from 1 to 3, while both read overloads gather each
 * child's attributes into a HitFields of vars (void when absent) and pass it to applyHitRule. That
 * shared rule clamps the class and count and turns any statistic that is not a finite float into
 * 0, so the ValueTree and XML paths fill the record identically. The engine's record is indexed by
 * class - 1.
 */
#include "processor/state/LearnedHitsTree.h"

#include "processor/state/StateXml.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr const char* learnType = "ADAPTIVE_HIT_LEARN";
    constexpr const char* hitType = "HIT";
    constexpr int firstLearnableClass = 1, lastLearnableClass = 3;

    // The attributes of one "HIT", each void when it is missing.
    struct HitFields
    {
        juce::var hitClass, count, transient, lowRatio, highRatio, zcr;
    };

    // A statistic that is not finite as a 32-bit float (such as "nan", "inf" or 1e300) reads 0:
    // the engine compares blocks against these values and must never see NaN or infinity.
    float readStatistic (const juce::var& value)
    {
        if (value.isVoid())
            return 0.0f;

        const auto number = StateXml::readDecimal (value);

        if (! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
            return 0.0f;

        // The checks above bound the value to the float range, so this narrowing cannot produce
        // infinity.
        return (float) number;
    }

    void applyHitRule (LearnedHitProfiles& profiles, const HitFields& hit)
    {
        // A missing class reads as kick (1), and any other value is clamped: "7" becomes 3 and
        // "-2" becomes 1, so the index below is always 0, 1 or 2.
        const auto hitClass = hit.hitClass.isVoid() ? firstLearnableClass
                                                    : juce::jlimit (firstLearnableClass, lastLearnableClass,
                                                                    StateXml::readInteger (hit.hitClass));
        const auto index = (size_t) (hitClass - 1);

        // Learning never counts past its cap, and the engine adds to a restored count.
        profiles.count[index] =
            hit.count.isVoid() ? 0
                               : juce::jlimit (0, AdaptiveHitEngine::maxLearnCount, StateXml::readInteger (hit.count));
        // Absent statistics read 0, as do overflowing ones: "1e300" parses to a finite double but
        // exceeds the float maximum.
        profiles.transient[index] = readStatistic (hit.transient);
        profiles.lowRatio[index] = readStatistic (hit.lowRatio);
        profiles.highRatio[index] = readStatistic (hit.highRatio);
        profiles.zcr[index] = readStatistic (hit.zcr);
    }

    // The engine's statistics are finite; should one not be, 0 keeps the written text a number.
    double widen (float statistic)
    {
        return std::isfinite (statistic) ? (double) statistic : 0.0;
    }
} // namespace

namespace LearnedHitsTree
{
    juce::ValueTree create (const LearnedHitProfiles& profiles)
    {
        juce::ValueTree learnTree (learnType);

        for (int hitClass = firstLearnableClass; hitClass <= lastLearnableClass; ++hitClass)
        {
            const auto index = (size_t) (hitClass - 1);
            juce::ValueTree hit (hitType);
            // Classes are written 1 to 3 in order, matching the index class - 1 that read uses.
            hit.setProperty ("class", hitClass, nullptr);
            hit.setProperty ("count", (int) profiles.count[index], nullptr);
            hit.setProperty ("transient", widen (profiles.transient[index]), nullptr);
            hit.setProperty ("lowRatio", widen (profiles.lowRatio[index]), nullptr);
            hit.setProperty ("highRatio", widen (profiles.highRatio[index]), nullptr);
            hit.setProperty ("zcr", widen (profiles.zcr[index]), nullptr);
            learnTree.appendChild (hit, nullptr);
        }

        return learnTree;
    }

    LearnedHitProfiles read (const juce::ValueTree& learnTree)
    {
        LearnedHitProfiles profiles;

        for (const auto& hit : learnTree)
        {
            // Children of any other type are skipped; the comparison ignores case, so "hit" is
            // read as well.
            if (! hit.getType().toString().equalsIgnoreCase (hitType))
                continue;

            // A missing property yields a void var, the same as a missing XML attribute, so
            // applyHitRule treats both the same way.
            const auto field = [&hit] (const char* name)
            {
                const auto* value = hit.getPropertyPointer (name);
                return value != nullptr ? *value : juce::var();
            };

            applyHitRule (profiles, { field ("class"), field ("count"), field ("transient"), field ("lowRatio"),
                                      field ("highRatio"), field ("zcr") });
        }

        return profiles;
    }

    LearnedHitProfiles read (const juce::XmlElement& learnElement)
    {
        LearnedHitProfiles profiles;

        for (const auto* hit : learnElement.getChildIterator())
        {
            if (! StateXml::hasTag (*hit, hitType))
                continue;

            // An attribute arrives as a string var, which readStatistic and readInteger parse as
            // text; a ValueTree property may already be a number.
            const auto field = [hit] (const char* name)
            { return hit->hasAttribute (name) ? juce::var (hit->getStringAttribute (name)) : juce::var(); };

            applyHitRule (profiles, { field ("class"), field ("count"), field ("transient"), field ("lowRatio"),
                                      field ("highRatio"), field ("zcr") });
        }

        return profiles;
    }
} // namespace LearnedHitsTree
