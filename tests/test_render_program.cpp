// Runs the built renderer on files made here and checks what it leaves on
// the disk, its exit status and its messages.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Path of the built renderer, fixed by the build through ORVALIS2_RENDER_PATH; SetUp fails every
// test when nothing is there.
const juce::File renderer(ORVALIS2_RENDER_PATH);
// Sample rate of every generated file and of tone.
constexpr int rate = 48000;

struct Run
{
    int status = -1;     // exit status; 128 + the signal that ended it
    juce::String output; // standard output and error together
};

// Wraps a path in single quotes, so a path with spaces reaches the shell as one word.
juce::String quoted(const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

Run runShell(const juce::String& command)
{
    // 2>&1 merges standard error into the pipe, so output holds both streams.
    FILE* pipe = popen((command + " 2>&1").toRawUTF8(), "r");
    Run run;
    char buffer[4096];
    size_t count = 0;
    // Reads until end of file, which comes when the command and its shell close the pipe.
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output += juce::String::fromUTF8(buffer, static_cast<int>(count));
    const int status = pclose(pipe);
    // Decodes pclose's wait status: the exit code for a normal exit, or 128 plus the signal number
    // when a signal ended the shell, e.g. 137 for SIGKILL.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The renderer with the arguments, after a shell prefix such as "ulimit -f 100;".
Run render(const juce::String& arguments, const juce::String& prefix = {})
{
    // The prefix runs in the same shell before the renderer, so limits such as ulimit apply to it.
    return runShell(prefix + " " + quoted(renderer) + " " + arguments);
}

double tone(int frame)
{
    // Amplitude 0.5 at 440 Hz, so values stay within plus or minus 0.5.
    return 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * frame / rate);
}

// A 440 Hz tone at half scale through the framework's writer of the format.
void writeTone(const juce::File& file, juce::AudioFormat& format, double seconds, int channels = 1, int bits = 16)
{
    const int frames = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> samples(channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            samples.setSample(channel, i, static_cast<float>(tone(i)));
    // The file is deleted first because the framework's file output stream appends to an existing
    // file.
    file.deleteFile();
    // The writer takes ownership of the released stream, and the file is finished when the writer
    // is destroyed on return.
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        file.createOutputStream().release(), rate, static_cast<unsigned int>(channels), bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(samples, 0, frames));
}

// A WAV or AIFF file written byte by byte: the tone as integers of `bits`
// bits in the high bits of `containerBytes`-byte containers, under any WAV
// format tag.
struct RawWav
{
    // WAV format tag: 1 PCM, 3 float, 6 A-law, 7 mu-law, 2 Microsoft ADPCM, 0x11 IMA ADPCM and
    // 0x31 GSM 6.10, as the cases use them. Brace lists fill the fields in order, so { 6, 8, 1 }
    // is tag 6 with 8 bits in 1-byte containers.
    int tag = 1;
    int bits = 16;
    int containerBytes = 2;
    int channels = 1;
    int sampleRate = rate;
    bool extensible = false; // the tag then goes into the sub-format
    // Half a second, 24000 frames, unless set.
    int frames = rate / 2;
};

juce::int64 toneInteger(int frame, int bits)
{
    // Scales the tone to the signed range of bits. For 16 bits full scale is 32767, so the peak is
    // 16384.
    return static_cast<juce::int64>(std::lround(tone(frame) * static_cast<double>((1LL << (bits - 1)) - 1)));
}

juce::MemoryBlock toneBytes(const RawWav& spec, bool bigEndian)
{
    juce::MemoryOutputStream data;
    // Left-justifies each sample in its container: 12 bits in 2 bytes shift by 4, 20 in 3 by 4,
    // and 24 in 4 by 8.
    const int shift = spec.containerBytes * 8 - spec.bits;
    for (int i = 0; i < spec.frames; ++i)
        for (int channel = 0; channel < spec.channels; ++channel)
        {
            // Widths outside 1..32, or wider than the container, give zeros. The 40-bit, 64-bit
            // and 0-bit GSM files are built this way, and their cases only check the refusal
            // message.
            const auto value = spec.bits >= 1 && spec.bits <= 32 && shift >= 0 ? toneInteger(i, spec.bits) << shift : 0;
            for (int byte = 0; byte < spec.containerBytes; ++byte)
            {
                // Little-endian writes the low byte first; big-endian, used for AIFF-C, writes the
                // high byte first.
                const int position = bigEndian ? spec.containerBytes - 1 - byte : byte;
                data.writeByte(static_cast<char>((value >> (8 * position)) & 0xff));
            }
        }
    return data.getMemoryBlock();
}

void writeRawWav(const juce::File& file, const RawWav& spec)
{
    juce::MemoryOutputStream format;
    // Bytes per frame across all channels; this is 0 when channels is 0, as in the no-channels
    // case.
    const int blockAlign = spec.containerBytes * spec.channels;
    // Extensible files carry tag 0xFFFE here and the real tag in the sub-format. Their bits field
    // gives the container width, and the valid bits go in the extension.
    format.writeShort(static_cast<short>(spec.extensible ? 0xfffe : spec.tag));
    format.writeShort(static_cast<short>(spec.channels));
    format.writeInt(spec.sampleRate);
    format.writeInt(spec.sampleRate * blockAlign);
    format.writeShort(static_cast<short>(blockAlign));
    format.writeShort(static_cast<short>(spec.extensible ? spec.containerBytes * 8 : spec.bits));
    if (spec.extensible)
    {
        const juce::uint8 guidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // 22 is the size of the extension that follows: 2 for the valid bits, 4 for the channel
        // mask and 16 for the sub-format.
        format.writeShort(22);
        format.writeShort(static_cast<short>(spec.bits));
        format.writeInt(0);        // the channel mask
        format.writeInt(spec.tag); // the sub-format
        format.write(guidTail, sizeof(guidTail));
    }

    const auto data = toneBytes(spec, false);
    juce::MemoryOutputStream bytes;
    bytes.write("RIFF", 4);
    // RIFF size counted from WAVE: 4, plus 8 for the fmt header, the fmt body, 8 for the data
    // header and the samples.
    bytes.writeInt(static_cast<int>(4 + 8 + format.getDataSize() + 8 + data.getSize()));
    bytes.write("WAVEfmt ", 8);
    bytes.writeInt(static_cast<int>(format.getDataSize()));
    bytes << format.getMemoryBlock();
    bytes.write("data", 4);
    bytes.writeInt(static_cast<int>(data.getSize()));
    bytes << data;
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getDataSize()));
}

