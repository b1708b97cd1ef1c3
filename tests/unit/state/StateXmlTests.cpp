/*
 * Unit tests for StateXml, run under gtest, that feed it hand-built state and check what comes
 * back. Most tests pass a block made by the fixture's wrap (the text, optionally a length field
 * and a header number) through parse into parseBinaryXml, then check for a null result or the
 * shape of the tree. Later groups test decodeUtf8, the number readers readDecimal and readInteger,
 * toValueTree and hasTag, and sanitiseParameterTree against a processor's parameters. Each test
 * builds its own input, so no state is shared and no order is needed.
 */
#include "processor/state/StateXml.h"

#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using stateFixtures::wrap;

namespace
{
    // Hands the block's bytes and size to parseBinaryXml; the size is cast to int, which holds
    // even the largest block built here, a few megabytes of sibling elements.
    std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& block)
    {
        return StateXml::parseBinaryXml (block.getData(), (int) block.getSize());
    }

    // depth elements nested inside each other, with filler after every start tag but the innermost.
    std::string nested (int depth, const std::string& filler = {})
    {
        // Example: nested (3, "x") gives "<e>x<e>x<e></e></e></e>", three e elements deep with the
        // filler after the first two start tags.
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += i + 1 < depth ? "<e>" + filler : "<e>";

        for (int i = 0; i < depth; ++i)
            text += "</e>";

        return text;
    }

} // namespace

// A correctly wrapped block is accepted; a zero length, the lengths 0x80000000 and 0xffffffff,
// another header number and a null pointer with a size are each refused.
TEST (StateBlock, AcceptsOnlyBlocksWithTheMagicNumberAndAPositiveLength)
{
    const std::string text = "<A x=\"1\"/>";

    EXPECT_NE (parse (wrap (text)), nullptr);
    EXPECT_EQ (parse (wrap (text, 0u)), nullptr);
    EXPECT_EQ (parse (wrap (text, 0x80000000u)), nullptr);
    EXPECT_EQ (parse (wrap (text, 0xffffffffu)), nullptr);
    EXPECT_EQ (parse (wrap (text, {}, 0x21324357u)), nullptr);
    EXPECT_EQ (StateXml::parseBinaryXml (nullptr, 100), nullptr);

    // Blocks of 8 bytes or fewer are refused even when their header is right.
    const auto whole = wrap (text);

    // whole.getData() still begins with a correct header, so only the size passed decides the
    // refusal.
    for (int size = 0; size <= 8; ++size)
        EXPECT_EQ (StateXml::parseBinaryXml (whole.getData(), size), nullptr) << size;
}

TEST (StateBlock, ReadsTheShorterOfTheLengthFieldAndTheBlock)
{
    // A length beyond the block reads to the block's end (the zero byte ends the text there).
    auto longer = parse (wrap ("<A/>", 1000u));
    ASSERT_NE (longer, nullptr);
    EXPECT_EQ (longer->getTagName(), "A");

    // A shorter length cuts the text: here it ends before the root is closed.
    EXPECT_NE (parse (wrap ("<A><B/></A>")), nullptr);
    // Seven bytes of "<A><B/></A>" leave "<A><B/>", whose root is never closed, so the parse
    // fails.
    EXPECT_EQ (parse (wrap ("<A><B/></A>", 7u)), nullptr);

    // Four bytes keep only "<A/>"; the second root, which a whole document refuses, is cut away
    // before parsing.
    auto exact = parse (wrap ("<A/><B/>", 4u));
    ASSERT_NE (exact, nullptr);
    EXPECT_EQ (exact->getTagName(), "A");
}

