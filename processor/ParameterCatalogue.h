#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// Every parameter identifier, once, grouped as the chain and the window use them. Nothing else in
// the code spells an identifier.
namespace ids
{
    // The eleven macro knobs, the transient pair and "Kick Punch".
    namespace macro
    {
        inline constexpr const char* gate = "gate";
        inline constexpr const char* smack = "smack";
        inline constexpr const char* kickPunch = "kickpunch";
        inline constexpr const char* transientAttack = "transientattack";
        inline constexpr const char* transientSustain = "transientsustain";
        inline constexpr const char* beast = "beast";
        inline constexpr const char* sub = "sub";
        inline constexpr const char* detail = "detail";
        inline constexpr const char* loudness = "loudness";
        inline constexpr const char* width = "width";
        inline constexpr const char* air = "air";
        inline constexpr const char* smart = "smart";
        inline constexpr const char* live = "live";
        inline constexpr const char* flavour = "flavour";
    } // namespace macro

    // The on switch of each macro knob; "punchknobon" switches the transient pair.
    namespace knobOn
    {
        inline constexpr const char* gate = "gateknobon";
        inline constexpr const char* smack = "smackknobon";
        inline constexpr const char* punch = "punchknobon";
        inline constexpr const char* loud = "loudknobon";
        inline constexpr const char* width = "widthknobon";
        inline constexpr const char* air = "airknobon";
        inline constexpr const char* smart = "smartknobon";
        inline constexpr const char* live = "liveknobon";
        inline constexpr const char* flavour = "flavourknobon";
        inline constexpr const char* beast = "beastknobon";
        inline constexpr const char* sub = "subknobon";
        inline constexpr const char* detail = "detailknobon";

        inline constexpr const char* all[] { gate,  smack, punch,   loud,  width, air,
                                             smart, live,  flavour, beast, sub,   detail };
    } // namespace knobOn

    // The global reverb controls and those of the "Live Space" and "Flavour" reverbs.
    namespace reverb
    {
        inline constexpr const char* decay = "revdecay";
        inline constexpr const char* preDelay = "revpredelay";
        inline constexpr const char* damping = "revdamping";
        inline constexpr const char* lowCut = "revlowcut";
        inline constexpr const char* liveDecay = "revlivedecay";
        inline constexpr const char* livePreDelay = "revlivepredelay";
        inline constexpr const char* liveDamping = "revlivedamping";
        inline constexpr const char* liveLowCut = "revlivelowcut";
        inline constexpr const char* liveWidth = "revlivewidth";
        inline constexpr const char* flavourDecay = "revflavourdecay";
        inline constexpr const char* flavourPreDelay = "revflavourpredelay";
        inline constexpr const char* flavourDamping = "revflavourdamping";
        inline constexpr const char* flavourLowCut = "revflavourlowcut";
        inline constexpr const char* flavourWidth = "revflavourwidth";
        inline constexpr const char* duckLive = "revducklive";
        inline constexpr const char* duckFlavour = "revduckflavour";
    } // namespace reverb

    // The six module switches.
    namespace module
    {
        inline constexpr const char* eq = "eqon";
        inline constexpr const char* dynamics = "dynamicson";
        inline constexpr const char* saturation = "saturationon";
        inline constexpr const char* reverb = "reverbon";
        inline constexpr const char* width = "widthon";
        inline constexpr const char* limiter = "limiteron";
    } // namespace module

    // How much of each blended stage is heard.
    namespace amount
    {
        inline constexpr const char* eq = "eqpct";
        inline constexpr const char* dynamics = "dynpct";
        inline constexpr const char* saturation = "satpct";
        inline constexpr const char* reverb = "revpct";
        inline constexpr const char* width = "widpct";
        inline constexpr const char* limiter = "limpct";
        inline constexpr const char* antiPop = "antipoppct";
        inline constexpr const char* makeup = "makeuppct";
        inline constexpr const char* subHarmonics = "subharmpct";
    } // namespace amount

    // The microphone and the front of the chain.
    namespace input
    {
        inline constexpr const char* gain = "inputgain";
        inline constexpr const char* mic = "mic";
        inline constexpr const char* venue = "venue";
        inline constexpr const char* voiceMode = "voicemode";
        inline constexpr const char* cupped = "cupped";
        inline constexpr const char* popFilter = "popfilter";
        inline constexpr const char* antiFeedback = "antifeedback";
        inline constexpr const char* feedbackFrequency1 = "fbfreq1";
        inline constexpr const char* feedbackFrequency2 = "fbfreq2";
        inline constexpr const char* feedbackFrequency3 = "fbfreq3";
    } // namespace input

