#include "processor/state/StateXml.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderSize = 8;

    // Exponents with this many significant digits or more overflow the int that JUCE's
    // readDoubleValue gathers them in.
    constexpr int jucePlainExponentDigits = 9;

    // JUCE's reader also counts integer digits beyond its 18 significant ones into an int; far
    // below the count that would overflow it, a mantissa this long is no parameter value anyway.
    constexpr size_t jucePlainMantissaDigits = 100000;

    constexpr const char* replacementCharacter = "\xef\xbf\xbd";

    // Length of the well-formed UTF-8 sequence at s (Unicode's table of well-formed byte
    // sequences), or 0 when the byte at s does not begin one.
    size_t wellFormedSequenceLength (const juce::uint8* s, size_t available) noexcept
    {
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

        if (available < length || s[1] < secondLow || s[1] > secondHigh)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (s[i] < 0x80 || s[i] > 0xbf)
                return 0;

        return length;
    }

    // Whether a code point is a character that an XML document may hold (XML 1.0's Char).
    bool isXmlCharacter (juce::uint32 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
               || (c >= 0x10000 && c <= 0x10ffff);
    }

    // Whether the well-formed sequence at s stands for a character that XML cannot hold: a control
    // character, U+FFFE or U+FFFF (the surrogates are not well-formed UTF-8 to begin with).
    bool isNonXmlSequence (const juce::uint8* s, size_t length) noexcept
    {
        if (length == 1)
            return ! isXmlCharacter (s[0]);

        return length == 3 && s[0] == 0xef && s[1] == 0xbf && s[2] >= 0xbe;
    }

    std::string decodeUtf8Bytes (const char* bytes, size_t numBytes)
    {
        const auto* unsignedBytes = reinterpret_cast<const juce::uint8*> (bytes);
        std::string text;
        text.reserve (numBytes);

        size_t keptFrom = 0, i = 0;

        while (i < numBytes && unsignedBytes[i] != 0)
        {
            const auto length = wellFormedSequenceLength (unsignedBytes + i, numBytes - i);

            if (length > 0 && ! isNonXmlSequence (unsignedBytes + i, length))
            {
                i += length;
                continue;
            }

            text.append (bytes + keptFrom, i - keptFrom).append (replacementCharacter);
            i += juce::jmax ((size_t) 1, length);
            keptFrom = i;
        }

        return text.append (bytes + keptFrom, i - keptFrom);
    }

    // JUCE writes every character outside plain ASCII as a numeric character reference, control
    // characters included, though XML allows none of those. A profile name that holds one must
    // not make the whole state unreadable: such a reference reads as U+FFFD.
    std::string replaceNonXmlReferences (const std::string& text)
    {
        constexpr juce::uint32 beyondUnicode = 0x110000;
        std::string result;
        result.reserve (text.size());
        size_t i = 0;

        for (auto reference = text.find ("&#"); reference != std::string::npos; reference = text.find ("&#", i))
        {
            result.append (text, i, reference - i);
            auto p = reference + 2;
            const auto hexadecimal = p < text.size() && text[p] == 'x';
            p += hexadecimal ? 1 : 0;
            const auto digitsStart = p;
            juce::uint32 value = 0;

            for (; p < text.size(); ++p)
            {
                const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[p])
                                               : (text[p] >= '0' && text[p] <= '9' ? text[p] - '0' : -1);

                if (digit < 0)
                    break;

                value = juce::jmin (beyondUnicode, value * (hexadecimal ? 16u : 10u) + (juce::uint32) digit);
            }

            if (p > digitsStart && p < text.size() && text[p] == ';' && value < beyondUnicode
                && ! isXmlCharacter (value))
            {
                result += "&#xFFFD;";
                i = p + 1;
            }
            else
            {
                result += "&#";
                i = reference + 2;
            }
        }

        result.append (text, i);
        return result;
    }

    // Builds the element tree from expat's events in the shape juce::XmlDocument gives it: a run
    // of text that holds more than white space becomes a text element (comments inside the run do
    // not end it), every CDATA section becomes one, and comments and processing instructions leave
    // nothing. The limits are checked as each element opens, so a hostile document is refused
    // before it costs more than its own text.
    class TreeBuilder
    {
    public:
        explicit TreeBuilder (const std::string& textToRead)
            : text (textToRead)
        {
            open.reserve (StateXml::maxNestingDepth);
        }

        std::unique_ptr<juce::XmlElement> build()
        {
            const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> owner (XML_ParserCreate ("UTF-8"),
                                                                                       &XML_ParserFree);
            parser = owner.get();

            if (parser == nullptr)
                return {};

            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characterData);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);
            XML_SetProcessingInstructionHandler (parser, processingInstruction);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
            XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

            // XML_Parse takes an int length, and the decoded text may be longer than the block.
            constexpr size_t chunkSize = 1 << 20;
            size_t offset = 0;

            do
            {
                const auto length = juce::jmin (chunkSize, text.size() - offset);
                const auto isFinal = offset + length == text.size();

                if (XML_Parse (parser, text.data() + offset, (int) length, isFinal ? XML_TRUE : XML_FALSE)
                    != XML_STATUS_OK)
                    return {};

                offset += length;
            } while (offset < text.size());

            if (refused)
                return {};

            return std::move (root);
        }

    private:
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        static TreeBuilder& from (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        // Expat may still deliver an event or two of the same token after being stopped (the end of
        // an empty element whose start was refused), so every handler checks the flag first.
        void refuse() noexcept
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void addChild (std::unique_ptr<juce::XmlElement> child) { open.back().children.push_back (std::move (child)); }

        void addTextElement (const std::string& content)
        {
            addChild (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (juce::String::fromUTF8 (content.data(), (int) content.size()))));
        }

        void endTextRun()
        {
            if (juce::String::fromUTF8 (pendingText.data(), (int) pendingText.size()).containsNonWhitespaceChars())
                addTextElement (pendingText);

            pendingText.clear();
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = from (userData);

            if (builder.refused)
                return;

            int numAttributes = 0;

            while (attributes[2 * numAttributes] != nullptr)
                ++numAttributes;

            if ((int) builder.open.size() >= StateXml::maxNestingDepth
                || numAttributes > StateXml::maxAttributesPerElement)
            {
                builder.refuse();
                return;
            }

            if (! builder.open.empty())
                builder.endTextRun();

            builder.afterInstruction = false;
            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

            for (int i = 0; i < numAttributes; ++i)
                element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[2 * i])),
                                       juce::String::fromUTF8 (attributes[2 * i + 1]));

            builder.open.push_back ({ std::move (element), {} });
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& builder = from (userData);

            if (builder.refused)
                return;

            builder.endTextRun();
            builder.afterInstruction = false;

            auto closed = std::move (builder.open.back());
            builder.open.pop_back();

            // Prepending is what keeps a long list of siblings linear: appending walks the list.
            for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                closed.element->prependChildElement (child->release());

            if (builder.open.empty())
                builder.root = std::move (closed.element);
            else
                builder.addChild (std::move (closed.element));
        }

        static void XMLCALL characterData (void* userData, const XML_Char* s, int length)
        {
            auto& builder = from (userData);

            if (builder.refused || builder.open.empty())
                return;

            if (builder.afterInstruction && ! builder.isRawWhiteSpace())
            {
                builder.refuse();
                return;
            }

            (builder.inCdata ? builder.cdataText : builder.pendingText).append (s, (size_t) length);
        }

        static void XMLCALL startCdata (void* userData)
        {
            auto& builder = from (userData);

            if (builder.refused)
                return;

            builder.endTextRun();
            builder.afterInstruction = false;
            builder.inCdata = true;
        }

        static void XMLCALL endCdata (void* userData)
        {
            auto& builder = from (userData);

            if (builder.refused)
                return;

            builder.addTextElement (builder.cdataText);
            builder.cdataText.clear();
            builder.inCdata = false;
        }

        // JUCE's own parser never returns from a document with text after a processing
        // instruction inside an element. Such a state was always refused, and stays refused, so
        // a block means the same to every build of the plug-in.
        static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            auto& builder = from (userData);

            if (builder.refused)
                return;

            if (! builder.open.empty())
            {
                builder.endTextRun();
                builder.afterInstruction = true;
            }
        }

        // A document type could declare entities that expand without end or that name files.
        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            from (userData).refuse();
        }

        // Whether the current event's own text is white space only; a character reference that
        // stands for white space counts as text, as it does for JUCE's parser.
        bool isRawWhiteSpace() const noexcept
        {
            const auto start = XML_GetCurrentByteIndex (parser);
            const auto count = XML_GetCurrentByteCount (parser);

            if (start < 0 || count <= 0 || (size_t) start + (size_t) count > text.size())
                return false;

            return std::all_of (text.begin() + start, text.begin() + start + count,
                                [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        }

        const std::string& text;
        XML_Parser parser = nullptr;
        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
        std::string pendingText, cdataText;
        bool inCdata = false, afterInstruction = false, refused = false;
    };
    bool isNumber (const juce::var& value) noexcept
    {
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
    }

    // Whether a parsed number that does not fit a double was too large rather than too small:
    // the decimal position of its first significant digit, plus its exponent, is positive.
    bool overflows (const std::string& mantissa, juce::int64 exponent)
    {
        const auto significant = mantissa.find_first_of ("123456789");

        if (significant == std::string::npos)
            return false;

        const auto point = mantissa.find ('.');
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

        if (dot < 0)
            return true;

        const auto sizeText = value.substring (0, dot);
        auto p = sizeText.getCharPointer().findEndOfWhitespace();

        if (*p == '-')
            ++p;

        int numDigits = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            if (++numDigits > 9)
                return false;

        const auto size = StateXml::readInteger (sizeText);
        return size >= 0 && (size_t) size <= value.getNumBytesAsUTF8();
    }

    bool hasSaneBinaryAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).startsWith ("base64:")
                && ! hasSaneBinarySize (element.getAttributeValue (i)))
                return false;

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
        element.deleteAllTextElements();

        for (auto* child : element.getChildIterator())
            removeTextElements (*child);
    }
} // namespace

