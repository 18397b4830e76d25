#pragma once

// Support for editor tests: a fixture with the plug-in's look-and-feel, a
// message-loop pump, snapshots saved as PNG files for a person to look at,
// and a processor that runs on the bundled example recording.

#include "LoopPlayer.h"
#include "engine/plugin/PluginProcessor.h"
#include "test_example_audio.h"
#include "test_ui_support.h"
#include "ui/kit/PixelScale.h"
#include "ui/kit/UIConstants.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
} // namespace editortest
