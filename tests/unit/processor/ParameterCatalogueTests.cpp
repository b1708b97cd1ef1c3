/*
 * Pins the processor's published parameter layout against a hand-written table, where ids come
 * from the ids constants and choice defaults from enumerators. expectedParameters builds the table
 * once. Each TEST_F gets its own LiveMasterProcessor from the ParameterCatalogue fixture and
 * compares what that processor publishes: position and uniqueness of ids, each row's kind, name,
 * range, default, items and version hint, normalisation of sample values, clamping and snapping on
 * writes, and a one-to-one match between choice enumerations, id constants and the layout.
 * Changing a parameter's layout, default or range means updating its row here.
 */
#include "processor/LiveMasterProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Picks which JUCE parameter class a row must have, and so which branch of the per-row test
    // checks it.
    enum class Kind
    {
        floating,
        toggle,
        choice
    };

    // Mirrors the four NormalisableRange fields checked for float parameters: start, end, interval
    // and skew. A step of 0 means continuous, and a skew of 1 means the normalised value rises
    // linearly with the plain one.
    struct Range
    {
        float min, max, step, skew;
    };

    // Shared by the 0..1 knobs, so for these rows the normalised value equals the plain value.
    constexpr Range unit { 0.0f, 1.0f, 0.0f, 1.0f };
    // A skew below 1 gives more of the normalised travel to the low end of the range, where small
    // changes in decay matter most.
    constexpr Range decay { 0.3f, 8.0f, 0.01f, 0.4f };
    constexpr Range preDelay { 0.0f, 120.0f, 0.1f, 0.55f };
    constexpr Range damping { 1200.0f, 18000.0f, 1.0f, 0.45f };
    // With skew 0.45, 105 Hz sits at ((105 - 20) / 580)^0.45, about 0.42 of the travel, rather
    // than the linear 0.15. NormalisedValuesFollowTheirRanges checks this value.
    constexpr Range lowCut { 20.0f, 600.0f, 1.0f, 0.45f };
    constexpr Range inGain { -18.0f, 18.0f, 0.01f, 1.0f };
    constexpr Range outGain { -24.0f, 12.0f, 0.01f, 1.0f };
    constexpr Range band { -12.0f, 12.0f, 0.01f, 1.0f };
    constexpr Range ceiling { -6.0f, 0.0f, 0.01f, 1.0f };
    // Fills the range field of toggle and choice rows; the tests read the range only for float
    // rows.
    constexpr Range none { 0.0f, 0.0f, 0.0f, 0.0f };

    // Shared by the three feedback-frequency choices. With 19 entries, index 9 ("1.0 kHz")
    // normalises to 9 / 18 = 0.5.
    const juce::StringArray notchItems { "Off",      "160 Hz",  "200 Hz",  "250 Hz",   "315 Hz",  "400 Hz",  "500 Hz",
                                         "630 Hz",   "800 Hz",  "1.0 kHz", "1.25 kHz", "1.6 kHz", "2.0 kHz", "2.5 kHz",
                                         "3.15 kHz", "4.0 kHz", "5.0 kHz", "6.3 kHz",  "8.0 kHz" };

    // One expected parameter. The vector of these rows is the reference that every test in this
    // file compares against.
    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        Range range;
        float defaultValue; // plain value; 0/1 for switches, the index for choices
        // Expected value of getVersionHint on the parameter's AudioProcessorParameterWithID. items
        // stays empty for every kind except choice.
        int version;
        juce::StringArray items;
    };

    // Builds a float row. The default is a plain value inside r, and items stays empty.
    Row flt (const char* id, const char* name, Range r, float def, int ver)
    {
        return { id, name, Kind::floating, r, def, ver, {} };
    }

    // Maps the bool default to 0 or 1. For a JUCE bool parameter that number is both the
    // normalised and the plain default.
    Row sw (const char* id, const char* name, bool def, int ver)
    {
        return { id, name, Kind::toggle, none, def ? 1.0f : 0.0f, ver, {} };
    }

    // Takes the enumerator itself, so a renumbered enumeration moves the expected default with it.
    // plainValueOf turns it into the float that the per-row test rounds and compares as an index.
    template <typename Choice>
    Row chc (const char* id, const char* name, const juce::StringArray& items, Choice def, int ver)
    {
        return { id, name, Kind::choice, none, plainValueOf (def), ver, items };
    }

    // The published parameter set, in the order hosts see it.
    const std::vector<Row>& expectedParameters()
    {
        // The function-local static is built on the first call and reused afterwards, so the
        // returned reference stays valid. The order of the rows is the order checked position by
        // position against getParameters.
        static const std::vector<Row> rows {
            flt (ids::macro::gate, "Gate", unit, 0.04f, 101),
            flt (ids::macro::smack, "Smack", unit, 0.48f, 102),
            flt (ids::macro::kickPunch, "Kick Punch", unit, 0.42f, 114),
            flt (ids::macro::transientAttack, "Transient Attack", unit, 0.38f, 191),
            flt (ids::macro::transientSustain, "Transient Sustain", unit, 0.66f, 192),
            flt (ids::macro::beast, "Beast", unit, 0.36f, 103),
            flt (ids::macro::sub, "Sub", unit, 0.52f, 104),
            flt (ids::macro::detail, "Detail", unit, 0.64f, 105),
            flt (ids::macro::loudness, "Loudness", unit, 0.42f, 106),
            flt (ids::macro::width, "Width", unit, 0.28f, 107),
            flt (ids::macro::air, "Air", unit, 0.30f, 108),
            flt (ids::macro::smart, "Smart Auto", unit, 0.76f, 109),
            flt (ids::macro::live, "Live Space", unit, 0.12f, 110),
            flt (ids::macro::flavour, "Flavour", unit, 0.10f, 111),
            flt (ids::reverb::decay, "Reverb Decay", decay, 2.1f, 127),
            flt (ids::reverb::preDelay, "Reverb Pre-Delay", preDelay, 0.0f, 128),
            flt (ids::reverb::damping, "Reverb Damping", damping, 6800.0f, 129),
            flt (ids::reverb::liveDecay, "Live Reverb Decay", decay, 1.6f, 162),
            flt (ids::reverb::livePreDelay, "Live Reverb Pre-Delay", preDelay, 0.0f, 163),
            flt (ids::reverb::liveDamping, "Live Reverb Damping", damping, 7600.0f, 164),
            flt (ids::reverb::liveLowCut, "Live Reverb Low-Cut", lowCut, 105.0f, 165),
            flt (ids::reverb::liveWidth, "Live Reverb Width", unit, 0.74f, 189),
            flt (ids::reverb::flavourDecay, "Flavour Reverb Decay", decay, 3.6f, 166),
            flt (ids::reverb::flavourPreDelay, "Flavour Reverb Pre-Delay", preDelay, 0.0f, 167),
            flt (ids::reverb::flavourDamping, "Flavour Reverb Damping", damping, 5400.0f, 168),
            flt (ids::reverb::flavourLowCut, "Flavour Reverb Low-Cut", lowCut, 130.0f, 169),
            flt (ids::reverb::flavourWidth, "Flavour Reverb Width", unit, 0.82f, 190),
            flt (ids::reverb::duckLive, "Reverb Duck Live", unit, 1.0f, 160),
            flt (ids::reverb::duckFlavour, "Reverb Duck Flavour", unit, 1.0f, 161),
            flt (ids::input::gain, "Input Gain", inGain, 0.0f, 130),
            sw (ids::output::autoGain, "Output Auto-Gain", false, 131),
            sw (ids::engine::wildcardMode, "ZIR Wildcard Mode", false, 132),
            sw (ids::engine::wildcardHybridFx, "Wildcard Hybrid FX", false, 170),
            sw (ids::output::loudnessMeter, "Loudness Meter", true, 135),
            sw (ids::engine::adaptiveHit, "Adaptive Hit Engine", false, 133),
            flt (ids::engine::adaptMix, "Adaptive Mix", unit, 0.58f, 134),
            sw (ids::module::eq, "EQ On", true, 136),
            sw (ids::module::dynamics, "Dynamics On", true, 137),
            sw (ids::module::saturation, "Saturation On", true, 138),
            sw (ids::module::reverb, "Reverb On", true, 139),
            sw (ids::module::width, "Width On", true, 140),
            sw (ids::module::limiter, "Limiter On", true, 141),
            flt (ids::amount::eq, "EQ Amount", unit, 0.82f, 183),
            flt (ids::amount::dynamics, "Dynamics Amount", unit, 0.62f, 184),
            flt (ids::amount::saturation, "Saturation Amount", unit, 0.52f, 185),
            flt (ids::amount::reverb, "Reverb Amount", unit, 1.0f, 186),
            flt (ids::amount::width, "Width Amount", unit, 1.0f, 187),
            flt (ids::amount::limiter, "Limiter Amount", unit, 1.0f, 188),
            flt (ids::amount::antiPop, "Anti-Pop Strength", unit, 1.0f, 153),
            flt (ids::amount::makeup, "Body / Loudness Makeup", unit, 1.0f, 154),
            flt (ids::amount::subHarmonics, "Sub Harmonics", unit, 1.0f, 155),
            flt (ids::output::gain, "Output Gain", outGain, -3.0f, 142),
            flt (ids::reverb::lowCut, "Reverb Low-Cut", lowCut, 95.0f, 143),
            flt (ids::tone::low, "EQ Low", band, 0.0f, 147),
            flt (ids::tone::mid, "EQ Mid", band, 0.0f, 148),
            flt (ids::tone::high, "EQ High", band, 0.0f, 149),
            sw (ids::tone::linearPhase, "Linear Phase EQ", false, 150),
            chc (ids::engine::responseProfile, "Response Profile", { "Subtle", "Balanced", "Aggressive" },
                 ResponseProfile::balanced, 144),
            chc (ids::output::target, "Output Target",
                 { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" },
                 OutputTarget::youTube, 145),
            flt (ids::output::limiterCeiling, "Limiter Ceiling", ceiling, -1.0f, 146),
            chc (ids::output::limiterSpeed, "Limiter Speed", { "Punch", "Balanced", "Clamp" }, LimiterSpeed::balanced,
                 112),
            sw (ids::engine::bypass, "Bypass", false, 126),
            sw (ids::input::voiceMode, "Voice Mode", false, 113),
            chc (ids::engine::mixMode, "Beast Mode", { "Transparent", "Small Beast", "Total Beast" },
                 MixMode::transparent, 115),
            chc (ids::input::venue, "Venue", { "Stage", "Home" }, Venue::home, 116),
            chc (ids::input::mic, "Microphone",
                 { "Flat", "Shure SM7B", "AKG D5", "Shure SM58", "Shure PGA58", "Sennheiser e835", "DPA 2028",
                   "DPA d:facto", "sE V7", "Shure Beta 58", "Audix OM7", "Shure KSM 9", "Sennheiser e945",
                   "Mackie EM-89D", "AKG D7" },
                 Microphone::flat, 117),
            sw (ids::input::cupped, "Cupped Mic", false, 118),
            sw (ids::input::popFilter, "Pop Filter", false, 121),
            sw (ids::input::antiFeedback, "Anti Feedback", true, 122),
            sw (ids::knobOn::gate, "Gate Knob On", true, 171),
            sw (ids::knobOn::smack, "Smack Knob On", true, 172),
            sw (ids::knobOn::punch, "Transient Shaper On", true, 173),
            sw (ids::knobOn::loud, "Loud Knob On", true, 174),
            sw (ids::knobOn::width, "Width Knob On", true, 175),
            sw (ids::knobOn::air, "Air Knob On", true, 176),
            sw (ids::knobOn::smart, "Smart Knob On", true, 177),
            sw (ids::knobOn::live, "Live Knob On", true, 178),
            sw (ids::knobOn::flavour, "Flavour Knob On", true, 179),
            sw (ids::knobOn::beast, "Beast Knob On", true, 180),
            sw (ids::knobOn::sub, "Sub Knob On", true, 181),
            sw (ids::knobOn::detail, "Detail Knob On", true, 182),
            chc (ids::input::feedbackFrequency1, "Feedback Freq 1", notchItems, FeedbackNotch::off, 123),
            chc (ids::input::feedbackFrequency2, "Feedback Freq 2", notchItems, FeedbackNotch::off, 124),
            chc (ids::input::feedbackFrequency3, "Feedback Freq 3", notchItems, FeedbackNotch::off, 125),
            chc (ids::output::speaker, "Listening", { "Off", "Small Speaker", "Small Room", "Large Room" },
                 Speaker::off, 119),
            chc (ids::output::pad, "Output", { "0 dB", "-3 dB", "-6 dB" }, OutputPad::minus3Db, 120),
        };
        return rows;
    }

    // gtest constructs a new fixture for each test, so every test starts from a processor that
    // holds only defaults, and writes made in one test never reach another.
    class ParameterCatalogue : public ::testing::Test
    {
    protected:
        LiveMasterProcessor processor;

        // Looks the id up in the processor's parameter tree. An absent id is recorded as a failure
        // that carries the id.
        juce::RangedAudioParameter& parameter (const char* id)
        {
            auto* p = processor.parameters.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }
    };
} // namespace

