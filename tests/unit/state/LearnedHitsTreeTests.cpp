/*
 * Tests how learned hit profiles turn into an ADAPTIVE_HIT_LEARN tree with one HIT child per
 * class, and how that tree is read back. The reading is tried from a ValueTree, from a parsed
 * XmlElement, and from a ValueTree built from XML. The cases cover attribute text that must match
 * what JUCE's setAttribute writes, bit-exact round trips through single-line text, and a lenient
 * reading rule. Under that rule, class numbers are clamped, counts are capped and never negative,
 * bad floats become 0, a later HIT of a class replaces an earlier one, and other children are
 * skipped.
 */
#include "processor/state/LearnedHitsTree.h"

#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using stateFixtures::awkwardProfiles;
using stateFixtures::sameProfiles;

namespace
{
    // Parses literal XML from these tests. The jassert reports a failed parse only in debug
    // builds, and callers dereference the result.
    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
    {
        auto element = juce::parseXML (text);
        jassert (element != nullptr);
        return element;
    }

    // Single-line text with no XML header, so two elements compare as plain strings, attribute
    // order and number text included.
    juce::String singleLine (const juce::XmlElement& element)
    {
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
} // namespace

TEST (LearnedHitsTree, WritesThreeHitsWithTheAttributeTextsOfTheFramework)
{
    const auto profiles = awkwardProfiles();
    const auto xml = LearnedHitsTree::create (profiles).createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ADAPTIVE_HIT_LEARN");
    ASSERT_EQ (xml->getNumChildElements(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto* hit = xml->getChildElement (i);
        // std::array members are indexed by size_t, while the child index is an int.
        const auto index = (size_t) i;

        // As if each attribute had been written from the engine's record with setAttribute.
        juce::XmlElement direct ("HIT");
        // Class numbers in the tree are 1-based: child 0 is class 1.
        direct.setAttribute ("class", i + 1);
        direct.setAttribute ("count", profiles.count[index]);
        // The double casts select setAttribute's double overload, so the expected text is the
        // framework's formatting of the float widened to double.
        direct.setAttribute ("transient", (double) profiles.transient[index]);
        direct.setAttribute ("lowRatio", (double) profiles.lowRatio[index]);
        direct.setAttribute ("highRatio", (double) profiles.highRatio[index]);
        direct.setAttribute ("zcr", (double) profiles.zcr[index]);

        // Equal text shows that create wrote the same attribute names, order and number formatting
        // as the hand-built element.
        EXPECT_EQ (singleLine (*hit), singleLine (direct));
    }

    // Default profiles still give all three HIT children, with zero statistics written as "0.0",
    // the double form, not "0".
    EXPECT_EQ (singleLine (*LearnedHitsTree::create ({}).createXml()),
               "<ADAPTIVE_HIT_LEARN>"
               "<HIT class=\"1\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
               "<HIT class=\"2\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
               "<HIT class=\"3\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
               "</ADAPTIVE_HIT_LEARN>");
}

TEST (LearnedHitsTree, StatisticsSurviveTheTextFormAsTheSame32BitFloats)
{
    const auto profiles = awkwardProfiles();
    const auto tree = LearnedHitsTree::create (profiles);

    // First without any text: reading the tree that create built.
    EXPECT_TRUE (sameProfiles (LearnedHitsTree::read (tree), profiles));

    const auto text = singleLine (*tree.createXml());
    // Then through single-line text, reading the parsed XmlElement directly and, on the next line,
    // through ValueTree::fromXml. Each path must give back the same profiles.
    EXPECT_TRUE (sameProfiles (LearnedHitsTree::read (*parseText (text)), profiles)) << text;
    EXPECT_TRUE (sameProfiles (LearnedHitsTree::read (juce::ValueTree::fromXml (*parseText (text))), profiles));
}

TEST (LearnedHitsTree, ReadsEachHitByTheHitRule)
{
    struct Case
    {
        const char* hit;
        size_t index;
        int count;
        float transient;
    };

    // Each row is one HIT and the class slot it must land in. A class that is missing, not a
    // number or below 1 goes to slot 0, above 3 to slot 2, and "3xyz" reads its leading 3. Counts
    // are clamped to 0 and maxLearnCount, even past the int range. A transient that is not finite,
    // or has no finite 32-bit float form, reads as 0, while leading space and trailing text around
    // 0.75 still give 0.75.
    const Case cases[] = {
        { "<HIT count=\"2\" transient=\"0.5\"/>", 0, 2, 0.5f },             // no class: kick
        { "<HIT class=\"0\" count=\"1\" transient=\"0.5\"/>", 0, 1, 0.5f }, // below 1: kick
        { "<HIT class=\"-4\" count=\"1\"/>", 0, 1, 0.0f },
        { "<HIT class=\"abc\" count=\"1\"/>", 0, 1, 0.0f },
        { "<HIT class=\"2\" count=\"3\" transient=\"0.25\"/>", 1, 3, 0.25f },
        { "<HIT class=\"5\" count=\"4\" transient=\"1\"/>", 2, 4, 1.0f }, // above 3: hi-hat
        { "<HIT class=\"3xyz\" count=\"4\"/>", 2, 4, 0.0f },
        { "<HIT class=\"1\" count=\"-3\" transient=\"0.5\"/>", 0, 0, 0.5f }, // negative count: 0
        { "<HIT class=\"1\"/>", 0, 0, 0.0f },                                // missing count: 0
        { "<HIT class=\"1\" count=\"7abc\"/>", 0, 7, 0.0f },
        { "<HIT class=\"2\" count=\"10\"/>", 1, AdaptiveHitEngine::maxLearnCount, 0.0f }, // above the cap
        { "<HIT class=\"3\" count=\"2147483647\"/>", 2, AdaptiveHitEngine::maxLearnCount, 0.0f },
        { "<HIT class=\"1\" count=\"99999999999\"/>", 0, AdaptiveHitEngine::maxLearnCount, 0.0f },
        { "<HIT class=\"1\" count=\"1\" transient=\"nan\"/>", 0, 1, 0.0f }, // not finite: 0
        { "<HIT class=\"1\" count=\"1\" transient=\"-inf\"/>", 0, 1, 0.0f },
        { "<HIT class=\"1\" count=\"1\" transient=\"1e300\"/>", 0, 1, 0.0f }, // no 32-bit float: 0
        { "<HIT class=\"1\" count=\"1\" transient=\"1e-300\"/>", 0, 1, 0.0f },
        { "<HIT class=\"1\" count=\"1\" transient=\" 0.75abc\"/>", 0, 1, 0.75f },
        { "<hit class=\"2\" count=\"1\" transient=\"0.5\"/>", 1, 1, 0.5f }, // tag without case
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hit);
        const auto element = parseText (juce::String ("<ADAPTIVE_HIT_LEARN>") + c.hit + "</ADAPTIVE_HIT_LEARN>");

        // Both overloads of read must apply the same rule to the same element.
        for (const auto& profiles :
             { LearnedHitsTree::read (*element), LearnedHitsTree::read (juce::ValueTree::fromXml (*element)) })
        {
            for (size_t i = 0; i < 3; ++i)
            {
                // Only the slot named in the row may hold a value; the other two stay at the zero
                // defaults.
                EXPECT_EQ (profiles.count[i], i == c.index ? c.count : 0) << i;
                EXPECT_EQ (profiles.transient[i], i == c.index ? c.transient : 0.0f) << i;
            }
        }
    }
}

TEST (LearnedHitsTree, LaterHitsOfAClassWinAndOtherChildrenAreSkipped)
{
    const auto element = parseText ("<ADAPTIVE_HIT_LEARN>"
                                    "<HIT class=\"2\" count=\"1\" zcr=\"0.1\"/>"
                                    "<OTHER class=\"1\" count=\"7\"/>"
                                    "text"
                                    "<HIT class=\"2\" count=\"5\" lowRatio=\"0.3\"/>"
                                    "</ADAPTIVE_HIT_LEARN>");

    // The OTHER child says class 1 with count 7, yet slot 0 stays 0, and the text node between
    // children is skipped as well.
    const auto profiles = LearnedHitsTree::read (*element);
    EXPECT_EQ (profiles.count[0], 0);
    // The second class-2 HIT wins, with the count 5 and lowRatio it carries.
    EXPECT_EQ (profiles.count[1], 5);
    EXPECT_EQ (profiles.lowRatio[1], 0.3f);
    EXPECT_EQ (profiles.zcr[1], 0.0f); // the later element replaced the whole entry
    EXPECT_EQ (profiles.count[2], 0);
}

TEST (LearnedHitsTree, WritesAStatisticThatIsNotFiniteAsZero)
{
    LearnedHitProfiles profiles;
    // A NaN and an infinity, in different classes and statistics, to show the rule applies to each
    // field.
    profiles.transient[0] = std::numeric_limits<float>::quiet_NaN();
    profiles.zcr[2] = std::numeric_limits<float>::infinity();

    const auto tree = LearnedHitsTree::create (profiles);
    // Non-finite values are written as the same "0.0" text a zero statistic gets.
    EXPECT_EQ (tree.getChild (0).getProperty ("transient").toString(), "0.0");
    EXPECT_EQ (tree.getChild (2).getProperty ("zcr").toString(), "0.0");
}
