#pragma once

// Support for editor tests: a fixture with the plug-in's look-and-feel, a
// message-loop pump, snapshots saved as PNG files for a person to look at, a
// processor that runs on the bundled example recording, a parameter tree with
// the shared display record, the settings file, counters of the change
// gestures a host sees, and clicks through a window's peer.

#include "LoopPlayer.h"
#include "ParameterTreeHost.h"
#include "plugin/PluginProcessor.h"
#include "test_example_audio.h"
#include "test_ui_support.h"
#include "ui/editor/SettingsFile.h"
#include "ui/editor/UIContext.h"
#include "ui/kit/PixelScale.h"
#include "ui/kit/UIConstants.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace editortest
{
// The processor's shared look-and-feel is the default, as when a host opens
// the editor; the typeface cache is cleared before and after, so that no font
// of an earlier test leaks into this one, and the desktop scale is 1.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        juce::Typeface::clearTypefaceCache();
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }

    ~EditorTest() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
        juce::Typeface::clearTypefaceCache();
    }

    uitest::ScopedDefaultLookAndFeel lookAndFeel;
};

// While the result lives, every component lies on one display of the scale
// (headless runs have no display): const auto displays = singleDisplay(2.0);
inline PixelScale::ScopedDisplayList singleDisplay(double scale)
{
    juce::Displays::Display display;
    display.totalArea = display.userArea = { 0, 0, 4000, 3000 };
    display.scale = scale;
    return PixelScale::ScopedDisplayList(PixelScale::DisplayList { display });
}

// Headless stand-in for an editor window on the desktop at a global scale: the
// framework scales such a window by the global scale, which a transform of the
// same factor stands in for here. Sets the global scale; restores 1 at the end.
class ScaledWindow : public juce::Component
{
public:
    explicit ScaledWindow(float globalScale)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor(globalScale);
        setTransform(juce::AffineTransform::scale(globalScale));
        setSize(1028, 400);
    }

    ~ScaledWindow() override { juce::Desktop::getInstance().setGlobalScaleFactor(1.0f); }
};

// Runs the message loop (timers, asynchronous updates) for the time given.
inline void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until the condition holds, at most for the time
// given; true when it held.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump(5);
    }
    return true;
}

// Runs the message loop until every message posted before the call (the
// asynchronous updates already triggered) has been delivered; true when they
// were. Timers post only when they fire: wait for what a tick brings with
// pumpUntil instead.
inline bool pumpPostedMessages(int timeoutMilliseconds = 5000)
{
    auto delivered = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([delivered] { *delivered = true; });
    return pumpUntil([delivered] { return *delivered; }, timeoutMilliseconds);
}

// The component and its children drawn by the software renderer at the
// scale (an image of the component's size times the scale).
inline juce::Image snapshot(juce::Component& component, float scale = 1.0f)
{
    const int width = juce::jmax(1, juce::roundToInt((float) component.getWidth() * scale));
    const int height = juce::jmax(1, juce::roundToInt((float) component.getHeight() * scale));
    return uitest::draw(width, height, [&](juce::Graphics& g) {
        g.addTransform(juce::AffineTransform::scale(scale));
        component.paintEntireComponent(g, false);
    });
}

// The image over the editor window's ground colour, as a person sees a panel.
inline juce::Image onEditorGround(const juce::Image& image)
{
    return uitest::draw(image.getWidth(), image.getHeight(), [&](juce::Graphics& g) {
        g.fillAll(config::backgroundColour);
        g.drawImageAt(image, 0, 0);
    });
}

// The first child of the parent of the given type; null when there is none.
template <typename ChildType>
ChildType* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ChildType*>(child))
            return found;
    return nullptr;
}

// The folder editor-screenshots beside the test binary (in the build tree).
inline juce::File artefactFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("editor-screenshots");
}

