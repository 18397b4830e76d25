// Offline renderer: runs the plug-in over an audio file in host-sized blocks
// and writes the result, aligned with the input (the latency is removed).

#include "InputFile.h"
#include "OutputFile.h"
#include "plugin/PluginProcessor.h"
#include "RenderOptions.h"
#include "SignalMeasures.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace
{
// Zero until a stop signal arrives, then that signal's number; a later signal overwrites it. Only
// the handler writes it; the render loop reads it between blocks and once more after the writer is
// closed.
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int signal)
{
    // The handler only records the signal; closing files and reporting happen in the render loop,
    // outside the handler.
    stopSignal = signal;
}

// Ctrl-C, SIGTERM and a closed terminal stop the render between two blocks,
// so that it removes its temporary file; a file size limit (ulimit -f) makes
// the write that passes it fail instead of killing the process.
void handleSignals()
{
    // Zero-initialised, so sa_flags is empty and no flag such as SA_RESETHAND is set; the handler
    // stays installed for repeated signals.
    struct sigaction action
    {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        sigaction(signal, &action, nullptr);
        sigaddset(&stopSignals, signal);
    }
    sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr); // a parent may have blocked them
    std::signal(SIGXFSZ, SIG_IGN);
}

// A 40-column bar on stderr, redrawn in place with a carriage return only when the whole-number
// percentage changes, so a long render prints at most 101 frames however many blocks it has; a
// disabled bar prints nothing.
class ProgressBar
{
public:
    ProgressBar(juce::int64 totalToUse, bool enabled) : total(totalToUse), active(enabled) {}

    void show(juce::int64 done)
    {
        if (! active)
            return;
        // Computed in 64 bits before narrowing, and the total is raised to at least 1 so it never
        // divides by zero; for example 4410 of 88200 samples gives 5.
        const int percent = static_cast<int>(100 * done / std::max<juce::int64>(total, 1));
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        // For example 37 % gives 37 * 40 / 100 = 14 hashes followed by 26 spaces.
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), percent);
        if (percent == 100)
            std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }

    // Ends a bar that stops short of 100 %, so that a message starts on a
    // line of its own.
    void stop()
    {
        // A value of -1 means nothing was ever drawn (or the bar is disabled), and 100 means show
        // already ended the line, so no newline is printed in either case; setting it to 100 keeps
        // a second stop from printing another one.
        if (lastPercent >= 0 && lastPercent < 100)
            std::fprintf(stderr, "\n");
        lastPercent = 100;
    }

private:
    static constexpr int width = 40;
    juce::int64 total;
    bool active;
    int lastPercent = -1;
};

int fail(const juce::String& message)
{
    std::cerr << "orvalis2-render: " << message << std::endl;
    // Returns the exit status, so callers can write return fail(...).
    return 1;
}

void warn(const juce::String& message)
{
    std::cerr << "orvalis2-render: warning: " << message << std::endl;
}

// Exit status of a render stopped by a signal, as a shell reports a process
// the signal killed.
int stopped(const OutputFile& output)
{
    // The number is followed by strsignal's description of the signal, in lower case.
    const auto name = juce::String(strsignal(stopSignal)).toLowerCase();
    fail("stopped by signal " + juce::String(stopSignal) + " (" + name + ")" + output.destinationUnchanged());
    // For example SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return 128 + stopSignal;
}

// The output's bit depth: the input's, at least 16, rounded up to one the
// format writes, or the most it writes, with a warning.
int outputBitDepth(juce::AudioFormat& format, int inputBits)
{
    // The smallest offered depth at or above wanted wins: with offers of 8, 16, 24 and 32, a
    // 20-bit input gets 24 and an 8-bit input gets 16; with offers of only 16 and 24, a 32-bit
    // input falls through to the warning and gets 24.
    const int wanted = std::max(inputBits, 16);
    const auto depths = format.getPossibleBitDepths();
    int chosen = 0, most = 0;
    for (const int depth : depths)
    {
        most = std::max(most, depth);
        if (depth >= wanted && (chosen == 0 || depth < chosen))
            chosen = depth;
    }
    if (chosen != 0)
        return chosen;
    warn(format.getFormatName() + "s take at most " + juce::String(most) + "-bit samples; the "
         + juce::String(inputBits) + "-bit input is written as " + juce::String(most) + "-bit");
    return most;
}

void applySettings(Orvalis2AudioProcessor& processor, const RenderOptions& options)
{
    for (const auto& setting : options.settings)
    {
        // Settings are applied in their given order, so a parameter named twice keeps its last
        // value; each value is converted from the parameter's own range into 0 to 1 and set inside
        // a change gesture.
        auto* parameter = processor.getParameterTree().getParameter(setting.id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(setting.value));
        parameter->endChangeGesture();
    }
}

