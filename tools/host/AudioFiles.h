#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The audio files the stand-in reads and writes. Each returns an empty string on success, else what
// went wrong.

// Reads a whole WAV, AIFF, FLAC or Ogg Vorbis file, every channel, at its own rate.
juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

// Writes a 32-bit float WAV file, replacing any file of that name.
juce::String writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