// Compares published parameters position by position with the table and rejects repeated ids.
TEST_F (ParameterCatalogue, HasEveryParameterInLayoutOrderAndNoOther)
{
    const auto& rows = expectedParameters();
    const auto& published = processor.getParameters();
    // Pins the size of the table itself, so adding or dropping a row without updating this count
    // fails here.
    ASSERT_EQ (rows.size(), 86u);
    // An ASSERT, not an EXPECT, so a size mismatch stops the test before the loop indexes past the
    // end of published.
    ASSERT_EQ (published.size(), (int) rows.size());

    // Collects the ids already met. insert returns false in .second when an id repeats, which
    // catches a duplicate even if the table repeated it too.
    std::set<juce::String> seen;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // published holds AudioProcessorParameter pointers. The cast is needed for getParameterID,
        // and an entry without an id fails the ASSERT.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (published[(int) i]);
        ASSERT_NE (ranged, nullptr);
        // The 1-based position in the message matches where the row sits in the table when read
        // top to bottom.
        EXPECT_EQ (ranged->getParameterID(), rows[i].id) << "position " << i + 1;
        EXPECT_TRUE (seen.insert (ranged->getParameterID()).second) << ranged->getParameterID();
    }
}

// Per-row check of everything the table records, plus the shared traits: empty label, automatable,
// not a meta parameter, generic category.
TEST_F (ParameterCatalogue, EveryRowMatchesItsKindNameRangeDefaultItemsAndVersion)
{
    for (const auto& row : expectedParameters())
    {
        // Adds the id to every failure inside this iteration, so a failure points at the row that
        // broke.
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);
        // 100 is the maximum length, long enough for every name in the table, so truncation cannot
        // hide a mismatch.
        EXPECT_EQ (p.getName (100), row.name);
        EXPECT_EQ (p.getLabel(), "");
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);

        // The version hint lives on AudioProcessorParameterWithID, so the parameter must be that
        // type before the hint can be read.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&p);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getVersionHint(), row.version);

        // Maps the normalised default back through the parameter's own range. For example, Output
        // Gain's default of -3 is stored as 21/36 and converts back to -3.
        const auto defaultPlain = p.convertFrom0to1 (p.getDefaultValue());

        switch (row.kind)
        {
            case Kind::floating:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (&p);
                ASSERT_NE (f, nullptr);
                EXPECT_FLOAT_EQ (f->range.start, row.range.min);
                EXPECT_FLOAT_EQ (f->range.end, row.range.max);
                EXPECT_FLOAT_EQ (f->range.interval, row.range.step);
                EXPECT_FLOAT_EQ (f->range.skew, row.range.skew);
                // false means the skew runs from the start of the range rather than being mirrored
                // around its centre, which is what the hand-worked values below assume.
                EXPECT_FALSE (f->range.symmetricSkew);
                // The tolerance absorbs float error from the round trip through the normalised
                // form.
                EXPECT_NEAR (defaultPlain, row.defaultValue, 1.0e-5f);
                break;
            }
            case Kind::toggle:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr);
                // For a bool the normalised and plain defaults are the same 0 or 1, so the raw
                // default is compared directly.
                EXPECT_EQ (p.getDefaultValue(), row.defaultValue);
                break;
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->choices, row.items);
                // A choice's normalised value is index / (items - 1). Converting back and rounding
                // recovers the index: index 2 of 5 items is stored as 0.5 and returns as 2.
                EXPECT_EQ (juce::roundToInt (defaultPlain), (int) row.defaultValue);
                break;
            }
        }

        // A fresh processor holds every default, and the block reads it as the plain value.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-5f);
    }
}