namespace StateXml
{
    std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
            return {};

        const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

        if (length <= 0)
            return {};

        const auto numBytes = juce::jmin ((size_t) (sizeInBytes - binaryXmlHeaderSize), (size_t) length);
        const auto text = replaceNonXmlReferences (decodeUtf8Bytes (bytes + binaryXmlHeaderSize, numBytes));
        auto document = TreeBuilder (text).build();

        if (document == nullptr || ! hasSaneBinaryAttributes (*document))
            return {};

        return document;
    }

    juce::String decodeUtf8 (const char* bytes, size_t numBytes)
    {
        const auto text = decodeUtf8Bytes (bytes, numBytes);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    int nestingDepth (const juce::XmlElement& element)
    {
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

        if (! containsTextElement (element))
            return juce::ValueTree::fromXml (element);

        juce::XmlElement withoutText (element);
        removeTextElements (withoutText);
        return juce::ValueTree::fromXml (withoutText);
    }

    Decimal readDecimal (const juce::String& text)
    {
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

        if (mantissa.find_first_of ("0123456789") == std::string::npos)
            return {};

        Decimal result;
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

        const auto number = (negative ? "-" : "") + mantissa + "e" + std::to_string (exponent);
        double value = 0.0;
        const auto parsed = std::from_chars (number.data(), number.data() + number.size(), value);

        if (parsed.ec == std::errc::result_out_of_range)
            value = overflows (mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;

        result.value = negative && parsed.ec == std::errc::result_out_of_range ? -value : value;
        return result;
    }

    int readInteger (const juce::String& text)
    {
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
            auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());

            if (parameter == nullptr)
                continue;

            // The framework gives a parameter's element a "value" when it lacks one. Written back,
            // the element must still be within the reader's limit, so attributes that nothing reads
            // make room for it.
            if (! child.hasProperty (valueProperty))
            {
                for (auto i = child.getNumProperties() - 1;
                     i >= 0 && child.getNumProperties() >= maxAttributesPerElement; --i)
                    if (const auto name = child.getPropertyName (i); name != idProperty)
                        child.removeProperty (name, nullptr);
            }

            const auto* stored = child.getPropertyPointer (valueProperty);

            if (stored == nullptr)
                continue;

            Decimal reading;

            if (stored->isString())
                reading = readDecimal (stored->toString());
            else if (isNumber (*stored))
                reading.value = (double) *stored;
            else
                reading.safeForJuce = false;

            const auto& range = parameter->getNormalisableRange();
            const auto plain = std::isfinite (reading.value)
                                   ? juce::jlimit ((double) range.start, (double) range.end, reading.value)
                                   : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

            if (plain != reading.value || ! reading.safeForJuce)
                child.setProperty (valueProperty, (double) (float) plain, nullptr);
        }
    }
} // namespace StateXml
