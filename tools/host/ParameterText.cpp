#include "ParameterText.h"

namespace
{
    bool isNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.+-eE") && trimmed.containsAnyOf ("0123456789");
    }

    juce::StringArray getStepTexts (const juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray texts;
        const auto steps = parameter.getNumSteps();

        for (int i = 0; i < steps; ++i)
            texts.add (parameter.getText ((float) i / (float) juce::jmax (1, steps - 1), 128));

        return texts;
    }
} // namespace

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& nameOrIndex)
{
    const auto& parameters = processor.getParameters();
    const auto key = nameOrIndex.trim();

    for (auto* parameter : parameters)
        if (parameter->getName (1024).equalsIgnoreCase (key))
            return parameter;

    if (key.isNotEmpty() && key.containsOnly ("0123456789"))
    {
        const auto index = key.getIntValue();

        if (juce::isPositiveAndBelow (index, parameters.size()))
            return parameters[index];
    }

    return nullptr;
}

juce::String getParameterIdText (const juce::AudioProcessorParameter& parameter)
{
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

    const auto key = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = findParameter (processor, key);

    if (parameter == nullptr)
        return "the plug-in has no parameter named or numbered \"" + key + "\"";

    result.parameter = parameter;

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

    if (! parameter->isDiscrete() && ! isNumber (value))
        return "\"" + key + "\" takes a number (or a normalised value with the suffix "
               + juce::String (normalisedSuffix) + ")";

    result.normalisedValue = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (value));

    // The plug-in's own conversion reads text it does not know as 0 without complaint (and matches
    // choice texts case-sensitively), so a discrete parameter's text must read back as itself, or
    // be one of its step texts in another case, or be a number.
    if (parameter->isDiscrete() && ! isNumber (value)
        && ! parameter->getText (result.normalisedValue, 128).equalsIgnoreCase (value))
    {
        const auto texts = getStepTexts (*parameter);
        const auto step = texts.indexOf (value, true);

        if (step < 0)
            return "\"" + key + "\" takes one of: " + texts.joinIntoString (", ");

        result.normalisedValue = (float) step / (float) juce::jmax (1, texts.size() - 1);
    }

    return {};
}

void applyAssignment (const ParameterAssignment& assignment)
{
    auto& parameter = *assignment.parameter;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (assignment.normalisedValue);
    parameter.endChangeGesture();
}
