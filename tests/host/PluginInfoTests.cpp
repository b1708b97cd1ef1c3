// What a host learns about the plug-in by loading it: factory and class information, parameters,
// buses, latency and tail.

#include "HostTestSupport.h"

#include "processor/ParameterCatalogue.h"

#include <cmath>
#include <functional>

using namespace hosttest;

namespace
{
    // The display names of the plug-in's own parameters, in the order the host sees them.
    const char* const parameterNames[] = {
        "Gate",
        "Smack",
        "Kick Punch",
        "Transient Attack",
        "Transient Sustain",
        "Beast",
        "Sub",
        "Detail",
        "Loudness",
        "Width",
        "Air",
        "Smart Auto",
        "Live Space",
        "Flavour",
        "Reverb Decay",
        "Reverb Pre-Delay",
        "Reverb Damping",
        "Live Reverb Decay",
        "Live Reverb Pre-Delay",
        "Live Reverb Damping",
        "Live Reverb Low-Cut",
        "Live Reverb Width",
        "Flavour Reverb Decay",
        "Flavour Reverb Pre-Delay",
        "Flavour Reverb Damping",
        "Flavour Reverb Low-Cut",
        "Flavour Reverb Width",
        "Reverb Duck Live",
        "Reverb Duck Flavour",
        "Input Gain",
        "Output Auto-Gain",
        "ZIR Wildcard Mode",
        "Wildcard Hybrid FX",
        "Loudness Meter",
        "Adaptive Hit Engine",
        "Adaptive Mix",
        "EQ On",
        "Dynamics On",
        "Saturation On",
        "Reverb On",
        "Width On",
        "Limiter On",
        "EQ Amount",
        "Dynamics Amount",
        "Saturation Amount",
        "Reverb Amount",
        "Width Amount",
        "Limiter Amount",
        "Anti-Pop Strength",
        "Body / Loudness Makeup",
        "Sub Harmonics",
        "Output Gain",
        "Reverb Low-Cut",
        "EQ Low",
        "EQ Mid",
        "EQ High",
        "Linear Phase EQ",
        "Response Profile",
        "Output Target",
        "Limiter Ceiling",
        "Limiter Speed",
        "Bypass",
        "Voice Mode",
        "Beast Mode",
        "Venue",
        "Microphone",
        "Cupped Mic",
        "Pop Filter",
        "Anti Feedback",
        "Gate Knob On",
        "Smack Knob On",
        "Transient Shaper On",
        "Loud Knob On",
        "Width Knob On",
        "Air Knob On",
        "Smart Knob On",
        "Live Knob On",
        "Flavour Knob On",
        "Beast Knob On",
        "Sub Knob On",
        "Detail Knob On",
        "Feedback Freq 1",
        "Feedback Freq 2",
        "Feedback Freq 3",
        "Listening",
        "Output",
    };

    // A plug-in's restart requests travel through its own and the host's message loops; a latency
    // the blocks changed waits for the plug-in's announcing timer (a few times a second) first.
    constexpr int restartDeliveryMs = 250;

    // The plug-in's own parameters; the host's bypass comes after them as one more.
    constexpr int numPluginParameters = 86;
    // Keeps the name table and the count in step at compile time: adding a name without changing
    // the count, or the other way round, does not build.
    static_assert (std::size (parameterNames) == numPluginParameters);

    // Each test gets a freshly loaded instance. A failed ASSERT in SetUp stops the test body from
    // running, so the body can rely on plugin not being null.
    class PluginInfo : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            plugin = loadBuiltPlugin();
            ASSERT_NE (plugin, nullptr);
        }

        std::unique_ptr<HostedPlugin> plugin;
    };
} // namespace

TEST_F (PluginInfo, FactoryListsTheEffectAndItsController)
{
    // The factory information comes from the bundle as a host reads it, before any instance of the
    // effect is used.
    const auto& factory = plugin->getFactoryInfo();
    EXPECT_EQ (factory.vendor, "Tessoray Audio");

    const auto* effect = factory.findAudioModule();
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->name, "KALDROV2LITE");
    EXPECT_EQ (effect->version, "1.0.0");
    EXPECT_EQ (effect->subCategories, "Fx");
    EXPECT_EQ (effect->vendor, "Tessoray Audio");

    // The controller is found by its category text, not by its position in the class list.
    const auto controller =
        std::find_if (factory.classes.begin(), factory.classes.end(),
                      [] (const PluginClassInfo& c) { return c.category == "Component Controller Class"; });
    ASSERT_NE (controller, factory.classes.end());

    // Both class identifiers end in the manufacturer code "Manu" and the plug-in code "C53f".
    for (const auto* c : { effect, &*controller })
        EXPECT_TRUE (c->classId.endsWith ("4D616E7543353366")) << c->category << " " << c->classId;

    // The effect and its controller share the trailing codes but must still be distinct classes.
    EXPECT_NE (effect->classId, controller->classId);
}

