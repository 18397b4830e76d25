// Preview of the plug-in's editor without a host or an audio device: runs the
// processor on a recording in real time, round and round, on a thread of its
// own, and shows the editor in a window, so its displays move as in a host.
//
//   orvalis2-preview [input.wav] [--seconds N] [--set ID=VALUE[@S]]...
//
// Without an input it plays the bundled example. With --seconds it closes by
// itself after that time (for screenshots); otherwise when its window closes.
// Each --set changes a parameter to a plain value after S seconds (at once
// without @S), as a host's automation would: "--set eq_static=1@4" freezes the
// spectral correction's estimate after four seconds of the recording.

#include "LoopPlayer.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr int blockSize = 256;
const char* const windowTitle = "Orvalis2 Preview";

struct ParameterChange
{
    juce::String id;
    float value = 0.0f;
    double afterSeconds = 0.0;
};

struct Options
{
    juce::File input { ORVALIS2_SOURCE_DIR "/examples/noisy_speech.wav" };
    std::optional<double> seconds;
    std::vector<ParameterChange> changes;
};

// "ID=VALUE" or "ID=VALUE@SECONDS".
std::optional<ParameterChange> parseChange(const juce::String& text)
{
    const auto id = text.upToFirstOccurrenceOf("=", false, false);
    const auto rest = text.fromFirstOccurrenceOf("=", false, false);
    const auto value = rest.upToFirstOccurrenceOf("@", false, false);
    const auto after = rest.fromFirstOccurrenceOf("@", false, false);
    if (id.isEmpty() || ! value.containsOnly("0123456789.-") || value.isEmpty()
        || (rest.contains("@") && (after.isEmpty() || ! after.containsOnly("0123456789."))))
        return std::nullopt;
    return ParameterChange { id, value.getFloatValue(), after.getDoubleValue() };
}

std::optional<Options> parse(const juce::StringArray& arguments)
{
    Options options;
    bool inputGiven = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--seconds" && i + 1 < arguments.size() && arguments[i + 1].getDoubleValue() > 0.0)
            options.seconds = arguments[++i].getDoubleValue();
        else if (argument == "--set" && i + 1 < arguments.size())
        {
            const auto change = parseChange(arguments[++i]);
            if (! change)
                return std::nullopt;
            options.changes.push_back(*change);
        }
        else if (! argument.startsWith("-") && ! inputGiven)
        {
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
            inputGiven = true;
        }
        else
            return std::nullopt;
    }
    return options;
}

struct Recording
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

std::optional<Recording> read(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return std::nullopt;

    Recording recording;
    recording.sampleRate = reader->sampleRate;
    recording.samples.setSize((int) juce::jmin(reader->numChannels, 2u), (int) reader->lengthInSamples);
    reader->read(&recording.samples, 0, recording.samples.getNumSamples(), 0, true, true);
    return recording;
}

class PreviewWindow : public juce::DocumentWindow
{
public:
    explicit PreviewWindow(juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow(windowTitle, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(editor, true);
        setResizable(false, false);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::CharPointer_UTF8(argv[i]));

    const auto options = parse(arguments);
    if (! options)
    {
        std::cerr << "usage: orvalis2-preview [input.wav] [--seconds N] [--set ID=VALUE[@SECONDS]]...\n";
        return 2;
    }
    auto recording = read(options->input);
    if (! recording)
    {
        std::cerr << "cannot read " << options->input.getFullPathName() << " as audio\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Orvalis2AudioProcessor processor;
    for (const auto& change : options->changes)
        if (processor.getParameterTree().getParameter(change.id) == nullptr)
        {
            std::cerr << "no parameter " << change.id << "\n";
            return 2;
        }
    LoopPlayer player(processor, std::move(recording->samples), blockSize);
    player.prepare(recording->sampleRate);
    player.start();

    {
        PreviewWindow window(processor.createEditorIfNeeded());
        for (const auto& change : options->changes)
            juce::Timer::callAfterDelay((int) (change.afterSeconds * 1000.0), [&processor, change] {
                auto* parameter = processor.getParameterTree().getParameter(change.id);
                parameter->setValueNotifyingHost(parameter->convertTo0to1(change.value));
            });
        if (options->seconds)
            juce::Timer::callAfterDelay((int) (*options->seconds * 1000.0),
                                        [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    player.stop();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return 0;
}