TEST (StateBlock, DecodesUtf8AndReplacesWhatIsNotWellFormedOrNotForXml)
{
    struct Case
    {
        std::string bytes;
        juce::String expected;
    };

    // U+FFFD, the character that stands in for everything decodeUtf8 cannot keep.
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    // In these cases each byte of a malformed or forbidden sequence becomes its own U+FFFD (an
    // overlong zero gives two, a surrogate three, a code point past U+10FFFF four), while the
    // well-formed noncharacters U+FFFE and U+FFFF give one each; tab, newline, carriage return and
    // 0x7f are kept.
    const Case cases[] = {
        { "plain", "plain" },
        { "K\xc3\xa9k \xe2\x82\xac \xf0\x9f\xa5\x81",
          juce::String::fromUTF8 ("K\xc3\xa9k \xe2\x82\xac \xf0\x9f\xa5\x81") },
        { "a\x80"
          "b",
          "a" + replacement + "b" },                                                   // lone continuation byte
        { "a\xf1", "a" + replacement },                                                // truncated at the end
        { "a\xe2\x82", "a" + replacement + replacement },                              // truncated three-byte sequence
        { "\xc0\x80", replacement + replacement },                                     // overlong zero
        { "\xed\xa0\x80", replacement + replacement + replacement },                   // surrogate
        { "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement }, // beyond U+10FFFF
        { "\xff", replacement },
        { std::string ("ab\0cd", 5), "ab" }, // the text ends at a zero byte
        { "a\x01"
          "b\x1f\x7f",
          "a" + replacement + "b" + replacement + "\x7f" }, // controls XML cannot hold
        { "\t\n\r", "\t\n\r" },
        { "\xef\xbf\xbe\xef\xbf\xbf", replacement + replacement }, // U+FFFE, U+FFFF
    };

    for (const auto& c : cases)
    {
        // The size passed includes everything after the zero byte in the "ab\0cd" case, yet only
        // "ab" comes out.
        const auto decoded = StateXml::decodeUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (decoded, c.expected) << c.bytes;
        // Whatever the input, the result must be valid UTF-8; the string is zero-terminated, so
        // the int maximum only lifts the length bound.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (decoded.toRawUTF8(), std::numeric_limits<int>::max()));
    }
}

TEST (StateBlock, ParsesTruncatedUtf8InsideAnAttributeSafely)
{
    // JUCE's UTF-8 pointer would step over the zero that ends the text after the cut lead byte.
    auto element = parse (wrap ("<A name=\"x\xf1\"/>"));
    ASSERT_NE (element, nullptr);
    // The cut lead byte becomes one U+FFFD and the closing quote after it is still found.
    EXPECT_EQ (element->getStringAttribute ("name"), "x" + juce::String::charToString ((juce::juce_wchar) 0xfffd));

    // With no closing quote the same cut byte ends the text, and the parse fails instead of
    // reading past it.
    EXPECT_EQ (parse (wrap ("<A name=\"x\xf1")), nullptr);
}

TEST (StateBlock, CountsNestingUpToTheLimit)
{
    // Fillers that hold text looking like tags, which are no tags.
    const std::string fillers[] = {
        "",
        "text",
        "<!-- </e></e></e></e> -->",
        "<![CDATA[</e></e></e></e>]]>",
        "<x a=\"&lt;/e>&lt;/e>\" b='/>'/>",
        "<?pi </e></e> ?> <x/>",
        "&lt;/e&gt;&#60;/e>",
        "\n  <!----> \r\n",
    };

    for (const auto& filler : fillers)
    {
        SCOPED_TRACE (filler);
        // Each filler sits between start tags, so any "</e>" inside a comment, CDATA, attribute
        // value, instruction or reference must not be taken for an end tag; an <x/> in a filler
        // lies beside the next e and so never goes deeper than the innermost e.
        auto document = parse (wrap (nested (StateXml::maxNestingDepth, filler)));
        ASSERT_NE (document, nullptr);
        // nestingDepth counts the root as one level, so maxNestingDepth nested e elements report
        // exactly the limit.
        EXPECT_EQ (StateXml::nestingDepth (*document), StateXml::maxNestingDepth);
        EXPECT_EQ (parse (wrap (nested (StateXml::maxNestingDepth + 1, filler))), nullptr);
    }

    // Start tags written with spaces and attributes, and an empty element, count alike.
    const auto spaced = [] (int depth)
    {
        // depth - 1 spaced e tags around one empty f make depth levels; for depth 3 this is "<e  a
        // = \"1\" ><e  a = \"1\" ><f/></e ></e >".
        std::string text;

        for (int i = 1; i < depth; ++i)
            text += "<e  a = \"1\" >";

        text += "<f/>";

        for (int i = 1; i < depth; ++i)
            text += "</e >";

        return text;
    };

    EXPECT_NE (parse (wrap (spaced (StateXml::maxNestingDepth))), nullptr);
    EXPECT_EQ (parse (wrap (spaced (StateXml::maxNestingDepth + 1))), nullptr);
}

TEST (StateBlock, RefusesDeepNestingWithoutRecursion)
{
    std::string deep;

    // 100000 start tags that are never closed, far past the nesting limit.
    for (int i = 0; i < 100000; ++i)
        deep += "<n a=\"1\">";

    EXPECT_EQ (parse (wrap (deep)), nullptr);
    // The same open tags followed by 400000 spaces, so the text does not end right after the last
    // tag.
    EXPECT_EQ (parse (wrap (deep + std::string (100000 * 4, ' '))), nullptr);
}

TEST (StateBlock, AcceptsWellFormedDocumentsOnlyAndNoDocumentType)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };

    // Any DOCTYPE is refused, even a bare one; references must be one of the five lower-case names
    // or a numeric reference ending in ';' at or below U+10FFFF; after a processing instruction
    // only white space, comments, instructions or elements may follow, and a reference counts as
    // text; the encoding declaration does not change how bytes are read.
    const Case cases[] = {
        { "<A b=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41;\">&lt;x&gt; &#x1F600; &#10;</A>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A/>", true },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A name=\"\xc3\xa9\"/>", true }, // read as UTF-8 all the same
        { "\xef\xbb\xbf<A/>", true },
        { "<A><?pi?> <B/></A>", true }, // an instruction followed by white space and an element
        { "<A><?pi?> <!-- c --> <?pi?></A>", true },
        { "<A><?pi?>x</A>", false }, // ... followed by text
        { "<A>  <?pi?>  x</A>", false },
        { "<A><?pi?>&#32;<B/></A>", false }, // a reference is text, even one to white space
        { "<A>x<?pi?><![CDATA[y]]></A>", true },
        { "<!-- <A><A><A> --><A/>", true },
        { "<a:b xmlns:a=\"urn:x\"/>", true }, // no namespace processing: the name as written
        { "<!DOCTYPE A [<!ENTITY e \"&e;\">]><A>&e;</A>", false },
        { "<!DOCTYPE A><A/>", false },
        { "<!DOCTYPE A SYSTEM \"file:///etc/hostname\"><A/>", false },
        { "<!DOCTYPE A [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><A>&x;</A>", false },
        { "<!DOCTYPE A [<!ENTITY % p SYSTEM \"file:///dev/zero\"> %p;]><A/>", false },
        { "<!DOCTYPE A [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><A>&b;</A>", false },
        { "<A>&e;</A>", false }, // a named entity other than the five
        { "<A b=\"&custom;\"/>", false },
        { "<A>&AMP;</A>", false }, // the five names are written in lower case
        { "<A>&<B><B><B>;</A>", false },
        { "<A>&&&&&&&&</A>", false },
        { "<A b=\"&#x", false }, // unterminated references
        { "<A>&#x41", false },
        { "<A>&#x41</A>", false },
        { "<A>&#65</A>", false },
        { "<A b=\"&#", false },
        { "<A>&#99999999999;</A>", false },
        { "<A>&#x110000;</A>", false },
        { "", false },
        { "   ", false },
        { "<A", false },
        { "<A><B></A>", false },
        { "<A></a>", false },
        { "<A/><B/>", false },
        { "<A/>text", false },
        { "text<A/>", false },
        { "<A b=\"1\" b=\"2\"/>", false },
        { "<A b=1/>", false },
        { "<A b=\"<\"/>", false },
        { "< A/>", false },
        { "<1A/>", false },
        { "<A>]]></A>", false },
    };

    // Only acceptance is checked here; the tree produced is compared in
    // ShapesTheTreeAsTheFrameworksParserDoes.
    for (const auto& c : cases)
        EXPECT_EQ (parse (wrap (c.text)) != nullptr, c.accepted) << c.text;
}

