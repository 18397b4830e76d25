/*
 * Checks openInputFile against WAV files whose bytes are built here. The cases are intact files,
 * files with an odd-sized chunk before the data, files with stream-style sizes of 0xFFFFFFFF,
 * files cut short, and files with no audio at all. The opened input must report the frames
 * actually on disk, warn when the header disagrees, and fail when no audio can be read. One
 * temporary file is rewritten for each case.
 */
#include "InputFile.h"

#include <gtest/gtest.h>

namespace
{
// 4800 mono 16-bit frames, which is 9600 bytes of data.
constexpr int frames = 4800;

// How makeWav bends an otherwise valid file; a zero in any field keeps the true value.
struct WavBytes
{
    juce::uint32 riffSize = 0;       // 0: the true size
    juce::uint32 dataSize = 0;       // 0: the true size
    bool oddChunkBeforeData = false; // a 3-byte chunk, padded to 4
    size_t keepBytes = 0;            // 0: all
};

// A 16-bit mono 48 kHz WAV file of a ramp, with the header's sizes and the
// file's length as the case says.
juce::MemoryBlock makeWav(const WavBytes& spec)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = static_cast<juce::uint32>(frames * 2);
    const juce::uint32 extra = spec.oddChunkBeforeData ? 12 : 0;
    out.write("RIFF", 4);
    // Counted from WAVE: 4, plus 24 for the fmt chunk, plus 12 for the junk chunk if present, plus
    // 8 for the data header, plus 9600. Without junk that is 9636.
    out.writeInt(static_cast<int>(spec.riffSize != 0 ? spec.riffSize : 4 + 24 + extra + 8 + dataBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort(1); // mono
    out.writeInt(48000);
    out.writeInt(96000); // bytes per second
    out.writeShort(2);   // bytes per frame
    out.writeShort(16);
    if (spec.oddChunkBeforeData)
    {
        out.write("junk", 4);
        out.writeInt(3);
        // The chunk's size says 3 bytes; the fourth byte is the pad that keeps the next chunk on
        // an even offset.
        out.write("abc\0", 4);
    }
    out.write("data", 4);
    out.writeInt(static_cast<int>(spec.dataSize != 0 ? spec.dataSize : dataBytes));
    // Frame i holds the integer i, so a sample read back as i / 32768 tells which frame it came
    // from.
    for (int i = 0; i < frames; ++i)
        out.writeShort(static_cast<short>(i));
    auto block = out.getMemoryBlock();
    if (spec.keepBytes != 0)
        block.setSize(spec.keepBytes);
    return block;
}

// 12 bytes for RIFF and WAVE, 24 for the fmt chunk and 8 for the data header, in a file with no
// junk chunk.
constexpr size_t headerBytes = 44;
} // namespace

TEST(RenderInput, ReadsToTheRealEndOfTheData)
{
    // Cut lengths: 44 + 4800 bytes leaves 4800 data bytes, which is 2400 frames. 44 + 101 leaves
    // 50 whole frames and drops the odd byte.
    const struct
    {
        const char* what;
        WavBytes spec;
        juce::int64 length;
        bool warned;
    } cases[] = {
        { "intact", {}, frames, false },
        { "intact, with an odd chunk before the data", { 0, 0, true, 0 }, frames, false },
        { "sizes of a stream (0xFFFFFFFF)", { 0xffffffffu, 0xffffffffu, false, 0 }, frames, true },
        { "data cut short", { 0, 0, false, headerBytes + frames }, frames / 2, true },
        { "data cut inside a frame", { 0, 0, false, headerBytes + 101 }, 50, true },
        { "odd chunk, stream sizes", { 0xffffffffu, 0xffffffffu, true, 0 }, frames, true },
    };
    const juce::TemporaryFile temporary(".wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        ASSERT_TRUE(temporary.getFile().replaceWithData(makeWav(c.spec).getData(), makeWav(c.spec).getSize()));
        const auto input = openInputFile(temporary.getFile(), formats);
        ASSERT_TRUE(input.error.isEmpty()) << c.what << ": " << input.error;
        EXPECT_EQ(input.length, c.length) << c.what;
        EXPECT_EQ(input.warning.isNotEmpty(), c.warned) << c.what << ": " << input.warning;
        if (c.warned)
        {
            EXPECT_TRUE(input.warning.contains("reading to its real end")) << input.warning;
        }

        juce::AudioBuffer<float> samples(1, static_cast<int>(input.length));
        // Reads exactly the reported length into the left channel. The last value, e.g. 4799 /
        // 32768 when intact, shows that the reader reached the real last frame and not zeros past
        // the data.
        ASSERT_TRUE(input.reader->read(&samples, 0, samples.getNumSamples(), 0, true, false));
        EXPECT_FLOAT_EQ(samples.getSample(0, samples.getNumSamples() - 1),
                        static_cast<float>(input.length - 1) / 32768.0f)
            << c.what << ": the last frame read is the file's";
    }
}

TEST(RenderInput, NoAudioDataIsAnError)
{
    // 40 bytes end right after the data tag, and 44 right after its size. Five bytes of text match
    // no registered format, hence "cannot read".
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* messagePart;
    } cases[] = {
        { "header cut just after the data tag", makeWav({ 0, 0, false, headerBytes - 4 }), "no audio data" },
        { "header cut after the data size", makeWav({ 0, 0, false, headerBytes }), "no audio data" },
        { "stream sizes, no data", makeWav({ 0xffffffffu, 0xffffffffu, false, headerBytes }), "no audio data" },
        { "not audio", juce::MemoryBlock("hello", 5), "cannot read" },
    };
    const juce::TemporaryFile temporary(".wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        ASSERT_TRUE(temporary.getFile().replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        const auto input = openInputFile(temporary.getFile(), formats);
        EXPECT_TRUE(input.error.contains(c.messagePart)) << c.what << ": " << input.error;
    }
}
