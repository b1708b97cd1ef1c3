#include "ProcessorFixtures.h"
#include "bench/BenchScenarios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using fixtures::setPlain;

// Renders a host makes offline, and prepares, that give the same samples every time: the
// linear-phase kernel never depends on when a designer thread finishes, and a prepare leaves the
// same state however often it runs.
namespace
{
    using Settings = std::vector<bench::Setting>;

    struct SettingsCase
    {
        const char* name;
        Settings settings;
    };

    std::vector<SettingsCase> linearPhaseCases()
    {
        auto everything = bench::everythingOn();
        everything.push_back ({ ids::tone::linearPhase, 1.0f });
        return { { "linear-phase EQ", { { ids::tone::linearPhase, 1.0f } } }, { "everything on", everything } };
    }

    constexpr double sampleRate = 48000.0;

    void apply (LiveMasterProcessor& processor, const Settings& settings)
    {
        for (const auto& setting : settings)
            setPlain (processor, setting.parameterID, setting.plainValue);
    }

    // Bursts over a quiet bed, so that the dynamics and the adaptive offsets move.
    void fillBlock (juce::AudioBuffer<float>& buffer, juce::Random& random, int block)
    {
        fixtures::fillNoise (buffer, random, block % 8 == 0 ? 0.8f : 0.05f);
    }

    void appendTo (std::vector<float>& output, const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel),
                           buffer.getReadPointer (channel) + buffer.getNumSamples());
    }

    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    // An offline render from a fresh instance; with changeEq, "EQ Low" and then "EQ High" move in
    // the middle, and each move rebuilds the kernel.
    std::vector<float> renderOffline (const Settings& settings, int blockSize, bool changeEq)
    {
        LiveMasterProcessor processor;
        apply (processor, settings);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::Random random (5);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> output;
        const auto numBlocks = (int) (0.8 * sampleRate) / blockSize;

        for (int block = 0; block < numBlocks; ++block)
        {
            if (changeEq && block == numBlocks / 3)
                setPlain (processor, ids::tone::low, 6.0f);

            if (changeEq && block == 2 * numBlocks / 3)
                setPlain (processor, ids::tone::high, -4.0f);

            fillBlock (buffer, random, block);
            processor.processBlock (buffer, midi);
            appendTo (output, buffer);
        }

        return output;
    }
} // namespace

TEST (ReproducibleRender, TwoOfflineRendersWithTheLinearPhaseEqAreBitIdentical)
{
    for (const auto& settingsCase : linearPhaseCases())
        for (const auto blockSize : { 32, 512 })
        {
            SCOPED_TRACE (testing::Message() << settingsCase.name << ", blocks of " << blockSize);
            const auto first = renderOffline (settingsCase.settings, blockSize, true);
            const auto second = renderOffline (settingsCase.settings, blockSize, true);
            EXPECT_TRUE (bitIdentical (first, second));

            // The moves did reach the sound.
            EXPECT_FALSE (bitIdentical (first, renderOffline (settingsCase.settings, blockSize, false)));
        }
}

// Two prepares in a row leave exactly the state of one, after a life with the linear-phase EQ and
// the cupped microphone on and then the linear-phase EQ off.
TEST (ReproducibleRender, PreparingTwiceEqualsPreparingOnce)
{
    const SettingsCase cases[] { { "default settings", {} }, { "everything on", bench::everythingOn() } };
    constexpr int blockSize = 256;

    for (const auto& settingsCase : cases)
    {
        SCOPED_TRACE (settingsCase.name);
        LiveMasterProcessor once, twice;
        juce::MidiBuffer midi;

        for (auto* processor : { &once, &twice })
        {
            apply (*processor, settingsCase.settings);
            setPlain (*processor, ids::tone::linearPhase, 1.0f);
            setPlain (*processor, ids::input::cupped, 1.0f);
            processor->setNonRealtime (true);
            processor->prepareToPlay (sampleRate, blockSize);

            juce::Random random (9);
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int block = 0; block < 120; ++block)
            {
                if (block == 60)
                    setPlain (*processor, ids::tone::linearPhase, 0.0f);

                fillBlock (buffer, random, block);
                processor->processBlock (buffer, midi);
            }
        }

        once.prepareToPlay (sampleRate, blockSize);
        twice.prepareToPlay (sampleRate, blockSize);
        twice.prepareToPlay (sampleRate, blockSize);

        std::vector<float> fromOnce, fromTwice;
        juce::Random random (21);
        juce::AudioBuffer<float> buffer (2, blockSize), copy (2, blockSize);

        for (int block = 0; block < 60; ++block)
        {
            fillBlock (buffer, random, block);
            copy.makeCopyOf (buffer);
            once.processBlock (buffer, midi);
            twice.processBlock (copy, midi);
            appendTo (fromOnce, buffer);
            appendTo (fromTwice, copy);
        }

        EXPECT_TRUE (bitIdentical (fromOnce, fromTwice));
    }
}
