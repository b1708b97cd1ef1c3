#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FactoryInfo.h"
#include "processor/measurement/MeasurementInterface.h"

#include <atomic>
#include <memory>

namespace Steinberg::Vst
{
    class IComponent;
}

// One instance of a VST3 plug-in, hosted through JUCE's VST3 format the way a DAW hosts it.
//
// Threading follows the VST3 rules that JUCE's hosting enforces: load, prepare, release, layout
// changes, parameter text conversion and the state calls belong to the message thread (the thread
// that created the juce::ScopedJuceInitialiser_GUI); process() may run on another thread.
class HostedPlugin
{
public:
    // Loads the first audio-module class of a .vst3 bundle. Returns nullptr and sets error when the
    // bundle cannot be loaded.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    const PluginFactoryInfo& getFactoryInfo() const noexcept { return factoryInfo; }
    const juce::File& getBundle() const noexcept { return bundle; }

    // Activates processing for a rate and maximum block size; a second call re-prepares directly.
    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept { return prepared; }

    // Processes one block in place; the buffer holds max(inputs, outputs) channels of the current
    // layout and at most the prepared block size.
    void process (juce::AudioBuffer<float>& buffer);

    // Asks the plug-in whether it takes this main-bus layout, without changing anything.
    bool supportsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);
    // Switches to a main-bus layout; processing must be prepared again afterwards.
    bool setLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);
    int getNumInputChannels() const;
    int getNumOutputChannels() const;
    int getNumBufferChannels() const { return juce::jmax (getNumInputChannels(), getNumOutputChannels()); }

    // The plug-in's own answers through IAudioProcessor, queried afresh on every call (JUCE's cached
    // copy of the latency only follows after the plug-in's restart request has been dispatched).
    int getLatencySamples() const;
    int getTailSamples() const;

    // How often the host has been told of a new latency since loading. The plug-in's restart
    // requests reach the host through the message loops: pump them before reading.
    int getNumLatencyChanges() const noexcept { return latencyListener.numChanges.load(); }

    // The plug-in's VST3 component, for calling its interfaces directly as a DAW's engine does.
    Steinberg::Vst::IComponent* getComponent() const;

    // The component's state as IComponent::getState writes it: the bytes a DAW stores in a project.
    juce::MemoryBlock getState() const;
    // Hands a component state to the plug-in as a DAW does when it reopens a project:
    // IComponent::setState, then IEditController::setComponentState, then re-reads the parameters.
    void setState (const juce::MemoryBlock& state);

    // The plug-in's own measurement interface (calibration and input analysis), or nullptr when it
    // offers none. It stays valid while the plug-in is loaded.
    IMeasurementRequests* getMeasurements() const;

    // The plug-in's factory preset and reset to defaults, or nullptr when it offers them to no host.
    // It stays valid while the plug-in is loaded; call it on the message thread.
    IPresetRequests* getPresets() const;

    // Runs the message loop for a while, so that work the plug-in posted to the host gets done.
    static void pumpMessages (int milliseconds);

private:
    HostedPlugin (const juce::File& bundle, const juce::PluginDescription& description,
                  std::unique_ptr<juce::AudioPluginInstance> instance, PluginFactoryInfo factoryInfo);

    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++numChanges;
        }

        std::atomic<int> numChanges { 0 };
    };

    juce::File bundle;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    LatencyListener latencyListener;
    PluginFactoryInfo factoryInfo;
    juce::MidiBuffer midi;
    bool prepared = false;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