TEST (StateBlock, ReadsCharactersThatXmlCannotHoldAsReplacementCharacters)
{
    // JUCE writes a control character in a profile name as a numeric reference; the state that
    // holds it must still be readable.
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    // References to controls, to zero, to U+FFFE, U+FFFF and to a lone surrogate each give one
    // U+FFFD, as raw bytes do; tab, newline, carriage return and a supplementary character come
    // through unchanged.
    const std::pair<std::string, juce::String> cases[] = {
        { "<A name=\"a&#1;b\"/>", "a" + replacement + "b" },
        { "<A name=\"&#x1f;&#0;\"/>", replacement + replacement },
        { "<A name=\"&#xFFFE;&#65535;&#xD800;\"/>", replacement + replacement + replacement },
        { "<A name=\"a\x01"
          "b\x1f\"/>",
          "a" + replacement + "b" + replacement },
        { "<A name=\"\xef\xbf\xbe\xef\xbf\xbf\"/>", replacement + replacement },
        { "<A name=\"&#9;&#10;&#13;&#x1F600;\"/>", juce::String::fromUTF8 ("\t\n\r\xf0\x9f\x98\x80") },
        { "<A name=\"&#1\"/>", {} }, // not a reference: refused
    };

    for (const auto& [text, name] : cases)
    {
        SCOPED_TRACE (text);
        const auto element = parse (wrap (text));

        // An empty expected name marks a case that must be refused, so no name can be compared.
        if (name.isEmpty())
        {
            EXPECT_EQ (element, nullptr);
            continue;
        }

        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("name"), name);
    }

    // What the framework writes for such a name reads back as the same text, U+FFFD aside.
    juce::XmlElement written ("A");
    written.setAttribute ("name", juce::String::fromUTF8 ("Caf\xc3\xa9 \x01 \t \xe2\x82\xac"));
    // The framework's own single-line text for the element, which is then wrapped and read back.
    const auto text = written.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    const auto read = parse (wrap (text));
    ASSERT_NE (read, nullptr);
    // Only the 0x01 control turns into U+FFFD; the accented letter, tab and euro sign come back as
    // written.
    EXPECT_EQ (read->getStringAttribute ("name"),
               juce::String::fromUTF8 ("Caf\xc3\xa9 ") + replacement + juce::String::fromUTF8 (" \t \xe2\x82\xac"));
}