// An AIFF-C file of the tone at 48 kHz, its samples marked as compressed
// with `compression` (big-endian PCM when "NONE"); the WAV format tag of the
// spec is not used.
void writeAifc(const juce::File& file, const char* compression, const RawWav& spec)
{
    const auto data = toneBytes(spec, true);
    juce::MemoryOutputStream out;
    const juce::uint8 rate48k[] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write("FORM", 4);
    // FORM size: 4 for AIFC, 12 for the FVER chunk and 32 for COMM (8 + 24). Then 16 for the SSND
    // header with its offset and block size, then the samples.
    out.writeIntBigEndian(static_cast<int>(4 + 12 + 32 + 16 + data.getSize()));
    out.write("AIFCFVER", 8);
    out.writeIntBigEndian(4);
    out.writeIntBigEndian(static_cast<int>(0xa2805140));
    out.write("COMM", 4);
    out.writeIntBigEndian(24);
    out.writeShortBigEndian(static_cast<short>(spec.channels));
    out.writeIntBigEndian(spec.frames);
    out.writeShortBigEndian(static_cast<short>(spec.bits));
    out.write(rate48k, sizeof(rate48k));
    out.write(compression, 4);
    // The name is a Pascal string: a zero length byte and one pad byte. This brings COMM to 2 + 4
    // + 2 + 10 + 4 + 2 = 24 bytes.
    out.writeShort(0); // an empty name, padded
    out.write("SSND", 4);
    out.writeIntBigEndian(static_cast<int>(8 + data.getSize()));
    out.writeIntBigEndian(0);
    out.writeIntBigEndian(0);
    out << data;
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}

