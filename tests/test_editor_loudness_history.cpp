// The loudness history view: its scale, the band, line and text around the
// target, one history step per update (reset, silence, broken values), and the
// target line's drag with its change gestures.

#include "ParameterTreeHost.h"
#include "test_editor_support.h"
#include "ui/editor/loudness/LUFSProgressComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr int width = 228;
constexpr int height = 192;

using editortest::ParameterRecorder;

// Counts the repaints a component asks for (installed as its cached image).
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter(int& countToUse) : count(countToUse) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count > 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count > 0; }
    void releaseResources() override {}
    int& count;
};

bool isCyan(juce::Colour c)
{
    return c.getGreen() > c.getRed() + 20 && c.getBlue() > c.getRed() + 20;
}

// Rows and columns holding dot pixels (cyan while enabled).
juce::Rectangle<int> dotInk(const juce::Image& image)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isCyan(image.getPixelAt(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

class HistoryFixture : public editortest::EditorTest
{
protected:
    HistoryFixture()
    {
        context.valueTreeState = &host.tree;
        view = std::make_unique<LUFSProgressComponent>(context);
        panel.setSize(width, height);
        panel.addAndMakeVisible(*view);
        view->setBounds(0, 0, width, height);
    }

    juce::RangedAudioParameter& target() { return *host.tree.getParameter("loudness_lufs"); }
    float targetValue() { return host.tree.getRawParameterValue("loudness_lufs")->load(); }

    juce::MouseEvent event(int x, int y)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at((float) x, (float) y);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                view.get(), view.get(), now, at, now, 1, false);
    }

    // The mouse moves onto (x, y), presses and drags to dragY.
    void pressAndDrag(int y, int dragY)
    {
        view->mouseMove(event(10, y));
        view->mouseDown(event(10, y));
        view->mouseDrag(event(10, dragY));
    }

    void publish(float lufs)
    {
        context.outputShortTermLoudness = lufs;
        context.newLoudnessAvailable = true;
    }

    juce::Image render() { return editortest::snapshot(*view); }

    ParameterTreeHost host;
    LimiterUIContext context;
    juce::Component panel;
    std::unique_ptr<LUFSProgressComponent> view;
};
} // namespace

TEST(LoudnessScale, MapsLoudnessToRowsAndSticksToItsEnds)
{
    const struct
    {
        float lufs;
        int y;
    } cases[] = {
        { -12.0f, 52 },  { -18.0f, 87 }, { -25.0f, 127 }, { -30.0f, 157 }, { -13.0f, 58 },
        { -23.0f, 116 }, { -3.0f, 0 },   { 6.0f, 0 },     { -36.0f, 192 }, { -80.0f, 192 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LUFSProgressComponent::loudnessToY(c.lufs, height), c.y) << c.lufs;
}

TEST_F(HistoryFixture, DrawsTheBandLineAndTargetTextAroundTheTarget)
{
    ASSERT_EQ(targetValue(), -18.0f);
    const auto image = render();
    // x 4 lies in a gap of the dashes (3 drawn, 3 left out, from x 0).
    const int gap = 4, dash = 1;

    // The band runs from y 58 (-13) to y 116 (-23), darkest at its edges and
    // lightest at the line (y 87).
    EXPECT_EQ(image.getPixelAt(gap, 57), juce::Colour(0xff000000));
    EXPECT_LE(image.getPixelAt(gap, 58).getRed(), 0x10);
    EXPECT_GE(image.getPixelAt(gap, 86).getRed(), 0x2f);
    EXPECT_GE(image.getPixelAt(gap, 87).getRed(), 0x2f);
    EXPECT_LE(image.getPixelAt(gap, 115).getRed(), 0x10);
    EXPECT_EQ(image.getPixelAt(gap, 116), juce::Colour(0xff000000));

    // The idle line is grey, one pixel wide, across rows 86 and 87.
    for (int y : { 86, 87 })
    {
        const auto line = image.getPixelAt(dash, y);
        EXPECT_GT(line.getRed(), image.getPixelAt(gap, y).getRed() + 0x10) << y;
        EXPECT_EQ(line.getRed(), line.getBlue());
    }
    EXPECT_EQ(image.getPixelAt(dash, 84), image.getPixelAt(gap, 84));

    // The only light pixels are the text "-18dB LUFS", inside (W - 50, 72, 50, 15).
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt(x, y).getRed() > 0x90)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0);
    EXPECT_TRUE(
        juce::Rectangle<int>(width - 50, 72, 50, 15).contains({ left, top, right - left + 1, bottom - top + 1 }));

    // The band and line follow the target on the next paint.
    target().setValueNotifyingHost(target().convertTo0to1(-25.0f));
    const auto moved = render();
    EXPECT_EQ(moved.getPixelAt(gap, 57), juce::Colour(0xff000000));
    EXPECT_GE(moved.getPixelAt(gap, 127).getRed(), 0x2f);
}

