/*
 * Makes the two kinds of AudioInput the host plays: the demo pattern, scaled by a gain found from
 * its peak, and a file, read straight or resampled through windowed sinc interpolators. The base
 * class keeps the position and the length; read and readLooped hand a subclass's produce only the
 * stretch that lies within the input. rewind sets the position to zero before the subclass's
 * restart rewinds its own source, so the two stay in step.
 */
#include "AudioInput.h"

#include "AudioFiles.h"
#include "CommandLine.h"
#include "DemoPattern.h"

#include <array>

namespace
{
    class DemoInput : public AudioInput
    {
    public:
        DemoInput (double rate, double seconds)
            : AudioInput (2, rate, std::llround (seconds * rate),
                          "the built-in demo pattern (synthesised at " + juce::String (rate, 0) + " Hz)")
            , pattern (rate, seconds)
        {
            // The pattern is normalised to its peak, so it is played through once to find it.
            constexpr int stretchLength = 8192;
            juce::AudioBuffer<float> stretch (getNumChannels(), stretchLength);
            auto peak = 0.0f;

            // At 48000 Hz for 4 s the length is 192000 frames: this loop runs 24 stretches, the
            // last of 192000 - 23 * 8192 = 3584 frames.
            for (juce::int64 done = 0; done < getLength(); done += stretchLength)
            {
                const auto count = (int) juce::jmin ((juce::int64) stretchLength, getLength() - done);
                pattern.read (stretch, 0, count);
                peak = juce::jmax (peak, stretch.getMagnitude (0, count));
            }

            // A silent pattern has peak 0 and keeps unity gain instead of being passed to
            // normalisingGain.
            gain = peak > 0.0f ? demo::normalisingGain (peak) : 1.0f;
            // The peak search played the pattern to its end, so it starts again before the first
            // produce.
            pattern.rewind();
        }

    protected:
        void produce (juce::AudioBuffer<float>& destination, int startSample, int numSamples) override
        {
            // The pattern writes from its own current place, so blocks must be asked for in order;
            // the base position is not read here.
            pattern.read (destination, startSample, numSamples);

            for (int channel = 0; channel < getNumChannels(); ++channel)
                destination.applyGain (channel, startSample, numSamples, gain);
        }

        void restart() override { pattern.rewind(); }

    private:
        demo::BeatboxPatternStream pattern;
        float gain = 1.0f;
    };

    class FileInput : public AudioInput
    {
    public:
        // ratio is file frames per output frame: a 44100 Hz file played at 48000 Hz gives 0.91875.
        // The two interpolators cover the one or two channels openInputFile passes.
        FileInput (std::unique_ptr<AudioFileReader> readerIn, int numChannelsIn, double rate, bool resample,
                   juce::int64 lengthIn, const juce::String& name)
            : AudioInput (numChannelsIn, rate, lengthIn, name)
            , reader (std::move (readerIn))
            , ratio (reader->getSampleRate() / rate)
            , resampling (resample)
        {
        }

    protected:
        void produce (juce::AudioBuffer<float>& destination, int startSample, int numSamples) override
        {
            if (! resampling)
            {
                // Without resampling the file frame is the base position, so the reader reads in
                // place.
                reader->read (destination, getNumChannels(), startSample, numSamples, position);
                return;
            }

            // Each output sample takes at most the ratio's worth of input and one more; the
            // interpolators must never run out of input before the file's end, past which the reader
            // gives silence, as a whole file resampled at once is followed by silence.
            const auto needed = (int) std::ceil (numSamples * ratio) + 2;

            // For 512 output frames at ratio 0.91875, needed is ceil (470.4) + 2 = 473. Growing
            // keeps the frames already held.
            if (pending.getNumSamples() < needed)
                pending.setSize (getNumChannels(), needed, true, false, true);

            if (numPending < needed)
            {
                // Only the frames beyond numPending are read, appended after them, from fileRead,
                // which runs ahead of the frames the interpolators have taken.
                reader->read (pending, getNumChannels(), numPending, needed - numPending, fileRead);
                fileRead += needed - numPending;
                numPending = needed;
            }

            auto used = 0;

            // Every channel takes the same count from the same pending frames, so used from the
            // last channel holds for all; a wrap of 0 keeps the input linear.
            for (int channel = 0; channel < getNumChannels(); ++channel)
                used = interpolators[(size_t) channel].process (ratio, pending.getReadPointer (channel),
                                                                destination.getWritePointer (channel, startSample),
                                                                numSamples, numPending, 0);

            // The untaken frames move to the front, so the next call appends after them.
            for (int channel = 0; channel < getNumChannels(); ++channel)
            {
                auto* samples = pending.getWritePointer (channel);
                std::copy (samples + used, samples + numPending, samples);
            }

            numPending -= used;
        }