// Opens a file with the framework's basic formats; the pointer is null when no format reads it.
std::unique_ptr<juce::AudioFormatReader> readerFor(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
}

juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    // Lists files and folders without recursing, sorted, so expectations compare the folder's
    // whole content and catch any leftover temporary file.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

class RenderProgram : public ::testing::Test
{
protected:
    // Each test starts from a new folder holding a 1 s mono 16-bit in.wav; TearDown removes the
    // folder and all it holds.
    void SetUp() override
    {
        ASSERT_TRUE(renderer.existsAsFile()) << renderer.getFullPathName();
        ASSERT_TRUE(folder.createDirectory());
        writeTone(input, wav, 1.0);
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A file standing where the next render writes, and its bytes.
    juce::MemoryBlock placeOldOutput(const juce::File& file)
    {
        // A quarter second of tone, so its bytes differ from a render of the 1 s or 12 s inputs.
        writeTone(file, wav, 0.25);
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        return bytes;
    }

    // createTempFile gives an unused path in the temporary folder, and SetUp makes it a directory.
    const juce::File folder = juce::File::createTempFile("render");
    const juce::File input = folder.getChildFile("in.wav");
    const juce::File output = folder.getChildFile("out.wav");
    juce::WavAudioFormat wav;
};
} // namespace

// Failed writes: the render ends with exit 1 and names the file and the
// system's reason; an old output is left as it was and no file is left
// behind.
TEST_F(RenderProgram, AFailedWriteLeavesTheOldOutputAndNoPartialFile)
{
    const auto longInput = folder.getChildFile("long.wav");
    writeTone(longInput, wav, 12.0); // 1.1 MB

    for (const bool oldOutput : { true, false })
    {
        // Each pass starts without out.wav. The first pass then places an old one, and the second
        // leaves the path empty.
        output.deleteFile();
        const auto before = oldOutput ? placeOldOutput(output) : juce::MemoryBlock();
        // 100 blocks of 512 bytes (1 kB in some shells): more than a header,
        // far less than the audio.
        const auto run = render(quoted(longInput) + " " + quoted(output), "ulimit -f 100;");
        EXPECT_EQ(run.status, 1) << run.output;
        // The renderer names paths in double quotes, so the single quotes of quoted() are swapped
        // for them.
        EXPECT_TRUE(run.output.contains("cannot write " + quoted(output).replace("'", "\"") + ": file too large"))
            << run.output;
        EXPECT_FALSE(run.output.contains("offline render")) << "no summary: " << run.output;
        juce::MemoryBlock after;
        // loadFileAsData fails when no file exists, and the block then stays empty, equal to the
        // empty before.
        EXPECT_EQ(output.loadFileAsData(after), oldOutput);
        EXPECT_TRUE(after == before) << "old output " << (oldOutput ? "kept" : "absent");
        // Exact listing: no partial output or temporary file is left.
        EXPECT_EQ(namesIn(folder).joinIntoString(" "), oldOutput ? "in.wav long.wav out.wav" : "in.wav long.wav");
    }
}

