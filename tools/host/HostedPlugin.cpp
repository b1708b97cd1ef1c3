#include "HostedPlugin.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace
{
    juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& input,
                                                  const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }
} // namespace

HostedPlugin::HostedPlugin (const juce::File& bundleIn, const juce::PluginDescription& descriptionIn,
                            std::unique_ptr<juce::AudioPluginInstance> instanceIn, PluginFactoryInfo factoryInfoIn)
    : bundle (bundleIn)
    , description (descriptionIn)
    , instance (std::move (instanceIn))
    , factoryInfo (std::move (factoryInfoIn))
{
    instance->addListener (&latencyListener);
}

HostedPlugin::~HostedPlugin()
{
    release();
    instance->removeListener (&latencyListener);
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
    {
        error = "there is no .vst3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
#if JUCE_WINDOWS
    // The framework's Windows hosting loads the module file itself, not the bundle around it.
    format.findAllTypesForFile (found, getModuleFileOfBundle (bundle).getFullPathName());
#else
    format.findAllTypesForFile (found, bundle.getFullPathName());
#endif

    if (found.isEmpty())
    {
        error = "the bundle " + bundle.getFullPathName() + " lists no audio-module class";
        return nullptr;
    }

    // Creation is synchronous for VST3 on the message thread; the rate and block size given here
    // are only placeholders until prepare().
    auto instance = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);

    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "JUCE could not create an instance of " + found.getFirst()->name;

        return nullptr;
    }

    PluginFactoryInfo factoryInfo;

    if (! readFactoryInfo (bundle, factoryInfo, error))
        return nullptr;

    return std::unique_ptr<HostedPlugin> (
        new HostedPlugin (bundle, *found.getFirst(), std::move (instance), std::move (factoryInfo)));
}

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
    preparedBlockSize = maximumBlockSize;
}

void HostedPlugin::release()
{
    if (! prepared)
        return;

    instance->releaseResources();
    prepared = false;
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    jassert (prepared);
    jassert (buffer.getNumChannels() >= getNumBufferChannels());
    jassert (buffer.getNumSamples() <= preparedBlockSize);

    midi.clear();
    instance->processBlock (buffer, midi);
}

bool HostedPlugin::supportsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // A VST3 plug-in is asked about speaker arrangements only while it is inactive; JUCE tries the
    // layout on the plug-in and puts the previous one back.
    release();
    return instance->checkBusesLayoutSupported (makeLayout (input, output));
}

bool HostedPlugin::setLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    release();
    return instance->setBusesLayout (makeLayout (input, output));
}

int HostedPlugin::getNumInputChannels() const
{
    return instance->getTotalNumInputChannels();
}

int HostedPlugin::getNumOutputChannels() const
{
    return instance->getTotalNumOutputChannels();
}

int HostedPlugin::getLatencySamples() const
{
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (getComponent());
    return processor != nullptr ? (int) processor->getLatencySamples() : 0;
}

int HostedPlugin::getTailSamples() const
{
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (getComponent());
    return processor != nullptr ? (int) processor->getTailSamples() : 0;
}

// JUCE hands out the hosted plug-in's IComponent through its extensions visitor.
Steinberg::Vst::IComponent* HostedPlugin::getComponent() const
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance->getExtensions (visitor);
    jassert (visitor.component != nullptr);
    return visitor.component;
}

juce::MemoryBlock HostedPlugin::getState() const
{
    Steinberg::MemoryStream stream;

    if (getComponent()->getState (&stream) != Steinberg::kResultOk)
        return {};

    return { stream.getData(), (size_t) stream.getSize() };
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    // JUCE's VST3 host takes a state in its own envelope; from it, it calls IComponent::setState and
    // IEditController::setComponentState with the component's bytes and then re-reads every
    // parameter, which is what a DAW does on reopening a project. (This plug-in's edit controller
    // keeps no state of its own.)
    juce::XmlElement envelope ("VST3PluginState");
    envelope.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (envelope, wrapped);
    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

IMeasurementRequests* HostedPlugin::getMeasurements() const
{
    void* object = nullptr;

    if (getComponent()->queryInterface (measurementRequestsIid, &object) != Steinberg::kResultOk)
        return nullptr;

    return static_cast<IMeasurementRequests*> (object);
}

IPresetRequests* HostedPlugin::getPresets() const
{
    void* object = nullptr;

    if (getComponent()->queryInterface (presetRequestsIid, &object) != Steinberg::kResultOk)
        return nullptr;

    return static_cast<IPresetRequests*> (object);
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
