#include "HostTestSupport.h"
#include "RealTimeCallCounter.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <elf.h>

#include <array>
#include <cstring>
#include <thread>

using namespace hosttest;

namespace
{
    // Whether the dynamic section of a 64-bit ELF image asks the dynamic linker to bind every symbol
    // at load rather than at its first call.
    bool bindsEverySymbolAtLoad (const juce::MemoryBlock& image)
    {
        const auto* bytes = static_cast<const char*> (image.getData());
        const auto size = image.getSize();
        Elf64_Ehdr header {};

        if (size < sizeof (header))
            return false;

        std::memcpy (&header, bytes, sizeof (header));

        if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
            return false;

        for (int i = 0; i < header.e_phnum; ++i)
        {
            Elf64_Phdr segment {};
            const auto at = header.e_phoff + (Elf64_Off) i * header.e_phentsize;

            if (at + sizeof (segment) > size)
                return false;

            std::memcpy (&segment, bytes + at, sizeof (segment));

            if (segment.p_type != PT_DYNAMIC)
                continue;

            for (auto entryAt = segment.p_offset; entryAt + sizeof (Elf64_Dyn) <= segment.p_offset + segment.p_filesz
                                                  && entryAt + sizeof (Elf64_Dyn) <= size;
                 entryAt += sizeof (Elf64_Dyn))
            {
                Elf64_Dyn entry {};
                std::memcpy (&entry, bytes + entryAt, sizeof (entry));

                if (entry.d_tag == DT_NULL)
                    break;

                if (entry.d_tag == DT_BIND_NOW || (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW) != 0)
                    || (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW) != 0))
                    return true;
            }
        }

        return false;
    }

    // One value per changed parameter, as a host's automation hands it over with a block. Fixed
    // storage, so that the host side of the call allocates nothing either.
    class FixedParameterChanges : public Steinberg::Vst::IParameterChanges
    {
    public:
        static constexpr int capacity = 8;

        void clear() noexcept { numQueues = 0; }

        void add (Steinberg::Vst::ParamID id, double value) noexcept
        {
            if (numQueues < capacity)
                queues[(size_t) numQueues++].set (id, value);
        }

        Steinberg::int32 PLUGIN_API getParameterCount() override { return numQueues; }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
        {
            return juce::isPositiveAndBelow (index, numQueues) ? &queues[(size_t) index] : nullptr;
        }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                       Steinberg::int32&) override
        {
            return nullptr;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        class Queue : public Steinberg::Vst::IParamValueQueue
        {
        public:
            void set (Steinberg::Vst::ParamID newId, double newValue) noexcept
            {
                id = newId;
                value = newValue;
            }

            Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

            Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                    Steinberg::Vst::ParamValue& pointValue) override
            {
                if (index != 0)
                    return Steinberg::kResultFalse;

                sampleOffset = 0;
                pointValue = value;
                return Steinberg::kResultTrue;
            }

            Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue,
                                                    Steinberg::int32&) override
            {
                return Steinberg::kResultFalse;
            }

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
            {
                *object = nullptr;
                return Steinberg::kNoInterface;
            }
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }

        private:
            Steinberg::Vst::ParamID id = 0;
            double value = 0.0;
        };

        std::array<Queue, capacity> queues;
        int numQueues = 0;
    };

    // The VST3 identifier of a hosted parameter, which JUCE's host gives as its parameter ID.
    Steinberg::Vst::ParamID vstParamId (juce::AudioProcessorParameter& parameter)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
        return hosted != nullptr ? (Steinberg::Vst::ParamID) hosted->getParameterID().getLargeIntValue() : 0;
    }

    struct Counts
    {
        std::size_t allocations = 0, locks = 0;
    };
} // namespace

// A symbol bound lazily is looked up by the dynamic linker on its first call, which may come on the
// audio thread long after the first block: a calibration's end, say, or the first change of a control.
// The bundle's binary has every symbol bound when the host loads it.
TEST (HostRealTimeSafety, BundleBindsEverySymbolWhenLoaded)
{
    const auto binaries = juce::File (LIVEMASTER_TEST_BUNDLE)
                              .getChildFile ("Contents")
                              .findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_EQ (binaries.size(), 1);

    juce::MemoryBlock image;
    ASSERT_TRUE (binaries[0].loadFileAsData (image));
    EXPECT_TRUE (bindsEverySymbolAtLoad (image)) << binaries[0].getFullPathName();
}

