// The host stand-in's reading of audio files whose headers claim what the files do not hold, in
// process, so that the sanitizer build watches the reading itself: each is refused, naming the file
// and the field, or read to its end.

#include "AudioFiles.h"
#include "HostileAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

class HostileAudioFile : public ::testing::TestWithParam<hostile::AudioFileCase>
{
};

TEST_P (HostileAudioFile, IsRefusedNamingTheFieldOrReadToItsEnd)
{
    const auto& file = GetParam();
    const juce::TemporaryFile temporary (file.extension);
    ASSERT_TRUE (temporary.getFile().replaceWithData (file.bytes.data(), file.bytes.size()));

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    const auto error = readAudioFile (temporary.getFile(), audio, rate);

    if (file.refusal.isNotEmpty())
    {
        EXPECT_TRUE (error.contains (temporary.getFile().getFullPathName())) << error;
        EXPECT_TRUE (error.contains (file.refusal)) << error;
        return;
    }

    // What the file was read as fits in its bytes, and every sample is a number.
    ASSERT_EQ (error, "");
    EXPECT_GE (audio.getNumChannels(), 1);
    EXPECT_LE (audio.getNumChannels(), maxFileChannels);
    EXPECT_LE (audio.getNumSamples(), (int) file.bytes.size());

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (channel, i))) << "channel " << channel << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (StandIn, HostileAudioFile, ::testing::ValuesIn (hostile::audioFileCases()),
                          [] (const ::testing::TestParamInfo<hostile::AudioFileCase>& test)
                          { return test.param.name; });