        // Only the counters reset; frames left in pending past numPending are overwritten by the
        // next read.
        void restart() override
        {
            for (auto& interpolator : interpolators)
                interpolator.reset();

            fileRead = 0;
            numPending = 0;
        }

    private:
        std::unique_ptr<AudioFileReader> reader;
        double ratio;
        bool resampling;
        std::array<juce::WindowedSincInterpolator, 2> interpolators;
        // Samples read from the file that the interpolators have not taken yet.
        juce::AudioBuffer<float> pending;
        int numPending = 0;
        juce::int64 fileRead = 0;
    };
} // namespace

void AudioInput::read (juce::AudioBuffer<float>& destination, int numSamples)
{
    // With length 1000, position 900 and 512 asked, 100 frames are produced and 412 cleared; once
    // position passes the length the clamp gives 0 and the block is all silence.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - position);

    if (available > 0)
        produce (destination, 0, available);

    for (int channel = 0; channel < numChannels; ++channel)
        destination.clear (channel, available, numSamples - available);

    // Advances by the whole request, past the end too.
    position += numSamples;
}

void AudioInput::readLooped (juce::AudioBuffer<float>& destination, int numSamples)
{
    // An empty input would give count 0 forever, so the loop needs at least one frame.
    jassert (length > 0);

    for (int done = 0; done < numSamples;)
    {
        // With position 900 of 1000 and 512 asked, 100 frames fill to the end, then the source
        // restarts and 412 come from its start.
        if (position >= length)
            rewind();

        const auto count = (int) juce::jmin ((juce::int64) (numSamples - done), length - position);
        produce (destination, done, count);
        position += count;
        done += count;
    }
}

void AudioInput::rewind()
{
    position = 0;
    restart();
}

std::unique_ptr<AudioInput> makeDemoInput (double sampleRate, double seconds)
{
    return std::make_unique<DemoInput> (sampleRate, seconds);
}

std::unique_ptr<AudioInput> openInputFile (const juce::File& file, const juce::String& name,
                                           std::optional<double> resampleTo, juce::String& error)
{
    auto reader = std::make_unique<AudioFileReader>();
    error = reader->open (file);

    if (error.isNotEmpty())
        return nullptr;

    const auto fileRate = reader->getSampleRate();
    // A requested rate within half a hertz of the file's counts as the same, so the file is read
    // without interpolation.
    const auto resample = resampleTo.has_value() && std::abs (*resampleTo - fileRate) > 0.5;
    auto rate = fileRate;
    auto length = reader->getLength();

    if (resample)
    {
        rate = *resampleTo;
        // 441000 frames at 44100 Hz become 441000 / 0.91875 = 480000 at 48000 Hz; a fraction is
        // dropped.
        length = (juce::int64) std::floor ((double) length / (fileRate / rate));
        say ("Resampling the input from " + juce::String (fileRate, 0) + " Hz to " + juce::String (rate, 0)
             + " Hz (windowed sinc).");
    }

    // At most two channels reach the plug-in, matching FileInput's two interpolators.
    const auto numChannels = juce::jmin (2, reader->getNumChannels());

    if (reader->getNumChannels() > numChannels)
        say ("The input has " + juce::String (reader->getNumChannels()) + " channels; using the first two.");

    return std::make_unique<FileInput> (std::move (reader), numChannels, rate, resample, length, name);
}