TEST (StateBlock, ShapesTheTreeAsTheFrameworksParserDoes)
{
    // Text runs holding more than white space, and every CDATA section, are text elements; a
    // comment inside a run does not end it; white space, comments and instructions leave nothing.
    const char* const documents[] = {
        "<A x=\"1\" y='2'><B/>text<C>more <!-- c --> text</C>  <D/>\n</A>",
        "<A>a<![CDATA[]]>b<![CDATA[ <x/> ]]>  </A>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><?pi?><A><?pi?> <B z=\"&amp;&#x41;\"/> <!-- c --> </A>",
        "<A>&lt;&#65;\r\nx\r</A>",
        "<A> &#32; </A>",
        "<A>\t<B>\n</B></A>",
    };

    for (const auto* text : documents)
    {
        SCOPED_TRACE (text);
        const auto ours = parse (wrap (text));
        // juce::String built from a char pointer, which matches the UTF-8 block only because every
        // document here is plain ASCII.
        const auto framework = juce::parseXML (juce::String (text));
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (framework, nullptr);
        // Passing false to isEquivalentTo makes the attribute order count as well.
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false)) << ours->toString() << "\n"
                                                                    << framework->toString();
    }
}

TEST (StateBlock, KeepsTheOrderOfManySiblings)
{
    std::string text = "<A>";

    // 200000 empty P elements whose i attribute counts up from 0.
    for (int i = 0; i < 200000; ++i)
        text += "<P i=\"" + std::to_string (i) + "\"/>";

    const auto document = parse (wrap (text + "</A>"));
    ASSERT_NE (document, nullptr);
    ASSERT_EQ (document->getNumChildElements(), 200000);

    int expected = 0;

    // ASSERT stops at the first child out of order instead of reporting every later one.
    for (const auto* child : document->getChildIterator())
        ASSERT_EQ (child->getIntAttribute ("i"), expected++);
}

