/*
 * Reads what a VST3 module's plug-in factory says about itself and its classes, from a module the
 * process has already loaded. readFactoryInfo finds the bundle's shared object for this machine,
 * takes a reference to it without loading it anew, and calls its exported GetPluginFactory. It
 * copies the factory's fields into PluginFactoryInfo, then describes each class. Each class starts
 * from its basic description, which the Unicode one from IPluginFactory3 overlays, or else the
 * narrow one from IPluginFactory2. Every text field is read no further than its fixed capacity and
 * then trimmed.
 */
#include "FactoryInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The macro is undefined right after the include, so it affects only that one header.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#if JUCE_WINDOWS
#include <algorithm>
#include <array>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/utsname.h>
#endif

namespace
{
    // The factory's fixed-size text fields need not be terminated when they are full.
    template <size_t capacity>
    juce::String fromAscii (const char (&text)[capacity])
    {
        // strnlen stops at the first zero or at the field's end, so a full 64-character field with
        // no terminator still yields all 64 characters without reading past it.
        return juce::String (text, strnlen (text, capacity)).trim();
    }

    template <size_t capacity>
    juce::String fromUtf16 (const Steinberg::char16 (&text)[capacity])
    {
        juce::String result;

        // Each UTF-16 code unit becomes one character; the loop ends at the first zero or at
        // capacity.
        for (size_t i = 0; i < capacity && text[i] != 0; ++i)
            result += (juce::juce_wchar) text[i];

        return result.trim();
    }

    juce::String classIdToHex (const Steinberg::TUID id)
    {
#if JUCE_WINDOWS
        // Windows lays a class ID out as a COM GUID, whose first three fields are little-endian;
        // in that order back, the ID reads the same as on every other system.
        std::array<char, sizeof (Steinberg::TUID)> bytes {};
        std::copy (id, id + bytes.size(), bytes.begin());
        // Reverses fields of 4, 2 and 2 bytes: stored bytes 01 02 03 04 read back as 04 03 02 01,
        // and the last 8 bytes stay in stored order.
        std::reverse (bytes.begin(), bytes.begin() + 4);
        std::reverse (bytes.begin() + 4, bytes.begin() + 6);
        std::reverse (bytes.begin() + 6, bytes.begin() + 8);
        return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0).toUpperCase();
#else
        // 16 bytes in stored order become 32 hex digits; the group size of 0 means no separators.
        return juce::String::toHexString (id, (int) sizeof (Steinberg::TUID), 0).toUpperCase();
#endif
    }

    // Holds the module open (by reference count) while the factory is read.
#if JUCE_WINDOWS
    struct ModuleReference
    {
        explicit ModuleReference (const juce::File& file)
        {
            // With no flags, this takes a reference to the module only if it is already loaded.
            if (GetModuleHandleExW (0, file.getFullPathName().toWideCharPointer(), &module) == 0)
                module = nullptr;

            // handle mirrors module, so readFactoryInfo can test handle alike on both systems.
            handle = module;
        }

        ~ModuleReference()
        {
            if (module != nullptr)
                FreeLibrary (module);
        }

        void* findSymbol (const char* name) const { return reinterpret_cast<void*> (GetProcAddress (module, name)); }

        HMODULE module = nullptr;
        void* handle = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ModuleReference)
    };
#else
    struct ModuleReference
    {
        // RTLD_NOLOAD makes dlopen return null unless the object is already loaded; otherwise it
        // only raises the reference count.
        explicit ModuleReference (const juce::File& file)
            : handle (dlopen (file.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD))
        {
        }

        ~ModuleReference()
        {
            // Releases only the reference taken here, which leaves the module loaded for whoever
            // loaded it.
            if (handle != nullptr)
                dlclose (handle);
        }

        void* findSymbol (const char* name) const { return dlsym (handle, name); }

        void* handle;

        JUCE_DECLARE_NON_COPYABLE (ModuleReference)
    };
#endif
} // namespace

bool PluginClassInfo::isAudioModule() const
{
    return category == kVstAudioEffectClass;
}

