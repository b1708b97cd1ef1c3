/*
 * Reads and writes audio files through JUCE's audio formats, and refuses a file whose header does
 * not hold together before the framework's reader sees it. AudioFileReader::open picks a format
 * from the first four bytes. For WAV and AIFF it walks the chunks itself, collecting HeaderClaims,
 * then compares them with what the framework's reader reports; FLAC and Ogg Vorbis get only a
 * check that the length is plausible. Writing goes through OutputFile, which stages bytes in a
 * temporary file, so open must come before getFile and commit. On commit it either moves the
 * temporary file over the target, through any symbolic links, or streams it into a device or pipe.
 * Every function reports failure as a non-empty message, and an empty string means success.
 */
#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
    // The bytes of a file at given offsets, for the header checks.
    class FileBytes
    {
    public:
        explicit FileBytes (const juce::File& file)
            : stream (file)
        {
        }

        bool isOpen() const { return stream.openedOk(); }
        juce::int64 getSize() { return stream.getTotalLength(); }

        // False when the file ends first.
        bool read (juce::int64 offset, void* bytes, juce::int64 count)
        {
            // A short read at the end of the file returns fewer than count bytes, so the
            // comparison fails. Casting to int limits one read to int range, which the small
            // header buffers here stay far inside.
            return stream.setPosition (offset) && stream.read (bytes, (int) count) == (int) count;
        }

    private:
        juce::FileInputStream stream;
    };

    // Compares only strlen (id) bytes, so a three-character id such as "ID3" matches the first
    // three bytes of a four-byte magic. The bytes must hold at least that many.
    bool hasId (const juce::uint8* bytes, const char* id)
    {
        return std::memcmp (bytes, id, std::strlen (id)) == 0;
    }

    // A chunk's four-character identifier in quotes, as the messages name it.
    juce::String chunkName (const juce::uint8* id)
    {
        juce::String name;

        // A byte that is not printable ASCII becomes '?', so a garbage identifier still gives a
        // readable message: the bytes 'd', 'a', 0x00, 'a' give "da?a".
        for (int i = 0; i < 4; ++i)
            name << (id[i] >= 0x20 && id[i] < 0x7f ? (char) id[i] : '?');

        return "\"" + name + "\"";
    }

    // Builds the message for a chunk whose declared length runs past the file, giving both
    // numbers.
    juce::String lengthPastTheEnd (const juce::uint8* id, juce::int64 claimed, juce::int64 remaining)
    {
        return "its " + chunkName (id) + " chunk claims " + juce::String (claimed) + " bytes, but only "
               + juce::String (remaining) + " bytes follow it in the file";
    }

    // A chunk of a kind that a file holds once: a second one is refused, the first is checked.
    template <typename Check>
    juce::String checkSoleChunk (const juce::uint8* id, bool& seen, Check&& check)
    {
        // The caller owns the seen flag for the whole chunk walk, so check runs only for the first
        // chunk of that kind.
        if (seen)
            return "it has two " + chunkName (id) + " chunks";

        seen = true;
        return check();
    }

    // What a WAV or AIFF header says about the audio in the file, checked.
    struct HeaderClaims
    {
        // Stays zero until a format or common chunk fills it in; the AIFF sound chunk may later
        // lower length.
        int numChannels = 0;
        juce::int64 sampleRate = 0, length = 0;
        // What the header itself gives as the length, where the reader may take less.
        juce::int64 claimedLength = 0;
    };

    // Takes 64-bit values so that a 32-bit unsigned WAV rate, or a negative AIFF count, compares
    // without wrapping. The limits are the shared maxFileChannels, minFileRate and maxFileRate.
    juce::String checkChannelsAndRate (const juce::String& field, juce::int64 numChannels, juce::int64 sampleRate)
    {
        if (numChannels < 1 || numChannels > maxFileChannels)
            return field + " gives " + juce::String (numChannels) + " channels; the stand-in reads 1 to "
                   + juce::String (maxFileChannels);

        if (sampleRate < (juce::int64) minFileRate || sampleRate > (juce::int64) maxFileRate)
            return field + " gives a sample rate of " + juce::String (sampleRate) + " Hz; the stand-in reads "
                   + juce::String (minFileRate, 0) + " to " + juce::String (maxFileRate, 0) + " Hz";

        return {};
    }

    juce::String checkSampleFormat (const juce::String& field, int bitsPerSample, bool isFloat)
    {
        // Floating point is accepted only at 32 bits; integers at 8, 16, 24 or 32.
        const auto isRead =
            isFloat ? bitsPerSample == 32
                    : (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);

        if (isRead)
            return {};

        return field + " gives " + juce::String (bitsPerSample) + "-bit " + (isFloat ? "floating-point" : "integer")
               + " samples; the stand-in reads 8, 16, 24 and 32-bit integers and 32-bit floats";
    }

    // The first bytes of a chunk that lies within the file, as many as `bytes` holds (zeros past the
    // chunk's end); a chunk shorter than its kind's minimum is refused.
    template <size_t size>
    juce::String readChunkStart (FileBytes& file, juce::int64 body, juce::int64 length, juce::int64 minimum,
                                 const juce::String& field, juce::uint8 (&bytes)[size])
    {
        // The minimum is checked before reading. A longer chunk is read only up to the buffer
        // size. A shorter but valid one, for example 16 bytes into a 40-byte buffer, leaves the
        // tail as the zeros both callers initialise it with.
        if (length < minimum)
            return field + " is " + juce::String (length) + " bytes long, too short";

        file.read (body, bytes, juce::jmin ((juce::int64) size, length));
        return {};
    }

    // What a format (WAV) or common (AIFF) chunk gives, taken as the header's claims and checked.
    juce::String takeSampleFormat (const juce::String& field, int numChannels, juce::int64 sampleRate,
                                   int bitsPerSample, bool isFloat, HeaderClaims& claims, int& bytesPerFrame)
    {
        claims.numChannels = numChannels;
        claims.sampleRate = sampleRate;
        // Two channels of 24-bit samples give 6 bytes per frame. This is computed before the
        // checks, but callers act on it only when no problem comes back.
        bytesPerFrame = numChannels * bitsPerSample / 8;
        const auto problem = checkChannelsAndRate (field, numChannels, sampleRate);
        // A channel or rate problem is reported ahead of a sample-format problem.
        return problem.isNotEmpty() ? problem : checkSampleFormat (field, bitsPerSample, isFloat);
    }

    // The sub-formats of an extensible WAV that the framework reads, as their GUIDs lie in the file.
    constexpr juce::uint8 pcmSubFormat[] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr juce::uint8 floatSubFormat[] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr juce::uint8 ambisonicSubFormat[] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                   0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

    // These are the format tag values read from the first two bytes of the "fmt " body.
    constexpr int wavFormatPcm = 1, wavFormatFloat = 3, wavFormatExtensible = 0xfffe;

    juce::String checkWavFormat (FileBytes& file, juce::int64 body, juce::int64 length, HeaderClaims& claims,
                                 int& bytesPerFrame)
    {
        const juce::String field ("its \"fmt \" chunk");
        // The 16-byte layout ends with bitsPerSample. The extensible layout runs to 40 bytes, with
        // the sub-format GUID in bytes 24 to 39.
        constexpr juce::int64 plainLength = 16, extensibleLength = 40;

        // Zero-initialised, so a 16-byte chunk leaves the extension bytes at zero.
        juce::uint8 format[extensibleLength] = {};

        if (auto problem = readChunkStart (file, body, length, plainLength, field, format); problem.isNotEmpty())
            return problem;

        // Little-endian fields: the tag at 0, channels at 2, the 32-bit rate at 4 and bits per
        // sample at 14. Bytes 8 to 13 are not used here.
        const auto tag = (int) juce::ByteOrder::littleEndianShort (format);
        const auto numChannels = (int) juce::ByteOrder::littleEndianShort (format + 2);
        const auto sampleRate = (juce::int64) juce::ByteOrder::littleEndianInt (format + 4);
        const auto bitsPerSample = (int) juce::ByteOrder::littleEndianShort (format + 14);
        auto isFloat = tag == wavFormatFloat;

        if (tag == wavFormatExtensible)
        {
            // Without this length check the sub-format would be compared against the zeros left in
            // the buffer.
            if (length < extensibleLength)
                return field + " is of the extensible kind (format tag 0xFFFE) but only " + juce::String (length)
                       + " bytes long";

            const auto* subFormat = format + 24;
            // Only the float GUID sets isFloat. The PCM and ambisonic GUIDs are both taken as
            // integer samples.
            isFloat = std::memcmp (subFormat, floatSubFormat, sizeof (floatSubFormat)) == 0;

            if (! isFloat && std::memcmp (subFormat, pcmSubFormat, sizeof (pcmSubFormat)) != 0
                && std::memcmp (subFormat, ambisonicSubFormat, sizeof (ambisonicSubFormat)) != 0)
                return field + " is of the extensible kind with a sub-format that is neither PCM nor IEEE float";
        }
        else if (tag != wavFormatPcm && tag != wavFormatFloat)
        {
            // Tag 2, for example, is shown as "0x0002".
            return field + " gives the format tag 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4)
                   + "; the stand-in reads PCM (1) and IEEE float (3) WAV files";
        }

        return takeSampleFormat (field, numChannels, sampleRate, bitsPerSample, isFloat, claims, bytesPerFrame);
    }

    // Walks the chunks as the framework's reader does, checking that each lies within the file,
    // that there is one format and one data chunk, in that order, and what the format says.
    juce::String checkWav (FileBytes& file, HeaderClaims& claims)
    {
        const auto size = file.getSize();
        juce::uint8 riff[12];

        // chooseFormat has already matched "RIFF" or "RF64" at offset 0; this checks the form type
        // at offset 8.
        if (! file.read (0, riff, sizeof (riff)) || ! hasId (riff + 8, "WAVE"))
            return "it begins as a RIFF file but holds no WAVE form";

        const auto isRf64 = hasId (riff, "RF64");
        // The RIFF size does not count the 8-byte RIFF header, hence the + 8; a size of 36 gives
        // end 44. Working in uint64 keeps 0xFFFFFFFF + 8 from wrapping.
        auto end = (juce::uint64) juce::ByteOrder::littleEndianInt (riff + 4) + 8;
        juce::int64 position = sizeof (riff), rf64DataBytes = 0;

        if (isRf64)
        {
            // The 64-bit sizes of an RF64 file are in its "ds64" chunk, which comes first.
            constexpr juce::uint32 minimumDs64Length = 28;
            // Only the chunk header and the two 64-bit sizes are read: the RIFF size at offset 8
            // and the data size at offset 16.
            juce::uint8 ds64[24];

            if (! file.read (position, ds64, sizeof (ds64)) || ! hasId (ds64, "ds64")
                || juce::ByteOrder::littleEndianInt (ds64 + 4) < minimumDs64Length)
                return "it is an RF64 file without the \"ds64\" chunk that gives its sizes";

            const auto length = juce::ByteOrder::littleEndianInt (ds64 + 4);
            end = juce::ByteOrder::littleEndianInt64 (ds64 + 8) + 8;
            rf64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);
            // Skips the ds64 chunk and its pad byte; a 28-byte ds64 moves position from 12 to 48.
            position += 8 + (juce::int64) length + (length & 1);
        }

        auto haveFormat = false, haveData = false;
        auto bytesPerFrame = 0;
        juce::int64 dataBytes = 0;

        // The walk stops at the declared end of the form, or when fewer than 8 bytes are left for
        // a chunk header. Any bytes after that are ignored.
        while ((juce::uint64) position < end && position + 8 <= size)
        {
            juce::uint8 chunk[8];
            // The loop condition guarantees that these 8 bytes lie inside the file.
            file.read (position, chunk, sizeof (chunk));
            const auto body = position + 8;
            auto length = (juce::int64) juce::ByteOrder::littleEndianInt (chunk + 4);

            juce::String problem;

            // "data" is handled ahead of the general past-the-end test because an RF64 file takes
            // its data size from ds64 and not from this 32-bit field. The same bounds test is made
            // on dataBytes inside the lambda.
            if (hasId (chunk, "data"))
            {
                // The framework's reader needs the format before the data, so the order is
                // enforced.
                if (! haveFormat)
                    return "its \"data\" chunk comes before its \"fmt \" chunk";

                dataBytes = isRf64 ? rf64DataBytes : length;
                problem = checkSoleChunk (chunk, haveData,
                                          [&]
                                          {
                                              // A negative value can only come from a 64-bit ds64
                                              // size that overflows int64.
                                              return dataBytes < 0 || dataBytes > size - body
                                                         ? lengthPastTheEnd (chunk, dataBytes, size - body)
                                                         : juce::String();
                                          });

                // Advancing by the ds64 size lets the walk step over data longer than 32 bits can
                // express.
                if (isRf64 && dataBytes > 0)
                    length = dataBytes;
            }
            else if (length > size - body)
            {
                problem = lengthPastTheEnd (chunk, length, size - body);
            }
            else if (hasId (chunk, "fmt "))
            {
                problem = checkSoleChunk (chunk, haveFormat,
                                          [&] { return checkWavFormat (file, body, length, claims, bytesPerFrame); });
            }

            if (problem.isNotEmpty())
                return problem;

            // Chunks are padded to an even length: a 5-byte chunk whose body starts at 20 is
            // followed by the next chunk at 26.
            position = body + length + (length & 1);
        }

        if (! haveFormat)
            return "it has no \"fmt \" chunk";

        if (! haveData)
            return "it has no \"data\" chunk";

        // For example, 48000 data bytes at 2 channels of 16 bits give 12000 frames. A format that
        // passed its checks has at least 1 channel of at least 8 bits, so bytesPerFrame is at
        // least 1. claimedLength stays 0 for WAV.
        claims.length = dataBytes / bytesPerFrame;
        return {};
    }

    juce::String checkAiffCommon (FileBytes& file, juce::int64 body, juce::int64 length, HeaderClaims& claims,
                                  int& bytesPerFrame)
    {
        const juce::String field ("its \"COMM\" chunk");
        // The 18-byte layout holds channels, frame count, bits per sample and the 10-byte rate.
        // AIFC adds a four-character compression type at bytes 18 to 21.
        constexpr juce::int64 plainLength = 18, compressedLength = 22;

        juce::uint8 common[compressedLength] = {};

        if (auto problem = readChunkStart (file, body, length, plainLength, field, common); problem.isNotEmpty())
            return problem;

        // The signed casts make counts above the signed range negative, so the range checks refuse
        // them instead of taking them as huge values.
        const auto numChannels = (int) (juce::int16) juce::ByteOrder::bigEndianShort (common);
        const auto numFrames = (juce::int32) juce::ByteOrder::bigEndianInt (common + 2);
        const auto bitsPerSample = (int) (juce::int16) juce::ByteOrder::bigEndianShort (common + 6);

        // The rate is an 80-bit extended float; the framework reads those from 2 Hz to 2^29 Hz.
        const auto* rate = common + 8;
        // The exponent field is biased so that 16383 stands for 1.0. A field of 16383 + k means a
        // rate in [2^k, 2^(k+1)), so k must be 1 to 29. A set sign bit makes the field 0x8000 or
        // more, so a negative rate is refused too.
        constexpr int exponentOfOne = 16383, largestExponent = exponentOfOne + 29;
        const auto exponent = (int) juce::ByteOrder::bigEndianShort (rate);

        if (exponent <= exponentOfOne || exponent > largestExponent)
            return field + " gives a sample rate outside " + juce::String (minFileRate, 0) + " to "
                   + juce::String (maxFileRate, 0) + " Hz";

        // Shifts the top 32 mantissa bits down to the integer part and drops any fraction. For
        // 44100 Hz the exponent is 16383 + 15, the top bits are 44100 << 16, and the shift is 31 -
        // 15 = 16, giving 44100.
        const auto sampleRate =
            (juce::int64) (juce::ByteOrder::bigEndianInt (rate + 2) >> (exponentOfOne + 31 - exponent));
        auto isFloat = false;

        // A plain 18-byte AIFF chunk has no compression type and is read as integer samples.
        if (length >= compressedLength)
        {
            const auto* compression = common + 18;
            isFloat = hasId (compression, "fl32") || hasId (compression, "FL32");

            if (! isFloat && ! hasId (compression, "NONE") && ! hasId (compression, "twos")
                && ! hasId (compression, "sowt"))
                return field + " gives the compression type " + chunkName (compression)
                       + "; the stand-in reads uncompressed AIFF and AIFC (\"NONE\", \"twos\", \"sowt\", \"fl32\")";
        }

        // The sound chunk may lower length later; claimedLength keeps the header's figure for the
        // message.
        claims.length = claims.claimedLength = numFrames;
        return takeSampleFormat (field, numChannels, sampleRate, bitsPerSample, isFloat, claims, bytesPerFrame);
    }

    // The sound chunk: where its data lies, and how many frames the framework's reader takes from it
    // (as many as the common chunk claims, or fewer when the common chunk came first and the sound
    // chunk is shorter).
    juce::String checkAiffSound (FileBytes& file, juce::int64 body, juce::int64 length, int bytesPerFrame,
                                 HeaderClaims& claims, juce::int64& soundBytes)
    {
        // The sound chunk body begins with a 4-byte data offset and a 4-byte block size, which
        // together make up this 8-byte header.
        constexpr juce::int64 soundHeaderLength = 8;
        juce::uint8 offsetBytes[4] = {};
        // A body shorter than 4 bytes leaves the rest of the offset zero, and the length test
        // below refuses such a chunk anyway.
        file.read (body, offsetBytes, juce::jmin ((juce::int64) sizeof (offsetBytes), length));
        const auto offset = (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (offsetBytes);

        // A 1008-byte chunk with offset 0 passes and leaves 1000 sound bytes.
        if (length < soundHeaderLength || offset < 0 || offset > length - soundHeaderLength)
            return "its \"SSND\" chunk gives a data offset of " + juce::String (offset) + " bytes, outside its own "
                   + juce::String (length) + " bytes";

        soundBytes = length - soundHeaderLength - offset;
        // When the common chunk came first, the frames are capped by the chunk length over the
        // frame size. With 1000 frames at 4 bytes and a length of 2008, that gives 502. Before the
        // common chunk, bytesPerFrame is 0 and this gives 0, but a later common chunk overwrites
        // length with its own count.
        claims.length = bytesPerFrame > 0 ? juce::jmin (claims.length, length / bytesPerFrame) : 0;
        return {};
    }

    // Walks the chunks as the framework's reader does, which takes the length from the "COMM" chunk,
    // shortened to what the "SSND" chunk holds when that comes later.
    juce::String checkAiff (FileBytes& file, HeaderClaims& claims)
    {
        const auto size = file.getSize();
        juce::uint8 form[12];

        if (! file.read (0, form, sizeof (form)) || ! (hasId (form + 8, "AIFF") || hasId (form + 8, "AIFC")))
            return "it begins as an IFF file but holds no AIFF form";

        // The signed cast makes a form size above 2^31 give a negative end. The loop then does not
        // run, and the missing chunks are reported.
        const auto end = 8 + (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (form + 4);
        juce::int64 position = sizeof (form), soundBytes = 0;
        auto haveCommon = false, haveSound = false;
        auto bytesPerFrame = 0;

        while (position < end && position + 8 <= size)
        {
            juce::uint8 chunk[8];
            file.read (position, chunk, sizeof (chunk));
            const auto body = position + 8;
            const auto length = (juce::int64) juce::ByteOrder::bigEndianInt (chunk + 4);

            juce::String problem;

            // The length is a 32-bit unsigned value widened to 64 bits, so it compares with the
            // remaining bytes without wrapping.
            if (length > size - body)
            {
                problem = lengthPastTheEnd (chunk, length, size - body);
            }
            else if (hasId (chunk, "COMM"))
            {
                problem = checkSoleChunk (chunk, haveCommon,
                                          [&] { return checkAiffCommon (file, body, length, claims, bytesPerFrame); });
            }
            else if (hasId (chunk, "SSND"))
            {
                problem = checkSoleChunk (
                    chunk, haveSound,
                    [&] { return checkAiffSound (file, body, length, bytesPerFrame, claims, soundBytes); });
            }

            if (problem.isNotEmpty())
                return problem;

            const auto chunkEnd = body + length;
            // Rounds the chunk end up to even, so a body at 20 with 5 bytes leads to the next
            // chunk at 26.
            position = chunkEnd + (chunkEnd & 1);
        }

        if (! haveCommon)
            return "it has no \"COMM\" chunk";

        if (! haveSound)
            return "it has no \"SSND\" chunk";

        // Both chunks passed their checks, so bytesPerFrame is at least 1. A claim of 1000 frames
        // at 4 bytes against 2000 sound bytes is refused as more than 500.
        if (claims.length < 0 || claims.length > soundBytes / bytesPerFrame)
            return "its \"COMM\" chunk claims " + juce::String (claims.claimedLength)
                   + " sample frames, but its \"SSND\" chunk holds " + juce::String (soundBytes / bytesPerFrame);

        return {};
    }

    // The format that a file's first bytes announce, and the header check it takes, if any.
    struct FormatChoice
    {
        // check stays null for FLAC and Ogg Vorbis, which AudioFileReader::open then treats as
        // compressed and checks only for length.
        std::unique_ptr<juce::AudioFormat> format;
        juce::String (*check) (FileBytes&, HeaderClaims&) = nullptr;
    };

    FormatChoice chooseFormat (const juce::uint8* magic)
    {
        if (hasId (magic, "RIFF") || hasId (magic, "RF64"))
            return { std::make_unique<juce::WavAudioFormat>(), checkWav };

        if (hasId (magic, "FORM"))
            return { std::make_unique<juce::AiffAudioFormat>(), checkAiff };

#if JUCE_USE_FLAC
        // A FLAC stream may follow an ID3 tag.
        if (hasId (magic, "fLaC") || hasId (magic, "ID3"))
            return { std::make_unique<juce::FlacAudioFormat>() };
#endif

#if JUCE_USE_OGGVORBIS
        if (hasId (magic, "OggS"))
            return { std::make_unique<juce::OggVorbisAudioFormat>() };
#endif

        // An empty choice, with a null format, means the magic matched nothing.
        return {};
    }
} // namespace

// Checks only that the target is not a directory and that its parent exists; permissions are found
// out when writing.
juce::String checkOutputTarget (const juce::File& target)
{
    if (target.isDirectory())
        return target.getFullPathName() + " is a directory; name a file to write";

    if (! target.getParentDirectory().isDirectory())
        return "there is no directory " + target.getParentDirectory().getFullPathName() + " to write "
               + target.getFileName() + " in";

    return {};
}

namespace
{
    // The file a symbolic link names, through any chain of links.
    juce::File followLinks (const juce::File& target)
    {
        // A bounded number of steps, as a loop of links never ends.
        constexpr int maxLinks = 40;
        auto file = target;

        // Each step resolves one link, so at most maxLinks links in a chain are followed.
        for (int i = 0; i < maxLinks && file.isSymbolicLink(); ++i)
            file = file.getLinkedTarget();

        return file;
    }

    bool isDeviceOrPipe (const juce::File& target)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (target);
        return false;
#else
        struct stat status
        {
        };
        // stat follows links, so a link to a FIFO or a device also counts. Anything that is
        // neither a regular file nor a directory is streamed into rather than replaced. On Windows
        // this is always false, so every target goes through the temporary file and a move.
        return stat (target.getFullPathName().toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode)
               && ! S_ISDIR (status.st_mode);
#endif
    }

    // Copies source into a device or pipe from start to end, without seeking, which neither allows.
    juce::String copyIntoDeviceOrPipe (juce::InputStream& source, const juce::File& target)
    {
        auto* device = std::fopen (target.getFullPathName().toRawUTF8(), "wb");
        auto written = device != nullptr;
        // The copy moves 64 KiB per read.
        std::vector<char> chunk (1 << 16);

        while (written)
        {
            const auto count = source.read (chunk.data(), (int) chunk.size());

            if (count <= 0)
                break;

            // The loop ends at the end of the source, on a read error, or on a short write.
            written = std::fwrite (chunk.data(), 1, (size_t) count, device) == (size_t) count;
        }

        // fclose flushes buffered data, so its result is part of whether the write succeeded.
        if (device != nullptr)
            written = std::fclose (device) == 0 && written;

        // A loop that stopped before the source was exhausted means a read failed partway.
        if (! written || ! source.isExhausted())
            return "cannot write " + target.getFullPathName();

        return {};
    }
} // namespace

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

