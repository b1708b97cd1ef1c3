#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace juce
{
    class AudioFormatReader;
    class AudioFormatWriter;
} // namespace juce

// The files the stand-in reads and writes. Each function returns an empty string on success, else
// what went wrong, naming the file.

// What the stand-in reads: files of 1 to maxFileChannels channels at rates from minFileRate to
// maxFileRate Hz.
constexpr int maxFileChannels = 256;
constexpr double minFileRate = 8000.0, maxFileRate = 384000.0;

// Why nothing should be written at target: it is a directory, or there is no directory to hold it.
juce::String checkOutputTarget (const juce::File& target);

// Where an output is made before it takes the place of the file its target names: a temporary file
// beside that file (a symbolic link is followed, so that the link stays), moved into place once
// whole; for a device or pipe (/dev/null, a FIFO), which a moved file would replace, one in the
// temporary directory, copied in once whole. An output abandoned before commit() leaves the target
// as it was.
class OutputFile
{
public:
    OutputFile();
    ~OutputFile();

    // Refuses a target that checkOutputTarget refuses, and chooses where the output is made.
    juce::String open (const juce::File& target);
    // The file to write the whole output into.
    const juce::File& getFile() const noexcept;
    const juce::File& getTarget() const noexcept { return target; }
    // Puts the written file in the target's place.
    juce::String commit();

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    bool intoDeviceOrPipe = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

// Writes data in place of the file target names, through an OutputFile.
juce::String writeOutputFile (const juce::File& target, const void* data, size_t numBytes);

// A WAV, AIFF, FLAC or Ogg Vorbis file, read a stretch at a time. A header is a claim: a WAV or
// AIFF header is checked against the file before the framework's reader sees it (its channels, rate
// and sample format, and a length of audio that the file holds), and what the file cannot hold is
// refused, naming the field. FLAC and Ogg Vorbis headers are read by their own libraries; their
// channels and rate are checked after.
class AudioFileReader
{
public:
    AudioFileReader();
    ~AudioFileReader();

    juce::String open (const juce::File& file);

    int getNumChannels() const noexcept;
    double getSampleRate() const noexcept;
    juce::int64 getLength() const noexcept;

    // Reads numSamples frames from the file's frame `position` into the first numChannels channels
    // of destination from startSample on; past the file's end, silence.
    void read (juce::AudioBuffer<float>& destination, int numChannels, int startSample, int numSamples,
               juce::int64 position);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReader)
};

// A 32-bit float WAV file, written a stretch at a time into an OutputFile, which takes the target's
// place only when finish() succeeds: a write that fails or is abandoned leaves the target as it was.
class WavFileWriter
{
public:
    WavFileWriter();
    ~WavFileWriter();

    juce::String open (const juce::File& target, double sampleRate, int numChannels);
    // Writes the first numSamples of every channel of buffer.
    juce::String write (const juce::AudioBuffer<float>& buffer, int numSamples);
    juce::String finish();

private:
    OutputFile output;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (WavFileWriter)
};

// Reads a whole file, every channel, at its own rate.
juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

// Writes a 32-bit float WAV file in place of any file of that name.
juce::String writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
