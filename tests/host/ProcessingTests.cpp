// Processing as hosts drive it: several rates, block sizes that change from call to call, re-prepares
// at new rates, hostile input, parameter fuzzing and every main-bus layout a host may ask about.

#include "HostTestSupport.h"

#include <random>

using namespace hosttest;

namespace
{
    constexpr int maximumBlockSize = 4096;

    // Block sizes for one pass: the extremes, odd sizes, and sizes around powers of two, in an order
    // that changes the size on every call.
    const int blockSchedule[] = { 1,   4096, 2,   3,   5,   31, 32,   33,   1,    64, 100,  127, 128,
                                  129, 256,  480, 511, 512, 1,  1000, 1024, 2048, 7,  4095, 13,  300 };

    // A run of one-sample blocks, which exercises the per-block work most.
    constexpr int singleSampleBlocks = 600;

    // Runs a source through the plug-in block by block and checks every output block.
    void processAndCheck (HostedPlugin& plugin, InputSource& source, juce::AudioBuffer<float>& block, int blockSize)
    {
        const auto inputs = plugin.getNumInputChannels();
        const auto outputs = plugin.getNumOutputChannels();
        block.clear();
        source.fill (block, inputs, blockSize);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), 0, blockSize);
        plugin.process (view);
        ASSERT_TRUE (isCleanOutput (view, outputs, blockSize)) << "block of " << blockSize;
    }

    class ProcessingAtRate : public ::testing::TestWithParam<double>
    {
    };
} // namespace

TEST_P (ProcessingAtRate, OutputStaysCleanForEveryInputAndBlockSize)
{
    const auto rate = GetParam();
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (rate, maximumBlockSize);
    juce::AudioBuffer<float> block (2, maximumBlockSize);

    for (const auto input : { Input::beatbox, Input::silence, Input::fullScaleNoise, Input::positiveDc,
                              Input::negativeDc, Input::nanBursts, Input::infinityBursts })
    {
        SCOPED_TRACE (describe (input));
        InputSource source (input, rate);

        for (const auto blockSize : blockSchedule)
            ASSERT_NO_FATAL_FAILURE (processAndCheck (*plugin, source, block, blockSize));

        for (int i = 0; i < singleSampleBlocks; ++i)
            ASSERT_NO_FATAL_FAILURE (processAndCheck (*plugin, source, block, 1));
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, ProcessingAtRate, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });

TEST (Processing, PreparingAgainAtANewRateWithoutReleasing)
{
    // Through JUCE's hosting a second prepare deactivates and reactivates the component, as the
    // VST3 rules require; the plug-in must come back processing at the new rate.
    struct Step
    {
        double rate;
        int maximumBlockSize;
    };

    const Step steps[] = { { 44100.0, 512 },   { 96000.0, 64 }, { 48000.0, 4096 },
                           { 192000.0, 1024 }, { 44100.0, 1 },  { 48000.0, 256 } };

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.rate) + " Hz, blocks up to " + juce::String (step.maximumBlockSize));
        plugin->prepare (step.rate, step.maximumBlockSize);

        InputSource source (Input::beatbox, step.rate);
        juce::AudioBuffer<float> block (2, step.maximumBlockSize);
        SignalStats output;

        // A quarter of a second, so that several hits pass through.
        for (int done = 0; done < (int) (0.25 * step.rate); done += step.maximumBlockSize)
        {
            ASSERT_NO_FATAL_FAILURE (processAndCheck (*plugin, source, block, step.maximumBlockSize));
            output.add (block, 2, step.maximumBlockSize);
        }

        EXPECT_GT (output.getRmsDb(), -40.0f) << "the plug-in stopped passing the signal";
    }
}

TEST (Processing, ParameterFuzzing)
{
    struct Case
    {
        double rate;
        std::uint32_t seed;
    };

    // Each case redraws every parameter before every block; the two bypass switches are on a tenth
    // of the time so that most blocks run the chain.
    const Case cases[] = { { 48000.0, 1 }, { 96000.0, 2 }, { 44100.0, 3 } };
    constexpr int blocksPerCase = 300, maximumFuzzBlock = 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("seed " + juce::String (c.seed) + " at " + juce::String (c.rate) + " Hz");
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->prepare (c.rate, maximumFuzzBlock);

        auto& instance = plugin->getInstance();
        auto* pluginBypass = findPluginParameter (*plugin, "Bypass");
        ASSERT_NE (pluginBypass, nullptr);

        demo::NoiseSource random (c.seed);
        auto uniform = [&random] { return 0.5f * (random.next() + 1.0f); };
        InputSource source (Input::beatbox, c.rate);
        juce::AudioBuffer<float> block (2, maximumFuzzBlock);

        for (int i = 0; i < blocksPerCase; ++i)
        {
            for (auto* parameter : instance.getParameters())
            {
                const auto isBypass = parameter == instance.getBypassParameter() || parameter == pluginBypass;
                parameter->setValueNotifyingHost (isBypass ? (uniform() < 0.1f ? 1.0f : 0.0f) : uniform());
            }

            const auto blockSize = 1 + (int) (uniform() * (maximumFuzzBlock - 1));
            ASSERT_NO_FATAL_FAILURE (processAndCheck (*plugin, source, block, blockSize)) << "block " << i;
        }
    }
}

TEST (Processing, BusLayoutsAHostMayAskFor)
{
    const auto disabled = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        const char* name;
        juce::AudioChannelSet input, output;
        bool mustBeAccepted;
    };

    // Only stereo and mono are promised; for the rest the plug-in may answer either way, but it
    // must answer, and process cleanly whatever it accepts.
    const Case cases[] = {
        { "stereo", stereo, stereo, true },
        { "mono", mono, mono, true },
        { "mono in, stereo out", mono, stereo, false },
        { "stereo in, mono out", stereo, mono, false },
        { "input disabled", disabled, stereo, false },
        { "output disabled", stereo, disabled, false },
        { "both disabled", disabled, disabled, false },
        { "5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto supported = plugin->supportsLayout (c.input, c.output);

        if (c.mustBeAccepted)
        {
            EXPECT_TRUE (supported);
        }

        // Blocks of more than two channels lie outside the plug-in's design, so they are only asked about.
        if (! supported || c.input.size() > 2 || c.output.size() > 2)
            continue;

        ASSERT_TRUE (plugin->setLayout (c.input, c.output));
        EXPECT_EQ (plugin->getNumInputChannels(), c.input.size());
        EXPECT_EQ (plugin->getNumOutputChannels(), c.output.size());

        plugin->prepare (48000.0, 512);
        InputSource source (Input::beatbox, 48000.0);
        juce::AudioBuffer<float> block (juce::jmax (1, plugin->getNumBufferChannels()), 512);
        SignalStats output;

        for (int i = 0; i < 24; ++i)
        {
            ASSERT_NO_FATAL_FAILURE (processAndCheck (*plugin, source, block, 512));
            output.add (block, c.output.size(), 512);
        }

        if (! c.input.isDisabled() && ! c.output.isDisabled())
        {
            EXPECT_GT (output.getRmsDb(), -40.0f) << "no signal came through";
        }
    }

    EXPECT_TRUE (plugin->setLayout (stereo, stereo)) << "the default layout could not be restored";
}