TEST_F(HistoryFixture, TheLineShowsHoverDragAndDisabledStates)
{
    const auto lineAt = [&](int y) { return render().getPixelAt(1, y); };
    const auto idle = lineAt(87);

    // Hovering: cyan, two pixels wide (rows 86 and 87 fully covered).
    view->mouseMove(event(10, 91));
    EXPECT_EQ(lineAt(86), juce::Colour(0xff00ffff));
    EXPECT_EQ(lineAt(87), juce::Colour(0xff00ffff));

    // Dragging: white and one pixel wide again.
    view->mouseDown(event(10, 91));
    const auto dragged = lineAt(87);
    EXPECT_GT(dragged.getRed(), idle.getRed() + 0x30);
    EXPECT_EQ(dragged.getRed(), dragged.getBlue());
    view->mouseUp(event(10, 91));

    // Disabled: darker grey, and the mouse no longer changes it.
    panel.setEnabled(false);
    view->mouseMove(event(10, 87));
    const auto disabled = lineAt(87);
    EXPECT_LT(disabled.getRed(), idle.getRed());
    EXPECT_EQ(disabled.getRed(), disabled.getBlue());
    // The band and the text dim too.
    EXPECT_LT(render().getPixelAt(4, 87).getRed(), 0x2f);

    panel.setEnabled(true);
    view->mouseMove(event(10, 20));
    EXPECT_EQ(lineAt(87), idle);
}

TEST_F(HistoryFixture, DraggingTheLineSetsWholeTargetsWithinLimitsInOneGesture)
{
    const struct
    {
        int dragY;
        float expected;
    } cases[] = {
        // Above and below the view the limits hold; in between the value is
        // truncated toward zero (so y 87, the line of -18, gives -17).
        { 0, -13.0f },  { -60, -13.0f }, { height, -25.0f }, { 500, -25.0f }, { 52, -13.0f },
        { 87, -17.0f }, { 110, -21.0f }, { 127, -24.0f },    { 150, -25.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dragY);
        target().setValueNotifyingHost(target().convertTo0to1(-18.0f));
        render();
        ParameterRecorder recorder(target());

        pressAndDrag(87, c.dragY);
        EXPECT_EQ(targetValue(), c.expected);
        view->mouseUp(event(10, c.dragY));
        EXPECT_EQ(recorder.begun, 1);
        EXPECT_EQ(recorder.ended, 1);
    }
}

TEST_F(HistoryFixture, OnlyAPressNearTheLineStartsADrag)
{
    const struct
    {
        int pressY;
        bool drags;
    } cases[] = { { 87, true }, { 91, true }, { 83, true }, { 92, false }, { 82, false }, { 20, false } };
    render();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pressY);
        ParameterRecorder recorder(target());
        pressAndDrag(c.pressY, 0);
        view->mouseUp(event(10, 0));
        EXPECT_EQ(recorder.begun, c.drags ? 1 : 0);
        EXPECT_EQ(recorder.ended, c.drags ? 1 : 0);
        EXPECT_EQ(targetValue(), c.drags ? -13.0f : -18.0f);
        target().setValueNotifyingHost(target().convertTo0to1(-18.0f));
        render();
    }
}

TEST_F(HistoryFixture, ADragThatKeepsTheValueSendsNothingButRepaints)
{
    render();
    int repaints = 0;
    view->setCachedComponentImage(new RepaintCounter(repaints));
    ParameterRecorder recorder(target());

    // y 90 gives -18.47, truncated to the present -18.
    view->mouseMove(event(10, 87));
    view->mouseDown(event(10, 87));
    const int before = repaints;
    view->mouseDrag(event(10, 90));

    EXPECT_EQ(recorder.changes, 0);
    EXPECT_EQ(targetValue(), -18.0f);
    EXPECT_GT(repaints, before);
    view->mouseUp(event(10, 90));
}