juce::String decibels(double value, const char* unit)
{
    // Finite values get one decimal and the unit; -inf (an all-zero peak or a silent floor) reads
    // "silent".
    if (std::isfinite(value))
        return juce::String(value, 1) + " " + unit;
    if (std::isnan(value))
        return "nan";
    return value < 0.0 ? "silent" : "inf";
}

juce::String decibels(std::optional<double> value, const char* unit)
{
    // An empty optional, such as the loudness of a signal shorter than 400 ms, shows "-".
    return value ? decibels(*value, unit) : juce::String("-");
}

juce::String levelRow(const juce::String& name, const SignalMeasures& measures)
{
    // The widths 10, 13 and 13 match the heading printed in render, so the columns line up.
    return "  " + name.paddedRight(' ', 10) + decibels(measures.peakDecibels(), "dBFS").paddedRight(' ', 13)
           + decibels(measures.integratedLoudness(), "LUFS").paddedRight(' ', 13)
           + decibels(measures.noiseFloorDecibels(), "dBFS") + "\n";
}

// The settings as the parameters took them, rounded to their steps.
juce::String settingsText(const RenderOptions& options, juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray settings;
    for (const auto& setting : options.settings)
    {
        const auto& parameter = *tree.getParameter(setting.id);
        // The value applied is read back from the parameter after any step rounding and compared
        // with the value asked for, both as describeValue formats them; only a mismatch adds the
        // note.
        const auto applied = describeValue(parameter, parameter.convertFrom0to1(parameter.getValue()));
        const auto asked = describeValue(parameter, setting.value);
        settings.add(setting.id + " = " + applied + (applied == asked ? "" : " (" + asked + " rounded to its step)"));
    }
    return settings.isEmpty() ? juce::String("defaults") : settings.joinIntoString(", ");
}

juce::String noiseChange(const SignalMeasures& input, const SignalMeasures& output)
{
    const auto before = input.noiseFloorDecibels(), after = output.noiseFloorDecibels();
    // No message when either floor is unknown or the input floor is already silent, since there is
    // no finite level to measure a change from.
    if (! before || ! after || ! std::isfinite(*before))
        return {};
    if (! std::isfinite(*after))
        return "  The noise floor (level of the quietest tenth of 50 ms frames) fell to silence.\n";
    // A positive difference means the floor fell: for example -60 before and -72 after gives "fell
    // by 12.0 dB".
    const double change = *before - *after;
    return "  The noise floor (level of the quietest tenth of 50 ms frames) "
           + (change >= 0.0 ? "fell by " + juce::String(change, 1) : "rose by " + juce::String(-change, 1)) + " dB.\n";
}

