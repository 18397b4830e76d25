#include "InputFile.h"

#include "OutputFile.h"

#include <optional>

namespace
{
constexpr double lowestSampleRate = 1000.0;

struct DataChunk
{
    juce::int64 declaredBytes = 0;
    juce::int64 presentBytes = 0;
};

// The fields of a WAV format chunk that say how the samples are laid out,
// and where the bit depth field sits in the file.
struct WavFormat
{
    int tag = 0; // 1 PCM, 3 float; an extensible format's sub-format
    int channels = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    int validBits = 0; // an extensible format's; else the bit depth
    juce::int64 bitsField = 0;
};

struct WavChunks
{
    std::optional<WavFormat> format;
    DataChunk data; // none: zero bytes
};

bool readTag(juce::InputStream& stream, const char* tag)
{
    char bytes[4] = {};
    return stream.read(bytes, 4) == 4 && std::memcmp(bytes, tag, 4) == 0;
}

WavFormat readWavFormat(juce::InputStream& stream, juce::uint32 size)
{
    WavFormat format;
    format.tag = static_cast<juce::uint16>(stream.readShort());
    format.channels = static_cast<juce::uint16>(stream.readShort());
    stream.skipNextBytes(8); // the sample rate and bytes per second
    format.blockAlign = static_cast<juce::uint16>(stream.readShort());
    format.bitsField = stream.getPosition();
    format.bitsPerSample = static_cast<juce::uint16>(stream.readShort());
    format.validBits = format.bitsPerSample;
    if (format.tag == 0xfffe && size >= 40)
    {
        stream.skipNextBytes(2); // the extension's size
        if (const auto valid = static_cast<juce::uint16>(stream.readShort()); valid != 0)
            format.validBits = valid;
        stream.skipNextBytes(4);                                    // the channel mask
        format.tag = static_cast<juce::uint16>(stream.readShort()); // the sub-format's first field
    }
    return format;
}

// The format and data chunks of a RIFF or RF64 WAV file: for the data, the
// size its header declares and the bytes the file holds after the chunk's
// start; nothing when the file is no WAV file.
std::optional<WavChunks> findWavChunks(juce::InputStream& stream)
{
    const auto fileSize = stream.getTotalLength();
    stream.setPosition(0);
    const bool rf64 = readTag(stream, "RF64");
    stream.setPosition(0);
    if (! rf64 && ! readTag(stream, "RIFF"))
        return std::nullopt;
    stream.skipNextBytes(4);
    if (! readTag(stream, "WAVE"))
        return std::nullopt;

    WavChunks chunks;
    juce::int64 rf64DataBytes = -1;
    while (stream.getPosition() + 8 <= fileSize)
    {
        char tag[4];
        stream.read(tag, 4);
        const auto size = static_cast<juce::uint32>(stream.readInt());
        const auto start = stream.getPosition();
        if (std::memcmp(tag, "fmt ", 4) == 0 && size >= 16)
        {
            chunks.format = readWavFormat(stream, size);
        }
        else if (std::memcmp(tag, "ds64", 4) == 0 && size >= 16)
        {
            stream.skipNextBytes(8); // the RIFF size
            rf64DataBytes = stream.readInt64();
        }
        else if (std::memcmp(tag, "data", 4) == 0)
        {
            const auto declared
                = rf64 && size == 0xffffffffu && rf64DataBytes >= 0 ? rf64DataBytes : static_cast<juce::int64>(size);
            chunks.data = { declared, fileSize - start };
            return chunks;
        }
        stream.setPosition(start + size + (size & 1u));
    }
    return chunks;
}

juce::String encodingName(int tag)
{
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MPEG layer III";
        default: return "of format tag 0x" + juce::String::toHexString(tag).paddedLeft('0', 4);
    }
}

// Bytes each sample takes in the file: as the block alignment says, or, when
// that cannot be right, the fewest that hold the bit depth (the rule of the
// format).
int containerBytes(const WavFormat& format)
{
    const int claimed = format.channels > 0 ? format.blockAlign / format.channels : 0;
    const bool fits = format.blockAlign == claimed * format.channels && claimed * 8 >= format.bitsPerSample;
    return fits && claimed > 0 ? claimed : (format.bitsPerSample + 7) / 8;
}

