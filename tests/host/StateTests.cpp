// The plug-in's state as a host saves and restores it through IComponent::getState and setState.

#include "HostTestSupport.h"

#include <atomic>
#include <thread>

using namespace hosttest;

namespace
{
    // Settings away from every default, of every kind: continuous, skewed, switch and choice.
    const char* const changedSettings[] = {
        "Gate=0.61@n",
        "Output Gain=-7.25",
        "Live Reverb Low-Cut=333",
        "Reverb Decay=4.4",
        "EQ Mid=3.5",
        "Limiter Ceiling=-2.5",
        "Output Target=Broadcast -23 LUFS",
        "Microphone=Shure SM7B",
        "Feedback Freq 2=2.5 kHz",
        "Dynamics On=Off",
        "Adaptive Hit Engine=On",
        "Loudness=0.5@n",
    };

    void applySettings (HostedPlugin& plugin)
    {
        for (const auto* text : changedSettings)
        {
            ParameterAssignment assignment;
            ASSERT_EQ (parseAssignment (plugin.getInstance(), text, assignment), "") << text;
            applyAssignment (assignment);
        }
    }

    // Parameter changes reach the processor through the edit controller and through the next
    // process call, as in a running host.
    void processSomeBlocks (HostedPlugin& plugin, int numBlocks)
    {
        juce::AudioBuffer<float> block (2, 256);
        InputSource source (Input::beatbox, 48000.0);

        for (int i = 0; i < numBlocks; ++i)
        {
            source.fill (block, 2, 256);
            plugin.process (block);
        }
    }

    juce::Array<float> getParameterValues (HostedPlugin& plugin)
    {
        juce::Array<float> values;

        for (auto* parameter : plugin.getInstance().getParameters())
            values.add (parameter->getValue());

        return values;
    }

    std::unique_ptr<HostedPlugin> loadPrepared()
    {
        auto plugin = loadBuiltPlugin();

        if (plugin != nullptr)
            plugin->prepare (48000.0, 256);

        return plugin;
    }
} // namespace

TEST (State, SettingAStateAndReadingItBackGivesTheSameBytes)
{
    for (const auto changed : { false, true })
    {
        SCOPED_TRACE (changed ? "changed settings" : "default settings");
        auto plugin = loadPrepared();
        ASSERT_NE (plugin, nullptr);

        if (changed)
        {
            ASSERT_NO_FATAL_FAILURE (applySettings (*plugin));
        }

        processSomeBlocks (*plugin, 4);
        const auto saved = plugin->getState();
        ASSERT_GT (saved.getSize(), 0u);

        plugin->setState (saved);
        EXPECT_TRUE (sameBytes (plugin->getState(), saved));
    }
}

TEST (State, AFreshInstanceTakesOverTheSavedSettings)
{
    auto original = loadPrepared();
    ASSERT_NE (original, nullptr);
    ASSERT_NO_FATAL_FAILURE (applySettings (*original));
    processSomeBlocks (*original, 4);
    const auto saved = original->getState();
    const auto expected = getParameterValues (*original);

    auto fresh = loadPrepared();
    ASSERT_NE (fresh, nullptr);
    ASSERT_NE (getParameterValues (*fresh), expected) << "the settings must differ from the defaults";

    fresh->setState (saved);
    processSomeBlocks (*fresh, 1);
    const auto restored = getParameterValues (*fresh);
    ASSERT_EQ (restored.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (restored[i], expected[i], 1.0e-6f) << fresh->getInstance().getParameters()[i]->getName (128);

    EXPECT_TRUE (sameBytes (fresh->getState(), saved));
}

TEST (State, SavingAndRestoringWhileTheAudioThreadProcesses)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    const auto defaults = plugin->getState();
    ASSERT_NO_FATAL_FAILURE (applySettings (*plugin));
    processSomeBlocks (*plugin, 1);
    const auto changed = plugin->getState();
    ASSERT_FALSE (defaults == changed);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> outputClean { true };

    // The audio thread processes without pause; the state calls come from this (the message) thread.
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        InputSource source (Input::beatbox, 48000.0);

        while (! stop.load())
        {
            source.fill (block, 2, 256);
            plugin->process (block);

            SignalStats stats;
            stats.add (block, 2, 256);

            if (! stats.isClean())
                outputClean = false;

            ++blocksDone;
        }
    });

    constexpr int rounds = 150;

    for (int round = 0; round < rounds; ++round)
    {
        // Let the audio thread move on between rounds, so that the calls land at different points
        // of its blocks.
        const auto before = blocksDone.load();

        while (blocksDone.load() == before)
            std::this_thread::yield();

        const auto saved = plugin->getState();
        EXPECT_GT (saved.getSize(), 0u);
        plugin->setState (round % 2 == 0 ? changed : defaults);
    }

    stop = true;
    audioThread.join();

    EXPECT_TRUE (outputClean.load());
    EXPECT_TRUE (sameBytes (plugin->getState(), (rounds - 1) % 2 == 0 ? changed : defaults));
}