juce::String OutputFile::open (const juce::File& targetFile)
{
    // The target is stored even if the check below fails.
    target = targetFile;

    if (auto problem = checkOutputTarget (target); problem.isNotEmpty())
        return problem;

    intoDeviceOrPipe = isDeviceOrPipe (target);
    // A device or pipe gets a temporary file made only from the extension, since it will be copied
    // rather than moved. A regular target gets its temporary file beside the file its links
    // resolve to, so the move replaces that file and leaves the links in place.
    temporary = intoDeviceOrPipe ? std::make_unique<juce::TemporaryFile> (target.getFileExtension())
                                 : std::make_unique<juce::TemporaryFile> (followLinks (target));
    return {};
}

const juce::File& OutputFile::getFile() const noexcept
{
    // Valid only after open has succeeded.
    jassert (temporary != nullptr);
    return temporary->getFile();
}

juce::String OutputFile::commit()
{
    if (intoDeviceOrPipe)
    {
        juce::FileInputStream whole (getFile());
        // The whole temporary file is read back and written into the device or pipe from the
        // start.
        return whole.openedOk() ? copyIntoDeviceOrPipe (whole, target) : "cannot read " + getFile().getFullPathName();
    }

    // Moves the temporary file over the target; if this fails, the target keeps its old contents.
    if (! temporary->overwriteTargetFileWithTemporary())
        return "cannot move " + getFile().getFullPathName() + " to " + target.getFullPathName();

    return {};
}