// Why the renderer cannot read the samples of a WAV file, empty when it can.
juce::String wavProblem(const WavFormat& format)
{
    const auto readable = "; it reads PCM samples of up to 32 bits and 32-bit float ones";
    if (format.channels == 0)
        return "its header gives it no channels";
    if (format.tag == 3 && format.bitsPerSample != 32)
        return "its samples are " + juce::String(format.bitsPerSample) + "-bit float" + readable;
    if (format.tag != 1 && format.tag != 3)
        return "its samples are " + encodingName(format.tag) + readable;
    if (format.tag == 1 && (format.bitsPerSample < 1 || containerBytes(format) > 4 || format.validBits > 32))
        return "its samples are " + juce::String(format.validBits) + "-bit PCM in "
               + juce::String(containerBytes(format)) + "-byte containers" + readable;
    return {};
}

// A file stream that shows a header's bit depth as the size of the samples'
// containers, so that the framework's reader, which takes the bit depth for
// the container size, steps through the frames as they lie. WAV and AIFF
// store the samples in the containers' high bits, so they read right.
class ContainerDepthStream : public juce::FileInputStream
{
public:
    ContainerDepthStream(const juce::File& source, juce::int64 fieldPosition, int containerBits, bool bigEndian)
        : juce::FileInputStream(source),
          field(fieldPosition)
    {
        const auto high = static_cast<char>(containerBits >> 8), low = static_cast<char>(containerBits & 0xff);
        bits[0] = bigEndian ? high : low;
        bits[1] = bigEndian ? low : high;
    }

    int read(void* destination, int maxBytes) override
    {
        const auto start = getPosition();
        const int count = juce::FileInputStream::read(destination, maxBytes);
        for (juce::int64 i = 0; i < 2; ++i)
            if (field + i >= start && field + i < start + count)
                static_cast<char*>(destination)[field + i - start] = bits[i];
        return count;
    }

private:
    juce::int64 field;
    char bits[2] = {};
};

// A reader of the WAV file's samples at their container size, where it is
// not the bit depth; none where the framework's own reader reads the file.
std::unique_ptr<juce::AudioFormatReader> containerReader(const juce::File& file, const WavFormat& format)
{
    const int containerBits = containerBytes(format) * 8;
    if (format.tag != 1 || containerBits == format.bitsPerSample)
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader>(juce::WavAudioFormat().createReaderFor(
        new ContainerDepthStream(file, format.bitsField, containerBits, false), true));
}

// The fields of an AIFF or AIFF-C file's common chunk that say how the
// samples are laid out, and where the bit depth field sits in the file.
struct AiffCommon
{
    int bitsPerSample = 0;
    juce::int64 bitsField = 0;
    juce::String compression = "NONE";
};

std::optional<AiffCommon> findAiffCommon(juce::InputStream& stream)
{
    stream.setPosition(0);
    if (! readTag(stream, "FORM"))
        return std::nullopt;
    stream.skipNextBytes(4);
    const bool compressible = readTag(stream, "AIFC");
    if (! compressible && (! stream.setPosition(8) || ! readTag(stream, "AIFF")))
        return std::nullopt;
    while (! stream.isExhausted())
    {
        char tag[4];
        stream.read(tag, 4);
        const auto size = static_cast<juce::uint32>(stream.readIntBigEndian());
        const auto start = stream.getPosition();
        if (std::memcmp(tag, "COMM", 4) == 0 && size >= 18)
        {
            AiffCommon common;
            stream.skipNextBytes(6); // channels, frames
            common.bitsField = stream.getPosition();
            common.bitsPerSample = static_cast<juce::uint16>(stream.readShortBigEndian());
            if (compressible && size >= 22)
            {
                char type[4];
                stream.skipNextBytes(10); // the sample rate
                stream.read(type, 4);
                common.compression = juce::String(type, 4);
            }
            return common;
        }
        stream.setPosition(start + size + (size & 1u));
    }
    return std::nullopt;
}