TEST_F (PluginInfo, HostSeesAnEffectWithoutMidi)
{
    auto& instance = plugin->getInstance();
    EXPECT_EQ (instance.getName(), "KALDROV2LITE");
    EXPECT_FALSE (plugin->getDescription().isInstrument);
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
}

TEST_F (PluginInfo, ParametersAreThePluginsOwnInLayoutOrderThenTheHostBypass)
{
    auto& instance = plugin->getInstance();
    const auto& parameters = instance.getParameters();
    // The extra parameter is the host's bypass, which the next checks find at the very end.
    ASSERT_EQ (parameters.size(), numPluginParameters + 1);

    for (int i = 0; i < numPluginParameters; ++i)
        EXPECT_EQ (parameters[i]->getName (128), parameterNames[i]) << "index " << i;

    ASSERT_NE (instance.getBypassParameter(), nullptr);
    EXPECT_EQ (instance.getBypassParameter(), parameters[numPluginParameters]);

    // Each parameter's identifier as text, the bypass included.
    juce::StringArray ids;

    for (auto* parameter : parameters)
        ids.add (getParameterIdText (*parameter));

    // The removal is case-sensitive. If two parameters shared an identifier, the list would shrink
    // and fall short of the parameter count.
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), parameters.size()) << "numeric parameter identifiers must be unique";
}

TEST_F (PluginInfo, ParametersShowTheirRangesToTheHost)
{
    struct Case
    {
        const char* name;
        int steps;               // 0 for a continuous parameter
        double defaultValue;     // normalised
        const char* defaultText; // nullptr where the number format is the framework's business
    };

    // Defaults are given normalised. Limiter Ceiling's 5/6 is -1 dB under the (ceiling + 6) / 6
    // mapping the measurement test uses. Live Reverb Low-Cut's default is a power of a ratio, so
    // its range is not linear.
    const Case cases[] = {
        { "Gate", 0, 0.04, nullptr },
        { "Output Gain", 0, 21.0 / 36.0, nullptr },
        { "Limiter Ceiling", 0, 5.0 / 6.0, nullptr },
        { "Live Reverb Low-Cut", 0, std::pow (85.0 / 580.0, 0.45), nullptr },
        { "Output Target", 5, 0.5, "YouTube -14 LUFS" },
        { "Limiter Speed", 3, 0.5, "Balanced" },
        { "Venue", 2, 1.0, "Home" },
        { "Microphone", 15, 0.0, "Flat" },
        { "Feedback Freq 3", 19, 0.0, "Off" },
        { "Output", 3, 0.5, "-3 dB" },
        { "Linear Phase EQ", 2, 0.0, "Off" },
        { "Anti Feedback", 2, 1.0, "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* parameter = findPluginParameter (*plugin, c.name);
        ASSERT_NE (parameter, nullptr);

        // Discreteness must agree with the step count: a continuous parameter reports none.
        EXPECT_EQ (parameter->isDiscrete(), c.steps > 0);

        if (c.steps > 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), c.steps);
        }

        EXPECT_NEAR (parameter->getDefaultValue(), c.defaultValue, 1.0e-6);
        // A fresh instance must also hold its default, not merely report it.
        EXPECT_NEAR (parameter->getValue(), c.defaultValue, 1.0e-6);

        if (c.defaultText != nullptr)
        {
            // The text comes from the plug-in's own conversion of the default value, the same text
            // a host shows.
            EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 128), c.defaultText);
        }
    }
}

// A choice's normalised value as the host sees it: the items spread evenly over 0..1.
template <typename Choice>
static float normalisedChoice (Choice choice)
{
    // With three items, the choices sit at 0, 0.5 and 1; for example, index 2 of five items gives
    // 2 / 4 = 0.5.
    return plainValueOf (choice) / (float) (numChoices<Choice> - 1);
}