juce::String writeOutputFile (const juce::File& target, const void* data, size_t numBytes)
{
    OutputFile output;

    if (auto problem = output.open (target); problem.isNotEmpty())
        return problem;

    // An empty buffer is refused with the same message as a failed append.
    if (numBytes == 0 || ! output.getFile().appendData (data, numBytes))
        return "cannot write " + output.getFile().getFullPathName();

    return output.commit();
}

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

juce::String AudioFileReader::open (const juce::File& file)
{
    // Resetting first means that any failed open leaves the getters returning 0.
    reader.reset();
    const auto& path = file.getFullPathName();

    if (file.isDirectory())
        return path + " is a directory, not an audio file";

    if (! file.existsAsFile())
        return "there is no file " + path;

    FileBytes bytes (file);
    // Zero-initialised, so a file shorter than four bytes matches no magic.
    juce::uint8 magic[4] = {};

    if (! bytes.isOpen())
        return "cannot open " + path;

    bytes.read (0, magic, sizeof (magic));
    auto choice = chooseFormat (magic);

    if (choice.format == nullptr)
        return "cannot read audio from " + path + ": it is not a WAV, AIFF"
#if JUCE_USE_FLAC
               + ", FLAC"
#endif
#if JUCE_USE_OGGVORBIS
               + " or Ogg Vorbis"
#endif
               + " file";

    HeaderClaims claims;

    if (choice.check != nullptr)
    {
        // Header problems are prefixed with the path, like the reader's own problems below.
        const auto problem = choice.check (bytes, claims);

        if (problem.isNotEmpty())
            return path + ": " + problem;
    }

    auto input = file.createInputStream();

    if (input == nullptr)
        return "cannot open " + path;

    // The reader takes the stream, and with deleteStreamIfOpeningFails set it also deletes the
    // stream when opening fails.
    reader.reset (choice.format->createReaderFor (input.release(), true));

    if (reader == nullptr)
        return "cannot read audio from " + path + ": it is not a readable " + choice.format->getFormatName();

    // Truncates the rate, so a rate of 44100.5 becomes 44100 and is refused as not whole by the
    // next check.
    const auto sampleRate = (juce::int64) reader->sampleRate;
    auto problem = checkChannelsAndRate ("its header", (juce::int64) reader->numChannels, sampleRate);

    if (problem.isEmpty() && (double) sampleRate != reader->sampleRate)
        problem = "its header gives a sample rate of " + juce::String (reader->sampleRate) + " Hz, not a whole number";

    // The framework's reader must have taken from the header what was checked.
    if (problem.isEmpty() && choice.check != nullptr
        && ((int) reader->numChannels != claims.numChannels || sampleRate != claims.sampleRate
            || reader->lengthInSamples != claims.length))
        problem = "its header is read as " + juce::String (reader->numChannels) + " channels at "
                  + juce::String (sampleRate) + " Hz and " + juce::String (reader->lengthInSamples)
                  + " frames, not as it was checked";

    // For FLAC and Ogg Vorbis this is the first check on the length.
    if (problem.isEmpty() && reader->lengthInSamples < 0)
        problem = "its header claims " + juce::String (reader->lengthInSamples) + " sample frames";

    // A compressed stream's length is a claim that only decoding it all could check. Neither FLAC nor
    // Ogg Vorbis packs more than a few thousand frames into a byte, even of silence.
    constexpr juce::int64 maxFramesPerCompressedByte = 8192;
    // A 1000-byte file passes with up to 1001 * 8192 - 1 = 8,200,191 frames, since integer
    // division leaves 1000 for that count.
    const auto fileBytes = file.getSize();

    if (problem.isEmpty() && choice.check == nullptr
        && reader->lengthInSamples / maxFramesPerCompressedByte > fileBytes)
        problem = "its header claims " + juce::String (reader->lengthInSamples) + " sample frames, more than a "
                  + choice.format->getFormatName() + " of " + juce::String (fileBytes) + " bytes can hold";

    if (problem.isNotEmpty())
    {
        // A refused file leaves no reader behind, so the getters return 0.
        reader.reset();
        return path + ": " + problem;
    }

    return {};
}

