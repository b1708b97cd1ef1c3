/*
 * Feeds a processor a long, seeded run of damaged state blocks and checks that it keeps working
 * after each one. Every block is made by mutate from one fully filled state, richState. The damage
 * ranges from raw bytes, bit flips and cuts, through misleading declared lengths and hostile
 * attribute values, fragments and prologues, to deep nesting and invented documents. After each
 * restore, stillSound checks the parameters, the learned statistics, the slot names and that the
 * written state parses. mustBeRefused then decides from the XML reader alone whether the block had
 * to leave the state untouched, or whether a fresh processor must read the written state back to
 * the same text.
 */
#include "processor/state/StateXml.h"

#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>

using stateFixtures::restore;
using stateFixtures::stateOf;
using stateFixtures::textOf;
using stateFixtures::wrap;

// Hands setStateInformation blocks that a damaged project, another program or an attacker might
// hold, and checks that the processor survives each with every parameter finite and in range and
// still writes a state it can read back: a block it refuses changes nothing, and the state written
// after one it accepts is restored by a fresh processor into the very same state.
namespace
{
    // A fixed seed draws the same blocks on every run, so the round number printed with a failing
    // assertion points at a block that can be made again.
    constexpr juce::int64 fuzzSeed = 0x4b414c44;

    // Fewer rounds under a sanitizer, which runs the same rounds many times slower.
    constexpr int fuzzRounds = LIVEMASTER_SANITIZER_BUILD ? 250 : 1200;

    // Values put into attributes of the state's elements. They include non-numbers and infinities,
    // numbers beyond float or double range, texts a number reader may take only in part, valid and
    // invalid entity and character references, raw bytes above the ASCII range and control
    // characters. A few ordinary in-range numbers are included so that some replacements still
    // land on usable values.
    const char* const hostileValues[] = {
        "nan",
        "NaN",
        "-nan",
        "inf",
        "-inf",
        "Infinity",
        "1e999",
        "-1e999",
        "1e9999999999",
        "-1e-9999999999",
        "1e308",
        "-1.7976931348623157e308",
        "3.4028236e38",
        "1e-320",
        "99999999999999999999",
        "-2147483648",
        "abc",
        "",
        " ",
        "0x1p3",
        "12abc",
        "--5",
        "+7",
        ".",
        "1e",
        "&amp;",
        "&#x",
        "&#65;",
        "\xff\xfe",
        "\xc3",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "0.5",
        "1",
        "0",
        "-1",
        "4",
        "7",
        "&#1;",
        "&#xFFFE;",
        "&#xD800;",
        "&#x110000;",
        "\x01",
        "&AMP;",
        "&x;",
    };

    // Pieces inserted at random offsets into a good state's text, where they may split a tag, an
    // attribute or a reference. The array holds std::string rather than const char* so that one
    // entry can be a single NUL byte; a NUL literal would read as an empty string.
    const std::string hostileFragments[] = {
        "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]>",
        "<?pi?>x",
        "<?pi",
        "&e;",
        "&#x",
        "&#",
        "&",
        "<![CDATA[",
        "]]>",
        "<!--",
        "-->",
        "\"",
        "'",
        "<",
        ">",
        "/>",
        "</",
        "</KALDROV2_STATE>",
        "<KALDROV2_STATE>",
        "<PARAMS>",
        "</PARAMS>",
        "<PROFILE slot=\"9\">",
        "<HIT class=\"-1\" count=\"-9\" zcr=\"nan\"/>",
        "\xc3",
        "\xf1\x80",
        "\xff",
        "\x80",
        std::string (1, '\0'),
        "\r\n",
        "\t",
        "=",
        "<a b=c>",
        "< >",
        "\x01",
        "&#1;",
        "\xef\xbf\xbf",
        " xmlns:a=\"urn:x\"",
        "<a:b/>",
    };