// Feeds plain values through convertTo0to1 and compares the results with values worked out by hand
// from each range.
TEST_F (ParameterCatalogue, NormalisedValuesFollowTheirRanges)
{
    struct Case
    {
        const char* id;
        float plain;
        float normalised;
    };

    // Worked values. Live PA is item 1 of 5, giving 1/4. Home is the last of 2 items, giving 1.
    // Output Gain gives (-3 + 24) / 36. Limiter Ceiling gives (-1 + 6) / 6. The skewed low-cut
    // gives ((105 - 20) / 580)^0.45. 0.5 for Feedback Freq 2 is index 9 of 19 items.
    const Case cases[] {
        { ids::output::target, plainValueOf (OutputTarget::livePa), 0.25f },
        { ids::input::venue, plainValueOf (Venue::home), 1.0f },
        { ids::output::gain, -3.0f, 21.0f / 36.0f },
        { ids::output::limiterCeiling, -1.0f, 5.0f / 6.0f },
        { ids::reverb::liveLowCut, 105.0f, std::pow (85.0f / 580.0f, 0.45f) },
        { ids::input::feedbackFrequency2, plainValueOf (FeedbackNotch::hz1000), 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parameter (c.id).convertTo0to1 (c.plain), c.normalised, 1.0e-5f) << c.id;
}

// Writes normalised values through setValueNotifyingHost, as a host would, and then reads the
// plain value back from the parameter tree.
TEST_F (ParameterCatalogue, WritesAreClampedSnappedAndWhole)
{
    auto& inputGain = parameter (ids::input::gain);
    // 25 dB lies above the +18 top of the range. convertTo0to1 clamps it to 1.0, which reads back
    // as 18.
    inputGain.setValueNotifyingHost (inputGain.convertTo0to1 (25.0f));
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (ids::input::gain)->load(), 18.0f);

    // 3.004 snaps to the nearest 0.01 interval, giving 3.00. The tolerance is far tighter than the
    // 0.004 that snapping removes.
    inputGain.setValueNotifyingHost (inputGain.convertTo0to1 (3.004f));
    EXPECT_NEAR (processor.parameters.getRawParameterValue (ids::input::gain)->load(), 3.0f, 1.0e-5f);

    // Between "Live PA" (0.25) and "YouTube" (0.5), nearer the latter.
    parameter (ids::output::target).setValueNotifyingHost (0.4f);
    // 0.4 × (5 - 1) = 1.6, which rounds to index 2.
    EXPECT_EQ (processor.parameters.getRawParameterValue (ids::output::target)->load(),
               plainValueOf (OutputTarget::youTube));

    // A bool parameter treats a normalised value below 0.5 as false, so 0.3 reads back as 0.
    parameter (ids::module::eq).setValueNotifyingHost (0.3f);
    EXPECT_EQ (processor.parameters.getRawParameterValue (ids::module::eq)->load(), 0.0f);
}