// The same on a file system of 1 MB, made in a mount namespace of its own
// (no privilege needed where the system allows user namespaces).
TEST_F(RenderProgram, AFullDiskLeavesTheOldOutput)
{
    const auto longInput = folder.getChildFile("long.wav");
    writeTone(longInput, wav, 12.0);
    const auto old = folder.getChildFile("old.wav");
    const auto before = placeOldOutput(old);
    const auto disk = folder.getChildFile("disk");
    ASSERT_TRUE(disk.createDirectory());
    // The script mounts a 1 MB tmpfs on disk, copies the old output there and renders onto it. It
    // then prints the exit status, whether the file is unchanged, and what the disk holds.
    const auto script = folder.getChildFile("full.sh");
    ASSERT_TRUE(script.replaceWithText("mount -t tmpfs -o size=1m tmpfs " + quoted(disk)
                                           + " || exit 77\n"
                                             "cp "
                                           + quoted(old) + " " + quoted(disk) + "/out.wav\n" + quoted(renderer) + " "
                                           + quoted(longInput) + " " + quoted(disk)
                                           + "/out.wav\n"
                                             "echo \"status $?\"\n"
                                             "cmp -s "
                                           + quoted(old) + " " + quoted(disk)
                                           + "/out.wav && echo unchanged\n"
                                             "echo \"files: $(ls -A "
                                           + quoted(disk) + ")\"\n",
                                       false, false, "\n"));

    // unshare -r maps the current user to root in a new user namespace, and -m gives a private
    // mount namespace. The mount therefore needs no privilege and goes away with the shell.
    const auto run = runShell("unshare -r -m sh " + quoted(script));
    // The script's last command is an echo, so a non-zero status comes from the mount's exit 77 or
    // from unshare itself. Either one means the test cannot run here.
    if (run.status != 0)
        GTEST_SKIP() << "cannot mount a small file system here (unshare -r -m, tmpfs): " << run.output;
    EXPECT_TRUE(run.output.contains("cannot write \"" + disk.getFullPathName() + "/out.wav\": no space left on device"))
        << run.output;
    EXPECT_TRUE(run.output.contains("status 1")) << run.output;
    EXPECT_TRUE(run.output.contains("unchanged")) << run.output;
    // Only out.wav is on the small disk: the renderer left no temporary file there.
    EXPECT_TRUE(run.output.contains("files: out.wav\n")) << run.output;
    juce::MemoryBlock oldNow;
    old.loadFileAsData(oldNow);
    EXPECT_TRUE(oldNow == before);
}

// SIGINT and SIGTERM in the middle of the audio: the render stops with the
// signal's exit status, removes its temporary file and keeps the old output.
TEST_F(RenderProgram, AStoppedRenderLeavesTheOldOutput)
{
    const auto longInput = folder.getChildFile("long.wav");
    writeTone(longInput, wav, 12.0);
    const auto log = folder.getChildFile("log.txt");
    for (const int signal : { SIGINT, SIGTERM })
    {
        const auto before = placeOldOutput(output);
        // Blocks of one sample make the render slow enough to be caught with
        // audio written.
        const std::string program = renderer.getFullPathName().toStdString();
        // The argument strings are built before fork, so the child only calls open, dup2, execv
        // and _exit.
        const std::string in = longInput.getFullPathName().toStdString(), out = output.getFullPathName().toStdString();
        const std::string logPath = log.getFullPathName().toStdString();
        const char* arguments[] = { program.c_str(), in.c_str(), out.c_str(), "--block", "1", nullptr };
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child sends its standard output and error to the log and becomes the renderer;
            // exit code 127 marks a failed exec.
            const int descriptor = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(descriptor, 1);
            ::dup2(descriptor, 2);
            ::execv(program.c_str(), const_cast<char* const*>(arguments));
            ::_exit(127);
        }

        int status = 0;
        bool exited = false;
        // Polls every 2 ms until a temporary out.wav.render-* file exceeds 10000 bytes, more than
        // any header, or until the child has already exited.
        for (;;)
        {
            const auto temporaries = folder.findChildFiles(juce::File::findFiles, false, "out.wav.render-*");
            if (! temporaries.isEmpty() && temporaries[0].getSize() > 10000)
                break;
            if (::waitpid(child, &status, WNOHANG) == child)
            {
                exited = true;
                break;
            }
            juce::Thread::sleep(2);
        }
        // A render that finished first cannot show how a stop is handled, so the test ends here.
        ASSERT_FALSE(exited) << "the render ended before it could be stopped";
        ::kill(child, signal);
        // waitpid without WNOHANG reaps the child once the signal has ended it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // A normal exit, rather than death by the signal, shows the renderer caught it. Its code
        // is 128 plus the signal: 130 for SIGINT and 143 for SIGTERM.
        EXPECT_TRUE(WIFEXITED(status)) << "the render handles signal " << signal;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(log.loadFileAsString().contains("stopped by signal " + juce::String(signal)))
            << log.loadFileAsString();
        juce::MemoryBlock after;
        output.loadFileAsData(after);
        EXPECT_TRUE(after == before) << "signal " << signal;
        // log.txt is the only new name: the temporary file is gone, and out.wav still holds the
        // old bytes.
        EXPECT_EQ(namesIn(folder).joinIntoString(" "), "in.wav log.txt long.wav out.wav") << "signal " << signal;
    }
}