// The plug-in's process call, made straight through IAudioProcessor on an audio thread of the test's
// own, under random automation that keeps switching the linear-phase EQ (and so the latency). Only
// that thread's calls into the plug-in are counted.
//
// The framework's VST3 wrapper allocates and locks in ways that the plug-in cannot avoid, named here:
// - every call that carries audio runs under the processor's callback lock
//   (juce::AudioProcessor::getCallbackLock(), taken in the wrapper's processAudio): one pthread mutex
//   lock per call;
// - every call that carries audio copies the input bus's channel mapping by value while it maps the
//   host's buffers (ClientBufferMapperData::setUpInputChannels copies a DynamicChannelMapping, which
//   holds a std::vector): one operator new per call for the one input bus;
// - each parameter change a host sends goes through juce::AudioProcessorParameter's listener
//   notification, which takes the parameter's and the processor's listener locks. So the changes
//   travel in calls of their own without audio, which VST3 allows, and only their allocations are
//   counted there.
// Besides, the dynamic linker allocates the bundle's thread-local storage on a thread's first call
// into it; one call before the counted ones takes that, as a host's first call on its audio thread
// would. Everything else must be nothing.
TEST (HostRealTimeSafety, ProcessCallsUnderRandomAutomationNeitherAllocateNorLockBeyondTheWrapper)
{
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 256, numBlocks = 1500;
    constexpr std::size_t wrapperLocksPerAudioCall = 1, wrapperAllocationsPerAudioCall = 1;

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    auto& instance = plugin->getInstance();
    auto* linearPhase = findPluginParameter (*plugin, "Linear Phase EQ");
    auto* eqOn = findPluginParameter (*plugin, "EQ On");
    ASSERT_NE (linearPhase, nullptr);
    ASSERT_NE (eqOn, nullptr);

    // Everything a host may automate but the bypasses, which would skip the chain.
    std::vector<Steinberg::Vst::ParamID> automated;

    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName (128) != "Bypass")
            automated.push_back (vstParamId (*parameter));

    const auto linearPhaseId = vstParamId (*linearPhase);
    const auto eqOnId = vstParamId (*eqOn);
    ASSERT_NE (linearPhaseId, 0u);

    plugin->prepare (rate, maxBlock);
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (plugin->getComponent());
    ASSERT_NE (processor, nullptr);

    juce::AudioBuffer<float> audio (2, maxBlock);
    float* channels[2] { audio.getWritePointer (0), audio.getWritePointer (1) };
    Steinberg::Vst::AudioBusBuffers input {}, output {};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels;

    FixedParameterChanges changes;
    std::vector<Counts> audioCalls ((size_t) numBlocks), parameterCalls ((size_t) numBlocks);
    int latencyToggles = 0;

    std::thread audioThread (
        [&]
        {
            juce::Random random (20);
            bool linear = false;

            // Off and on again: at least one is a change, which reaches the thread-local storage.
            for (const auto value : { 0.0, 1.0 })
            {
                changes.clear();
                changes.add (eqOnId, value);
                Steinberg::Vst::ProcessData firstCalls;
                firstCalls.processMode = Steinberg::Vst::kRealtime;
                firstCalls.symbolicSampleSize = Steinberg::Vst::kSample32;
                firstCalls.inputParameterChanges = &changes;
                processor->process (firstCalls);
            }

            for (int block = 0; block < numBlocks; ++block)
            {
                changes.clear();
                changes.add (eqOnId, 1.0);

                if (random.nextInt (3) == 0)
                {
                    linear = ! linear;
                    ++latencyToggles;
                }

                changes.add (linearPhaseId, linear ? 1.0 : 0.0);

                for (int i = 0; i < 3; ++i)
                {
                    const auto id = automated[(size_t) random.nextInt ((int) automated.size())];

                    if (id != linearPhaseId && id != eqOnId)
                        changes.add (id, random.nextDouble());
                }

                Steinberg::Vst::ProcessData parametersOnly;
                parametersOnly.processMode = Steinberg::Vst::kRealtime;
                parametersOnly.symbolicSampleSize = Steinberg::Vst::kSample32;
                parametersOnly.inputParameterChanges = &changes;

                {
                    ScopedRealTimeCallCounter counter;
                    processor->process (parametersOnly);
                    parameterCalls[(size_t) block] = { counter.getAllocations(), counter.getLocks() };
                }

                const auto length = block % 4 == 0 ? maxBlock : 1 + random.nextInt (maxBlock);

                for (auto* channel : channels)
                    for (int i = 0; i < length; ++i)
                        channel[i] = random.nextFloat() * 0.5f - 0.25f;

                Steinberg::Vst::ProcessData data;
                data.processMode = Steinberg::Vst::kRealtime;
                data.symbolicSampleSize = Steinberg::Vst::kSample32;
                data.numSamples = length;
                data.numInputs = data.numOutputs = 1;
                data.inputs = &input;
                data.outputs = &output;

                ScopedRealTimeCallCounter counter;
                processor->process (data);
                audioCalls[(size_t) block] = { counter.getAllocations(), counter.getLocks() };
            }
        });

    audioThread.join();
    plugin->release();

    ASSERT_GT (latencyToggles, numBlocks / 5);

    for (size_t block = 0; block < (size_t) numBlocks; ++block)
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        EXPECT_EQ (parameterCalls[block].allocations, 0u);
        EXPECT_EQ (audioCalls[block].allocations, wrapperAllocationsPerAudioCall);
        EXPECT_EQ (audioCalls[block].locks, wrapperLocksPerAudioCall);

        if (HasFailure())
            break;
    }
}
