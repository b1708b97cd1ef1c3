/*
 * Reads saved state defensively. parseBinaryXml checks the binary header, decodes the text as
 * UTF-8 with ill-formed bytes replaced, and walks it with ParseWalk. The walk refuses text that
 * would nest too deep, repeat a step forever, use a DTD or an unknown entity, or carry too many
 * attributes. Only then is the text parsed with juce::parseXML, and the result checked for base64
 * attributes that would ask for oversized blocks. The number readers clamp or saturate instead of
 * overflowing, and sanitiseParameterTree uses them to rewrite stored parameter values that are out
 * of range, not finite, or unfit for JUCE's own number reader.
 */
#include "processor/StateXml.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
    using TextPointer = juce::String::CharPointerType;
    using Ascii = juce::CharPointer_ASCII;

    // The header is two little-endian 32-bit words, the magic followed by the text length, so a
    // valid block must be longer than these 8 bytes.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderSize = 8;

    // Exponents with this many significant digits or more overflow the int that JUCE's
    // readDoubleValue gathers them in.
    constexpr int jucePlainExponentDigits = 9;

    // JUCE's reader also counts integer digits beyond its 18 significant ones into an int; far
    // below the count that would overflow it, a mantissa this long is no parameter value anyway.
    constexpr size_t jucePlainMantissaDigits = 100000;

    // Appended once for each byte that does not begin a well-formed sequence.
    constexpr const char* replacementCharacter = "\xef\xbf\xbd";

    // Length of the well-formed UTF-8 sequence at s (Unicode's table of well-formed byte
    // sequences), or 0 when the byte at s does not begin one.
    size_t wellFormedSequenceLength (const juce::uint8* s, size_t available) noexcept
    {
        // Example: e0 80 80 is refused at the second byte, which must be a0..bf after e0. The lead
        // byte becomes one replacement, and each 80 after it is refused again as a lead byte.
        const auto lead = s[0];

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        juce::uint8 secondLow = 0x80, secondHigh = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            secondLow = lead == 0xe0 ? 0xa0 : 0x80;
            secondHigh = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            secondLow = lead == 0xf0 ? 0x90 : 0x80;
            secondHigh = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return 0;
        }

        // A sequence cut off by the end of the buffer also counts as ill-formed.
        if (available < length || s[1] < secondLow || s[1] > secondHigh)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (s[i] < 0x80 || s[i] > 0xbf)
                return 0;

        return length;
    }

    // XmlDocument's own test for characters of tag and attribute names.
    bool isXmlIdentifierChar (juce::juce_wchar c) noexcept
    {
        // Codes below 160 (five words of 32 bits) are looked up bit by bit: word c >> 5, bit c &
        // 31. Any other code falls back to the letter-or-digit test and the listed punctuation.
        static constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        if (c >= 0 && c < (juce::juce_wchar) (juce::numElementsInArray (legalChars) * 32))
            return (legalChars[c >> 5] & (1u << (c & 31))) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    TextPointer findEndOfXmlToken (TextPointer p) noexcept
    {
        while (isXmlIdentifierChar (*p))
            ++p;

        return p;
    }

    // A step-for-step shadow of juce::XmlDocument's parser (parseHeader, parseDTD, readNextElement,
    // readChildElements, readQuotedString, readEntity, skipNextWhiteSpace): the same moves over
    // the same text, with the recursion replaced by a depth count, so that it knows how deep the
    // real parser will go and where the real parser would misbehave. Keep it in step with the
    // framework's parser when the framework is updated.
    class ParseWalk
    {
    public:
        // The walk holds a pointer into text, so text must outlive it.
        ParseWalk (const juce::String& text, int maxDepthToAllow)
            : input (text.getCharPointer())
            , maxDepth (maxDepthToAllow)
        {
        }

        bool isSafe()
        {
            // Empty text is reported safe.
            if (input.isEmpty())
                return true;

            skipNextWhiteSpace();

            if (juce::CharacterFunctions::compareUpTo (input, Ascii ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, Ascii ("?>"));

                // An unterminated header is reported safe; the walk goes no further.
                if (headerEnd.isEmpty())
                    return true;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            // A DOCTYPE is refused outright, since the walk does not follow DTD handling.
            if (juce::CharacterFunctions::compareUpTo (input, Ascii ("<!DOCTYPE"), 9) == 0)
                return false;

            // A root that is empty or has no start tag has no children to walk; only an error
            // found in its start tag makes it unsafe.
            if (readElementStart() != ElementStart::open)
                return ! unsafe;

            // The root's children are walked at depth 1. An opened child raises the depth and a
            // closed child loop lowers it, and the walk ends when the root's own loop closes. With
            // maxDepth 3, root, a and b may open, but a childless element inside b would reach
            // depth 4 and is refused.
            for (int depth = 1; depth > 0;)
            {
                if (depth > maxDepth || unsafe)
                    return false;

                switch (readChildStep())
                {
                    case Step::stay: break;
                    case Step::enter: ++depth; break;
                    case Step::leave: --depth; break;
                    case Step::leaf:
                        if (depth + 1 > maxDepth)
                            return false;
                        break;
                }
            }

            return ! unsafe;
        }

    private:
        enum class ElementStart
        {
            none,   // no element here: the caller's child loop ends
            closed, // an empty element, or one whose start tag ended in an error
            open    // the start tag ended with '>': its children follow
        };

        enum class Step
        {
            stay,  // the child loop goes on at this depth
            leaf,  // a child element without children: one level deeper, and back
            enter, // a child element opened
            leave  // the child loop ended, back to the parent's
        };

        // At the terminator it sets outOfData and steps back onto it, so every later read sees the
        // end again.
        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();

            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        // Besides white space, this skips comments and processing instructions. An unterminated
        // one marks the input as used up.
        void skipNextWhiteSpace() noexcept
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (Ascii ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        const auto closeBracket = input.indexOf (Ascii ("?>"));

                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeBracket + 2;
                        continue;
                    }
                }

                break;
            }
        }

        // Expects input on the '&'. The five named entities match ignoring case. Hex references
        // take up to 8 digits and decimal ones up to 12. Any other name marks the text unsafe.
        void skipEntity() noexcept
        {
            ++input;

            if (input.compareIgnoreCaseUpTo (Ascii ("amp;"), 4) == 0)
            {
                input += 4;
            }
            else if (input.compareIgnoreCaseUpTo (Ascii ("quot;"), 5) == 0
                     || input.compareIgnoreCaseUpTo (Ascii ("apos;"), 5) == 0)
            {
                input += 5;
            }
            else if (input.compareIgnoreCaseUpTo (Ascii ("lt;"), 3) == 0
                     || input.compareIgnoreCaseUpTo (Ascii ("gt;"), 3) == 0)
            {
                input += 3;
            }
            else if (*input == '#')
            {
                ++input;

                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    int numChars = 0;

                    // Example: "&#x41;" stops on the ';' and steps past it. "&#xZ" stops on the Z
                    // and steps past that instead.
                    while (input[0] != ';')
                    {
                        if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                            break;

                        ++input;
                    }

                    // The parser steps over the character that ended the digits, even the end.
                    if (*input == 0)
                    {
                        unsafe = true;
                        return;
                    }

                    ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    int numChars = 0;

                    for (;;)
                    {
                        const auto c = input[0];

                        // At the end of the text the decimal form stops without stepping.
                        if (c == 0)
                            return;

                        if (c == ';' || ++numChars > 12)
                            break;

                        ++input;
                    }

                    // Steps over the ';', or over the 13th digit when the count runs out first.
                    ++input;
                }
            }
            else
            {
                // Any other name is looked up in the document's DTD, or taken as markup.
                unsafe = true;
            }
        }

        // Expects input on the opening quote. Entities inside the value go through skipEntity, so
        // an unsafe entity in an attribute is caught here.
        void skipQuotedString() noexcept
        {
            const auto quote = readNextChar();

            while (! outOfData)
            {
                const auto c = readNextChar();

                if (c == quote)
                    break;

                // Steps back onto the character just read, so skipEntity or the scan below starts
                // on it.
                --input;

                if (c == '&')
                {
                    skipEntity();

                    if (unsafe)
                        return;
                }
                else
                {
                    for (;;)
                    {
                        const auto character = *input;

                        if (character == quote)
                        {
                            ++input;
                            return;
                        }

                        if (character == '&')
                            break;

                        if (character == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        ++input;
                    }
                }
            }
        }

        // Returns none when there is no '<' or no name after it, and closed for "/>" or for any
        // attribute it cannot read. Only '>' opens the element.
        ElementStart readElementStart() noexcept
        {
            skipNextWhiteSpace();

            if (outOfData || *input != '<')
                return ElementStart::none;

            ++input;
            auto endOfToken = findEndOfXmlToken (input);

            // White space between '<' and the name is allowed, as in "< tag".
            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfXmlToken (input);

                if (endOfToken == input)
                    return ElementStart::none;
            }

            input = endOfToken;

            for (int numAttributes = 0;; ++numAttributes)
            {
                // The check runs before each attribute is looked for. With a limit of M, an
                // element with M attributes passes and one with M + 1 is refused.
                if (numAttributes > StateXml::maxAttributesPerElement)
                {
                    unsafe = true;
                    return ElementStart::closed;
                }

                skipNextWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return ElementStart::closed;
                }

                if (c == '>')
                {
                    ++input;
                    return ElementStart::open;
                }

                if (isXmlIdentifierChar (c))
                {
                    input = findEndOfXmlToken (input);
                    skipNextWhiteSpace();

                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        const auto nextChar = *input;

                        if (nextChar == '"' || nextChar == '\'')
                        {
                            skipQuotedString();

                            if (unsafe)
                                return ElementStart::closed;

                            continue;
                        }
                    }
                }

                return ElementStart::closed;
            }
        }

        // One move of the loop over a parent's children: a text run, a CDATA section, a child
        // element, or the parent's closing tag.
        Step readChildStep() noexcept
        {
            const auto stepStart = input;
            skipNextWhiteSpace();

            if (outOfData)
                return Step::leave;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    // A closing tag ends the parent's loop whatever name it carries. Input moves
                    // past its '>' if there is one.
                    const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    return Step::leave;
                }

                // A CDATA section is skipped to its "]]>", or to the end of the text.
                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, Ascii ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        const auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }

                    return Step::stay;
                }

                const auto start = readElementStart();

                if (start == ElementStart::open)
                    return Step::enter;

                // A '<' with nothing nameable after it ends the parent's loop.
                return start == ElementStart::closed ? Step::leaf : Step::leave;
            }

            // A run of text, read from before its leading white space.
            input = stepStart;

            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (Ascii ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return Step::leave;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    break;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Step::leave;
                }

                if (c == '&')
                {
                    skipEntity();

                    if (unsafe)
                        return Step::stay;

                    continue;
                }

                // Plain characters are passed over in one sweep up to the next markup, entity or
                // end.
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }

            // Back where this step began, the parser would take the same step again, forever.
            if (input == stepStart)
                unsafe = true;

            return Step::stay;
        }

        TextPointer input;
        const int maxDepth;
        bool outOfData = false;
        bool unsafe = false;
    };

    // Bool counts as a number, so a boolean stored value is read as 0 or 1.
    bool isNumber (const juce::var& value) noexcept
    {
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
    }

    // Whether a parsed number that does not fit a double was too large rather than too small:
    // the decimal position of its first significant digit, plus its exponent, is positive.
    bool overflows (const std::string& mantissa, juce::int64 exponent)
    {
        // Example: mantissa "123" with exponent 400 gives position 3, and 403 > 0 means overflow.
        // "0.00012" with exponent -400 gives position -3 (first digit at index 5, one integer
        // digit), so -403 means underflow. All zeros never overflow.
        const auto significant = mantissa.find_first_of ("123456789");

        if (significant == std::string::npos)
            return false;

        const auto point = mantissa.find ('.');
        // Leading zeros are counted as integer digits; the position subtracts them back out.
        const auto integerDigits = (juce::int64) (point == std::string::npos ? mantissa.size() : point);
        const auto first = (juce::int64) significant;
        const auto position = first < integerDigits ? integerDigits - first : integerDigits - first + 1;
        return position + exponent > 0;
    }

    // Whether juce::MemoryBlock::fromBase64Encoding, which ValueTree::fromXml calls for every
    // "base64:" attribute, would ask for a sane size: it reads the size before the first '.' with
    // String::getIntValue (which overflows beyond nine digits) and allocates it up front.
    bool hasSaneBinarySize (const juce::String& value)
    {
        const auto dot = value.indexOfChar ('.');

        // Without a '.' there is no size prefix to check.
        if (dot < 0)
            return true;

        const auto sizeText = value.substring (0, dot);
        auto p = sizeText.getCharPointer().findEndOfWhitespace();

        if (*p == '-')
            ++p;

        int numDigits = 0;

        // A size of ten or more digits is refused before getIntValue can overflow on it.
        for (; *p >= '0' && *p <= '9'; ++p)
            if (++numDigits > 9)
                return false;

        const auto size = StateXml::readInteger (sizeText);
        // The declared size may not be negative or exceed the attribute text's own UTF-8 byte
        // count. "5.abcd" passes, "500.abcd" does not.
        return size >= 0 && (size_t) size <= value.getNumBytesAsUTF8();
    }

    bool hasSaneBinaryAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).startsWith ("base64:")
                && ! hasSaneBinarySize (element.getAttributeValue (i)))
                return false;

        // Children are checked recursively, so an oversized attribute anywhere in the tree rejects
        // the whole document.
        for (auto* child : element.getChildIterator())
            if (! hasSaneBinaryAttributes (*child))
                return false;

        return true;
    }

    bool containsTextElement (const juce::XmlElement& element)
    {
        for (auto* child : element.getChildIterator())
            if (child->isTextElement() || containsTextElement (*child))
                return true;

        return false;
    }

    void removeTextElements (juce::XmlElement& element)
    {
        // Text children are deleted at each level before the recursion into that level's remaining
        // element children.
        element.deleteAllTextElements();

        for (auto* child : element.getChildIterator())
            removeTextElements (*child);
    }
} // namespace