TEST_F (PluginInfo, ParameterTextIsConvertedByThePlugin)
{
    struct Case
    {
        const char* assignment;
        float normalised;
    };

    // A trailing "@n" gives the normalised value directly, so "Gate=0.3@n" expects 0.3. Text
    // values go through the plug-in's own conversion.
    const Case cases[] = {
        { "Output Gain=-6", 0.5f },
        { "Input Gain=18", 1.0f }, // the top of the range
        { "EQ Low=-12", 0.0f },
        { "Output Target=Live PA", normalisedChoice (OutputTarget::livePa) },
        { "Venue=Stage", normalisedChoice (Venue::stage) },
        // The plug-in matches case; the stand-in does not.
        { "Output Target=live pa", normalisedChoice (OutputTarget::livePa) },
        { "EQ On=Off", 0.0f },
        { "Microphone=Shure SM58", normalisedChoice (Microphone::shureSm58) },
        { "Gate=0.3@n", 0.3f },
        { "51=0.25@n", 0.25f }, // by index: "Output Gain"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        ParameterAssignment assignment;
        // An empty result means the assignment parsed.
        EXPECT_EQ (parseAssignment (plugin->getInstance(), c.assignment, assignment), "");
        EXPECT_NEAR (assignment.normalisedValue, c.normalised, 1.0e-5);
    }

    // A number outside the range is refused, not clamped to the range's end (+18 dB here).
    for (const auto* wrong :
         { "Output Target=Loud", "Output Gain=loud", "Nonexistent=1", "Gate=2@n", "Gate", "Input Gain=25" })
    {
        ParameterAssignment assignment;
        EXPECT_NE (parseAssignment (plugin->getInstance(), wrong, assignment), "") << wrong;
    }
}

TEST_F (PluginInfo, OneStereoInputBusAndOneStereoOutputBus)
{
    auto& instance = plugin->getInstance();
    ASSERT_EQ (instance.getBusCount (true), 1);
    ASSERT_EQ (instance.getBusCount (false), 1);

    for (const auto isInput : { true, false })
    {
        auto* bus = instance.getBus (isInput, 0);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        // Both buses are stereo and enabled, with nothing left for the host to switch on.
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
}

TEST_F (PluginInfo, NoLatencyAndNoTailByDefault)
{
    // Checked right after activation, and again after eight blocks (4096 samples) of the pattern,
    // so processing alone must not bring in latency or a tail.
    plugin->prepare (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailSamples(), 0);

    juce::AudioBuffer<float> block (2, 512);
    InputSource source (Input::beatbox, 48000.0);

    for (int i = 0; i < 8; ++i)
    {
        source.fill (block, 2, 512);
        plugin->process (block);
    }

    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailSamples(), 0);
    EXPECT_EQ (plugin->getInstance().getLatencySamples(), 0);
}

TEST_F (PluginInfo, LatencyFollowsTheLinearPhaseEq)
{
    struct Case
    {
        const char* eqOn;
        const char* linearPhase;
        const char* wildcard;
        const char* hybrid;
        int latency;
    };

    // The rows run in order on one instance, so each one switches from the row before. The latency
    // is 128 only when EQ and linear phase are both on and the wildcard mode is either off or
    // paired with hybrid FX.
    const Case cases[] = {
        { "On", "On", "Off", "Off", 128 }, { "On", "Off", "Off", "Off", 0 },
        { "Off", "On", "Off", "Off", 0 },  { "On", "On", "On", "Off", 0 },
        { "On", "On", "On", "On", 128 },   { "On", "Off", "Off", "Off", 0 }, // and back again
    };

    plugin->prepare (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    InputSource source (Input::beatbox, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("EQ ") + c.eqOn + ", linear phase " + c.linearPhase + ", wildcard " + c.wildcard
                      + ", hybrid " + c.hybrid);
        ASSERT_TRUE (setFromText (*plugin, "EQ On", c.eqOn));
        ASSERT_TRUE (setFromText (*plugin, "Linear Phase EQ", c.linearPhase));
        ASSERT_TRUE (setFromText (*plugin, "ZIR Wildcard Mode", c.wildcard));
        ASSERT_TRUE (setFromText (*plugin, "Wildcard Hybrid FX", c.hybrid));

        // One block is processed so the new settings take effect before the messages are pumped.
        source.fill (block, 2, 256);
        plugin->process (block);
        // The plug-in announces a new latency from its message thread.
        HostedPlugin::pumpMessages (restartDeliveryMs);
        EXPECT_EQ (plugin->getLatencySamples(), c.latency);
    }
}

