/*
 * Checks the processor's published parameter layout against a hand-written table keyed by literal
 * id strings, with choice defaults given as plain indices. Each TEST_F gets its own
 * LiveMasterProcessor from the ParameterSet fixture. The tests compare position and uniqueness of
 * ids, each row's kind, name, range, default, items and version hint, normalisation of sample
 * values, and how writes are clamped, snapped and rounded. Because the ids are spelled out rather
 * than taken from constants, changing a stored id string fails here even if every constant changes
 * with it.
 */
#include "processor/LiveMasterProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Selects the JUCE parameter class a row must be and which branch of the per-row switch checks
    // it.
    enum class Kind
    {
        floating,
        toggle,
        choice
    };

    // The start, end, interval and skew compared against each float parameter's NormalisableRange.
    // Step 0 is continuous; skew 1 is linear.
    struct Range
    {
        float min, max, step, skew;
    };

    // For these 0..1 knobs the normalised and plain values coincide.
    constexpr Range unit { 0.0f, 1.0f, 0.0f, 1.0f };
    constexpr Range decay { 0.3f, 8.0f, 0.01f, 0.4f };
    constexpr Range preDelay { 0.0f, 120.0f, 0.1f, 0.55f };
    constexpr Range damping { 1200.0f, 18000.0f, 1.0f, 0.45f };
    // Skew 0.45 puts 105 Hz near 0.42 of the normalised travel instead of the linear 85/580.
    constexpr Range lowCut { 20.0f, 600.0f, 1.0f, 0.45f };
    constexpr Range inGain { -18.0f, 18.0f, 0.01f, 1.0f };
    constexpr Range outGain { -24.0f, 12.0f, 0.01f, 1.0f };
    constexpr Range band { -12.0f, 12.0f, 0.01f, 1.0f };
    constexpr Range ceiling { -6.0f, 0.0f, 0.01f, 1.0f };
    // Placeholder range for toggle and choice rows, where no range is compared.
    constexpr Range none { 0.0f, 0.0f, 0.0f, 0.0f };

    // Shared by the three feedback-frequency choices. Index 9 of these 19 items normalises to 0.5.
    const juce::StringArray notchItems { "Off", "160 Hz", "200 Hz", "250 Hz", "315 Hz", "400 Hz", "500 Hz",
                                         "630 Hz", "800 Hz", "1.0 kHz", "1.25 kHz", "1.6 kHz", "2.0 kHz",
                                         "2.5 kHz", "3.15 kHz", "4.0 kHz", "5.0 kHz", "6.3 kHz", "8.0 kHz" };

    // One expected parameter, compared field by field in the per-row test.
    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        Range range;
        float defaultValue; // plain value; 0/1 for switches, the index for choices
        // Expected version hint. items is filled only for choices and compared against the
        // parameter's choices.
        int version;
        juce::StringArray items;
    };

    // Float row with a plain default inside r.
    Row flt (const char* id, const char* name, Range r, float def, int ver) { return { id, name, Kind::floating, r, def, ver, {} }; }
    // The 0/1 default serves as both the normalised and the plain value of a bool parameter.
    Row sw (const char* id, const char* name, bool def, int ver) { return { id, name, Kind::toggle, none, def ? 1.0f : 0.0f, ver, {} }; }
    // The default is an index into items, stored as float and later compared after rounding.
    Row chc (const char* id, const char* name, juce::StringArray items, int def, int ver) { return { id, name, Kind::choice, none, (float) def, ver, items }; }

    // The published parameter set, in the order hosts see it.
    const std::vector<Row>& expectedParameters()
    {
        // Built once on the first call. The order of the rows is the order hosts receive from
        // getParameters.
        static const std::vector<Row> rows {
            flt ("gate", "Gate", unit, 0.04f, 101),
            flt ("smack", "Smack", unit, 0.48f, 102),
            flt ("kickpunch", "Kick Punch", unit, 0.42f, 114),
            flt ("transientattack", "Transient Attack", unit, 0.38f, 191),
            flt ("transientsustain", "Transient Sustain", unit, 0.66f, 192),
            flt ("beast", "Beast", unit, 0.36f, 103),
            flt ("sub", "Sub", unit, 0.52f, 104),
            flt ("detail", "Detail", unit, 0.64f, 105),
            flt ("loudness", "Loudness", unit, 0.42f, 106),
            flt ("width", "Width", unit, 0.28f, 107),
            flt ("air", "Air", unit, 0.30f, 108),
            flt ("smart", "Smart Auto", unit, 0.76f, 109),
            flt ("live", "Live Space", unit, 0.12f, 110),
            flt ("flavour", "Flavour", unit, 0.10f, 111),
            flt ("revdecay", "Reverb Decay", decay, 2.1f, 127),
            flt ("revpredelay", "Reverb Pre-Delay", preDelay, 0.0f, 128),
            flt ("revdamping", "Reverb Damping", damping, 6800.0f, 129),
            flt ("revlivedecay", "Live Reverb Decay", decay, 1.6f, 162),
            flt ("revlivepredelay", "Live Reverb Pre-Delay", preDelay, 0.0f, 163),
            flt ("revlivedamping", "Live Reverb Damping", damping, 7600.0f, 164),
            flt ("revlivelowcut", "Live Reverb Low-Cut", lowCut, 105.0f, 165),
            flt ("revlivewidth", "Live Reverb Width", unit, 0.74f, 189),
            flt ("revflavourdecay", "Flavour Reverb Decay", decay, 3.6f, 166),
            flt ("revflavourpredelay", "Flavour Reverb Pre-Delay", preDelay, 0.0f, 167),
            flt ("revflavourdamping", "Flavour Reverb Damping", damping, 5400.0f, 168),
            flt ("revflavourlowcut", "Flavour Reverb Low-Cut", lowCut, 130.0f, 169),
            flt ("revflavourwidth", "Flavour Reverb Width", unit, 0.82f, 190),
            flt ("revducklive", "Reverb Duck Live", unit, 1.0f, 160),
            flt ("revduckflavour", "Reverb Duck Flavour", unit, 1.0f, 161),
            flt ("inputgain", "Input Gain", inGain, 0.0f, 130),
            sw ("autogain", "Output Auto-Gain", false, 131),
            sw ("wildcardmode", "ZIR Wildcard Mode", false, 132),
            sw ("wildcardhybridfx", "Wildcard Hybrid FX", false, 170),
            sw ("loudnessmeter", "Loudness Meter", true, 135),
            sw ("adaptivehit", "Adaptive Hit Engine", false, 133),
            flt ("adaptmix", "Adaptive Mix", unit, 0.58f, 134),
            sw ("eqon", "EQ On", true, 136),
            sw ("dynamicson", "Dynamics On", true, 137),
            sw ("saturationon", "Saturation On", true, 138),
            sw ("reverbon", "Reverb On", true, 139),
            sw ("widthon", "Width On", true, 140),
            sw ("limiteron", "Limiter On", true, 141),
            flt ("eqpct", "EQ Amount", unit, 0.82f, 183),
            flt ("dynpct", "Dynamics Amount", unit, 0.62f, 184),
            flt ("satpct", "Saturation Amount", unit, 0.52f, 185),
            flt ("revpct", "Reverb Amount", unit, 1.0f, 186),
            flt ("widpct", "Width Amount", unit, 1.0f, 187),
            flt ("limpct", "Limiter Amount", unit, 1.0f, 188),
            flt ("antipoppct", "Anti-Pop Strength", unit, 1.0f, 153),
            flt ("makeuppct", "Body / Loudness Makeup", unit, 1.0f, 154),
            flt ("subharmpct", "Sub Harmonics", unit, 1.0f, 155),
            flt ("outputgain", "Output Gain", outGain, -3.0f, 142),
            flt ("revlowcut", "Reverb Low-Cut", lowCut, 95.0f, 143),
            flt ("eqlow", "EQ Low", band, 0.0f, 147),
            flt ("eqmid", "EQ Mid", band, 0.0f, 148),
            flt ("eqhigh", "EQ High", band, 0.0f, 149),
            sw ("lineareq", "Linear Phase EQ", false, 150),
            chc ("responseprofile", "Response Profile", { "Subtle", "Balanced", "Aggressive" }, 1, 144),
            chc ("outputtarget", "Output Target",
                 { "Custom", "Live PA", "YouTube -14 LUFS", "Streaming Safe", "Broadcast -23 LUFS" }, 2, 145),
            flt ("limiterceiling", "Limiter Ceiling", ceiling, -1.0f, 146),
            chc ("lookahead", "Limiter Speed", { "Punch", "Balanced", "Clamp" }, 1, 112),
            sw ("bypass", "Bypass", false, 126),
            sw ("voicemode", "Voice Mode", false, 113),
            chc ("mixmode", "Beast Mode", { "Transparent", "Small Beast", "Total Beast" }, 0, 115),
            chc ("venue", "Venue", { "Stage", "Home" }, 1, 116),
            chc ("mic", "Microphone",
                 { "Flat", "Shure SM7B", "AKG D5", "Shure SM58", "Shure PGA58", "Sennheiser e835", "DPA 2028",
                   "DPA d:facto", "sE V7", "Shure Beta 58", "Audix OM7", "Shure KSM 9", "Sennheiser e945",
                   "Mackie EM-89D", "AKG D7" },
                 0, 117),
            sw ("cupped", "Cupped Mic", false, 118),
            sw ("popfilter", "Pop Filter", false, 121),
            sw ("antifeedback", "Anti Feedback", true, 122),
            sw ("gateknobon", "Gate Knob On", true, 171),
            sw ("smackknobon", "Smack Knob On", true, 172),
            sw ("punchknobon", "Transient Shaper On", true, 173),
            sw ("loudknobon", "Loud Knob On", true, 174),
            sw ("widthknobon", "Width Knob On", true, 175),
            sw ("airknobon", "Air Knob On", true, 176),
            sw ("smartknobon", "Smart Knob On", true, 177),
            sw ("liveknobon", "Live Knob On", true, 178),
            sw ("flavourknobon", "Flavour Knob On", true, 179),
            sw ("beastknobon", "Beast Knob On", true, 180),
            sw ("subknobon", "Sub Knob On", true, 181),
            sw ("detailknobon", "Detail Knob On", true, 182),
            chc ("fbfreq1", "Feedback Freq 1", notchItems, 0, 123),
            chc ("fbfreq2", "Feedback Freq 2", notchItems, 0, 124),
            chc ("fbfreq3", "Feedback Freq 3", notchItems, 0, 125),
            chc ("speaker", "Listening", { "Off", "Small Speaker", "Small Room", "Large Room" }, 0, 119),
            chc ("output", "Output", { "0 dB", "-3 dB", "-6 dB" }, 1, 120),
        };
        return rows;
    }

    // A new fixture, and so a new processor at defaults, for each test.
    class ParameterSet : public ::testing::Test
    {
    protected:
        LiveMasterProcessor processor;

        // Looks up an id in the parameter tree and records a failure that carries the id when it
        // is missing.
        juce::RangedAudioParameter& parameter (const char* id)
        {
            auto* p = processor.parameters.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }
    };
} // namespace

