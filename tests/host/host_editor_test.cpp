// The plug-in's editor in a real host: opened in a window on the display while
// another thread runs the example through the plug-in, driven with the mouse
// (scale 150 % and back, 80 % and back, the about box open and closed), then
// closed and the plug-in deleted; several times over. Under AddressSanitizer
// (scripts/test-asan.sh) this is the check that nothing of an editor outlives
// it.

#include "DisplayInput.h"
#include "LoopPlayer.h"
#include "MessageLoop.h"
#include "RealHost.h"
#include "test_example_audio.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

namespace
{
using realhost::RealHost;

using realhost::pump;
using realhost::pumpUntil;

// The host's window around the plug-in's editor; it follows the editor's size,
// as hosts do when a plug-in asks for another.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(juce::AudioProcessorEditor* pluginEditor) : editor(pluginEditor)
    {
        addAndMakeVisible(*editor);
        setSize(editor->getWidth(), editor->getHeight());
        addToDesktop(0);
        setVisible(true);
    }

    ~HostWindow() override
    {
        removeChildComponent(editor.get());
        editor.reset();
    }

    void childBoundsChanged(juce::Component*) override { setSize(editor->getWidth(), editor->getHeight()); }

    // The screen position of a point of the plug-in's window given in its
    // own units at the scale; moves the window first when the point would be
    // off the screen.
    juce::Point<int> onScreen(juce::Point<int> pluginPoint, float scale)
    {
        const auto local = (pluginPoint.toFloat() * scale).roundToInt();
        const auto screen = DisplayInput::screenBounds().reduced(10);
        auto position = getScreenPosition() + local;
        if (! screen.contains(position))
        {
            setTopLeftPosition(getPosition() + screen.getConstrainedPoint(position) - position);
            pump(300);
            position = getScreenPosition() + local;
        }
        return position;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// How many times each test opens the editor: 1, or ORVALIS2_EDITOR_CYCLES.
int cycles()
{
    const auto* text = std::getenv("ORVALIS2_EDITOR_CYCLES");
    return text != nullptr ? juce::jlimit(1, 100, juce::String(text).getIntValue()) : 1;
}

// The header's black ground greyed by the about box's veil.
bool isVeiled(juce::Colour c)
{
    return c.getRed() > 50 && c.getRed() < 110 && c.getRed() == c.getBlue();
}
bool isBlack(juce::Colour c)
{
    return c.getRed() < 10 && c.getGreen() < 10 && c.getBlue() < 10;
}

class RealHostEditor : public RealHost
{
protected:
    // A click on an empty spot of the header makes the plug-in's window the
    // active one, as a user's first click does; a drop-down list of an
    // inactive window closes at once.
    static void activate(HostWindow& window, float scale)
    {
        DisplayInput::click(window.onScreen({ 600, 25 }, scale));
        pump(300);
    }

    // Picks a scale in the footer's drop-down: a click on the box, then on
    // the item in the list that opens.
    void chooseScale(HostWindow& window, float currentScale, int item)
    {
        activate(window, currentScale);
        const auto before = DisplayInput::shownTopLevelWindows();
        DisplayInput::click(window.onScreen({ 993, 390 }, currentScale));
        unsigned long list = 0;
        ASSERT_TRUE(pumpUntil(
            [&] {
                for (auto shown : DisplayInput::shownTopLevelWindows())
                    if (std::find(before.begin(), before.end(), shown) == before.end())
                        list = shown;
                return list != 0;
            },
            3000))
            << "no drop-down list opened";
        // Three rows of equal height: the middle of the row.
        const auto bounds = DisplayInput::windowBounds(list);
        pump(500); // a list takes no click in its first moments
        DisplayInput::click({ bounds.getCentreX(), bounds.getY() + bounds.getHeight() * (2 * item - 1) / 6 });
    }

    void openEditorWhileAudioRuns()
    {
        // The host's audio thread: the example round and round in real time.
        LoopPlayer audio(*instance, example.samples, blockSize);
        audio.prepare(sampleRate);
        audio.start();

        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE(editor, nullptr);
        {
            HostWindow window(editor);
            pump(2000);
            EXPECT_GT(audio.getBlocksProcessed(), 0);
            EXPECT_EQ(editor->getWidth(), 1028);
            EXPECT_EQ(editor->getHeight(), 400);

            chooseScale(window, 1.0f, 3);
            // (The LV2 wrapper rounds the width down to 1541.)
            EXPECT_TRUE(pumpUntil([&] { return editor->getWidth() >= 1541 && editor->getHeight() == 600; }))
                << "at 150 % the window is " << editor->getWidth() << " x " << editor->getHeight();
            chooseScale(window, 1.5f, 2);
            EXPECT_TRUE(pumpUntil([&] { return editor->getWidth() == 1028 && editor->getHeight() == 400; }))
                << "back at 100 % the window is " << editor->getWidth() << " x " << editor->getHeight();
            chooseScale(window, 1.0f, 1);
            EXPECT_TRUE(pumpUntil([&] {
                return std::abs(editor->getWidth() - 822) <= 1 && editor->getHeight() == 320;
            })) << "at 80 % the window is "
                << editor->getWidth() << " x " << editor->getHeight();
            chooseScale(window, 0.8f, 2);
            EXPECT_TRUE(pumpUntil([&] { return editor->getWidth() == 1028 && editor->getHeight() == 400; }))
                << "back at 100 % the window is " << editor->getWidth() << " x " << editor->getHeight();

            // The about box: a press on the logo opens it over the veil, a
            // press on the veil closes both.
            const auto header = window.onScreen({ 600, 25 }, 1.0f);
            EXPECT_TRUE(pumpUntil([&] { return isBlack(DisplayInput::pixelAt(header)); }));
            DisplayInput::click(window.onScreen({ 26, 25 }, 1.0f));
            EXPECT_TRUE(pumpUntil([&] { return isVeiled(DisplayInput::pixelAt(header)); }))
                << DisplayInput::pixelAt(header).toDisplayString(false);
            DisplayInput::click(window.onScreen({ 600, 300 }, 1.0f));
            EXPECT_TRUE(pumpUntil([&] { return isBlack(DisplayInput::pixelAt(header)); }))
                << DisplayInput::pixelAt(header).toDisplayString(false);
            pump(300);
        }
        audio.stop();
        instance->releaseResources();
    }

    const example_audio::Recording example = example_audio::read();
};
} // namespace

TEST_P(RealHostEditor, OpensScalesShowsTheAboutBoxAndClosesWhileAudioRuns)
{
    ASSERT_TRUE(DisplayInput::isAvailable()) << "needs an X display with its test extension (xvfb-run)";
    ASSERT_GT(example.samples.getNumSamples(), 0);
    for (int cycle = 0; cycle < cycles(); ++cycle)
    {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        if (cycle > 0)
            instance = createInstance();
        ASSERT_NE(instance, nullptr);
        openEditorWhileAudioRuns();
        instance.reset();
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealHostEditor, testing::ValuesIn(realhost::formats()),
                         [](const auto& info) { return std::string(info.param.name); });
