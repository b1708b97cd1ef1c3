#pragma once

#include "processor/LiveMasterProcessor.h"

#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

// Helpers for the saved-state and profile tests: state blocks in the framework's binary form
// built by hand, and checks over every parameter.
namespace stateFixtures
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // A block in the framework's binary XML form around the given text: magic number, length
    // (the text's size unless given), the text and a zero byte.
    inline juce::MemoryBlock wrap (const std::string& text, std::optional<juce::uint32> length = {},
                                   juce::uint32 magic = binaryXmlMagic)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) length.value_or ((juce::uint32) text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // A parameter of a saved parameter tree: <PARAM id="..." value="..."/>.
    inline std::string parameterElement (const char* id, const std::string& value)
    {
        return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    inline juce::MemoryBlock stateOf (LiveMasterProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    inline void restore (LiveMasterProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline void restore (LiveMasterProcessor& processor, const std::string& xmlText)
    {
        restore (processor, wrap (xmlText));
    }

    // The XML text of a block as the writer produced it (between the header and the zero byte).
    inline std::string textOf (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9)
            return {};

        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    // A copy of the "PROFILE" element the saved state writes for a slot; nullptr when it writes none.
    inline std::unique_ptr<juce::XmlElement> savedProfile (LiveMasterProcessor& processor, int slot)
    {
        const auto block = stateOf (processor);
        const auto root = juce::parseXML (juce::String::fromUTF8 (textOf (block).c_str()));

        if (root == nullptr)
            return {};

        if (auto* profiles = root->getChildByName ("USER_PROFILES"))
            for (auto* profile : profiles->getChildWithTagNameIterator ("PROFILE"))
                if (profile->getIntAttribute ("slot") == slot)
                    return std::make_unique<juce::XmlElement> (*profile);

        return {};
    }

    using fixtures::raw;
    using fixtures::setPlain;

    // The plain value a parameter takes when it is set to the given plain value.
    inline float snapped (LiveMasterProcessor& processor, const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (plain));
    }

    // The plain value of a parameter in a saved state; NaN when it holds none.
    inline float savedValue (const juce::MemoryBlock& state, const juce::String& id)
    {
        const auto root = juce::parseXML (juce::String::fromUTF8 (textOf (state).c_str()));

        if (root != nullptr)
            if (const auto* tree = root->getChildByName (LiveMasterProcessor::parameterTreeType))
                for (const auto* parameter : tree->getChildIterator())
                    if (parameter->getStringAttribute ("id") == id)
                        return (float) parameter->getDoubleAttribute ("value");

        return std::numeric_limits<float>::quiet_NaN();
    }

    // The same, in the state the processor saves now.
    inline float savedValue (LiveMasterProcessor& processor, const juce::String& id)
    {
        return savedValue (stateOf (processor), id);
    }

    inline float defaultOf (LiveMasterProcessor& processor, const juce::String& id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    inline juce::StringArray parameterIds (LiveMasterProcessor& processor)
    {
        juce::StringArray ids;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ids.add (ranged->paramID);

        return ids;
    }

    inline ::testing::AssertionResult everyParameterIsFiniteAndInRange (LiveMasterProcessor& processor)
    {
        for (const auto& id : parameterIds (processor))
        {
            const auto value = raw (processor, id);
            const auto& range = processor.parameters.getParameter (id)->getNormalisableRange();

            if (! std::isfinite (value) || value < range.start || value > range.end)
                return ::testing::AssertionFailure() << id << " holds " << value;
        }

        return ::testing::AssertionSuccess();
    }

    // Learned statistics that do not survive a careless text form: none is a short decimal.
    inline LearnedHitProfiles awkwardProfiles()
    {
        LearnedHitProfiles profiles;
        profiles.transient = { 0.1f, 1.0f / 3.0f, 1e-7f };
        profiles.lowRatio = { 0.7f, 2.0f / 3.0f, 3.4e38f };
        profiles.highRatio = { 1.17549435e-38f, 0.3f, 123.456f };
        profiles.zcr = { 0.0123f, 0.999999f, 5e-6f };
        profiles.count = { 2, 9, 1 };
        return profiles;
    }

    inline ::testing::AssertionResult sameProfiles (const LearnedHitProfiles& a, const LearnedHitProfiles& b)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            if (a.count[i] != b.count[i])
                return ::testing::AssertionFailure() << "count " << i << ": " << a.count[i] << " vs " << b.count[i];

            const std::pair<float, float> values[] = { { a.transient[i], b.transient[i] },
                                                       { a.lowRatio[i], b.lowRatio[i] },
                                                       { a.highRatio[i], b.highRatio[i] },
                                                       { a.zcr[i], b.zcr[i] } };

            for (const auto& [x, y] : values)
                if (std::memcmp (&x, &y, sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << "class " << i + 1 << ": " << x << " vs " << y;
        }

        return ::testing::AssertionSuccess();
    }
} // namespace stateFixtures