// Refusals before any audio is processed leave what is at the output's path
// as it was.
TEST_F(RenderProgram, ARefusedRenderLeavesTheOutputPathAsItWas)
{
    const auto aLaw = folder.getChildFile("alaw.wav");
    // Tag 6 with 8 bits in 1-byte containers: an A-law file, which the renderer refuses to read.
    writeRawWav(aLaw, { 6, 8, 1 });
    const auto directory = folder.getChildFile("folder.wav");
    ASSERT_TRUE(directory.createDirectory());
    // The file inside the directory shows that it was neither replaced nor emptied.
    ASSERT_TRUE(directory.getChildFile("inside.txt").replaceWithText("kept"));

    const struct
    {
        const char* what;
        juce::File in, out;
        const char* messagePart;
    } cases[] = {
        { "unreadable encoding", aLaw, output, "A-law" },
        { "directory at the output path", input, directory, "it is a directory" },
    };
    // One old output is placed once and compared after both cases.
    const auto before = placeOldOutput(output);
    for (const auto& c : cases)
    {
        const auto run = render(quoted(c.in) + " " + quoted(c.out));
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.messagePart)) << c.what << ": " << run.output;
        juce::MemoryBlock after;
        output.loadFileAsData(after);
        EXPECT_TRUE(after == before) << c.what;
        EXPECT_EQ(directory.getChildFile("inside.txt").loadFileAsString(), "kept") << c.what;
        EXPECT_EQ(namesIn(folder).joinIntoString(" "), "alaw.wav folder.wav in.wav out.wav") << c.what;
    }
}

// An AIFF file takes at most 24 bits: 32-bit input is written as 24-bit
// with a warning, over the old output.
TEST_F(RenderProgram, AnOutputFormatOfFewerBitsConvertsAndSaysSo)
{
    const auto floatInput = folder.getChildFile("float.wav");
    // A 1 s mono input written with 32 bits per sample, more than AIFF takes.
    writeTone(floatInput, wav, 1.0, 1, 32);
    const auto aiff = folder.getChildFile("out.aiff");
    // An old out.aiff stands at the path, so the render must replace it.
    placeOldOutput(aiff);

    const auto run = render(quoted(floatInput) + " " + quoted(aiff) + " --set bypass=on");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.contains("warning: AIFF files take at most 24-bit samples; the 32-bit input is written as "
                                    "24-bit"))
        << run.output;
    const auto reader = readerFor(aiff);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    // The length is unchanged: 48000 frames, the input's one second.
    EXPECT_EQ(reader->lengthInSamples, rate);
    EXPECT_EQ(namesIn(folder).joinIntoString(" "), "float.wav in.wav out.aiff");
}

