#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading a saved-state block that the host hands back. The block may come from a damaged project
// or from another program, so nothing in it is trusted: whatever it holds must neither crash nor
// hang the host, and every parameter must end inside its range.
namespace StateXml
{
    // Deepest element nesting accepted in a state document (the root counts as 1). The plug-in
    // writes 5 levels (root, profiles, profile, parameter tree, parameter). ValueTree::fromXml and
    // the XmlElement destructor recurse once per level, so a deeper document is refused while it
    // is read rather than allowed to exhaust the stack later.
    constexpr int maxNestingDepth = 64;

    // Most attributes accepted on one element; the plug-in writes at most 6. Every attribute that
    // JUCE writes into an element searches the ones before it, so an element with a vast number of
    // them would make writing the state back take quadratic time.
    constexpr int maxAttributesPerElement = 64;

    // Unwraps the framework's binary XML form (magic number, little-endian length, UTF-8 text) as
    // juce::AudioProcessor::getXmlFromBinary does and reads the text with expat into an element
    // tree shaped as JUCE's own parser shapes it. Returns nullptr for a text that is not
    // well-formed XML, that nests deeper than maxNestingDepth, gives an element more than
    // maxAttributesPerElement attributes, holds a DOCTYPE (no entity of a document is ever
    // declared, expanded or fetched) or text after a processing instruction inside an element,
    // and for a document with a "base64:" attribute whose stated size is negative or larger than
    // its own text: converting it to a value tree would allocate that size.
    std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, int sizeInBytes);

    // The text of UTF-8 bytes up to the first zero byte. A byte that does not begin a well-formed
    // sequence becomes U+FFFD, and so does a character that an XML document cannot hold (a
    // control character other than tab and the line ends, U+FFFE, U+FFFF).
    juce::String decodeUtf8 (const char* bytes, size_t numBytes);

    // The depth of an element's tree of elements (an element without children has depth 1).
    int nestingDepth (const juce::XmlElement& element);

    // Tag comparison without regard to case, as juce::XmlElement::hasTagName does it.
    bool hasTag (const juce::XmlElement& element, juce::StringRef tag);

    // juce::ValueTree::fromXml, except that text elements (which a value tree cannot hold) are left
    // out instead of tripping the framework's assertion. A text element itself gives an invalid tree.
    juce::ValueTree toValueTree (const juce::XmlElement& element);

    // A number read from the start of a text, as JUCE's own readers find it: leading white space,
    // a sign, then digits; a text without a number reads 0.
    struct Decimal
    {
        double value = 0.0;

        // False when the text's exponent is long enough to overflow JUCE's own reader, which then
        // must not be handed the text.
        bool safeForJuce = true;
    };

    Decimal readDecimal (const juce::String& text);

    // Like juce::String::getIntValue, but saturating at the int range instead of wrapping.
    int readInteger (const juce::String& text);

    // The same readings for a value-tree property: numbers as they are, anything else as text.
    double readDecimal (const juce::var& value);
    int readInteger (const juce::var& value);

    // Makes a parameter tree from a saved state safe to hand to the parameter tree's replaceState:
    // for every child whose "id" names a parameter, a "value" that is not a finite number becomes
    // the parameter's default and one outside the parameter's range is clamped into it. Values
    // inside the range stay exactly as stored, so a restored state is written back unchanged. A
    // parameter's child without a "value" loses attributes other than "id" until the framework's
    // added "value" keeps it within maxAttributesPerElement.
    void sanitiseParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);
} // namespace StateXml