int render(const RenderOptions& options, Orvalis2AudioProcessor& processor)
{
    juce::AudioFormatManager formats;
    registerRenderFormats(formats);
    // An error from opening the input ends the render; a warning is only printed.
    auto input = openInputFile(options.input, formats);
    if (input.error.isNotEmpty())
        return fail(input.error);
    if (input.warning.isNotEmpty())
        warn(input.warning);
    auto& reader = input.reader;

    const int numChannels = static_cast<int>(reader->numChannels);
    if (numChannels < 1 || numChannels > 2)
        return fail("only mono and stereo files are supported (this one has " + juce::String(numChannels)
                    + " channels)");
    const juce::int64 length = input.length;
    const double sampleRate = reader->sampleRate;

    // Everything about the output is settled before any audio is processed.
    auto* outputFormat = formats.findFormatForFileExtension(options.output.getFileExtension());
    const int bitsPerSample = outputBitDepth(*outputFormat, input.bitsPerSample);
    // The writer is created only after the output file reports no error, so a failure at this
    // point leaves the destination as it was.
    OutputFile output(options.output);
    if (output.error().isNotEmpty())
        return fail(output.error());
    auto stream = output.createStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(outputFormat->createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(numChannels), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return fail("cannot write " + juce::String(numChannels) + "-channel " + juce::String(bitsPerSample) + "-bit "
                    + outputFormat->getFormatName() + "s at " + juce::String(sampleRate) + " Hz"
                    + output.destinationUnchanged());
    // A writer that was created owns the stream, so the unique_ptr lets go of it here; when
    // creation failed, the unique_ptr still deletes the stream on the early return.
    stream.release();

    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The input and output buses get the same layout as the file.
    if (! processor.setBusesLayout({ { layout }, { layout } }))
        return fail("the plug-in refused a " + layout.getDescription() + " layout");
    // Rate and block size are set before prepareToPlay, and the settings are applied after it; the
    // latency is read once, after both, and the loop assumes it stays fixed.
    processor.setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor.setNonRealtime(true);
    processor.prepareToPlay(sampleRate, options.blockSize);
    applySettings(processor, options);
    const int latency = processor.getLatencySamples();

    juce::AudioBuffer<float> block(numChannels, options.blockSize);
    juce::MidiBuffer midi;
    SignalMeasures inputMeasures(sampleRate, numChannels, options.blockSize);
    SignalMeasures outputMeasures(sampleRate, numChannels, options.blockSize);
    const bool onTerminal = isatty(fileno(stderr)) != 0;
    // The bar is shown only without --quiet, with stderr on a terminal and for files over 30 s
    // (more than 1 440 000 samples at 48 kHz).
    ProgressBar progress(length + latency,
                         ! options.quiet && onTerminal && length > static_cast<juce::int64>(sampleRate * 30.0));
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Run the input, then as many zeros as the latency, and drop the first
    // `latency` output samples.
    juce::int64 toSkip = latency;
    // For example, with 1000 samples, a latency of 256 and blocks of 512, the loop runs at 0, 512
    // and 1024 with n = 512, 512 and 232; the file fills 512, 488 and 0 of them; writing skips 256
    // and then writes 256, 512 and 232, exactly 1000 samples.
    for (juce::int64 position = 0; position < length + latency; position += options.blockSize)
    {
        // Checked before each block, so a stop leaves the block in progress complete.
        if (stopSignal != 0)
        {
            progress.stop();
            return stopped(output);
        }
        const int n = static_cast<int>(std::min<juce::int64>(options.blockSize, length + latency - position));
        // The clear makes the part of the block past the file's end zeros, which feed the latency
        // tail.
        block.clear();
        const int fromFile = static_cast<int>(std::clamp<juce::int64>(length - position, 0, n));
        if (fromFile > 0)
        {
            // The right channel is read only for stereo files.
            reader->read(&block, 0, fromFile, position, true, numChannels > 1);
            // Only samples from the file are measured as input, and before processing, because
            // processing is in place.
            inputMeasures.add(block, 0, fromFile);
        }
        // The view shares block's channels but has only n samples, so the last, short block
        // reaches the plug-in at its real length and its output lands in block.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), numChannels, n);
        processor.processBlock(view, midi);

        // toSkip spans blocks when the latency is longer than one block.
        const int skip = static_cast<int>(std::min<juce::int64>(toSkip, n));
        toSkip -= skip;
        if (n > skip)
        {
            outputMeasures.add(block, skip, n - skip);
            // A failed write, for example past a file size limit now that SIGXFSZ is ignored, ends
            // the render through the output's own error.
            if (! writer->writeFromAudioSampleBuffer(block, skip, n - skip))
            {
                progress.stop();
                return fail(output.error());
            }
        }
        progress.show(position + n);
    }
    // Closing the writer flushes it and deletes its stream before the signal check and the commit.
    writer.reset();
    if (stopSignal != 0)
        return stopped(output);
    if (! output.commit())
        return fail(output.error());

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Speed is the file's duration over wall time; a zero wall time prints 0.0.
    const double duration = static_cast<double>(length) / sampleRate;
    if (! options.quiet)
    {
        std::cout << "Orvalis2 offline render\n"
                  << "  input     " << options.input.getFullPathName() << "\n"
                  << "  output    " << options.output.getFullPathName() << "\n"
                  << "  format    " << sampleRate << " Hz, " << (numChannels == 1 ? "mono" : "stereo") << ", "
                  << juce::String(duration, 2) << " s, " << bitsPerSample << "-bit " << outputFormat->getFormatName()
                  << (input.bitsPerSample != bitsPerSample ? " (from " + juce::String(input.bitsPerSample) + "-bit)"
                                                           : juce::String())
                  << "\n"
                  << "  blocks    " << options.blockSize << " samples; latency " << latency << " samples removed\n"
                  << "  settings  " << settingsText(options, processor.getParameterTree()) << "\n\n"
                  << "  " << juce::String().paddedRight(' ', 10) << juce::String("peak").paddedRight(' ', 13)
                  << juce::String("loudness").paddedRight(' ', 13) << "noise floor\n"
                  << levelRow("input", inputMeasures) << levelRow("output", outputMeasures)
                  << noiseChange(inputMeasures, outputMeasures) << "  time      " << juce::String(seconds, 2) << " s ("
                  << juce::String(seconds > 0.0 ? duration / seconds : 0.0, 1) << " x real time)" << std::endl;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Installed first, so a signal that arrives during start-up only sets the flag.
    handleSignals();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    // Created before parsing, because the options and the help text are checked against its
    // parameter tree.
    Orvalis2AudioProcessor processor;
    const auto parsed = parseRenderOptions(arguments, processor.getParameterTree());
    if (! parsed.options)
        return fail(parsed.error);
    if (parsed.options->help)
    {
        std::cout << renderHelp(processor.getParameterTree());
        return 0;
    }
    if (! parsed.options->input.exists())
        return fail("no such file \"" + parsed.options->input.getFullPathName() + "\"");
    return render(*parsed.options, processor);
}