const PluginClassInfo* PluginFactoryInfo::findAudioModule() const
{
    // The first audio module in the factory's order wins; null when there is none.
    for (auto& c : classes)
        if (c.isAudioModule())
            return &c;

    return nullptr;
}

juce::File getModuleFileOfBundle (const juce::File& bundle)
{
#if JUCE_WINDOWS
    // On Windows the architecture folder is fixed and the file keeps the bundle's own name,
    // extension included.
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#else
    struct utsname machine
    {
    };
    // If uname fails, x86_64 is assumed; a machine of "aarch64" gives Contents/aarch64-linux/X.so.
    const juce::String machineName = uname (&machine) == 0 ? juce::String (machine.machine) : juce::String ("x86_64");

    return bundle.getChildFile ("Contents")
        .getChildFile (machineName + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
#endif
}

bool readFactoryInfo (const juce::File& bundle, PluginFactoryInfo& info, juce::String& error)
{
    const auto moduleFile = getModuleFileOfBundle (bundle);
    ModuleReference module (moduleFile);

    if (module.handle == nullptr)
    {
        error = "the module " + moduleFile.getFullPathName() + " is not loaded";
        return false;
    }

    auto getFactory = reinterpret_cast<::GetFactoryProc> (module.findSymbol ("GetPluginFactory"));

    if (getFactory == nullptr)
    {
        error = "the module exports no GetPluginFactory";
        return false;
    }

    // GetPluginFactory hands out a reference that the caller owns.
    Steinberg::IPtr<Steinberg::IPluginFactory> factory (getFactory(), false);

    if (factory == nullptr)
    {
        error = "GetPluginFactory returned no factory";
        return false;
    }

    Steinberg::PFactoryInfo factoryInfo;

    if (factory->getFactoryInfo (&factoryInfo) != Steinberg::kResultOk)
    {
        error = "the factory gives no factory information";
        return false;
    }

    // Cleared only once the factory has answered, so every earlier failure leaves info as it was.
    info = {};
    info.vendor = fromAscii (factoryInfo.vendor);
    info.url = fromAscii (factoryInfo.url);
    info.email = fromAscii (factoryInfo.email);
    info.flags = factoryInfo.flags;

    // Each pointer is null when the factory does not implement that interface.
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (factory);
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3 (factory);

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        PluginClassInfo entry;
        Steinberg::PClassInfo basic;

        // A class whose basic info fails is skipped, so an index into classes need not match the
        // factory's index.
        if (factory->getClassInfo (i, &basic) != Steinberg::kResultOk)
            continue;

        entry.classId = classIdToHex (basic.cid);
        entry.category = fromAscii (basic.category);
        entry.name = fromAscii (basic.name);
        entry.cardinality = basic.cardinality;

        Steinberg::PClassInfoW wide;
        Steinberg::PClassInfo2 narrow;

        // If neither richer query succeeds, classFlags, subCategories, vendor and both versions
        // keep their defaults; the name comes from the basic info unless the Unicode query
        // replaces it.
        if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &wide) == Steinberg::kResultOk)
        {
            entry.name = fromUtf16 (wide.name);
            entry.classFlags = wide.classFlags;
            entry.subCategories = fromAscii (wide.subCategories);
            entry.vendor = fromUtf16 (wide.vendor);
            entry.version = fromUtf16 (wide.version);
            entry.sdkVersion = fromUtf16 (wide.sdkVersion);
        }
        else if (factory2 != nullptr && factory2->getClassInfo2 (i, &narrow) == Steinberg::kResultOk)
        {
            entry.classFlags = narrow.classFlags;
            entry.subCategories = fromAscii (narrow.subCategories);
            entry.vendor = fromAscii (narrow.vendor);
            entry.version = fromAscii (narrow.version);
            entry.sdkVersion = fromAscii (narrow.sdkVersion);
        }

        info.classes.push_back (entry);
    }

    // Succeeds even when the factory lists no classes.
    return true;
}