// PCM samples narrower than their containers (12 bits in 2 bytes, 20 in 3,
// 24 in 4, in WAV with or without the extensible format, and in AIFF-C) are
// read as they are: the bypassed output is the input's tone, never silence.
TEST_F(RenderProgram, ReadsSamplesNarrowerThanTheirContainers)
{
    // Field order is tag, bits, containerBytes, channels, sampleRate, extensible, so { 1, 20, 3, 2
    // } is stereo 20-bit PCM in 3 bytes. The output is 16 or 24 bits, and the summary names the
    // source width when it differs.
    const struct
    {
        RawWav spec;
        bool aiff;
        unsigned int outputBits;
        const char* format;
    } cases[] = {
        { { 1, 12, 2 }, false, 16, "16-bit WAV file (from 12-bit)" },
        { { 1, 20, 3, 2 }, false, 24, "24-bit WAV file (from 20-bit)" },
        { { 1, 24, 4 }, false, 24, "24-bit WAV file" },
        { { 1, 20, 3, 1, rate, true }, false, 24, "24-bit WAV file (from 20-bit)" },
        { { 1, 12, 2, 2, rate, true }, false, 16, "16-bit WAV file (from 12-bit)" },
        { { 1, 12, 2, 2 }, true, 16, "16-bit WAV file (from 12-bit)" },
        { { 1, 20, 3 }, true, 24, "24-bit WAV file (from 20-bit)" },
    };
    // One file, named without an extension, is rewritten for each case.
    const auto narrow = folder.getChildFile("narrow");
    for (const auto& c : cases)
    {
        const auto what = juce::String(c.spec.bits) + " bits in " + juce::String(c.spec.containerBytes) + " bytes"
                          + (c.spec.extensible ? ", extensible" : "") + (c.aiff ? ", AIFF-C" : "");
        if (c.aiff)
            writeAifc(narrow, "NONE", c.spec);
        else
            writeRawWav(narrow, c.spec);
        const auto run = render(quoted(narrow) + " " + quoted(output) + " --set bypass=on");
        ASSERT_EQ(run.status, 0) << what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.format)) << what << ": " << run.output;

        const auto reader = readerFor(output);
        ASSERT_NE(reader, nullptr) << what;
        EXPECT_EQ(reader->bitsPerSample, c.outputBits) << what;
        // Asserted so that the read and the loop below stay within the buffer.
        ASSERT_EQ(reader->lengthInSamples, c.spec.frames) << what;
        juce::AudioBuffer<float> samples(c.spec.channels, c.spec.frames);
        ASSERT_TRUE(reader->read(&samples, 0, c.spec.frames, 0, true, true));
        double largestError = 0.0;
        for (int channel = 0; channel < c.spec.channels; ++channel)
            for (int i = 0; i < c.spec.frames; ++i)
                largestError = std::max(largestError, std::abs(samples.getSample(channel, i) - tone(i)));
        // The output must be within 1e-3 of the tone. 12-bit steps of 1/2048, about 4.9e-4, round
        // off by at most half a step, while silence would miss by up to 0.5.
        EXPECT_LT(largestError, 1.0e-3) << what;
    }
}

// Files the renderer cannot read, and options it refuses, get messages that
// name the reason.
TEST_F(RenderProgram, MessagesNameTheReason)
{
    const auto file = [this](const char* name) { return folder.getChildFile(name); };
    // Tags 6, 7, 2, 0x11 and 0x31 give the encodings named below. 64-bit float, 40-bit PCM, rates
    // of 1 and 999 Hz, AIFF-C compressed as ulaw, 40-bit AIFF-C and zero channels give the other
    // refusals.
    writeRawWav(file("alaw.wav"), { 6, 8, 1 });
    writeRawWav(file("mulaw.wav"), { 7, 8, 1 });
    writeRawWav(file("adpcm.wav"), { 2, 4, 1 });
    writeRawWav(file("ima.wav"), { 0x11, 4, 1 });
    writeRawWav(file("gsm.wav"), { 0x31, 0, 1 });
    writeRawWav(file("float64.wav"), { 3, 64, 8 });
    writeRawWav(file("ext-alaw.wav"), { 6, 8, 1, 1, rate, true });
    writeRawWav(file("pcm40.wav"), { 1, 40, 5 });
    writeRawWav(file("rate1.wav"), { 1, 16, 2, 1, 1, false, 100 });
    writeRawWav(file("rate999.wav"), { 1, 16, 2, 1, 999 });
    writeAifc(file("ulaw.aifc"), "ulaw", { 1, 8, 1 });
    writeAifc(file("pcm40.aifc"), "NONE", { 1, 40, 5 });
    // Zero channels: the sample loop writes nothing, and the block align is 0.
    writeRawWav(file("mono0.wav"), { 1, 16, 2, 0 });
    ASSERT_TRUE(file("folder-in.wav").createDirectory());

    const auto cannotRead
        = [this](const char* name) { return "cannot read \"" + folder.getChildFile(name).getFullPathName() + "\": "; };
    const struct
    {
        const char* what;
        juce::String arguments;
        juce::String messagePart;
    } cases[] = {
        { "A-law", quoted(file("alaw.wav")), cannotRead("alaw.wav") + "its samples are A-law" },
        { "mu-law", quoted(file("mulaw.wav")), "its samples are mu-law" },
        { "ADPCM", quoted(file("adpcm.wav")), "its samples are Microsoft ADPCM" },
        { "IMA ADPCM", quoted(file("ima.wav")), "its samples are IMA ADPCM" },
        { "GSM", quoted(file("gsm.wav")), "its samples are GSM 6.10" },
        { "64-bit float", quoted(file("float64.wav")), "its samples are 64-bit float" },
        { "extensible A-law", quoted(file("ext-alaw.wav")), "its samples are A-law" },
        { "40-bit PCM", quoted(file("pcm40.wav")), "its samples are 40-bit PCM in 5-byte containers" },
        { "compressed AIFF-C", quoted(file("ulaw.aifc")), "its samples are compressed as \"ulaw\"" },
        { "40-bit AIFF-C", quoted(file("pcm40.aifc")), "its samples are 40-bit" },
        { "no channels", quoted(file("mono0.wav")), "its header gives it no channels" },
        { "input directory", quoted(file("folder-in.wav")), cannotRead("folder-in.wav") + "is a directory" },
        { "1 Hz", quoted(file("rate1.wav")), "its sample rate, 1 Hz, is under 1000 Hz" },
        { "999 Hz", quoted(file("rate999.wav")), "its sample rate, 999 Hz, is under 1000 Hz" },
        { "missing output folder", quoted(input) + " " + quoted(file("nowhere/out.wav")),
          "cannot write \"" + file("nowhere/out.wav").getFullPathName() + "\": no such file or directory" },
        { "value beyond any number", quoted(input) + " x.wav --set noise_reduction=1e309",
          "value 1e309 of noise_reduction is out of range" },
    };
    for (const auto& c : cases)
    {
        // Cases of one argument get out.wav appended; the others bring their own output.
        const auto arguments = c.arguments.contains(" ") ? c.arguments : c.arguments + " " + quoted(output);
        const auto run = render(arguments);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.messagePart)) << c.what << ": " << run.output;
        // No refusal creates out.wav.
        EXPECT_FALSE(output.exists()) << c.what;
    }
}