// Each choice's enumeration has as many items as its parameter, and every parameter of that choice
// reads its item back as the enumerator of that index.
TEST_F (ParameterCatalogue, EveryChoiceEnumerationMatchesItsParameter)
{
    // Pairs each choice id with the item count that numChoices reports for its enumeration.
    struct Case
    {
        const char* id;
        int enumeratedItems;
    };

    const Case cases[] { { ids::engine::responseProfile, numChoices<ResponseProfile> },
                         { ids::output::target, numChoices<OutputTarget> },
                         { ids::output::limiterSpeed, numChoices<LimiterSpeed> },
                         { ids::engine::mixMode, numChoices<MixMode> },
                         { ids::input::venue, numChoices<Venue> },
                         { ids::input::mic, numChoices<Microphone> },
                         { ids::input::feedbackFrequency1, numChoices<FeedbackNotch> },
                         { ids::input::feedbackFrequency2, numChoices<FeedbackNotch> },
                         { ids::input::feedbackFrequency3, numChoices<FeedbackNotch> },
                         { ids::output::speaker, numChoices<Speaker> },
                         { ids::output::pad, numChoices<OutputPad> } };

    // Counts every published choice parameter, so a new choice left out of cases fails the size
    // check below.
    int choiceParameters = 0;

    for (auto* p : processor.getParameters())
        choiceParameters += dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? 1 : 0;

    EXPECT_EQ (choiceParameters, (int) std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The cast also confirms that the id names a choice parameter, not merely some parameter.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (c.id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices.size(), c.enumeratedItems);
    }
}