TEST_F (ParameterSet, HasEveryParameterInLayoutOrderAndNoOther)
{
    const auto& rows = expectedParameters();
    const auto& published = processor.getParameters();
    // Pins the table at 86 rows. The next ASSERT then stops the test before the loop can index
    // past published.
    ASSERT_EQ (rows.size(), 86u);
    ASSERT_EQ (published.size(), (int) rows.size());

    std::set<juce::String> seen;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The cast is needed to read the id. An entry without one fails the ASSERT.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (published[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), rows[i].id) << "position " << i + 1;
        // A false .second from insert means the id was already seen at an earlier position.
        EXPECT_TRUE (seen.insert (ranged->getParameterID()).second) << ranged->getParameterID();
    }
}

// Compares each row's name, version hint and kind-specific details, plus the traits all rows
// share.
TEST_F (ParameterSet, EveryRowMatchesItsKindNameRangeDefaultItemsAndVersion)
{
    for (const auto& row : expectedParameters())
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);
        // 100 exceeds every name length here, so no truncation can mask a difference.
        EXPECT_EQ (p.getName (100), row.name);
        EXPECT_EQ (p.getLabel(), "");
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&p);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getVersionHint(), row.version);

        // Converts the normalised default back to plain through the parameter's own range. For
        // example, Limiter Ceiling's -1 is stored as 5/6 and returns as -1.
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
                EXPECT_FALSE (f->range.symmetricSkew);
                EXPECT_NEAR (defaultPlain, row.defaultValue, 1.0e-5f);
                break;
            }
            case Kind::toggle:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr);
                // For bools the normalised default is already the 0 or 1 in the row.
                EXPECT_EQ (p.getDefaultValue(), row.defaultValue);
                break;
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->choices, row.items);
                // A choice's normalised default is index / (items - 1). Rounding after converting
                // back recovers the index, so "outputtarget" stores 0.5 and returns 2.
                EXPECT_EQ (juce::roundToInt (defaultPlain), (int) row.defaultValue);
                break;
            }
        }

        // A fresh processor holds every default, and the block reads it as the plain value.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-5f);
    }
}