    // The tone equaliser.
    namespace tone
    {
        inline constexpr const char* low = "eqlow";
        inline constexpr const char* mid = "eqmid";
        inline constexpr const char* high = "eqhigh";
        inline constexpr const char* linearPhase = "lineareq";
    } // namespace tone

    // Character of the whole chain, and the engines that steer it.
    namespace engine
    {
        inline constexpr const char* responseProfile = "responseprofile";
        inline constexpr const char* mixMode = "mixmode";
        inline constexpr const char* adaptiveHit = "adaptivehit";
        inline constexpr const char* adaptMix = "adaptmix";
        inline constexpr const char* wildcardMode = "wildcardmode";
        inline constexpr const char* wildcardHybridFx = "wildcardhybridfx";
        inline constexpr const char* bypass = "bypass";
    } // namespace engine

    // The end of the chain: level, target, ceiling, listening and meter.
    namespace output
    {
        inline constexpr const char* gain = "outputgain";
        inline constexpr const char* autoGain = "autogain";
        inline constexpr const char* target = "outputtarget";
        inline constexpr const char* limiterCeiling = "limiterceiling";
        // The identifier says "lookahead"; the parameter is the limiter's speed ("Limiter Speed").
        inline constexpr const char* limiterSpeed = "lookahead";
        inline constexpr const char* pad = "output";
        inline constexpr const char* speaker = "speaker";
        inline constexpr const char* loudnessMeter = "loudnessmeter";
    } // namespace output
} // namespace ids

// The choice parameters, item by item in the order of their lists.
enum class ResponseProfile
{
    subtle,
    balanced,
    aggressive
};

enum class OutputTarget
{
    custom,
    livePa,
    youTube,
    streamingSafe,
    broadcast
};

enum class LimiterSpeed
{
    punch,
    balanced,
    clamp
};

// "mixmode", shown as "Beast Mode".
enum class MixMode
{
    transparent,
    smallBeast,
    totalBeast
};

enum class Venue
{
    stage,
    home
};

enum class Microphone
{
    flat,
    shureSm7b,
    akgD5,
    shureSm58,
    shurePga58,
    sennheiserE835,
    dpa2028,
    dpaDFacto,
    seV7,
    shureBeta58,
    audixOm7,
    shureKsm9,
    sennheiserE945,
    mackieEm89d,
    akgD7
};

// A feedback notch: off, or one of eighteen third-octave frequencies from 160 Hz to 8 kHz.
enum class FeedbackNotch
{
    off,
    hz160,
    hz200,
    hz250,
    hz315,
    hz400,
    hz500,
    hz630,
    hz800,
    hz1000,
    hz1250,
    hz1600,
    hz2000,
    hz2500,
    hz3150,
    hz4000,
    hz5000,
    hz6300,
    hz8000
};

// "speaker", shown as "Listening".
enum class Speaker
{
    off,
    smallSpeaker,
    smallRoom,
    largeRoom
};

// "output": the pad after the output gain.
enum class OutputPad
{
    zeroDb,
    minus3Db,
    minus6Db
};

template <typename Choice>
constexpr int numChoices = 0;

template <>
inline constexpr int numChoices<ResponseProfile> = 3;
template <>
inline constexpr int numChoices<OutputTarget> = 5;
template <>
inline constexpr int numChoices<LimiterSpeed> = 3;
template <>
inline constexpr int numChoices<MixMode> = 3;
template <>
inline constexpr int numChoices<Venue> = 2;
template <>
inline constexpr int numChoices<Microphone> = 15;
template <>
inline constexpr int numChoices<FeedbackNotch> = 19;
template <>
inline constexpr int numChoices<Speaker> = 4;
template <>
inline constexpr int numChoices<OutputPad> = 3;

// The item index of a choice, for tables laid out in item order.
template <typename Choice>
constexpr int toIndex (Choice choice) noexcept
{
    return static_cast<int> (choice);
}

// A choice parameter's plain value for one of its items.
template <typename Choice>
constexpr float plainValueOf (Choice choice) noexcept
{
    return (float) toIndex (choice);
}

// A choice's raw value as an index: rounded, negatives to 0, limited to maxIndex.
int choiceIndexFromRaw (float rawValue, int maxIndex) noexcept;

// The current index of a choice parameter, limited to maxIndex; 0 when the tree has no choice
// parameter of that identifier or the index is negative.
int getChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, int maxIndex);

// The 86 parameters in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// A parameter's raw value as the chain reads it. The block driver captures every value once per
// block, after the bypass test and the calibration step, so that every stage of one block sees the
// same settings even while another thread moves them.
class CapturedValue;

// Where references are made from: the tree, and the list of every reference made, which the
// capture walks.
struct ParameterSource
{
    juce::AudioProcessorValueTreeState& tree;
    std::vector<CapturedValue*>& captured;
};