int AudioFileReader::getNumChannels() const noexcept
{
    // The getters return 0 until an open succeeds.
    return reader != nullptr ? (int) reader->numChannels : 0;
}

double AudioFileReader::getSampleRate() const noexcept
{
    return reader != nullptr ? reader->sampleRate : 0.0;
}

juce::int64 AudioFileReader::getLength() const noexcept
{
    return reader != nullptr ? reader->lengthInSamples : 0;
}

void AudioFileReader::read (juce::AudioBuffer<float>& destination, int numChannels, int startSample, int numSamples,
                            juce::int64 position)
{
    jassert (reader != nullptr && numChannels <= getNumChannels() && numChannels <= destination.getNumChannels());
    // The new buffer points into destination at startSample without copying, so the reader writes
    // straight into destination.
    juce::AudioBuffer<float> channels (destination.getArrayOfWritePointers(), numChannels, startSample, numSamples);

    // A failed read clears only the requested region of the requested channels.
    if (! reader->read (&channels, 0, numSamples, position, true, true))
        channels.clear();
}

WavFileWriter::WavFileWriter() = default;
WavFileWriter::~WavFileWriter() = default;

juce::String WavFileWriter::open (const juce::File& target, double sampleRate, int numChannels)
{
    if (auto problem = output.open (target); problem.isNotEmpty())
        return problem;

    // Audio goes to the temporary file, not to the target, until finish commits it.
    auto file = output.getFile().createOutputStream();

    if (file == nullptr)
        return "cannot write " + output.getFile().getFullPathName();

    juce::WavAudioFormat wav;
    // Samples are written at 32 bits per sample, with no metadata.
    writer.reset (wav.createWriterFor (file.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer == nullptr)
        return "cannot write a WAV file with " + juce::String (numChannels) + " channels at "
               + juce::String (sampleRate) + " Hz";

    // If the writer could not be made, the unique_ptr still owns the stream and deletes it.
    // Afterwards the raw pointer is kept only to flush the stream and read its status in finish.
    stream = file.release(); // the writer owns the stream from here on
    return {};
}

juce::String WavFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        return "cannot write " + output.getFile().getFullPathName();

    return {};
}