TEST_F(HistoryFixture, GesturesEndWhenTheDragEndsAnyWay)
{
    render();
    // Disabled before the release: the release still ends the gesture.
    {
        ParameterRecorder recorder(target());
        pressAndDrag(87, 70);
        panel.setEnabled(false);
        view->mouseDrag(event(10, 180));
        EXPECT_EQ(targetValue(), -15.0f);
        view->mouseUp(event(10, 180));
        EXPECT_EQ(recorder.begun, 1);
        EXPECT_EQ(recorder.ended, 1);
        // While disabled nothing starts.
        pressAndDrag(87, 180);
        view->mouseUp(event(10, 180));
        EXPECT_EQ(recorder.begun, 1);
        panel.setEnabled(true);
    }
    // The mouse leaving, or the editor closing, in the middle of a drag.
    target().setValueNotifyingHost(target().convertTo0to1(-18.0f));
    render();
    {
        ParameterRecorder recorder(target());
        pressAndDrag(87, 40);
        view->mouseExit(event(10, 40));
        view->mouseUp(event(10, 40));
        EXPECT_EQ(recorder.ended, 1);

        render();
        pressAndDrag(LUFSProgressComponent::loudnessToY(targetValue(), height), 100);
        view.reset();
        EXPECT_EQ(recorder.begun, 2);
        EXPECT_EQ(recorder.ended, 2);
    }
}

TEST_F(HistoryFixture, EachUpdateAddsTheNewestLoudnessOrTheFloor)
{
    // The newest value sits on the right edge.
    publish(-18.0f);
    view->update();
    EXPECT_FALSE(context.newLoudnessAvailable.load());
    auto ink = dotInk(render());
    EXPECT_EQ(ink.getRight(), width);
    EXPECT_NEAR(ink.getCentreY(), 87, 1);

    // No new value since the last step: the floor, which is not drawn; the
    // measurement moves left by 1/100 of the width per step.
    for (int i = 0; i < 3; ++i)
        view->update();
    ink = dotInk(render());
    EXPECT_NEAR(ink.getCentreX(), width - 3 * width / 100.0f, 1.0f);
    EXPECT_LE(ink.getWidth(), 7);
}

TEST_F(HistoryFixture, ShowsOnlyValuesAboveTheBottomPixelsAndNoBrokenOnes)
{
    const struct
    {
        float lufs;
        int row; // -1: no dot
    } cases[] = {
        { -18.0f, 87 },
        { -3.0f, 0 },
        { 4.0f, 0 },
        { -35.0f, 186 },
        { -35.5f, -1 },
        { -80.0f, -1 },
        { std::numeric_limits<float>::quiet_NaN(), -1 },
        { std::numeric_limits<float>::infinity(), -1 },
        { -std::numeric_limits<float>::infinity(), -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lufs);
        context.displayResetRequested = true;
        publish(c.lufs);
        view->update();
        const auto ink = dotInk(render());
        if (c.row < 0)
            EXPECT_TRUE(ink.isEmpty());
        else
            EXPECT_NEAR(ink.getCentreY(), c.row, 1);
    }
}

TEST_F(HistoryFixture, ResetEmptiesTheHistory)
{
    for (int i = 0; i < 100; ++i)
    {
        publish(-20.0f);
        view->update();
    }
    EXPECT_LT(dotInk(render()).getX(), 6);

    // The header's Reset: the display is cleared and the floor published.
    context.displayResetRequested = true;
    publish(-80.0f);
    view->update();
    EXPECT_FALSE(context.displayResetRequested.load());
    EXPECT_TRUE(dotInk(render()).isEmpty());

    // A measurement that arrives with the reset is the only dot.
    context.displayResetRequested = true;
    publish(-20.0f);
    view->update();
    EXPECT_GE(dotInk(render()).getX(), width - 6);
}

TEST_F(HistoryFixture, TheDotsRunOutHundredTicksAfterTheHostStops)
{
    for (int i = 0; i < 100; ++i)
    {
        publish(-16.0f);
        view->update();
    }
    for (int i = 0; i < 99; ++i)
        view->update();
    // The last measurement is the oldest value, 1/100 of the width from the left.
    const auto ink = dotInk(render());
    EXPECT_LE(ink.getRight(), 6);
    view->update();
    EXPECT_TRUE(dotInk(render()).isEmpty());
}

TEST_F(HistoryFixture, DisabledTheDotsDimButKeepMoving)
{
    panel.setEnabled(false);
    // -8 LUFS: row 29, above the band, on black.
    publish(-8.0f);
    view->update();
    auto image = render();
    EXPECT_TRUE(dotInk(image).isEmpty());
    const auto dot = image.getPixelAt(width - 1, 29);
    EXPECT_GT(dot.getRed(), 0x08);
    EXPECT_EQ(dot.getRed(), dot.getBlue());

    // Three steps later it sits 3/100 of the width further left.
    for (int i = 0; i < 3; ++i)
        view->update();
    image = render();
    EXPECT_EQ(image.getPixelAt(width - 1, 29), juce::Colour(0xff000000));
    EXPECT_GT(image.getPixelAt(width - 7, 29).getRed(), 0x08);
}

TEST_F(HistoryFixture, ExplainsTheLineInItsTooltip)
{
    EXPECT_EQ(view->getTooltip(),
              "Drag the dashed line to change the target loudness in dB LUFS. (Important for automatic mode)");
}