TEST_F(RenderProgram, AnUnreadableInputIsPermissionDenied)
{
    // The input loses all permissions, and the folder is opened to other users, so only the file
    // itself is unreadable.
    ASSERT_EQ(::chmod(input.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    // The superuser reads any file: the renderer then runs as nobody.
    const juce::String asNobody = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    if (runShell(asNobody + " test -x " + quoted(renderer)).status != 0)
        GTEST_SKIP() << "the renderer cannot run as another user than root here (setpriv, or a private build folder)";
    const auto run = render(quoted(input) + " " + quoted(output), asNobody);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.output.contains("cannot read \"" + input.getFullPathName() + "\": permission denied"))
        << run.output;
}

// The summary shows what the render used: the settings as the parameters
// took them, and an infinite peak as such.
TEST_F(RenderProgram, TheSummaryShowsWhatWasApplied)
{
    const auto infinite = folder.getChildFile("infinite.wav");
    {
        juce::AudioBuffer<float> samples(1, rate);
        // One sample at the midpoint, frame 24000, is positive infinity; the rest is the tone.
        for (int i = 0; i < rate; ++i)
            samples.setSample(0, i,
                              i == rate / 2 ? std::numeric_limits<float>::infinity() : static_cast<float>(tone(i)));
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(infinite.createOutputStream().release(), rate, 1, 32, {}, 0));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(samples, 0, rate));
    }
    // 30.4 on the step of 1 becomes 30, and the summary names the rounding. 0.7 lies on the 0.01
    // step, and the newline after Q shows that no note follows.
    const struct
    {
        const char* what;
        juce::String arguments;
        const char* summaryPart;
    } cases[] = {
        { "a value between steps", quoted(input) + " " + quoted(output) + " --set noise_reduction=30.4",
          "settings  noise_reduction = 30 dB (30.4 dB rounded to its step)" },
        { "a value on a step", quoted(input) + " " + quoted(output) + " --set eq_band2_quality=0.7",
          "settings  eq_band2_quality = 0.7 Q\n" },
        { "an infinite sample", quoted(infinite) + " " + quoted(output), "  input     inf " },
    };
    for (const auto& c : cases)
    {
        const auto run = render(c.arguments);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.summaryPart)) << c.what << ": " << run.output;
    }
}