TEST (StateBlock, RefusesElementsWithTooManyAttributes)
{
    const auto element = [] (int numAttributes)
    {
        std::string text = "<A";

        for (int i = 0; i < numAttributes; ++i)
            text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

        return text + "/>";
    };

    EXPECT_NE (parse (wrap (element (StateXml::maxAttributesPerElement))), nullptr);
    EXPECT_EQ (parse (wrap (element (StateXml::maxAttributesPerElement + 1))), nullptr);
    // An element over the attribute limit is refused even when it is not the root.
    EXPECT_EQ (parse (wrap ("<R>" + element (100000) + "</R>")), nullptr);
}

TEST (StateBlock, RefusesBinaryAttributesThatClaimMoreThanTheyHold)
{
    // A base64: attribute of the form size.characters is refused when the size is negative, too
    // large for an int, or more than the characters can hold: six characters at six bits each hold
    // 36 bits, enough for the 4 bytes claimed, while four hold 24 bits, far short of 100 bytes.
    const std::pair<const char*, bool> cases[] = {
        { "<A base64:v=\"4.AAAAAA\"/>", true },
        { "<A base64:v=\"no dot\"/>", true }, // not binary at all: kept as text
        { "<A base64:v=\".AAAA\"/>", true },
        { "<A base64:v=\"100.AAAA\"/>", false },
        { "<A base64:v=\"-1.AAAA\"/>", false },
        { "<A base64:v=\"-2147483648.AAAA\"/>", false },
        { "<A base64:v=\"99999999999.AAAA\"/>", false },
        { "<A><B><C base64:value=\"2000000000.A\"/></B></A>", false },
    };

    for (const auto& [text, accepted] : cases)
        EXPECT_EQ (parse (wrap (text)) != nullptr, accepted) << text;
}

