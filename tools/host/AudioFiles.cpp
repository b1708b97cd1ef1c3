#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        if (! file.existsAsFile())
            return "there is no file " + file.getFullPathName();

        return "cannot read audio from " + file.getFullPathName() + ": it is not a WAV, AIFF, FLAC or Ogg Vorbis file";
    }

    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return file.getFullPathName() + " is too long";

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return {};
}

juce::String writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return "cannot write " + file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return "cannot write a WAV file with " + juce::String (buffer.getNumChannels()) + " channels at "
               + juce::String (sampleRate) + " Hz";

    (void) stream.release(); // the writer owns the stream from here on

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        return "cannot write " + file.getFullPathName();

    return {};
}