// A reader of the AIFF file's samples at their container size, the fewest
// whole bytes that hold the bit depth, where that is not the bit depth.
std::unique_ptr<juce::AudioFormatReader> containerReader(const juce::File& file, const AiffCommon& common)
{
    const int containerBits = (common.bitsPerSample + 7) / 8 * 8;
    if (containerBits == common.bitsPerSample || containerBits > 32)
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader>(juce::AiffAudioFormat().createReaderFor(
        new ContainerDepthStream(file, common.bitsField, containerBits, true), true));
}

juce::String seconds(juce::int64 frames, double sampleRate)
{
    return juce::String(static_cast<double>(frames) / sampleRate, 2) + " s";
}

// Why the file cannot be read when no format reads it.
juce::String unreadable(const std::optional<AiffCommon>& aiff, juce::AudioFormatManager& formats)
{
    const juce::StringArray readable { "NONE", "twos", "sowt", "fl32", "FL32" };
    if (aiff && ! readable.contains(aiff->compression))
        return "its samples are compressed as \"" + aiff->compression + "\"; it reads uncompressed AIFF-C";
    return "not an audio file of a format the renderer reads ("
           + formats.getWildcardForAllFormats().replace("*", "").replace(";", ", ") + ")";
}

bool isReadableDepth(unsigned int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
} // namespace

InputFile openInputFile(const juce::File& file, juce::AudioFormatManager& formats)
{
    InputFile input;
    const auto name = "\"" + file.getFullPathName() + "\"";
    const auto cannotRead = "cannot read " + name + ": ";
    if (file.isDirectory())
    {
        input.error = cannotRead + systemReason(EISDIR);
        return input;
    }
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
    {
        input.error = cannotRead + stream.getStatus().getErrorMessage().toLowerCase();
        return input;
    }

    const auto wav = findWavChunks(stream);
    const auto aiff = wav ? std::nullopt : findAiffCommon(stream);
    if (wav && wav->format)
    {
        if (const auto problem = wavProblem(*wav->format); problem.isNotEmpty())
        {
            input.error = cannotRead + problem;
            return input;
        }
        input.reader = containerReader(file, *wav->format);
    }
    else if (aiff)
    {
        input.reader = containerReader(file, *aiff);
    }
    if (input.reader == nullptr) // by the contents, whatever the file's name
        input.reader.reset(formats.createReaderFor(file.createInputStream()));
    if (input.reader == nullptr)
    {
        input.error = cannotRead + unreadable(aiff, formats);
        return input;
    }
    auto& reader = *input.reader;
    const int sampleBits = wav && wav->format ? wav->format->validBits : aiff ? aiff->bitsPerSample : 32;
    input.bitsPerSample = std::min(sampleBits, static_cast<int>(reader.bitsPerSample));
    if (! isReadableDepth(reader.bitsPerSample))
    {
        input.error = cannotRead + "its samples are " + juce::String(reader.bitsPerSample)
                      + "-bit; it reads 8, 16, 24 and 32-bit samples in this format";
        return input;
    }
    if (reader.sampleRate < lowestSampleRate)
    {
        input.error = cannotRead + "its sample rate, " + juce::String(reader.sampleRate) + " Hz, is under "
                      + juce::String(lowestSampleRate) + " Hz";
        return input;
    }
    input.length = reader.lengthInSamples;

    const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) * reader.bitsPerSample / 8;
    if (wav && bytesPerFrame > 0 && wav->data.presentBytes / bytesPerFrame < input.length)
    {
        const auto present = wav->data.presentBytes / bytesPerFrame;
        input.warning = "the header of " + name + " claims " + juce::String(input.length) + " sample frames ("
                        + seconds(input.length, reader.sampleRate) + ") but the file holds " + juce::String(present)
                        + " (" + seconds(present, reader.sampleRate) + "); reading to its real end";
        input.length = present;
    }
    if (input.length <= 0)
        input.error = "no audio data in " + name;
    return input;
}