TEST (StateNumbers, ReadTheLeadingDecimalOfAText)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* text;
        double value;
        bool safeForJuce;
    };

    // Reading stops at the first character that cannot continue the number, so "1e+" gives 1 and
    // "0x10" gives 0; safeForJuce is false in just the three cases whose exponent value runs to
    // ten digits, while the zero-padded exponent equal to 2 stays safe.
    const Case cases[] = {
        { "12abc", 12.0, true },
        { "abc", 0.0, true },
        { "", 0.0, true },
        { ".", 0.0, true },
        { "-", 0.0, true },
        { "  -3.5e2x", -350.0, true },
        { "+.5", 0.5, true },
        { "5.e3", 5000.0, true },
        { "1e", 1.0, true },
        { "1e+", 1.0, true },
        { "2E-3", 0.002, true },
        { "0x10", 0.0, true },
        { "1.5.5", 1.5, true },
        { "-inf", -inf, true },
        { "Infinity", inf, true },
        { "1e400", inf, true },
        { "-1e400", -inf, true },
        { "1e-400", 0.0, true },
        { "1e00000000000000000000002", 100.0, true },
        { "1e9999999999", inf, false },
        { "1e-9999999999", 0.0, false },
        { "0e9999999999", 0.0, false },
    };

    for (const auto& c : cases)
    {
        const auto reading = StateXml::readDecimal (juce::String (c.text));
        EXPECT_EQ (reading.value, c.value) << c.text;
        EXPECT_EQ (reading.safeForJuce, c.safeForJuce) << c.text;
    }

    // NaN is recognised in any case, after a sign and with text following; "nab" is not NaN and
    // reads as 0.
    EXPECT_TRUE (std::isnan (StateXml::readDecimal (juce::String ("nan")).value));
    EXPECT_TRUE (std::isnan (StateXml::readDecimal (juce::String (" -NaN7")).value));
    EXPECT_EQ (StateXml::readDecimal (juce::String ("nab")).value, 0.0);

    // A long mantissa moves the decimal point as far as its exponent does.
    const auto longMantissa = "0." + std::string (399, '0') + "1e405";
    EXPECT_DOUBLE_EQ (StateXml::readDecimal (juce::String (longMantissa)).value, 1e5);
    // The mantissa here is 1e500, beyond the largest double, and e-500 must bring it back to
    // exactly 1.
    const auto manyDigits = "1" + std::string (500, '0') + "e-500";
    EXPECT_DOUBLE_EQ (StateXml::readDecimal (juce::String (manyDigits)).value, 1.0);
}

