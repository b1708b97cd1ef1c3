#pragma once

#include <juce_core/juce_core.h>

// One class that a VST3 factory lists, as PClassInfo2 describes it.
struct PluginClassInfo
{
    juce::String classId;  // the 16-byte class identifier as 32 hex digits
    juce::String category; // e.g. "Audio Module Class" or "Component Controller Class"
    juce::String name;
    int cardinality = 0;
    juce::uint32 classFlags = 0;
    juce::String subCategories; // '|'-separated, e.g. "Fx|Dynamics"
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;

    bool isAudioModule() const;
};

// What a plug-in module's factory says about itself and its classes.
struct PluginFactoryInfo
{
    juce::String vendor;
    juce::String url;
    juce::String email;
    juce::int32 flags = 0;
    std::vector<PluginClassInfo> classes;

    const PluginClassInfo* findAudioModule() const;
};

// The shared object inside a bundle for this machine, e.g. X.vst3/Contents/x86_64-linux/X.so.
juce::File getModuleFileOfBundle (const juce::File& bundle);

// Reads the factory of a bundle whose module the process has already loaded (JUCE's VST3 format
// loads it and calls its entry point); returns false with a reason when the module is not loaded or
// has no factory.
bool readFactoryInfo (const juce::File& bundle, PluginFactoryInfo& info, juce::String& error);
