#include "processor/LiveMasterProcessor.h"

#include "processor/CalibrationAnalysis.h"
#include "processor/MeasurementPort.h"

namespace
{
    std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& tree, const char* parameterID)
    {
        auto* value = tree.getRawParameterValue (parameterID);
        jassert (value != nullptr);
        return value;
    }

    constexpr float stageLoudness = 0.09f;
    constexpr float homeLoudness = 0.28f;
} // namespace

ParameterAtomics::ParameterAtomics (juce::AudioProcessorValueTreeState& tree)
    : gateKnobOn (rawValue (tree, "gateknobon"))
    , smackKnobOn (rawValue (tree, "smackknobon"))
    , punchKnobOn (rawValue (tree, "punchknobon"))
    , loudKnobOn (rawValue (tree, "loudknobon"))
    , widthKnobOn (rawValue (tree, "widthknobon"))
    , airKnobOn (rawValue (tree, "airknobon"))
    , smartKnobOn (rawValue (tree, "smartknobon"))
    , liveKnobOn (rawValue (tree, "liveknobon"))
    , flavourKnobOn (rawValue (tree, "flavourknobon"))
    , beastKnobOn (rawValue (tree, "beastknobon"))
    , subKnobOn (rawValue (tree, "subknobon"))
    , detailKnobOn (rawValue (tree, "detailknobon"))
    , gate (rawValue (tree, "gate"))
    , smack (rawValue (tree, "smack"))
    , transientAttack (rawValue (tree, "transientattack"))
    , transientSustain (rawValue (tree, "transientsustain"))
    , beast (rawValue (tree, "beast"))
    , sub (rawValue (tree, "sub"))
    , detail (rawValue (tree, "detail"))
    , loudness (rawValue (tree, "loudness"))
    , width (rawValue (tree, "width"))
    , air (rawValue (tree, "air"))
    , smart (rawValue (tree, "smart"))
    , live (rawValue (tree, "live"))
    , flavour (rawValue (tree, "flavour"))
    , revDecay (rawValue (tree, "revdecay"))
    , revDamping (rawValue (tree, "revdamping"))
    , revLowCut (rawValue (tree, "revlowcut"))
    , revLiveDecay (rawValue (tree, "revlivedecay"))
    , revLiveDamping (rawValue (tree, "revlivedamping"))
    , revLiveLowCut (rawValue (tree, "revlivelowcut"))
    , revLiveWidth (rawValue (tree, "revlivewidth"))
    , revFlavourDecay (rawValue (tree, "revflavourdecay"))
    , revFlavourDamping (rawValue (tree, "revflavourdamping"))
    , revFlavourLowCut (rawValue (tree, "revflavourlowcut"))
    , revFlavourWidth (rawValue (tree, "revflavourwidth"))
    , revDuckLive (rawValue (tree, "revducklive"))
    , revDuckFlavour (rawValue (tree, "revduckflavour"))
    , inputGain (rawValue (tree, "inputgain"))
    , eqPct (rawValue (tree, "eqpct"))
    , dynPct (rawValue (tree, "dynpct"))
    , satPct (rawValue (tree, "satpct"))
    , revPct (rawValue (tree, "revpct"))
    , widPct (rawValue (tree, "widpct"))
    , limPct (rawValue (tree, "limpct"))
    , antiPopPct (rawValue (tree, "antipoppct"))
    , makeupPct (rawValue (tree, "makeuppct"))
    , subHarmPct (rawValue (tree, "subharmpct"))
    , autoGain (rawValue (tree, "autogain"))
    , wildcardMode (rawValue (tree, "wildcardmode"))
    , wildcardHybridFx (rawValue (tree, "wildcardhybridfx"))
    , adaptiveHit (rawValue (tree, "adaptivehit"))
    , adaptMix (rawValue (tree, "adaptmix"))
    , eqOn (rawValue (tree, "eqon"))
    , linearEq (rawValue (tree, "lineareq"))
    , dynamicsOn (rawValue (tree, "dynamicson"))
    , saturationOn (rawValue (tree, "saturationon"))
    , reverbOn (rawValue (tree, "reverbon"))
    , widthOn (rawValue (tree, "widthon"))
    , limiterOn (rawValue (tree, "limiteron"))
    , outputGain (rawValue (tree, "outputgain"))
    , eqLow (rawValue (tree, "eqlow"))
    , eqMid (rawValue (tree, "eqmid"))
    , eqHigh (rawValue (tree, "eqhigh"))
    , limiterCeiling (rawValue (tree, "limiterceiling"))
    , lookahead (rawValue (tree, "lookahead"))
    , voiceMode (rawValue (tree, "voicemode"))
    , mixMode (rawValue (tree, "mixmode"))
    , venue (rawValue (tree, "venue"))
    , mic (rawValue (tree, "mic"))
    , cupped (rawValue (tree, "cupped"))
    , popFilter (rawValue (tree, "popfilter"))
    , fbFreq1 (rawValue (tree, "fbfreq1"))
    , fbFreq2 (rawValue (tree, "fbfreq2"))
    , fbFreq3 (rawValue (tree, "fbfreq3"))
    , responseProfile (rawValue (tree, "responseprofile"))
    , outputTarget (rawValue (tree, "outputtarget"))
    , output (rawValue (tree, "output"))
    , speaker (rawValue (tree, "speaker"))
    , bypass (rawValue (tree, "bypass"))
{
}

