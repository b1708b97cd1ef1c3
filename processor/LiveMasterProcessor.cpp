#include "processor/LiveMasterProcessor.h"

#include "processor/measurement/MeasurementPort.h"

namespace
{
    constexpr float stageLoudness = 0.09f;
    constexpr float homeLoudness = 0.28f;

    int venueIndexOf (float plainValue) noexcept
    {
        return choiceIndexFromRaw (plainValue, numChoices<Venue> - 1);
    }
} // namespace

DeferredHostNotification::DeferredHostNotification (juce::AudioProcessorParameter* parameterToEcho)
    : parameter (parameterToEcho)
{
    constexpr int pollsPerSecond = 20;
    startTimerHz (pollsPerSecond);
}

DeferredHostNotification::~DeferredHostNotification()
{
    stopTimer();
}

void DeferredHostNotification::timerCallback()
{
    if (pending.exchange (false) && parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->getValue());
}

DeferredLatencyReport::DeferredLatencyReport (juce::AudioProcessor& processorToReportFor)
    : processor (processorToReportFor)
{
    constexpr int pollsPerSecond = 20;
    startTimerHz (pollsPerSecond);
}

DeferredLatencyReport::~DeferredLatencyReport()
{
    stopTimer();
}

void DeferredLatencyReport::announce()
{
    // The framework's setter tells its listeners, and through them the host, only of a change.
    processor.setLatencySamples (latest.load());
}

LiveMasterProcessor::LiveMasterProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier (parameterTreeType), createParameterLayout())
    , params (parameters)
    , measurementWrites (parameters, measurement::writtenParameterIDs, measurement::numWrittenParameters)
    , listenedVenue (venueIndexOf (parameters.getRawParameterValue (ids::input::venue)->load()))
    , messageThread (juce::MessageManager::getInstance()->getCurrentMessageThread())
    , loudnessEcho (parameters.getParameter (ids::macro::loudness))
    , measurementPort (std::make_unique<MeasurementPort> (*this))
{
    measurementWrites.bind (params);
    parameters.addParameterListener (ids::input::venue, this);
}

LiveMasterProcessor::~LiveMasterProcessor()
{
    parameters.removeParameterListener (ids::input::venue, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout LiveMasterProcessor::createParameterLayout()
{
    return ::createParameterLayout();
}

const juce::String LiveMasterProcessor::getName() const
{
    return "ORVEN Stage Strip";
}
double LiveMasterProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool LiveMasterProcessor::acceptsMidi() const
{
    return false;
}
bool LiveMasterProcessor::producesMidi() const
{
    return false;
}
bool LiveMasterProcessor::hasEditor() const
{
    return true;
}
int LiveMasterProcessor::getNumPrograms()
{
    return 1;
}
int LiveMasterProcessor::getCurrentProgram()
{
    return 0;
}
void LiveMasterProcessor::setCurrentProgram (int) {}
const juce::String LiveMasterProcessor::getProgramName (int)
{
    return {};
}
void LiveMasterProcessor::changeProgramName (int, const juce::String&) {}

void LiveMasterProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != ids::input::venue)
        return;

    // Only a change of venue moves "loudness": the first set of a fresh instance's "venue" reaches
    // the listener too, and a reset from Home must leave "loudness" at its default.
    const auto index = venueIndexOf (newValue);

    if (listenedVenue.exchange (index) == index)
        return;

    // A whole-tree replacement applies its stored "loudness" itself, in whatever order the
    // framework walks the tree; following "venue" there would overwrite it.
    if (stateReplacingThread.load() == juce::Thread::getCurrentThreadId())
        return;

    const auto loudness = index == toIndex (Venue::stage) ? stageLoudness : homeLoudness;

    // On the message thread (the window, a reset, the factory preset, a host's edit controller) the
    // host hears of "loudness" at once, just before "venue"; inside the host's own parameter
    // callback the wrapper drops that, so the echo repeats it. Any other thread, a host's audio
    // thread among them, must not take the framework's notification locks: there "loudness" takes
    // its value at once and the message thread announces it, as it does the measurements' writes.
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        setParameterValue (ids::macro::loudness, loudness);
        loudnessEcho.request();
    }
    else
    {
        measurementWrites.write (measurement::loudness, loudness);
    }
}

void LiveMasterProcessor::announcePendingChanges()
{
    measurementWrites.flush();
    latencyReport.announce();
}

void LiveMasterProcessor::setParameterValue (const juce::String& parameterID, float plainValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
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

juce::String LiveMasterProcessor::getDetectedHitName() const
{
    return hitClassName (detectedHitClass.load());
}

int LiveMasterProcessor::getLearnedHitMask() const
{
    return adaptiveHitEngine.learnedMask.load();
}

float LiveMasterProcessor::getHitLearnProgress() const
{
    return adaptiveHitEngine.learnProgress.load();
}

int LiveMasterProcessor::getHitLearningClass() const
{
    return adaptiveHitEngine.learningClass.load();
}

void LiveMasterProcessor::clearLearnedHits()
{
    adaptiveHitEngine.clearRequested.store (true);
}

void LiveMasterProcessor::startHitLearning (int hitClass)
{
    adaptiveHitEngine.learnRequest.store (juce::jlimit (1, 3, hitClass));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LiveMasterProcessor();
}
