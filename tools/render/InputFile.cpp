#include "InputFile.h"

#include <optional>

namespace
{
struct DataChunk
{
    juce::int64 declaredBytes = 0;
    juce::int64 presentBytes = 0;
};

bool readTag(juce::InputStream& stream, const char* tag)
{
    char bytes[4] = {};
    return stream.read(bytes, 4) == 4 && std::memcmp(bytes, tag, 4) == 0;
}

// The data chunk of a RIFF or RF64 WAV file: the size its header declares
// and the bytes the file holds after the chunk's start; none when the file
// is no WAV file or has no data chunk.
std::optional<DataChunk> findWavDataChunk(juce::InputStream& stream)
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

    juce::int64 rf64DataBytes = -1;
    while (stream.getPosition() + 8 <= fileSize)
    {
        char tag[4];
        stream.read(tag, 4);
        const auto size = static_cast<juce::uint32>(stream.readInt());
        const auto start = stream.getPosition();
        if (std::memcmp(tag, "ds64", 4) == 0 && size >= 16)
        {
            stream.skipNextBytes(8); // the RIFF size
            rf64DataBytes = stream.readInt64();
        }
        else if (std::memcmp(tag, "data", 4) == 0)
        {
            const auto declared = rf64 && size == 0xffffffffu && rf64DataBytes >= 0 ? rf64DataBytes
                                                                                     : static_cast<juce::int64>(size);
            return DataChunk { declared, fileSize - start };
        }
        stream.setPosition(start + size + (size & 1u));
    }
    return DataChunk {};
}

juce::String seconds(juce::int64 frames, double sampleRate)
{
    return juce::String(static_cast<double>(frames) / sampleRate, 2) + " s";
}
} // namespace

InputFile openInputFile(const juce::File& file, juce::AudioFormatManager& formats)
{
    InputFile input;
    const auto name = "\"" + file.getFullPathName() + "\"";
    input.reader.reset(formats.createReaderFor(file));
    if (input.reader == nullptr)
    {
        input.error = "cannot read " + name + " as an audio file; it reads "
                      + formats.getWildcardForAllFormats().replace("*", "").replace(";", ", ");
        return input;
    }
    auto& reader = *input.reader;
    input.length = reader.lengthInSamples;

    const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) * reader.bitsPerSample / 8;
    juce::FileInputStream stream(file);
    const auto chunk = stream.openedOk() && bytesPerFrame > 0 ? findWavDataChunk(stream) : std::nullopt;
    if (chunk && chunk->presentBytes / bytesPerFrame < input.length)
    {
        const auto present = chunk->presentBytes / bytesPerFrame;
        input.warning = "the header of " + name + " claims " + juce::String(input.length) + " sample frames ("
                        + seconds(input.length, reader.sampleRate) + ") but the file holds "
                        + juce::String(present) + " (" + seconds(present, reader.sampleRate)
                        + "); reading to its real end";
        input.length = present;
    }
    if (input.length <= 0)
        input.error = "no audio data in " + name;
    return input;
}