class CapturedValue
{
public:
    CapturedValue (const ParameterSource& source, const char* parameterID);
    CapturedValue (const CapturedValue&) = delete;
    CapturedValue& operator= (const CapturedValue&) = delete;

    void capture() noexcept { value = raw->load(); }

    bool readsFrom (const std::atomic<float>* source) const noexcept { return raw == source; }

    // Takes the intended value in place of a captured one that was only a passing step away from it.
    void settle (float passing, float intended) noexcept
    {
        if (value == passing)
            value = intended;
    }

protected:
    std::atomic<float>* raw;
    float value = 0.0f;
};

// A float parameter in its plain units.
class FloatRef : public CapturedValue
{
public:
    using CapturedValue::CapturedValue;
    float get() const noexcept { return value; }
};

// A switch: on above 0.5.
class SwitchRef : public CapturedValue
{
public:
    using CapturedValue::CapturedValue;
    bool get() const noexcept { return value > 0.5f; }

    // The value now rather than the captured one, for the test that comes before the capture.
    bool getNow() const noexcept { return raw->load() > 0.5f; }

    // Answers with this value instead of the captured one until the next capture: the block driver
    // keeps a switch where the chain still runs it while a change of it fades.
    void hold (bool on) noexcept { value = on ? 1.0f : 0.0f; }
};

// A choice, its raw value rounded and limited to its items.
template <typename Choice>
class ChoiceRef : public CapturedValue
{
public:
    using CapturedValue::CapturedValue;
    Choice get() const noexcept { return static_cast<Choice> (choiceIndexFromRaw (value, numChoices<Choice> - 1)); }

    // Answers with this item instead of the captured one until the next capture, as SwitchRef::hold.
    void hold (Choice choice) noexcept { value = (float) toIndex (choice); }
};

// Typed references to every parameter the chain reads, grouped as the identifiers are. Built once
// with the parameter tree; the references stay valid as long as the tree.
class ParameterRefs
{
public:
    explicit ParameterRefs (juce::AudioProcessorValueTreeState& tree);

    // Takes the current raw value of every parameter below; get() answers with it until the next call.
    void capture() noexcept;

    // The reference that reads this raw value, or null when none does.
    CapturedValue* find (const std::atomic<float>* raw) const noexcept;

    struct Macros
    {
        FloatRef gate, smack, transientAttack, transientSustain, beast, sub, detail, loudness, width, air, smart, live,
            flavour;
    };

    struct KnobSwitches
    {
        SwitchRef gate, smack, punch, loud, width, air, smart, live, flavour, beast, sub, detail;
    };

    struct Reverb
    {
        FloatRef decay, damping, lowCut;
        FloatRef liveDecay, liveDamping, liveLowCut, liveWidth;
        FloatRef flavourDecay, flavourDamping, flavourLowCut, flavourWidth;
        FloatRef duckLive, duckFlavour;
    };

    struct Modules
    {
        SwitchRef eq, dynamics, saturation, reverb, width, limiter;
    };

    struct Amounts
    {
        FloatRef eq, dynamics, saturation, reverb, width, limiter, antiPop, makeup, subHarmonics;
    };

    struct Input
    {
        FloatRef gainDb;
        ChoiceRef<Microphone> mic;
        ChoiceRef<Venue> venue;
        SwitchRef voiceMode, cupped, popFilter;
        ChoiceRef<FeedbackNotch> feedbackNotch1, feedbackNotch2, feedbackNotch3;
    };

    struct Tone
    {
        FloatRef lowDb, midDb, highDb;
        SwitchRef linearPhase;
    };

    struct Engine
    {
        ChoiceRef<ResponseProfile> responseProfile;
        ChoiceRef<MixMode> mixMode;
        SwitchRef adaptiveHit;
        FloatRef adaptMix;
        SwitchRef wildcardMode, wildcardHybridFx;
        SwitchRef bypass;
    };

    struct Output
    {
        FloatRef gainDb;
        SwitchRef autoGain;
        ChoiceRef<OutputTarget> target;
        FloatRef limiterCeilingDb;
        ChoiceRef<LimiterSpeed> limiterSpeed;
        ChoiceRef<OutputPad> pad;
        ChoiceRef<Speaker> speaker;
    };

private:
    std::vector<CapturedValue*> captured;
    ParameterSource source;

public:
    Macros macro;
    KnobSwitches knobOn;
    Reverb reverb;
    Modules module;
    Amounts amount;
    Input input;
    Tone tone;
    Engine engine;
    Output output;

    JUCE_DECLARE_NON_COPYABLE (ParameterRefs)
};
