#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

// The audio that render, measure and snapshot play through the plug-in: a file or the demo pattern,
// produced a block at a time, so that its length costs time and not memory.
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    // One or two: of a file with more channels, the first two.
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLength() const noexcept { return length; }
    const juce::String& getDescription() const noexcept { return description; }

    // Writes the next numSamples of the input into the first getNumChannels() channels of
    // destination; past the input's end, silence.
    void read (juce::AudioBuffer<float>& destination, int numSamples);

    // As read, but at the end the input starts again from its first sample.
    void readLooped (juce::AudioBuffer<float>& destination, int numSamples);

    // Back to the first sample.
    void rewind();

protected:
    AudioInput (int numChannelsIn, double sampleRateIn, juce::int64 lengthIn, juce::String descriptionIn)
        : numChannels (numChannelsIn)
        , sampleRate (sampleRateIn)
        , length (lengthIn)
        , description (std::move (descriptionIn))
    {
    }

    // Produces the samples from position to position + numSamples, all within the input, into
    // destination from startSample on.
    virtual void produce (juce::AudioBuffer<float>& destination, int startSample, int numSamples) = 0;
    virtual void restart() = 0;

    juce::int64 position = 0;

private:
    int numChannels;
    double sampleRate;
    juce::int64 length;
    juce::String description;
};

// The built-in demo pattern, stereo, synthesised at the rate.
std::unique_ptr<AudioInput> makeDemoInput (double sampleRate, double seconds);

// A file's audio at its own rate, or resampled to resampleTo, described by name; nullptr with error
// set when the file cannot be read.
std::unique_ptr<AudioInput> openInputFile (const juce::File& file, const juce::String& name,
                                           std::optional<double> resampleTo, juce::String& error);
