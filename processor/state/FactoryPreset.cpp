/*
 * Puts every parameter into a fixed state. resetToDefaults sets each ranged parameter to its own
 * default, and apply runs that reset and then writes the 55 values of the built-in table over it.
 * The table holds plain values in each parameter's own range, so each one is converted to 0..1
 * before it is set, while the reset uses defaults already in that range. Every write goes through
 * setValueNotifyingHost, so the host is told of each change.
 */
#include "processor/state/FactoryPreset.h"

#include "processor/ParameterCatalogue.h"

#include <algorithm>
#include <iterator>

namespace
{
    // One table entry; plainValue is in the parameter's own range, such as -3 for a gain or a
    // choice index through plainValueOf, and is not normalised.
    struct PresetValue
    {
        const char* parameterID;
        float plainValue;
    };

    // The built-in preset, set in this order after a reset to defaults; switches as 0 or 1.
    constexpr PresetValue factoryPreset[] = {
        { ids::macro::gate, 0.045f },
        { ids::macro::smack, 0.46f },
        { ids::macro::kickPunch, 0.58f },
        { ids::macro::transientAttack, 0.6f },
        { ids::macro::transientSustain, 0.47f },
        { ids::macro::beast, 0.24f },
        { ids::macro::sub, 0.43f },
        { ids::macro::detail, 0.62f },
        { ids::macro::loudness, 0.32f },
        { ids::macro::width, 0.22f },
        { ids::macro::air, 0.23f },
        { ids::macro::smart, 0.74f },
        { ids::macro::live, 0.035f },
        { ids::macro::flavour, 0.02f },
        { ids::input::gain, -3.0f },
        { ids::amount::eq, 0.88f },
        { ids::amount::dynamics, 0.66f },
        { ids::amount::saturation, 0.26f },
        { ids::amount::reverb, 0.12f },
        { ids::amount::width, 0.55f },
        { ids::amount::limiter, 1.0f },
        { ids::amount::antiPop, 0.78f },
        { ids::amount::makeup, 0.55f },
        { ids::amount::subHarmonics, 0.16f },
        { ids::tone::low, -1.4f },
        { ids::tone::mid, 1.5f },
        { ids::tone::high, 0.25f },
        { ids::output::gain, -3.0f },
        { ids::output::limiterCeiling, -1.0f },
        { ids::output::limiterSpeed, plainValueOf (LimiterSpeed::balanced) },
        { ids::output::target, plainValueOf (OutputTarget::livePa) },
        { ids::engine::responseProfile, plainValueOf (ResponseProfile::balanced) },
        { ids::output::autoGain, 0.0f },
        { ids::engine::adaptiveHit, 1.0f },
        { ids::engine::adaptMix, 0.42f },
        { ids::tone::linearPhase, 0.0f },
        { ids::engine::mixMode, plainValueOf (MixMode::transparent) },
        { ids::input::venue, plainValueOf (Venue::stage) },
        { ids::input::mic, plainValueOf (Microphone::flat) },
        { ids::input::popFilter, 1.0f },
        { ids::input::antiFeedback, 1.0f },
        { ids::output::speaker, plainValueOf (Speaker::off) },
        { ids::output::pad, plainValueOf (OutputPad::minus3Db) },
        { ids::reverb::liveDecay, 1.05f },
        { ids::reverb::livePreDelay, 0.0f },
        { ids::reverb::liveDamping, 9000.0f },
        { ids::reverb::liveLowCut, 190.0f },
        { ids::reverb::liveWidth, 0.52f },
        { ids::reverb::flavourDecay, 1.9f },
        { ids::reverb::flavourPreDelay, 0.0f },
        { ids::reverb::flavourDamping, 6200.0f },
        { ids::reverb::flavourLowCut, 230.0f },
        { ids::reverb::flavourWidth, 0.6f },
        { ids::reverb::duckLive, 1.0f },
        { ids::reverb::duckFlavour, 1.0f },
    };

    // Adding or removing an entry means this count must change as well.
    static_assert (std::size (factoryPreset) == 55);

    // The twelve knob-on switches, which the reset takes after the notches, the listening choice
    // and the output pad that follow them in the layout.
    bool isKnobSwitch (const juce::String& parameterID)
    {
        // A linear search over the switch IDs, run for every parameter in both passes of the
        // reset.
        return std::any_of (std::begin (ids::knobOn::all), std::end (ids::knobOn::all),
                            [&] (const char* knobSwitch) { return parameterID == knobSwitch; });
    }

    void setValueNotifyingHost (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                                float plainValue)
    {
        // An ID with no parameter is skipped silently, so a table entry with a wrong ID has no
        // effect.
        if (auto* parameter = parameters.getParameter (parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
} // namespace

namespace FactoryPreset
{
    void resetToDefaults (juce::AudioProcessorValueTreeState& parameters)
    {
        // The first pass sets every ranged parameter that is not a knob switch, and the second
        // sets only the switches, so the switches always land last whatever their place in the
        // list; parameters that are not ranged are left as they are.
        for (const auto knobSwitchPass : { false, true })
            for (auto* parameter : parameters.processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    if (isKnobSwitch (ranged->paramID) == knobSwitchPass)
                        ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }

    void apply (juce::AudioProcessorValueTreeState& parameters)
    {
        // The reset comes first so that parameters missing from the table end at their defaults
        // instead of keeping earlier values.
        resetToDefaults (parameters);

        // Table order is the write order, so a later entry for the same ID would overwrite an
        // earlier one.
        for (const auto& entry : factoryPreset)
            setValueNotifyingHost (parameters, entry.parameterID, entry.plainValue);
    }
} // namespace FactoryPreset