    // What may stand before a state's root: document types that declare entities expanding
    // without end, naming files or fetching a DTD, declarations of other encodings, a byte order
    // mark. Each comes with a reference that the state's text then uses.
    const std::pair<std::string, std::string> prologues[] = {
        { "<!DOCTYPE KALDROV2_STATE [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>",
          "&d;" },
        { "<!DOCTYPE KALDROV2_STATE [<!ENTITY e \"&e;\">]>", "&e;" },
        { "<!DOCTYPE KALDROV2_STATE [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>", "&x;" },
        { "<!DOCTYPE KALDROV2_STATE [<!ENTITY % p SYSTEM \"file:///dev/zero\"> %p;]>", "0.5" },
        { "<!DOCTYPE KALDROV2_STATE SYSTEM \"file:///etc/hostname\">", "&x;" },
        { "<!DOCTYPE KALDROV2_STATE [<!ENTITY v \"0.5\">]>", "&v;" },
        { "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "0.5" },
        { "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>", "0.5" },
        { "\xef\xbb\xbf", "&#x1F600;" },
    };

    // Element names for randomElement: the state's own tags, the parameter tree tag in lower case
    // and one name the state does not use.
    const char* const tags[] = {
        "KALDROV2_STATE", "PARAMS", "PARAM", "USER_PROFILES", "PROFILE", "ADAPTIVE_HIT_LEARN", "HIT", "params", "X"
    };

    // Attribute names the state's elements carry, plus one prefixed name.
    const char* const attributeNames[] = { "id",        "value",    "slot",      "name", "class",       "count",
                                           "transient", "lowRatio", "highRatio", "zcr",  "base64:value" };

    // n comes from the array's type, so only real arrays can be passed, not pointers. Each entry
    // is equally likely and is returned as a std::string.
    template <typename Item, size_t n>
    std::string pick (juce::Random& random, const Item (&items)[n])
    {
        return items[random.nextInt ((int) n)];
    }

    // Each byte lies in [lowest, 255]. With lowest 0x80, as in mutate's case 9, every byte has its
    // high bit set and none is plain ASCII.
    std::string randomBytes (juce::Random& random, int count, int lowest = 0)
    {
        std::string bytes;

        for (int i = 0; i < count; ++i)
            bytes += (char) (lowest + random.nextInt (256 - lowest));

        return bytes;
    }

    // Gives some random PARAM elements the id of a parameter that exists, so the processor
    // actually tries to set it.
    juce::String randomParameterId (juce::Random& random, LiveMasterProcessor& processor)
    {
        const auto ids = stateFixtures::parameterIds (processor);
        return ids[random.nextInt (ids.size())];
    }

    // A random document over the state's own vocabulary.
    std::string randomElement (juce::Random& random, LiveMasterProcessor& processor, int depth)
    {
        const auto tag = pick (random, tags);
        std::string text = "<" + tag;

        // nextInt(4) gives 0 to 3 attributes. An id attribute gets a real parameter id half the
        // time; every other value is hostile.
        for (int i = random.nextInt (4); --i >= 0;)
        {
            const auto name = pick (random, attributeNames);
            const auto value = name == "id" && random.nextBool() ? randomParameterId (random, processor).toStdString()
                                                                 : pick (random, hostileValues);
            text.append (" ").append (name).append ("=\"").append (value).append ("\"");
        }

        // Recursion stops past depth 6 and otherwise one time in three, and each open element gets
        // 0 to 4 children, which keeps the documents small.
        if (depth > 6 || random.nextInt (3) == 0)
            return text + "/>";

        text += ">";

        for (int i = random.nextInt (5); --i >= 0;)
            text += randomElement (random, processor, depth + 1);

        return text + "</" + tag + ">";
    }

    // Opens depth PARAMS elements, each inside the last, then closes them all. For 100000 levels
    // that is 17 bytes per level, about 1.7 MB of text.
    std::string nestedElements (int depth)
    {
        std::string text;
        text.reserve ((size_t) depth * 8);

        for (int i = 0; i < depth; ++i)
            text += "<PARAMS>";

        for (int i = 0; i < depth; ++i)
            text += "</PARAMS>";

        return text;
    }

    // Replaces the contents of a random attribute called name.
    void replaceAttribute (juce::Random& random, std::string& text, const std::string& name, const std::string& with)
    {
        // The leading space makes only a whole attribute name match, so " value=\"" does not match
        // inside base64:value. If no attribute matches, the text stays unchanged. If the chosen
        // value has no closing quote, end is npos and replace runs to the end of the text.
        const auto key = " " + name + "=\"";
        std::vector<size_t> positions;

        for (auto at = text.find (key); at != std::string::npos; at = text.find (key, at + 1))
            positions.push_back (at + key.size());

        if (positions.empty())
            return;

        const auto start = positions[(size_t) random.nextInt ((int) positions.size())];
        const auto end = text.find ('"', start);
        text.replace (start, end - start, with);
    }

    // One of 13 equally likely draws picks the damage. Cases 5 and 6 share a branch, so hostile
    // attribute values come up twice as often as any other kind. All branches but 0, 1 and 2 work
    // on the text and pass it through wrap.
    juce::MemoryBlock mutate (juce::Random& random, const juce::MemoryBlock& good, LiveMasterProcessor& processor)
    {
        const auto text = textOf (good);

        switch (random.nextInt (13))
        {
            case 0:
            {
                // Up to 299 random bytes. Half the time, when there are at least 4, the good
                // block's first 4 bytes are copied over the start, so the block begins with the
                // real magic.
                auto bytes = randomBytes (random, random.nextInt (300));
                juce::MemoryBlock block (bytes.data(), bytes.size());

                if (block.getSize() >= 4 && random.nextBool())
                    block.copyFrom (good.getData(), 0, 4);

                return block;
            }

            case 1:
            {
                auto block = good;
                auto* bytes = static_cast<juce::uint8*> (block.getData());

                // Flips one to eight single bits anywhere in the binary block, header and trailing
                // zero included. The same bit may be hit twice, which undoes the flip.
                for (int i = 1 + random.nextInt (8); --i >= 0;)
                    bytes[random.nextInt ((int) block.getSize())] ^= (juce::uint8) (1 << random.nextInt (8));

                return block;
            }

            // Keeps a prefix of 0 to size - 1 bytes of the good block.
            case 2: return juce::MemoryBlock (good.getData(), (size_t) random.nextInt ((int) good.getSize()));

            case 3:
            {
                // Declared lengths that disagree with the text: zero, tiny, one below and at the
                // signed 32-bit boundary, the largest 32-bit value, a random cut and four times
                // the real length.
                const juce::uint32 lengths[] = { 0u,
                                                 1u,
                                                 8u,
                                                 0x7fffffffu,
                                                 0x80000000u,
                                                 0xffffffffu,
                                                 (juce::uint32) random.nextInt ((int) text.size()),
                                                 (juce::uint32) text.size() * 4 };
                return wrap (text, lengths[random.nextInt ((int) std::size (lengths))]);
            }

            case 4:
            {
                // Duplicates or removes a run of the text starting at a tag.
                auto edited = text;
                // Searching from a random offset lands on the next '<', so the run starts at a
                // tag. If the offset lies after the last '<', start is npos and the text goes out
                // unedited. substr and erase clamp a length past the end, so up to 399 bytes are
                // copied or removed.
                const auto start = edited.find ('<', (size_t) random.nextInt ((int) edited.size()));

                if (start != std::string::npos)
                {
                    const auto length = (size_t) random.nextInt (400);

                    if (random.nextBool())
                        edited.insert (start, edited.substr (start, length));
                    else
                        edited.erase (start, length);
                }

                return wrap (edited);
            }

            case 5:
            case 6:
            {
                auto edited = text;

                // One to six replacements. Half aim at value attributes and the rest at any name,
                // which may be absent and then changes nothing.
                for (int i = 1 + random.nextInt (6); --i >= 0;)
                    replaceAttribute (random, edited, random.nextBool() ? "value" : pick (random, attributeNames),
                                      pick (random, hostileValues));

                return wrap (edited);
            }

            case 7:
            {
                auto edited = text;

                // Offsets run from 0 to size inclusive, so a fragment can also land after the last
                // byte.
                for (int i = 1 + random.nextInt (4); --i >= 0;)
                    edited.insert ((size_t) random.nextInt ((int) edited.size() + 1), pick (random, hostileFragments));

                return wrap (edited);
            }

            case 8:
            {
                // Deep nesting, alone or inside a real state.
                const auto deep =
                    nestedElements (random.nextBool() ? 100000 : StateXml::maxNestingDepth + random.nextInt (3) - 1);

                // The depth is either 100000 or maxNestingDepth plus -1, 0 or 1, which straddles
                // the reader's limit. On its own, the nesting is a bare parameter tree; otherwise
                // it goes into the state just before USER_PROFILES.
                if (random.nextBool())
                    return wrap (deep);

                auto edited = text;
                // Needs "<USER_PROFILES" in the good text, because an npos position would make
                // insert throw std::out_of_range.
                edited.insert (edited.find ("<USER_PROFILES"), deep);
                return wrap (edited);
            }

            case 9:
            {
                auto edited = text;
                // Puts 1 to 40 bytes, each 0x80 or above, into a name or a value, so the text may
                // stop being valid UTF-8.
                replaceAttribute (random, edited, random.nextBool() ? "name" : "value",
                                  randomBytes (random, 1 + random.nextInt (40), 0x80));
                return wrap (edited);
            }

            // The root is drawn from tags like any other element, so this can be a state, a bare
            // parameter tree in either case, or neither.
            case 10: return wrap (randomElement (random, processor, 0));

            case 11:
            {
                // The state's text from its root onward, without its own XML declaration, gets one
                // of the prologues. One value or name attribute then gets the reference that
                // prologue sets up. This needs "<KALDROV2_STATE" in the text.
                const auto& [prologue, reference] = prologues[random.nextInt ((int) std::size (prologues))];
                auto edited = prologue + text.substr (text.find ("<KALDROV2_STATE"));
                replaceAttribute (random, edited, random.nextBool() ? "value" : "name", reference);
                return wrap (edited);
            }

            default:
            {
                // The root tag is right but everything inside it is invented: 0 to 5 random
                // elements, starting at depth 1.
                std::string document = "<KALDROV2_STATE>";

                for (int i = random.nextInt (6); --i >= 0;)
                    document += randomElement (random, processor, 1);

                return wrap (document + "</KALDROV2_STATE>");
            }
        }
    }

    // A state with every part filled, as the fuzzing's starting point.
    juce::MemoryBlock richState()
    {
        // Gives the good state used slots (0 and 4), a slot that is both used and named with a
        // non-ASCII name (0), a slot that is named but unused (2), learned statistics, and a venue
        // other than the fresh default.
        LiveMasterProcessor processor;
        LearnedHitProfiles learned;
        learned.transient = { 0.1f, 0.2f, 0.3f };
        learned.count = { 1, 2, 3 };
        processor.getAdaptiveHitEngine().importLearnedProfiles (learned);
        stateFixtures::setPlain (processor, ids::input::venue, plainValueOf (Venue::stage));
        processor.saveProfile (0);
        processor.setProfileName (0, juce::String::fromUTF8 ("Caf\xc3\xa9"));
        processor.setProfileName (2, "Named");
        processor.saveProfile (4);
        return stateOf (processor);
    }

    ::testing::AssertionResult stillSound (LiveMasterProcessor& processor)
    {
        // Parameters are checked first, then the float statistics of the three hit classes, then
        // the name lengths, and last whether the processor's own output parses.
        if (auto result = stateFixtures::everyParameterIsFiniteAndInRange (processor); ! result)
            return result;

        const auto learned = processor.getAdaptiveHitEngine().exportLearnedProfiles();

        // Only transient, lowRatio, highRatio and zcr are tested for NaN or infinity here; counts
        // are not checked.
        for (size_t i = 0; i < 3; ++i)
            for (const auto value : { learned.transient[i], learned.lowRatio[i], learned.highRatio[i], learned.zcr[i] })
                if (! std::isfinite (value))
                    return ::testing::AssertionFailure() << "learned statistic " << value;

        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
            if (processor.getProfileName (slot).length() > LiveMasterProcessor::maxProfileNameLength)
                return ::testing::AssertionFailure() << "name of slot " << slot;

        const auto written = stateOf (processor);

        // Parsing with StateXml directly, without restoring, catches a written state that the
        // reader's own limits, such as the nesting depth, would turn away.
        if (StateXml::parseBinaryXml (written.getData(), (int) written.getSize()) == nullptr)
            return ::testing::AssertionFailure() << "the written state does not read back";

        return ::testing::AssertionSuccess();
    }

    // Whether the processor must refuse the block: its reader refuses the text, or the document is
    // neither a state nor a bare parameter tree, or is a bare tree too deep to be written back
    // under the state's root.
    bool mustBeRefused (const juce::MemoryBlock& block)
    {
        // A document rooted at KALDROV2_STATE must be accepted whatever it holds. Any other parsed
        // root must be the parameter tree type and shallower than maxNestingDepth. With
        // maxNestingDepth D, a bare tree nested D - 1 deep is accepted and one nested D deep is
        // refused, which matches the SavedState test on bare trees.
        const auto document = StateXml::parseBinaryXml (block.getData(), (int) block.getSize());

        if (document == nullptr || StateXml::hasTag (*document, "KALDROV2_STATE"))
            return document == nullptr;

        return ! StateXml::hasTag (*document, LiveMasterProcessor::parameterTreeType)
               || StateXml::nestingDepth (*document) >= StateXml::maxNestingDepth;
    }
} // namespace

TEST (SavedStateFuzz, SurvivesDamagedAndHostileBlocks)
{
    juce::Random random (fuzzSeed);
    // Every block is made from this one good state, never from what the processor holds at the
    // time.
    const auto good = richState();
    // processor carries what accepted blocks put in from round to round. second only ever restores
    // what processor wrote.
    LiveMasterProcessor processor, second;
    auto slowest = std::chrono::steady_clock::duration::zero();
    int numRefused = 0;

    for (int round = 0; round < fuzzRounds; ++round)
    {
        // Round 0 included, the processor goes back to the rich state every 50 rounds. In between,
        // blocks meet states that earlier accepted damage has changed.
        if (round % 50 == 0)
            restore (processor, good);

        const auto block = mutate (random, good, processor);
        // Taken before the restore, so a refused block can be shown to leave the text exactly as
        // it was.
        const auto before = stateOf (processor);

        // Only the restore itself is timed.
        const auto start = std::chrono::steady_clock::now();
        restore (processor, block);
        slowest = std::max (slowest, std::chrono::steady_clock::now() - start);

        // Soundness is required for every block, before it is known whether the block should have
        // been refused.
        ASSERT_TRUE (stillSound (processor)) << "round " << round;

        if (mustBeRefused (block))
        {
            ++numRefused;
            // Compares the whole written text, parameters, slots and learned hits alike.
            ASSERT_EQ (textOf (stateOf (processor)), textOf (before)) << "round " << round;
        }
        else
        {
            // Equal text means the state written after an accepted block is a fixed point: reading
            // it into a new processor and writing again changes nothing.
            const auto written = stateOf (processor);
            LiveMasterProcessor fresh;
            restore (fresh, written);
            ASSERT_EQ (textOf (stateOf (fresh)), textOf (written)) << "round " << round;
        }

        // Slot trees from the block are checked only when a slot is loaded.
        for (int slot = 0; slot < LiveMasterProcessor::numProfileSlots; ++slot)
        {
            // loadProfile is false for unused slots, which are skipped. A successful load also
            // changes processor's parameters, so the next round starts from yet another state.
            if (processor.loadProfile (slot))
            {
                ASSERT_TRUE (stateFixtures::everyParameterIsFiniteAndInRange (processor)) << "round " << round;
            }
        }

        // What the processor writes after any of this, another one reads without trouble.
        restore (second, stateOf (processor));
        // second must pass the same soundness checks as processor.
        ASSERT_TRUE (stillSound (second)) << "round " << round;
    }

    // The slowest restore is printed, not held to a limit: a loaded machine or a sanitizer stretches
    // it (livemaster-bench-state measures restores).
    std::cout << "tried " << fuzzRounds << " blocks: " << numRefused << " refused, " << fuzzRounds - numRefused
              << " accepted; slowest restore "
              << std::chrono::duration_cast<std::chrono::milliseconds> (slowest).count() << " ms" << std::endl;
}