TEST_F (PluginInfo, ActivatingAgainWithTheLinearPhaseEqOnKeepsTheLatencyAndAnnouncesNothing)
{
    ASSERT_TRUE (setFromText (*plugin, "Linear Phase EQ", "On"));
    plugin->prepare (48000.0, 256);
    HostedPlugin::pumpMessages (restartDeliveryMs);
    // The plug-in itself and the host's view of it must agree from activation onwards.
    EXPECT_EQ (plugin->getLatencySamples(), 128);
    EXPECT_EQ (plugin->getInstance().getLatencySamples(), 128);

    // The announcement count before the steps. Each later activation keeps the same latency, so
    // none of them may add an announcement.
    const auto announced = plugin->getNumLatencyChanges();
    InputSource source (Input::beatbox, 48000.0);

    const auto processBlockOf = [&] (int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        source.fill (block, 2, numSamples);
        plugin->process (block);
    };

    const std::function<void()> steps[] = {
        [&] { processBlockOf (256); },
        [&] { plugin->prepare (48000.0, 128); }, // a new block size makes the host activate it again
        [&] { processBlockOf (128); },
        [&] { plugin->release(); },
        [&] { plugin->prepare (48000.0, 256); },
        [&] { processBlockOf (256); },
    };

    // Messages are pumped after every step, so an announcement made by any one of them would be
    // counted.
    for (size_t step = 0; step < std::size (steps); ++step)
    {
        steps[step]();
        HostedPlugin::pumpMessages (restartDeliveryMs);
        EXPECT_EQ (plugin->getLatencySamples(), 128) << "step " << step;
    }

    EXPECT_EQ (plugin->getNumLatencyChanges(), announced);
    EXPECT_EQ (plugin->getInstance().getLatencySamples(), 128);
}

// Several hosts activate a plug-in again whenever it announces a new latency. Switching the
// linear-phase EQ must cost them one activation, not an endless round of them.
TEST_F (PluginInfo, AHostThatActivatesAgainOnEveryLatencyChangeSettles)
{
    // The cap on activations keeps a plug-in that announces on every activation from hanging the
    // test; the expectation of exactly one activation then fails.
    constexpr int blockSize = 256, numBlocks = 8, maxActivations = 20;
    plugin->prepare (48000.0, blockSize);
    HostedPlugin::pumpMessages (restartDeliveryMs);

    juce::AudioBuffer<float> block (2, blockSize);
    InputSource source (Input::beatbox, 48000.0);
    // The number of announcements already handled, carried across the three switches.
    auto seen = plugin->getNumLatencyChanges();

    // Each switch, and the latency it must settle at.
    for (const auto& [setting, latency] : { std::pair { "On", 128 }, { "Off", 0 }, { "On", 128 } })
    {
        SCOPED_TRACE (juce::String ("Linear Phase EQ ") + setting);
        ASSERT_TRUE (setFromText (*plugin, "Linear Phase EQ", setting));
        int activations = 0;

        for (int i = 0; i < numBlocks; ++i)
        {
            source.fill (block, 2, blockSize);
            plugin->process (block);
            HostedPlugin::pumpMessages (restartDeliveryMs);

            // Stands in for such a host: every new announcement leads to a release and a fresh
            // prepare, after which any further announcement is picked up in turn.
            while (plugin->getNumLatencyChanges() != seen && activations < maxActivations)
            {
                seen = plugin->getNumLatencyChanges();
                plugin->release();
                plugin->prepare (48000.0, blockSize);
                HostedPlugin::pumpMessages (restartDeliveryMs);
                ++activations;
            }

            EXPECT_EQ (plugin->getLatencySamples(), latency) << "block " << i;
        }

        // One announcement per switch, answered by one activation.
        EXPECT_EQ (activations, 1);
    }
}

// The plug-in moves "Loudness" from inside the host's change of "Venue"; the host must still hear
// of the new Loudness.
TEST_F (PluginInfo, ChangingVenueTellsTheHostTheNewLoudness)
{
    struct Case
    {
        const char* venue;
        float loudness;
    };

    // The normalised Loudness each venue must lead to, checked to 1e-6.
    const Case cases[] = { { "Stage", 0.09f }, { "Home", 0.28f } };

    plugin->prepare (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    auto* loudness = findPluginParameter (*plugin, "Loudness");
    ASSERT_NE (loudness, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.venue);
        ASSERT_TRUE (setFromText (*plugin, "Venue", c.venue));
        // Silence is enough: the block only drives processing, and its contents do not matter.
        block.clear();
        plugin->process (block);
        // The plug-in re-announces Loudness from its message thread; a host learns of it with the
        // next processed block at the latest.
        HostedPlugin::pumpMessages (300);
        // The second block is the next processed block after the announcement, by which a host
        // must have the new value.
        plugin->process (block);
        EXPECT_NEAR (loudness->getValue(), c.loudness, 1.0e-6f);
    }
}