juce::String WavFileWriter::finish()
{
    if (writer == nullptr)
        return "cannot write " + output.getTarget().getFullPathName();

    // The writer is flushed before its stream, and the stream status catches errors such as a full
    // disk.
    auto written = writer->flush();
    stream->flush();
    written = written && stream->getStatus().wasOk();
    // Destroying the writer deletes the stream it owns and closes the temporary file, which must
    // happen before commit moves or copies it.
    writer.reset();
    stream = nullptr;

    if (! written)
        return "cannot write " + output.getFile().getFullPathName() + " (is the disk full?)";

    return output.commit();
}

juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    AudioFileReader reader;
    auto problem = reader.open (file);

    if (problem.isNotEmpty())
        return problem;

    // AudioBuffer sizes are int, so a longer file cannot fit in one buffer.
    if (reader.getLength() > std::numeric_limits<int>::max())
        return file.getFullPathName() + " is too long to be read at once";

    buffer.setSize (reader.getNumChannels(), (int) reader.getLength());
    // Reads every channel from frame 0 into the freshly sized buffer.
    reader.read (buffer, buffer.getNumChannels(), 0, buffer.getNumSamples(), 0);
    sampleRate = reader.getSampleRate();
    return {};
}

juce::String writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    WavFileWriter writer;
    auto problem = writer.open (file, sampleRate, buffer.getNumChannels());

    if (problem.isEmpty())
        problem = writer.write (buffer, buffer.getNumSamples());

    // finish runs only after open and write have both succeeded; otherwise commit never runs and
    // the target is left as it was.
    return problem.isEmpty() ? writer.finish() : problem;
}