DeferredHostNotification::DeferredHostNotification (juce::AudioProcessorParameter* parameterToEcho)
    : parameter (parameterToEcho)
{
    constexpr int pollsPerSecond = 20;
    startTimerHz (pollsPerSecond);
}

DeferredHostNotification::~DeferredHostNotification() { stopTimer(); }

void DeferredHostNotification::timerCallback()
{
    if (pending.exchange (false) && parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->getValue());
}

LiveMasterProcessor::LiveMasterProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("PARAMS"), createParameterLayout())
    , params (parameters)
    , loudnessEcho (parameters.getParameter ("loudness"))
    , measurementWrites (parameters, measurement::writtenParameterIDs, measurement::numWrittenParameters)
    , measurementPort (std::make_unique<MeasurementPort> (*this))
{
    voiceFilters = std::make_unique<VoiceFilterBank>();
    liveReverb = std::make_unique<FdnReverb>();
    flavourReverb = std::make_unique<FdnReverb>();
    multibandDynamics = std::make_unique<MultibandDynamics>();
    loudnessMeter = std::make_unique<LoudnessMeter>();
    adaptiveHitEngine = std::make_unique<AdaptiveHitEngine>();
    linearPhaseEq = std::make_unique<LinearPhaseEq>();

    // The designs' storage is sized here once: every block rewrites their values in place, so the
    // audio thread never allocates.
    for (auto* designs : { &micEqDesigns, &toneEqDesigns })
        for (auto& design : *designs)
            design = juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    parameters.addParameterListener ("venue", this);

    for (int slot = 0; slot < numProfileSlots; ++slot)
        profileNames[slot] = "Profile " + juce::String (slot + 1);
}

LiveMasterProcessor::~LiveMasterProcessor()
{
    parameters.removeParameterListener ("venue", this);
}

const juce::String LiveMasterProcessor::getName() const { return "ORVEN Stage Strip"; }
double LiveMasterProcessor::getTailLengthSeconds() const { return 0.0; }
bool LiveMasterProcessor::acceptsMidi() const { return false; }
bool LiveMasterProcessor::producesMidi() const { return false; }
bool LiveMasterProcessor::hasEditor() const { return true; }
int LiveMasterProcessor::getNumPrograms() { return 1; }
int LiveMasterProcessor::getCurrentProgram() { return 0; }
void LiveMasterProcessor::setCurrentProgram (int) {}
const juce::String LiveMasterProcessor::getProgramName (int) { return {}; }
void LiveMasterProcessor::changeProgramName (int, const juce::String&) {}

void LiveMasterProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "venue")
        return;

    // A whole-tree replacement applies its stored "loudness" itself, in whatever order the
    // framework walks the tree; following "venue" there would overwrite it.
    if (stateReplacingThread.load() == juce::Thread::getCurrentThreadId())
        return;

    const auto index = juce::jlimit (0, 1, juce::roundToInt (newValue));
    setParameterValue ("loudness", index == 0 ? stageLoudness : homeLoudness);
    loudnessEcho.request();
}

void LiveMasterProcessor::setParameterValue (const juce::String& parameterID, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void LiveMasterProcessor::replaceParameterState (const juce::ValueTree& newState)
{
    stateReplacingThread.store (juce::Thread::getCurrentThreadId());
    parameters.replaceState (newState);
    stateReplacingThread.store (nullptr);
}

juce::String LiveMasterProcessor::hitClassName (int hitClass)
{
    switch (hitClass)
    {
        case 1: return "Kick";
        case 2: return "Snare";
        case 3: return "Hi-hat";
        case 4: return "Inward K";
        default: return "None";
    }
}

juce::String LiveMasterProcessor::getDetectedHitName() const { return hitClassName (detectedHitClass.load()); }

int LiveMasterProcessor::getLearnedHitMask() const
{
    return adaptiveHitEngine != nullptr ? adaptiveHitEngine->learnedMask.load() : 0;
}

float LiveMasterProcessor::getHitLearnProgress() const
{
    return adaptiveHitEngine != nullptr ? adaptiveHitEngine->learnProgress.load() : 0.0f;
}

int LiveMasterProcessor::getHitLearningClass() const
{
    return adaptiveHitEngine != nullptr ? adaptiveHitEngine->learningClass.load() : 0;
}

void LiveMasterProcessor::clearLearnedHits()
{
    if (adaptiveHitEngine != nullptr)
        adaptiveHitEngine->clearRequested.store (true);
}

void LiveMasterProcessor::startHitLearning (int hitClass)
{
    if (adaptiveHitEngine != nullptr)
        adaptiveHitEngine->learnRequest.store (juce::jlimit (1, 3, hitClass));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LiveMasterProcessor();
}
