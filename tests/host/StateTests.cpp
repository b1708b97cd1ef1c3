// The plug-in's state as a host saves and restores it through IComponent::getState and setState.

#include "HostTestSupport.h"

#include "processor/ParameterCatalogue.h"

#include <atomic>
#include <cmath>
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
    // A parameter as the saved state writes it.
    juce::String parameterElement (const char* id, double value)
    {
        juce::XmlElement element ("PARAM");
        element.setAttribute ("id", id);
        element.setAttribute ("value", value);
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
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
    std::thread audioThread (
        [&]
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

// As a validator checks a restore: random normalised values on every parameter but the host's bypass,
// save, other random values, restore. Every parameter then reports the normalised value of what was
// stored, as a fresh instance restored from the same state does, whatever raw value the host gave it
// in between; a switch or choice reports one of its own steps.
TEST (State, ARestoreLeavesEveryParameterAtItsStoredValueWhateverTheHostSetBefore)
{
    for (const auto seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        auto plugin = loadPrepared();
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->getInstance();
        juce::Random random (seed);

        const auto setRandomValues = [&]
        {
            for (auto* parameter : instance.getParameters())
                if (parameter != instance.getBypassParameter())
                    parameter->setValue (random.nextFloat());

            processSomeBlocks (*plugin, 1);
        };

        setRandomValues();
        const auto saved = plugin->getState();
        setRandomValues();
        plugin->setState (saved);

        auto fresh = loadPrepared();
        ASSERT_NE (fresh, nullptr);
        fresh->setState (saved);
        const auto expected = getParameterValues (*fresh);
        const auto restored = getParameterValues (*plugin);
        ASSERT_EQ (restored.size(), expected.size());

        for (int i = 0; i < restored.size(); ++i)
        {
            const auto* parameter = instance.getParameters()[i];
            EXPECT_EQ (restored[i], expected[i]) << parameter->getName (128);

            if (parameter->isDiscrete() && parameter != instance.getBypassParameter())
            {
                const auto step = restored[i] * (float) (parameter->getNumSteps() - 1);
                EXPECT_EQ (step, std::round (step)) << parameter->getName (128);
            }
        }
    }
}

// A host that automates "Venue" from its audio thread hears of the new "Loudness" only once the
// plug-in's message thread announces it. When the host sends "Loudness" again in between, at the
// value it knows, that value stands: in a state saved before the announcement and after it.
TEST (State, ALoudnessTheHostSendsAfterAChangeOfVenueOnItsAudioThreadStands)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    auto* loudness = findPluginParameter (*plugin, "Loudness");
    auto* venue = findPluginParameter (*plugin, "Venue");
    ASSERT_NE (loudness, nullptr);
    ASSERT_NE (venue, nullptr);

    const auto storedLoudness = [&plugin]
    {
        const auto state = plugin->getState();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (xml != nullptr)
            if (const auto* tree = xml->getChildByName ("PARAMS"))
                for (const auto* parameter : tree->getChildIterator())
                    if (parameter->getStringAttribute ("id") == ids::macro::loudness)
                        return (float) parameter->getDoubleAttribute ("value");

        return -1.0f;
    };

    // The host's values reach the plug-in in the next block, processed on a thread of its own.
    const auto onTheAudioThread = [&plugin] (juce::AudioProcessorParameter& parameter, float normalised)
    {
        std::thread audioThread (
            [&]
            {
                parameter.setValue (normalised);
                juce::AudioBuffer<float> block (2, 256);
                block.clear();
                plugin->process (block);
            });
        audioThread.join();
    };

    constexpr float hostLoudness = 0.74f;
    loudness->setValue (hostLoudness);
    processSomeBlocks (*plugin, 1);
    ASSERT_EQ (storedLoudness(), hostLoudness);

    onTheAudioThread (*venue, 0.0f);
    ASSERT_NEAR (storedLoudness(), 0.09f, 1.0e-6f);
    onTheAudioThread (*loudness, hostLoudness);
    EXPECT_EQ (storedLoudness(), hostLoudness);

    HostedPlugin::pumpMessages (300);
    processSomeBlocks (*plugin, 1);
    EXPECT_EQ (loudness->getValue(), hostLoudness);
    EXPECT_EQ (storedLoudness(), hostLoudness);
}

// A project saved by this version with profile slots and learned hits, restored into the plug-in
// through the VST3 interface: the parameters, both slots and the learned hits all come back.
TEST (State, SlotsAndLearnedHitsComeBackThroughTheHost)
{
    const juce::String document =
        "<KALDROV2_STATE>"
        "<PARAMS>"
        + parameterElement (ids::macro::gate, 0.3) + parameterElement (ids::input::venue, toIndex (Venue::stage))
        + parameterElement (ids::macro::loudness, 0.66)
        + parameterElement (ids::input::mic, toIndex (Microphone::shureSm58))
        + "</PARAMS>"
          "<USER_PROFILES>"
          "<PROFILE slot=\"1\" name=\"Cypher\"><PARAMS>"
        + parameterElement (ids::macro::gate, 0.7)
        + "</PARAMS>"
          "<ADAPTIVE_HIT_LEARN>"
          "<HIT class=\"1\" count=\"2\" transient=\"0.004000000189989805\" lowRatio=\"0.75\" highRatio=\"0.25\" "
          "zcr=\"0.00800000037997961\"/>"
          "<HIT class=\"2\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
          "<HIT class=\"3\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
          "</ADAPTIVE_HIT_LEARN></PROFILE>"
          "<PROFILE slot=\"3\" name=\"Named only\"/>"
          "</USER_PROFILES>"
          "<ADAPTIVE_HIT_LEARN>"
          "<HIT class=\"1\" count=\"0\" transient=\"0.0\" lowRatio=\"0.0\" highRatio=\"0.0\" zcr=\"0.0\"/>"
          "<HIT class=\"2\" count=\"9\" transient=\"0.1000000014901161\" lowRatio=\"0.3333333432674408\" "
          "highRatio=\"0.5\" zcr=\"1.000000011686097e-7\"/>"
          "<HIT class=\"3\" count=\"1\" transient=\"0.25\" lowRatio=\"0.125\" highRatio=\"0.625\" zcr=\"0.03125\"/>"
          "</ADAPTIVE_HIT_LEARN>"
          "</KALDROV2_STATE>";

    const auto xml = juce::parseXML (document);
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (*xml, saved);

    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    plugin->setState (saved);
    processSomeBlocks (*plugin, 1);

    // The stored loudness holds even though the restore changed the venue.
    EXPECT_EQ (findPluginParameter (*plugin, "Venue")->getCurrentValueAsText(), "Stage");
    EXPECT_NEAR (findPluginParameter (*plugin, "Loudness")->getValue(), 0.66f, 1.0e-6f);
    EXPECT_NEAR (findPluginParameter (*plugin, "Gate")->getValue(), 0.3f, 1.0e-6f);

    const auto written =
        juce::AudioProcessor::getXmlFromBinary (plugin->getState().getData(), (int) plugin->getState().getSize());
    ASSERT_NE (written, nullptr);

    auto* profiles = written->getChildByName ("USER_PROFILES");
    ASSERT_NE (profiles, nullptr);
    ASSERT_EQ (profiles->getNumChildElements(), 2);
    EXPECT_EQ (profiles->getChildElement (0)->getStringAttribute ("name"), "Cypher");
    EXPECT_EQ (profiles->getChildElement (0)->getChildElement (1)->getChildElement (0)->getStringAttribute ("count"),
               "2");
    EXPECT_EQ (profiles->getChildElement (1)->getStringAttribute ("name"), "Named only");
    EXPECT_EQ (profiles->getChildElement (1)->getNumChildElements(), 0);

    // The learned statistics come back as the very same 32-bit floats, in the same texts.
    auto* learned = written->getChildByName ("ADAPTIVE_HIT_LEARN");
    ASSERT_NE (learned, nullptr);
    EXPECT_TRUE (learned->isEquivalentTo (xml->getChildByName ("ADAPTIVE_HIT_LEARN"), false));

    // And a second instance restored from what the first wrote writes the same bytes again.
    auto second = loadPrepared();
    ASSERT_NE (second, nullptr);
    second->setState (plugin->getState());
    EXPECT_TRUE (sameBytes (second->getState(), plugin->getState()));
}
