/*
 * Builds malformed audio files in memory, byte by byte, and lists them as named test cases with
 * the refusal text each should produce. Bytes wraps one MemoryOutputStream with chainable writers
 * for tags, little- and big-endian integers, zero runs and seeded random bytes. wav, aiff, flac
 * and flacClaiming compose those writers into whole files whose inner size or format fields
 * disagree with what follows them. audioFileCases pairs each file with its extension and expected
 * refusal, then copies every MemoryBlock into a std::string so the returned cases hold no
 * framework objects.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <string>
#include <vector>

// Audio files whose headers claim what the files do not hold, made byte by byte, for the tests of
// the host stand-in's reading: each must end in a refusal that names the field, or in a render of a
// finite length.
namespace hostile
{
    // One test input: a file name without extension, its extension with the leading dot, its whole
    // content and the refusal it must produce.
    struct AudioFileCase
    {
        std::string name; // letters, digits and underscores, as a test's name
        const char* extension;
        // Held as standard bytes: the cases outlive the framework's count of its live objects.
        std::string bytes;
        // Empty when the file is to be rendered; else a text the refusal holds (the field it names).
        juce::String refusal;
    };

    // Each writer appends to the one stream and returns the builder, so a whole header reads as a
    // single chained expression.
    class Bytes
    {
    public:
        Bytes& text (const char* id)
        {
            // Writes strlen bytes, so no terminating zero enters the file and four-letter tags
            // such as "fmt " keep their trailing space.
            stream.write (id, std::strlen (id));
            return *this;
        }

        Bytes& le16 (int value)
        {
            // The cast to short keeps the low 16 bits, so 32768 and 65535 channels go out as the
            // same bits as -32768 and -1.
            stream.writeShort ((short) value);
            return *this;
        }

        Bytes& le32 (juce::uint32 value)
        {
            // The cast keeps the bit pattern, so 0xffffff00 is written as those four bytes, low
            // byte first.
            stream.writeInt ((int) value);
            return *this;
        }

        Bytes& le64 (juce::uint64 value)
        {
            stream.writeInt64 ((juce::int64) value);
            return *this;
        }

        Bytes& be16 (int value)
        {
            // Big-endian forms serve the AIFF chunks, which store every integer most significant
            // byte first.
            stream.writeShortBigEndian ((short) value);
            return *this;
        }

        Bytes& be32 (juce::uint32 value)
        {
            stream.writeIntBigEndian ((int) value);
            return *this;
        }

        Bytes& zeros (size_t count)
        {
            stream.writeRepeatedByte (0, count);
            return *this;
        }

        Bytes& random (size_t count, juce::Random& random)
        {
            // One nextInt (256) per byte from the caller's generator, so the bytes depend on every
            // earlier draw from it.
            for (size_t i = 0; i < count; ++i)
                stream.writeByte ((char) random.nextInt (256));

            return *this;
        }

        Bytes& block (const juce::MemoryBlock& bytes)
        {
            stream.write (bytes.getData(), bytes.getSize());
            return *this;
        }

        // Returns a copy of what has been written so far.
        juce::MemoryBlock get() const { return stream.getMemoryBlock(); }

    private:
        juce::MemoryOutputStream stream;
    };

    // The defaults describe 16-bit stereo PCM at 48000 Hz with a 16-byte format chunk; each case
    // changes one field.
    struct WavFormat
    {
        int tag = 1, numChannels = 2;
        juce::uint32 sampleRate = 48000;
        int bitsPerSample = 16;
        // Both the length written in the chunk header and the size the written fields are cut or
        // padded to.
        juce::uint32 formatLength = 16;
    };

    // A RIFF WAV: a format chunk, then a data chunk that claims dataClaimed bytes and holds dataHeld.
    inline juce::MemoryBlock wav (const WavFormat& format, juce::uint32 dataClaimed, size_t dataHeld,
                                  const juce::MemoryBlock& chunksBeforeData = {})
    {
        // Bytes per frame: 2 channels × 16 bits / 8 = 4, giving a byte rate of 48000 × 4 = 192000.
        const auto blockAlign = format.numChannels * format.bitsPerSample / 8;
        auto fields = Bytes()
                          .le16 (format.tag)
                          .le16 (format.numChannels)
                          .le32 (format.sampleRate)
                          .le32 (format.sampleRate * (juce::uint32) blockAlign)
                          .le16 (blockAlign)
                          .le16 (format.bitsPerSample)
                          .get();
        fields.setSize (format.formatLength, true); // cut short, or extended with zeros

        Bytes body;
        body.text ("WAVE").text ("fmt ").le32 (format.formatLength).block (fields).block (chunksBeforeData);
        // dataClaimed is only the written size; exactly dataHeld zero bytes follow, so the two may
        // disagree.
        body.text ("data").le32 (dataClaimed).zeros (dataHeld);

        const auto bodyBytes = body.get();
        // The RIFF size counts everything after its own field and is always true, so only the
        // inner claims mislead. For stereoWav (1000) the body is 4 + 8 + 16 + 8 + 4000 = 4036
        // bytes, the file 4044.
        return Bytes().text ("RIFF").le32 ((juce::uint32) bodyBytes.getSize()).block (bodyBytes).get();
    }

    inline juce::MemoryBlock stereoWav (juce::uint32 numFrames)
    {
        // Four bytes per frame with the default format, claimed and held alike.
        return wav ({}, numFrames * 4, numFrames * 4);
    }

    inline juce::MemoryBlock truncated (const juce::MemoryBlock& bytes, size_t size)
    {
        // A size beyond the end leaves the file whole.
        return { bytes.getData(), juce::jmin (size, bytes.getSize()) };
    }

    // An AIFF of 16-bit samples at 44100 Hz: a common chunk claiming numFrames, then a sound chunk
    // that claims soundClaimed bytes (after its 8-byte header) and holds soundHeld.
    inline juce::MemoryBlock aiff (int numChannels, juce::uint32 numFrames, juce::uint32 soundClaimed, size_t soundHeld)
    {
        Bytes body;
        // The common chunk is 18 bytes: channels 2, frames 4, bit depth 2 and the 10-byte rate.
        body.text ("AIFF").text ("COMM").be32 (18).be16 (numChannels).be32 (numFrames).be16 (16);
        // 44100 as an 80-bit extended float: exponent 2^15, mantissa 44100 / 2^15.
        body.be16 (16383 + 15).be32 (44100u << 16).be32 (0);
        // The sound chunk's size counts its offset and block-size fields, hence the added 8.
        body.text ("SSND").be32 (soundClaimed + 8).be32 (0).be32 (0).zeros (soundHeld);

        const auto bodyBytes = body.get();
        return Bytes().text ("FORM").be32 ((juce::uint32) bodyBytes.getSize()).block (bodyBytes).get();
    }

    // A real FLAC file of a second of noise at 48000 Hz. The noise is never negative: the framework's
    // FLAC reader shifts each sample left, which for a negative one the sanitizer build stops at as
    // undefined behaviour.
    inline juce::MemoryBlock flac()
    {
        juce::MemoryBlock bytes;
        juce::AudioBuffer<float> noise (2, 48000);
        juce::Random random (7);

        for (int channel = 0; channel < noise.getNumChannels(); ++channel)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (channel, i, 0.25f * random.nextFloat());

        {
            juce::FlacAudioFormat format;
            // false makes the stream overwrite bytes rather than append to it.
            auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 5));

            // Without a writer the stream is deleted by its unique_ptr and the returned block
            // stays empty.
            if (writer != nullptr)
            {
                (void) stream.release(); // the writer owns the stream from here on
                writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
            }
        }

        // The inner scope destroys the writer and its stream before the block is returned.
        return bytes;
    }

    // The FLAC file with its stream information claiming numFrames sample frames (36 bits, big-endian,
    // ending the 8 bytes that begin 18 bytes into the file).
    inline juce::MemoryBlock flacClaiming (juce::uint64 numFrames)
    {
        auto bytes = flac();
        auto* field = static_cast<juce::uint8*> (bytes.getData()) + 18;
        // The count's top four bits share this byte with other stream-information bits; the 0xf0
        // mask keeps those.
        field[3] = (juce::uint8) ((field[3] & 0xf0) | ((numFrames >> 32) & 0x0f));

        // The low 32 bits fill the next four bytes, most significant first: 0xffffff00 gives ff ff
        // ff 00, and its top nibble is 0.
        for (int i = 0; i < 4; ++i)
            field[4 + i] = (juce::uint8) (numFrames >> (8 * (3 - i)));

        return bytes;
    }

    inline std::vector<AudioFileCase> audioFileCases()
    {
        // Every random byte in the table comes from this one seed, so the cases are the same on
        // each run.
        juce::Random random (33);
        const auto channels = [] (int numChannels)
        {
            WavFormat format;
            format.numChannels = numChannels;
            return format;
        };
        const auto tagged = [] (int tag)
        {
            WavFormat format;
            format.tag = tag;
            return format;
        };

        WavFormat zeroRate, twelveBits, shortFormat, unknownSubFormat;
        zeroRate.sampleRate = 0;
        twelveBits.bitsPerSample = 12;
        shortFormat.formatLength = 14;
        // The extensible tag with a 40-byte format chunk; the fields past the standard 16 are zero
        // padding.
        unknownSubFormat.tag = 0xfffe;
        unknownSubFormat.formatLength = 40;

        const auto stereo = stereoWav (1000);
        // 4294967040 bytes, 256 short of 4 GiB, far beyond any file held here.
        constexpr juce::uint32 claimsFourGigabytes = 0xffffff00u;

        // Holds the framework's blocks only while the table is built.
        struct MadeFile
        {
            std::string name;
            const char* extension;
            juce::MemoryBlock bytes;
            juce::String refusal;
        };

        // List initialization evaluates entries in order, so the random draws happen top to
        // bottom; adding a case that uses random above others changes the bytes of every later
        // one. Each channel count pairs with data for whole frames: 3 channels take 6 bytes per
        // frame, 6000 bytes is 1000 frames, and 32767 channels make one 65534-byte frame.
        const MadeFile files[] {
            { "wav_0_channels", ".wav", wav (channels (0), 400, 400), "0 channels" },
            { "wav_3_channels", ".wav", wav (channels (3), 6000, 6000), {} },
            { "wav_32767_channels", ".wav", wav (channels (32767), 65534, 65534), "32767 channels" },
            { "wav_32768_channels", ".wav", wav (channels (32768), 65536, 65536), "32768 channels" },
            { "wav_65535_channels", ".wav", wav (channels (65535), 131070, 131070), "65535 channels" },
            { "wav_data_of_4_GB_in_768_kB", ".wav", wav ({}, claimsFourGigabytes, 786432), "\"data\" chunk claims" },
            { "wav_data_past_the_end", ".wav", wav ({}, 20000, 400), "\"data\" chunk claims" },
            { "wav_zero_rate", ".wav", wav (zeroRate, 400, 400), "0 Hz" },
            { "wav_12_bit", ".wav", wav (twelveBits, 300, 300), "12-bit" },
            { "wav_short_format", ".wav", wav (shortFormat, 400, 400), "\"fmt \" chunk is 14 bytes" },
            { "wav_format_tag_2", ".wav", wav (tagged (2), 400, 400), "format tag 0x0002" },
            { "wav_format_tag_0x55", ".wav", wav (tagged (0x55), 400, 400), "format tag 0x0055" },
            { "wav_ogg_vorbis_tag", ".wav", wav (tagged (0x674f), 400, 400), "format tag 0x674f" },
            { "wav_unknown_sub_format", ".wav", wav (unknownSubFormat, 400, 400), "sub-format" },
            { "wav_truncated_at_4", ".wav", truncated (stereo, 4), "WAVE" },
            { "wav_truncated_at_11", ".wav", truncated (stereo, 11), "WAVE" },
            { "wav_truncated_at_20", ".wav", truncated (stereo, 20), "\"fmt \" chunk claims" },
            { "wav_truncated_at_30", ".wav", truncated (stereo, 30), "\"fmt \" chunk claims" },
            { "wav_truncated_at_43", ".wav", truncated (stereo, 43), "no \"data\" chunk" },
            { "wav_truncated_in_its_data", ".wav", truncated (stereo, 100), "\"data\" chunk claims" },
            { "wav_metadata_past_the_end", ".wav",
              wav ({}, 400, 400, Bytes().text ("bext").le32 (claimsFourGigabytes).zeros (64).get()),
              "\"bext\" chunk claims" },
            { "wav_garbage_metadata",
              ".wav",
              wav ({}, 4000, 4000,
                   Bytes()
                       .text ("LIST")
                       .le32 (68)
                       .text ("adtl")
                       .random (64, random)
                       .text ("smpl")
                       .le32 (64)
                       .random (64, random)
                       .text ("cue ")
                       .le32 (64)
                       .random (64, random)
                       .get()),
              {} },
            { "rf64_data_past_the_end", ".wav",
              Bytes()
                  .text ("RF64")
                  .le32 (0xffffffffu)
                  .text ("WAVE")
                  .text ("ds64")
                  .le32 (28)
                  .le64 (1ull << 40)
                  .le64 (1ull << 40)
                  .le64 (1ull << 38)
                  .le32 (0)
                  .text ("fmt ")
                  .le32 (16)
                  .le16 (1)
                  .le16 (2)
                  .le32 (48000)
                  .le32 (192000)
                  .le16 (4)
                  .le16 (16)
                  .text ("data")
                  .le32 (0xffffffffu)
                  .zeros (400)
                  .get(),
              "\"data\" chunk claims" },
            { "random_bytes", ".wav", Bytes().random (5000, random).get(), "not a WAV" },
            { "riff_then_random_bytes", ".wav",
              Bytes().text ("RIFF").le32 (4996).text ("WAVE").random (4988, random).get(), "chunk" },
            { "aiff_stereo", ".aiff", aiff (2, 100, 400, 400), {} },
            { "aiff_32768_channels", ".aiff", aiff (-32768, 100, 400, 400), "-32768 channels" },
            { "aiff_frames_past_its_sound", ".aiff", aiff (2, 0x7fffffff, 400, 400), "\"COMM\" chunk claims" },
            { "aiff_sound_past_the_end", ".aiff", aiff (2, 100, 0x7fffff00, 400), "\"SSND\" chunk claims" },
            { "flac_random_bytes", ".flac", Bytes().text ("fLaC").random (3000, random).get(), "FLAC" },
            { "flac_truncated", ".flac", truncated (flac(), 60000), {} },
            { "flac_claiming_a_day", ".flac", flacClaiming (0xffffff00u), "sample frames, more than" },
            { "ogg_random_bytes", ".ogg", Bytes().text ("OggS").random (3000, random).get(), "Ogg" },
        };

        // The copy into std::string leaves no block alive once the function returns.
        std::vector<AudioFileCase> cases;

        for (const auto& file : files)
            cases.push_back ({ file.name, file.extension,
                               std::string (static_cast<const char*> (file.bytes.getData()), file.bytes.getSize()),
                               file.refusal });

        return cases;
    }
} // namespace hostile