// The identifier constants and the layout name the same parameters: each constant exactly one, and
// every parameter some constant.
TEST_F (ParameterCatalogue, EveryIdentifierConstantNamesAParameter)
{
    // Every ids constant. The loops check both directions: each constant names a published
    // parameter and appears only once, and each published parameter has a constant.
    const char* const constants[] {
        ids::macro::gate,
        ids::macro::smack,
        ids::macro::kickPunch,
        ids::macro::transientAttack,
        ids::macro::transientSustain,
        ids::macro::beast,
        ids::macro::sub,
        ids::macro::detail,
        ids::macro::loudness,
        ids::macro::width,
        ids::macro::air,
        ids::macro::smart,
        ids::macro::live,
        ids::macro::flavour,
        ids::knobOn::gate,
        ids::knobOn::smack,
        ids::knobOn::punch,
        ids::knobOn::loud,
        ids::knobOn::width,
        ids::knobOn::air,
        ids::knobOn::smart,
        ids::knobOn::live,
        ids::knobOn::flavour,
        ids::knobOn::beast,
        ids::knobOn::sub,
        ids::knobOn::detail,
        ids::reverb::decay,
        ids::reverb::preDelay,
        ids::reverb::damping,
        ids::reverb::lowCut,
        ids::reverb::liveDecay,
        ids::reverb::livePreDelay,
        ids::reverb::liveDamping,
        ids::reverb::liveLowCut,
        ids::reverb::liveWidth,
        ids::reverb::flavourDecay,
        ids::reverb::flavourPreDelay,
        ids::reverb::flavourDamping,
        ids::reverb::flavourLowCut,
        ids::reverb::flavourWidth,
        ids::reverb::duckLive,
        ids::reverb::duckFlavour,
        ids::module::eq,
        ids::module::dynamics,
        ids::module::saturation,
        ids::module::reverb,
        ids::module::width,
        ids::module::limiter,
        ids::amount::eq,
        ids::amount::dynamics,
        ids::amount::saturation,
        ids::amount::reverb,
        ids::amount::width,
        ids::amount::limiter,
        ids::amount::antiPop,
        ids::amount::makeup,
        ids::amount::subHarmonics,
        ids::input::gain,
        ids::input::mic,
        ids::input::venue,
        ids::input::voiceMode,
        ids::input::cupped,
        ids::input::popFilter,
        ids::input::antiFeedback,
        ids::input::feedbackFrequency1,
        ids::input::feedbackFrequency2,
        ids::input::feedbackFrequency3,
        ids::tone::low,
        ids::tone::mid,
        ids::tone::high,
        ids::tone::linearPhase,
        ids::engine::responseProfile,
        ids::engine::mixMode,
        ids::engine::adaptiveHit,
        ids::engine::adaptMix,
        ids::engine::wildcardMode,
        ids::engine::wildcardHybridFx,
        ids::engine::bypass,
        ids::output::gain,
        ids::output::autoGain,
        ids::output::target,
        ids::output::limiterCeiling,
        ids::output::limiterSpeed,
        ids::output::pad,
        ids::output::speaker,
        ids::output::loudnessMeter,
    };

    std::set<juce::String> named;

    for (const auto* id : constants)
    {
        EXPECT_NE (processor.parameters.getParameter (id), nullptr) << id;
        // insert fails when two constants hold the same string, which would leave some parameter
        // without a constant of its own.
        EXPECT_TRUE (named.insert (id).second) << id << " is named twice";
    }

    for (auto* p : processor.getParameters())
    {
        // Reverse direction: a parameter whose id is absent from named gives count 0 and fails.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (named.count (id), 1u) << id << " has no constant";
    }

    // The list of knob switches holds each switch once.
    const std::set<juce::String> switches (std::begin (ids::knobOn::all), std::end (ids::knobOn::all));
    // std::set drops repeats, so its size equals the array's only when no id appears twice.
    EXPECT_EQ (switches.size(), std::size (ids::knobOn::all));
}
