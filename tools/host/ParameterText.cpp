/*
 * Reads and checks "Name=value" parameter assignments against a hosted processor's parameters, and
 * formats numbers and parameter descriptions for messages. findParameters matches a key by name,
 * ignoring case, and only when no name matches, by index. parseAssignment uses it and then turns
 * the value into a normalised one: directly for a value with the normalised suffix, otherwise
 * through the parameter's own getValueForText. It then compares the result with the parameter's
 * range or reads it back as text, catching input that the plug-in would clamp or read as 0 without
 * complaint. An empty returned string means success with the result filled in; applyAssignment
 * then sets the value inside a change gesture.
 */
#include "ParameterText.h"

namespace
{
    bool isNumber (const juce::String& text)
    {
        return parseNumber (text.trim(), true).has_value();
    }

    // A continuous parameter's range as its own texts at 0 and 1 give it, when both are numbers, with
    // how far a value may pass an end and still round to it as the parameter shows it.
    struct TextRange
    {
        double low, high, tolerance;
    };

    std::optional<TextRange> getTextRange (const juce::AudioProcessorParameter& parameter)
    {
        // The texts at normalised 0 and 1, at most 128 characters each, are the only source of the
        // range.
        const auto lowText = parameter.getText (0.0f, 128).trim(), highText = parameter.getText (1.0f, 128).trim();
        const auto low = parseNumber (lowText, true), high = parseNumber (highText, true);

        if (! low.has_value() || ! high.has_value())
            return std::nullopt;

        // Counts the digits after the point, e.g. "12.50" gives 2 and "3" gives 0.
        const auto decimals = [] (const juce::String& text)
        { return text.containsChar ('.') ? text.length() - 1 - text.indexOfChar ('.') : 0; };
        // The text with fewer decimals sets the tolerance, e.g. "-60.0" and "0" give 0.5, and
        // "0.00" and "1.0" give 0.05.
        const auto tolerance = 0.5 * std::pow (10.0, -juce::jmin (decimals (lowText), decimals (highText)));
        // Taking the min and max keeps low below high even when a parameter's text falls as its
        // normalised value rises.
        return TextRange { juce::jmin (*low, *high), juce::jmax (*low, *high), tolerance };
    }

    juce::String listParameters (juce::AudioProcessor& processor,
                                 const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        juce::StringArray descriptions;

        for (auto* parameter : parameters)
            descriptions.add (describeParameter (processor, *parameter));

        return descriptions.joinIntoString (", ");
    }

    // The parameters whose names share a word with the key, or all of them when none does, so that
    // a misspelt or half-remembered name is answered with what it may have meant.
    juce::Array<juce::AudioProcessorParameter*> findNearNames (juce::AudioProcessor& processor, const juce::String& key)
    {
        juce::StringArray words;
        // The key is split on spaces, hyphens and underscores, in lower case, so "Out_Gain" gives
        // "out" and "gain".
        words.addTokens (key.toLowerCase(), " -_", {});
        words.removeEmptyStrings();

        juce::Array<juce::AudioProcessorParameter*> near;

        for (auto* parameter : processor.getParameters())
        {
            const auto name = parameter->getName (1024).toLowerCase();

            for (const auto& word : words)
                if (word.length() > 1 && name.contains (word))
                {
                    near.add (parameter);
                    break;
                }
        }

        if (near.isEmpty())
            near.addArray (processor.getParameters());

        return near;
    }

    juce::StringArray getStepTexts (const juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray texts;
        const auto steps = parameter.getNumSteps();

        // Step i maps to i / (steps - 1), e.g. 3 steps give 0, 0.5 and 1; the jmax keeps a single
        // step at 0 instead of dividing by zero.
        for (int i = 0; i < steps; ++i)
            texts.add (parameter.getText ((float) i / (float) juce::jmax (1, steps - 1), 128));

        return texts;
    }
} // namespace