TEST (StateNumbers, ReadTheLeadingIntegerOfATextWithoutWrapping)
{
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();

    // Unlike readDecimal, a leading plus sign is not read ("+5" gives 0); digits stop at a point
    // or an exponent, and values past the int range stop at its bounds instead of wrapping.
    const std::pair<const char*, int> cases[] = {
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { " -7", -7 },
        { "3.9", 3 },
        { "1e2", 1 },
        { "+5", 0 },
        { "--1", 0 },
        { "007", 7 },
        { "2147483647", intMax },
        { "2147483648", intMax },
        { "99999999999999999999", intMax },
        { "-2147483648", intMin },
        { "-99999999999999999999", intMin },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (StateXml::readInteger (juce::String (text)), expected) << text;

    // The var overload truncates doubles toward zero (2.9 gives 2), reads NaN as 0 and clamps
    // 1e300 to the int maximum.
    EXPECT_EQ (StateXml::readInteger (juce::var (5)), 5);
    EXPECT_EQ (StateXml::readInteger (juce::var (2.9)), 2);
    EXPECT_EQ (StateXml::readInteger (juce::var (std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ (StateXml::readInteger (juce::var (1e300)), intMax);
}

TEST (StateXmlTree, LeavesTextElementsOutOfValueTrees)
{
    auto document = juce::parseXML ("<A x=\"1\">text<B y=\"2\">more<C/></B></A>");
    ASSERT_NE (document, nullptr);

    const auto tree = StateXml::toValueTree (*document);
    ASSERT_TRUE (tree.isValid());
    // Only B survives under A; the "text" run is dropped, and inside B the "more" run is dropped
    // while C is kept.
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "B");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getProperty ("y").toString(), "2");

    // A's first child is the "text" run itself, and converting a text element gives an invalid
    // tree.
    EXPECT_FALSE (StateXml::toValueTree (*document->getFirstChildElement()).isValid());
}

TEST (StateXmlTree, ComparesTagsWithoutCase)
{
    const juce::XmlElement element ("Kaldrov2_State");
    EXPECT_TRUE (StateXml::hasTag (element, "KALDROV2_STATE"));
    // The comparison ignores case but not length: one extra character makes it fail.
    EXPECT_FALSE (StateXml::hasTag (element, "KALDROV2_STATES"));
}

TEST (ParameterTreeSanitising, ClampsValuesOutOfRangeAndDefaultsValuesThatAreNotFinite)
{
    LiveMasterProcessor processor;

    struct Case
    {
        const char* id;
        juce::var stored;
        float expected;
    };

    // Non-finite values fall back to the expected default, and finite ones are clamped into range:
    // "abc" reads as 0 and, like "0.1", lies below the decay range, so both come back as 0.3;
    // "1e-9999999999" reads as exactly 0 even though readDecimal marks it unsafe for JUCE.
    const Case cases[] = {
        { ids::macro::gate, "nan", 0.04f },
        { ids::macro::gate, "-inf", 0.04f },
        { ids::reverb::decay, "inf", 2.1f },
        { ids::macro::gate, "2", 1.0f },
        { ids::macro::gate, "-1", 0.0f },
        { ids::macro::gate, "1e300", 1.0f },
        { ids::reverb::decay, "abc", 0.3f },
        { ids::reverb::decay, "0.1", 0.3f },
        { ids::reverb::liveDamping, "99999", 18000.0f },
        { ids::output::gain, "-40", -24.0f },
        { ids::input::venue, "5", plainValueOf (Venue::home) },
        { ids::input::venue, "-3", plainValueOf (Venue::stage) },
        { ids::input::mic, "14.2", plainValueOf (Microphone::akgD7) },
        { ids::engine::bypass, "7", 1.0f },
        { ids::macro::gate, "1e-9999999999", 0.0f },
        { ids::macro::gate, juce::var (std::numeric_limits<double>::quiet_NaN()), 0.04f },
        { ids::macro::gate, juce::var (juce::MemoryBlock ("ab", 2)), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.stored.toString());
        juce::ValueTree tree ("PARAMS");
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", c.id, nullptr).setProperty ("value", c.stored, nullptr);
        tree.appendChild (param, nullptr);

        // The tree is changed in place, so param, which shares its data with the appended child,
        // shows the result.
        StateXml::sanitiseParameterTree (tree, processor.parameters);

        const auto written = param.getProperty ("value");
        // A sanitised value is written back as a double, not as the text it was read from.
        ASSERT_TRUE (written.isDouble());
        // The expected value passes through the fixture's snapped for that parameter before the
        // comparison.
        EXPECT_FLOAT_EQ ((float) (double) written, stateFixtures::snapped (processor, c.id, c.expected));
    }
}

TEST (ParameterTreeSanitising, LeavesValuesInRangeAndForeignEntriesAsStored)
{
    LiveMasterProcessor processor;

    juce::ValueTree tree ("PARAMS");
    const auto add = [&tree] (const char* type, const char* id, const juce::var& value)
    {
        juce::ValueTree child (type);
        child.setProperty ("id", id, nullptr);

        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);

        tree.appendChild (child, nullptr);
        return child;
    };

    // A value already in range is left as the exact text stored, trailing zeros included, not
    // rewritten as a double.
    const auto inRange = add ("PARAM", ids::macro::gate, "0.50000");
    const auto noNumber = add ("PARAM", ids::macro::smack, "abc");
    const auto choiceBetweenItems = add ("PARAM", ids::input::venue, "0.4");
    const auto unknown = add ("PARAM", "nosuchparameter", "nan");
    const auto missingValue = add ("PARAM", ids::macro::detail, {});
    // The child's type is not PARAM, but its id names a real parameter.
    const auto otherType = add ("OTHER", ids::macro::sub, "nan");

    StateXml::sanitiseParameterTree (tree, processor.parameters);

    EXPECT_EQ (inRange.getProperty ("value"), juce::var ("0.50000"));
    EXPECT_EQ (choiceBetweenItems.getProperty ("value"), juce::var ("0.4"));
    EXPECT_EQ (noNumber.getProperty ("value"), juce::var ("abc")); // reads 0, which is in range
    EXPECT_EQ (unknown.getProperty ("value"), juce::var ("nan"));
    EXPECT_FALSE (missingValue.hasProperty ("value"));

    // The parameter tree connects any child carrying a parameter's id, whatever its type.
    EXPECT_FLOAT_EQ ((float) otherType.getProperty ("value"), stateFixtures::defaultOf (processor, ids::macro::sub));
}