// Plain values and the normalised values hand-derived from each range.
TEST_F (ParameterSet, NormalisedValuesFollowTheirRanges)
{
    struct Case
    {
        const char* id;
        float plain;
        float normalised;
    };

    // "outputtarget" 1 of 4 steps gives 0.25. "venue" 1 of 1 gives 1. Output gain (-3 + 24) / 36.
    // Ceiling (-1 + 6) / 6. The skewed low-cut ((105 - 20) / 580)^0.45. "fbfreq2" 9 / 18 gives
    // 0.5.
    const Case cases[] {
        { "outputtarget", 1.0f, 0.25f },
        { "venue", 1.0f, 1.0f },
        { "outputgain", -3.0f, 21.0f / 36.0f },
        { "limiterceiling", -1.0f, 5.0f / 6.0f },
        { "revlivelowcut", 105.0f, std::pow (85.0f / 580.0f, 0.45f) },
        { "fbfreq2", 9.0f, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parameter (c.id).convertTo0to1 (c.plain), c.normalised, 1.0e-5f) << c.id;
}

// Host-style normalised writes, read back as plain values from the tree.
TEST_F (ParameterSet, WritesAreClampedSnappedAndWhole)
{
    auto& inputGain = parameter ("inputgain");
    // 25 lies above the +18 maximum, so the write clamps to the top of the range.
    inputGain.setValueNotifyingHost (inputGain.convertTo0to1 (25.0f));
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("inputgain")->load(), 18.0f);

    // The 0.01 interval snaps 3.004 to 3.00.
    inputGain.setValueNotifyingHost (inputGain.convertTo0to1 (3.004f));
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("inputgain")->load(), 3.0f, 1.0e-5f);

    // Between "Live PA" (0.25) and "YouTube" (0.5), nearer the latter.
    parameter ("outputtarget").setValueNotifyingHost (0.4f);
    // 0.4 × 4 = 1.6, which rounds to index 2.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("outputtarget")->load(), 2.0f);

    // Below 0.5 a bool parameter reads as false, so 0.3 stores 0.
    parameter ("eqon").setValueNotifyingHost (0.3f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("eqon")->load(), 0.0f);
}