bool isDecimal (const juce::String& text)
{
    // Accepts digits with at most one point and at least one digit, so "1." and ".5" pass, while
    // "", "." and any sign fail.
    return text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789")
           && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

std::optional<double> parseNumber (const juce::String& text, bool allowExponent)
{
    // Only the first e or E splits the text, e.g. "1.5e-3" gives the mantissa "1.5" and the
    // exponent "-3".
    const auto exponentAt = allowExponent ? text.indexOfAnyOf ("eE") : -1;
    const auto mantissa = exponentAt < 0 ? text : text.substring (0, exponentAt);
    // One leading sign is allowed on the mantissa; isDecimal would reject it.
    const auto unsignedMantissa =
        mantissa.startsWithChar ('-') || mantissa.startsWithChar ('+') ? mantissa.substring (1) : mantissa;

    if (! isDecimal (unsignedMantissa))
        return std::nullopt;

    if (exponentAt >= 0)
    {
        auto exponent = text.substring (exponentAt + 1);

        if (exponent.startsWithChar ('-') || exponent.startsWithChar ('+'))
            exponent = exponent.substring (1);

        // The exponent needs at least one digit after an optional sign, so "1e" and "1e+" are
        // rejected.
        if (exponent.isEmpty() || ! exponent.containsOnly ("0123456789"))
            return std::nullopt;
    }

    // The whole text is converted only after its shape has been checked, and any result that is
    // not finite is rejected.
    const auto value = text.getDoubleValue();

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String formatNumber (double value)
{
    // Three decimals, then trailing zeros and the point are trimmed: 2.5 gives "2.5", 3.0 gives
    // "3", and -0.0001 gives "-0.000", then "-0", which becomes "0".
    auto text = juce::String (value, 3);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}

juce::Array<juce::AudioProcessorParameter*> findParameters (juce::AudioProcessor& processor,
                                                            const juce::String& nameOrIndex)
{
    const auto& parameters = processor.getParameters();
    const auto key = nameOrIndex.trim();
    juce::Array<juce::AudioProcessorParameter*> found;

    for (auto* parameter : parameters)
        if (parameter->getName (1024).equalsIgnoreCase (key))
            found.add (parameter);

    // An index is tried only when no name matched, so a parameter named "3" wins over index 3;
    // negative numbers are never taken as indices.
    if (found.isEmpty() && key.isNotEmpty() && key.containsOnly ("0123456789"))
    {
        const auto index = key.getIntValue();

        if (juce::isPositiveAndBelow (index, parameters.size()))
            found.add (parameters[index]);
    }

    return found;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& nameOrIndex)
{
    const auto found = findParameters (processor, nameOrIndex);
    // Returns nullptr both when nothing matches and when a name matches several parameters.
    return found.size() == 1 ? found.getFirst() : nullptr;
}

juce::String describeParameter (juce::AudioProcessor& processor, const juce::AudioProcessorParameter& parameter)
{
    const auto isHostBypass = &parameter == processor.getBypassParameter();
    return juce::String (parameter.getParameterIndex()) + " \"" + parameter.getName (1024) + "\""
           + (isHostBypass ? " (the host's bypass)" : "");
}

juce::String getParameterIdText (const juce::AudioProcessorParameter& parameter)
{
    // Only hosted parameters carry an ID; any other parameter gives an empty string.
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return {};
}

juce::String describeValue (const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto text = parameter.getText (normalisedValue, 128);
    const auto label = parameter.getLabel();
    return label.isEmpty() ? text : text + " " + label;
}

juce::String parseAssignment (juce::AudioProcessor& processor, const juce::String& text, ParameterAssignment& result)
{
    if (! text.containsChar ('='))
        return "\"" + text + "\" is not of the form Name=value";

    // The split is at the first '=', so the value itself may contain '='.
    const auto key = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    const auto found = findParameters (processor, key);

    if (found.isEmpty())
        return "the plug-in has no parameter named or numbered \"" + key
               + "\"; the candidates (index \"name\"): " + listParameters (processor, findNearNames (processor, key));

    if (found.size() > 1)
        return "\"" + key + "\" names " + juce::String (found.size())
               + " parameters: " + listParameters (processor, found) + "; name one by its index, e.g. \""
               + juce::String (found.getFirst()->getParameterIndex()) + "=" + value + "\"";

    auto* parameter = found.getFirst();
    // The parameter is set before the value is checked, so result.parameter may be set even when
    // an error is returned.
    result.parameter = parameter;

    // The suffix is matched ignoring case; the value then skips the plug-in's conversion, and both
    // 0 and 1 are allowed.
    if (value.endsWithIgnoreCase (normalisedSuffix))
    {
        const auto number = value.dropLastCharacters ((int) strlen (normalisedSuffix));

        if (! isNumber (number))
            return "\"" + value + "\" is not a normalised number";

        const auto normalised = number.getFloatValue();

        if (normalised < 0.0f || normalised > 1.0f)
            return "a normalised value lies between 0 and 1, \"" + value + "\" does not";

        result.normalisedValue = normalised;
        return {};
    }

    if (value.isEmpty())
        return "no value given for \"" + key + "\"";

    // A continuous parameter accepts only numbers, so the range check below always has a parsed
    // number.
    if (! parameter->isDiscrete() && ! isNumber (value))
        return "\"" + key + "\" takes a number (or a normalised value with the suffix "
               + juce::String (normalisedSuffix) + ")";

    // The plug-in's conversion result is clamped to 0 to 1 whatever it returns.
    result.normalisedValue = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (value));

    if (! parameter->isDiscrete())
    {
        // The plug-in's conversion clamps a number outside the range to its end without a word.
        const auto range = getTextRange (*parameter);
        const auto number = parseNumber (value, true);

        // For example, the texts "0.0" and "10.0" give a range of 0 to 10 with a tolerance of
        // 0.05: "10.04" passes, "10.1" is rejected, and the message suggests 5.
        if (range.has_value() && (*number < range->low - range->tolerance || *number > range->high + range->tolerance))
            return "\"" + key + "\" takes " + formatNumber (range->low) + " to " + formatNumber (range->high)
                   + ", e.g. \"" + key + "=" + formatNumber (0.5 * (range->low + range->high)) + "\"; \"" + value
                   + "\" lies outside that range";

        return {};
    }

    // The plug-in's own conversion reads text it does not know as 0 without complaint (and matches
    // choice texts case-sensitively), so a discrete parameter's text must read back as itself, or
    // be one of its step texts in another case. A number must read back as the same number, or be
    // 0 or 1 for a switch (off and on).
    const auto readBack = parameter->getText (result.normalisedValue, 128);

    // The reading is accepted when the plug-in shows it back as the same text, ignoring case.
    if (readBack.equalsIgnoreCase (value))
        return {};

    if (isNumber (value))
    {
        // Numbers are compared by value, so "2" passes when the plug-in shows "2.0".
        if (isNumber (readBack) && juce::approximatelyEqual (readBack.getDoubleValue(), value.getDoubleValue()))
            return {};

        // A switch: the plug-in itself reads "1" as on. A choice of two items does not, and a number
        // is none of its texts.
        const auto isSwitch = parameter->getNumSteps() == 2 && parameter->getValueForText ("1") > 0.5f;

        if (isSwitch && (value == "0" || value == "1"))
        {
            result.normalisedValue = value.getFloatValue();
            return {};
        }
    }

    const auto texts = getStepTexts (*parameter);
    // The step texts are searched ignoring case, which accepts choice texts that the plug-in would
    // only match with the exact case.
    const auto step = texts.indexOf (value, true);

    if (step < 0)
        return "\"" + key + "\" takes one of: " + texts.joinIntoString (", ") + "; \"" + value + "\" is none of them";

    // This uses the same mapping as getStepTexts, e.g. step 1 of 3 texts gives 0.5.
    result.normalisedValue = (float) step / (float) juce::jmax (1, texts.size() - 1);
    return {};
}

void applyAssignment (const ParameterAssignment& assignment)
{
    auto& parameter = *assignment.parameter;
    // The begin and end gesture calls bracket the change so that the host sees one complete edit.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (assignment.normalisedValue);
    parameter.endChangeGesture();
}