// Saves the image as <name>.png in the artefact folder; returns the file.
inline juce::File savePNG(const juce::Image& image, const juce::String& name)
{
    const auto folder = artefactFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

// A real processor fed the bundled example in blocks, looping: on the test's
// thread (feed) or in real time on a thread of its own (start). It is not
// prepared until prepare is called, so a test can build an editor first.
class RunningProcessor
{
public:
    static constexpr int blockSize = 256;

    RunningProcessor() : player(processor, example_audio::read().samples, blockSize) {}
    ~RunningProcessor() { player.stop(); }

    void prepare(double sampleRate = 48000.0) { player.prepare(sampleRate); }
    void feed(int blocks) { player.processBlocks(blocks); }
    // Feeds the given stretch of audio at the prepared rate.
    void feedSeconds(double seconds, double sampleRate = 48000.0)
    {
        feed(juce::jmax(1, (int) (seconds * sampleRate / blockSize)));
    }
    void start() { player.start(); }
    void stop() { player.stop(); }

    UIContext& context() { return processor.getUIContext(); }
    juce::AudioProcessorValueTreeState& tree() { return processor.getParameterTree(); }
    // Sets a parameter to a plain value, as a host's control would.
    void set(const char* id, float value)
    {
        auto* parameter = tree().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    Orvalis2AudioProcessor processor;
    LoopPlayer player;
};

// Opens the processor's editor while the host bypasses the plug-in: the panel
// of the type lies at the bounds, greyed out until the bypass ends.
template <typename Panel>
void expectPanelInEditorFollowsBypass(RunningProcessor& running, juce::Rectangle<int> bounds)
{
    running.set("bypass", 1.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor(running.processor.createEditorIfNeeded());
    auto* panel = findChild<Panel>(*editor);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getBounds(), bounds);
    EXPECT_FALSE(panel->content->isEnabled());
    running.set("bypass", 0.0f);
    EXPECT_TRUE(panel->content->isEnabled());
    running.processor.editorBeingDeleted(editor.get());
}

// A parameter tree and the shared display record on it, with the plug-in's
// settings file.
struct Contexts
{
    ParameterTreeHost host;
    UIContext ui { host.tree, SettingsFile::makeOptions() };
};

inline juce::File settingsFile()
{
    return SettingsFile::makeOptions().getDefaultFile();
}

// Writes the settings file with the given "ui_scaling" text, or deletes it for
// a null text.
inline void storeScaling(const char* text)
{
    settingsFile().deleteFile();
    if (text == nullptr)
        return;
    juce::PropertiesFile file(SettingsFile::makeOptions());
    file.setValue(SettingsFile::uiScalingKey, text);
    ASSERT_TRUE(file.save());
}

inline int storedScaling(UIContext& context)
{
    return SettingsFile::userSettings(context.userSettings)->getIntValue(SettingsFile::uiScalingKey, -1);
}

// Counts the value changes and the change gestures that the parameters send
// to their listeners.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    ParameterRecorder(std::initializer_list<juce::AudioProcessorParameter*> watched) : parameters(watched)
    {
        for (auto* parameter : parameters)
            parameter->addListener(this);
    }
    explicit ParameterRecorder(juce::AudioProcessorParameter& parameter) : ParameterRecorder({ &parameter }) {}
    ~ParameterRecorder() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener(this);
    }

    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }

    std::vector<juce::AudioProcessorParameter*> parameters;
    int changes = 0, begun = 0, ended = 0;
};

// Counts the change gestures a processor reports to its host.
struct HostGestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};

// Times for synthetic mouse events: increasing through the whole test run, a
// second apart, so that no two clicks count as a double click.
inline juce::int64 nextEventTime()
{
    static juce::int64 time = juce::Time::currentTimeMillis();
    return time += 1000;
}

// Puts a top-level component on the (virtual) desktop for the life of the
// object, so that mouse presses reach it as they reach a host's window.
class OnDesktop
{
public:
    explicit OnDesktop(juce::Component& c) : component(c)
    {
        component.addToDesktop(0);
        component.setVisible(true);
    }
    ~OnDesktop() { component.removeFromDesktop(); }

    // A left-button press and release at a point of the component, through
    // the window's peer like a real click.
    void click(juce::Point<int> position)
    {
        auto* peer = component.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto at = position.toFloat();
        const auto time = nextEventTime();
        for (const int buttons : { int(juce::ModifierKeys::leftButtonModifier), 0 })
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(buttons),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time);
    }

private:
    juce::Component& component;
};
} // namespace editortest

// The name the tests of the header, footer, about box and window use.
namespace chrometest = editortest;
