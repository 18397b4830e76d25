// The built Standalone application on the display, driven with the mouse: a
// scale chosen in the footer resizes the application's window at once, both
// ways, and a window that grows past the screen's edge is moved back onto it.

#include "DisplayInput.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
using realhost::pump;
using realhost::pumpUntil;

// A window shown since the list was taken, if there is one.
unsigned long newWindow(const std::vector<unsigned long>& before)
{
    for (auto shown : DisplayInput::shownTopLevelWindows())
        if (std::find(before.begin(), before.end(), shown) == before.end())
            return shown;
    return 0;
}

bool isNear(int value, float expected)
{
    return std::abs(static_cast<float>(value) - expected) <= 2.0f;
}

class RealHostStandalone : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayInput::isAvailable()) << "needs an X display with its test extension (xvfb-run)";
        // Settings of its own: no stored scale, no stored window position.
        home.createDirectory();
        const auto before = DisplayInput::shownTopLevelWindows();
        ASSERT_TRUE(
            app.start(juce::StringArray { "env", "HOME=" + home.getFullPathName(), ORVALIS2_STANDALONE_PATH }, 0));
        ASSERT_TRUE(pumpUntil([&] { return (window = newWindow(before)) != 0; }, 20000)) << "no window opened";
        // Shown at 100 % once the editor's first tick has passed.
        pump(1500);
        startSize = DisplayInput::windowBounds(window);
    }

    void TearDown() override
    {
        app.kill();
        home.deleteRecursively();
    }

    // The screen position of a point of the editor (1028 x 400 at the scale),
    // which lies at the window's bottom right inside a one-pixel border.
    juce::Point<int> editorPoint(juce::Point<int> point, float scale) const
    {
        const auto bounds = DisplayInput::windowBounds(window);
        return { bounds.getRight() - 1 - juce::roundToInt(static_cast<float>(1028 - point.x) * scale),
                 bounds.getBottom() - 1 - juce::roundToInt(static_cast<float>(400 - point.y) * scale) };
    }

    // A click on an empty spot of the header makes the window the active one,
    // then the footer's box opens its list and the item is clicked.
    void chooseScale(float currentScale, int item)
    {
        DisplayInput::click(editorPoint({ 600, 25 }, currentScale));
        pump(300);
        const auto before = DisplayInput::shownTopLevelWindows();
        DisplayInput::click(editorPoint({ 993, 390 }, currentScale));
        unsigned long list = 0;
        ASSERT_TRUE(pumpUntil([&] { return (list = newWindow(before)) != 0; }, 3000)) << "no drop-down list opened";
        const auto bounds = DisplayInput::windowBounds(list);
        pump(500); // a list takes no click in its first moments
        DisplayInput::click({ bounds.getCentreX(), bounds.getY() + bounds.getHeight() * (2 * item - 1) / 6 });
    }

    bool hasScaledSize(float scale) const
    {
        const auto bounds = DisplayInput::windowBounds(window);
        return isNear(bounds.getWidth(), static_cast<float>(startSize.getWidth()) * scale)
               && isNear(bounds.getHeight(), static_cast<float>(startSize.getHeight()) * scale);
    }

    juce::String describe() const { return DisplayInput::windowBounds(window).toString(); }

    juce::File home = juce::File::createTempFile("orvalis2-standalone-home");
    juce::ChildProcess app;
    unsigned long window = 0;
    juce::Rectangle<int> startSize;
};
} // namespace

TEST_F(RealHostStandalone, AChosenScaleResizesTheWindowAtOnceAndKeepsItOnTheScreen)
{
    const auto screen = DisplayInput::screenBounds();
    ASSERT_TRUE(screen.contains(startSize)) << startSize.toString();

    chooseScale(1.0f, 3);
    EXPECT_TRUE(pumpUntil([&] { return hasScaledSize(1.5f); })) << "at 150 %: " << describe();
    // Wider than the screen or not, its left edge stays on it.
    const auto grown = DisplayInput::windowBounds(window);
    EXPECT_GE(grown.getX(), screen.getX()) << describe();
    EXPECT_TRUE(grown.getRight() <= screen.getRight() || grown.getX() == screen.getX()) << describe();

    // Pushed past the right edge (the scale box still on the screen), the
    // window comes back onto the screen with the next choice.
    DisplayInput::moveWindow(window, { screen.getRight() - grown.getWidth() + 30, grown.getY() });
    pump(500);
    chooseScale(1.5f, 1);
    EXPECT_TRUE(pumpUntil([&] { return hasScaledSize(0.8f); })) << "at 80 %: " << describe();
    EXPECT_TRUE(pumpUntil([&] { return screen.contains(DisplayInput::windowBounds(window)); })) << describe();

    chooseScale(0.8f, 2);
    EXPECT_TRUE(pumpUntil([&] { return hasScaledSize(1.0f); })) << "back at 100 %: " << describe();
    EXPECT_TRUE(screen.contains(DisplayInput::windowBounds(window))) << describe();
}