namespace StateXml
{
    std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, int sizeInBytes)
    {
        // Anything not longer than the header is refused, including null data and negative sizes.
        if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
            return {};

        // The length is read as signed, so any word above the int range counts as negative and is
        // refused.
        const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

        if (length <= 0)
            return {};

        // A declared length longer than the data is cut to the bytes actually present.
        const auto numBytes = juce::jmin ((size_t) (sizeInBytes - binaryXmlHeaderSize), (size_t) length);
        const auto text = decodeUtf8 (bytes + binaryXmlHeaderSize, numBytes);

        // The walk runs before parseXML, so the parser only ever sees text the walk accepted.
        if (! isSafeToParse (text))
            return {};

        auto document = juce::parseXML (text);

        // The base64 check runs on the parsed tree, before any of it reaches ValueTree::fromXml.
        if (document == nullptr || ! hasSaneBinaryAttributes (*document))
            return {};

        return document;
    }

    juce::String decodeUtf8 (const char* bytes, size_t numBytes)
    {
        const auto* unsignedBytes = reinterpret_cast<const juce::uint8*> (bytes);
        std::string text;
        text.reserve (numBytes);

        // Decoding stops at the first zero byte even when more bytes follow.
        for (size_t i = 0; i < numBytes && unsignedBytes[i] != 0;)
        {
            if (const auto length = wellFormedSequenceLength (unsignedBytes + i, numBytes - i))
            {
                text.append (bytes + i, length);
                i += length;
            }
            else
            {
                text.append (replacementCharacter);
                ++i;
            }
        }

        return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
    }

    bool isSafeToParse (const juce::String& text, int maxDepth)
    {
        return ParseWalk (text, maxDepth).isSafe();
    }

    int nestingDepth (const juce::XmlElement& element)
    {
        // Text children add no depth, so an element with only text inside has depth 1.
        int deepestChild = 0;

        for (auto* child : element.getChildIterator())
            if (! child->isTextElement())
                deepestChild = juce::jmax (deepestChild, nestingDepth (*child));

        return deepestChild + 1;
    }

    bool hasTag (const juce::XmlElement& element, juce::StringRef tag)
    {
        return element.getTagName().equalsIgnoreCase (tag);
    }

    juce::ValueTree toValueTree (const juce::XmlElement& element)
    {
        if (element.isTextElement())
            return {};

        // The element is copied only when some text child has to be removed.
        if (! containsTextElement (element))
            return juce::ValueTree::fromXml (element);

        juce::XmlElement withoutText (element);
        removeTextElements (withoutText);
        return juce::ValueTree::fromXml (withoutText);
    }

    Decimal readDecimal (const juce::String& text)
    {
        // Accepts leading white space, one sign, then either a nan or inf word or digits with at
        // most one point and an optional exponent.
        auto p = text.getCharPointer().findEndOfWhitespace();
        auto negative = false;

        if (*p == '-')
        {
            negative = true;
            ++p;
        }
        else if (*p == '+')
        {
            ++p;
        }

        const auto first = *p;

        // Only the first three letters are checked; any other word starting with n or i reads as
        // 0.
        if (first == 'n' || first == 'N')
        {
            const auto isNan = (p[1] == 'a' || p[1] == 'A') && (p[2] == 'n' || p[2] == 'N');
            return { isNan ? std::numeric_limits<double>::quiet_NaN() : 0.0, true };
        }

        if (first == 'i' || first == 'I')
        {
            const auto isInf = (p[1] == 'n' || p[1] == 'N') && (p[2] == 'f' || p[2] == 'F');
            const auto inf = std::numeric_limits<double>::infinity();
            return { isInf ? (negative ? -inf : inf) : 0.0, true };
        }

        std::string mantissa;
        auto seenPoint = false;

        for (;; ++p)
        {
            const auto c = *p;

            if (c >= '0' && c <= '9')
            {
                mantissa += (char) c;
            }
            else if (c == '.' && ! seenPoint)
            {
                seenPoint = true;
                mantissa += '.';
            }
            else
            {
                break;
            }
        }

        // Text with no digit at all, such as "." or "abc", returns a default Decimal.
        if (mantissa.find_first_of ("0123456789") == std::string::npos)
            return {};

        Decimal result;
        // A mantissa longer than jucePlainMantissaDigits is still read here but flagged, so the
        // value gets written back in a form JUCE reads without trouble.
        result.safeForJuce = mantissa.size() <= jucePlainMantissaDigits;
        juce::int64 exponent = 0;

        if (*p == 'e' || *p == 'E')
        {
            auto q = p + 1;
            const auto negativeExponent = *q == '-';

            if (*q == '-' || *q == '+')
                ++q;

            int significantDigits = 0;

            for (; *q >= '0' && *q <= '9'; ++q)
            {
                // Leading zeros are not significant: "e0000000001" counts one digit.
                if (exponent != 0 || *q != '0')
                    ++significantDigits;

                // Any exponent this large already takes every double to infinity or zero.
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (*q - '0');
            }

            if (negativeExponent)
                exponent = -exponent;

            if (significantDigits >= jucePlainExponentDigits)
                result.safeForJuce = false;
        }

        // The number is rebuilt in one plain form, with no '+' and no white space, for from_chars.
        // " +1.5e3" becomes "1.5e3".
        const auto number = (negative ? "-" : "") + mantissa + "e" + std::to_string (exponent);
        double value = 0.0;
        const auto parsed = std::from_chars (number.data(), number.data() + number.size(), value);

        // On a range error from_chars leaves value unset, so the magnitude comes from overflows
        // and the sign is applied on the next line.
        if (parsed.ec == std::errc::result_out_of_range)
            value = overflows (mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;

        result.value = negative && parsed.ec == std::errc::result_out_of_range ? -value : value;
        return result;
    }

    int readInteger (const juce::String& text)
    {
        // Reads optional white space, an optional '-' and then digits; anything else, a leading
        // '+' included, gives 0.
        constexpr auto intMin = (juce::int64) std::numeric_limits<int>::min();
        constexpr auto intMax = (juce::int64) std::numeric_limits<int>::max();

        auto p = text.getCharPointer().findEndOfWhitespace();
        const auto negative = *p == '-';

        if (negative)
            ++p;

        juce::int64 magnitude = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            magnitude = juce::jmin (magnitude * 10 + (*p - '0'), intMax + 1);

        return (int) juce::jlimit (intMin, intMax, negative ? -magnitude : magnitude);
    }

    double readDecimal (const juce::var& value)
    {
        return isNumber (value) ? (double) value : readDecimal (value.toString()).value;
    }

    int readInteger (const juce::var& value)
    {
        // Ints and bools pass as they are, int64 and double values are clamped to the int range
        // with non-finite ones giving 0, and anything else is read from its text.
        if (value.isInt() || value.isBool())
            return (int) value;

        if (value.isInt64() || value.isDouble())
        {
            const auto number = (double) value;

            if (! std::isfinite (number))
                return 0;

            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                       (double) std::numeric_limits<int>::max(), number);
        }

        return readInteger (value.toString());
    }

    void sanitiseParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idProperty ("id"), valueProperty ("value");

        // The framework connects every child carrying a parameter's "id", whatever its type.
        for (auto child : tree)
        {
            // A child counts only when its id names an existing parameter and it has a value
            // property.
            auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
            const auto* stored = child.getPropertyPointer (valueProperty);

            if (parameter == nullptr || stored == nullptr)
                continue;

            Decimal reading;

            // Strings are parsed, numbers taken as they are, and any other value type is flagged
            // so that it gets rewritten.
            if (stored->isString())
                reading = readDecimal (stored->toString());
            else if (isNumber (*stored))
                reading.value = (double) *stored;
            else
                reading.safeForJuce = false;

            const auto& range = parameter->getNormalisableRange();
            // A finite value is clamped to the parameter's range. A non-finite one falls back to
            // the parameter's default, converted to its plain range.
            const auto plain = std::isfinite (reading.value)
                                   ? juce::jlimit ((double) range.start, (double) range.end, reading.value)
                                   : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

            // A value is rewritten only when clamping changed it or it was flagged. It is stored
            // rounded to float precision: with range 0..10, "15" becomes 10.
            if (plain != reading.value || ! reading.safeForJuce)
                child.setProperty (valueProperty, (double) (float) plain, nullptr);
        }
    }
} // namespace StateXml
