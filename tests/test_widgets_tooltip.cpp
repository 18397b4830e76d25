// The footer's tooltip line decides what to show from the mouse, the clock and
// the foreground state, driven here tick by tick through a fake environment.

#include "test_widgets_support.h"
#include "ui/kit/FooterTooltipInfo.h"

#include <gtest/gtest.h>

namespace
{
// Answers every query the line makes through its Environment from a public field, so a test sets
// the fields for one poll and then calls timerCallback itself; nothing here reads the real mouse
// or clock.
class FakeEnvironment : public juce::FooterTooltipInfo::Environment
{
public:
    bool isTouchSource() const override { return touch; }
    juce::Component* componentUnderMouse() const override { return under; }
    juce::Point<float> mouseScreenPosition() const override { return position; }
    bool isMouseButtonDown() const override { return buttonDown; }
    int mouseClickCounter() const override { return clicks; }
    int mouseWheelCounter() const override { return wheels; }
    juce::uint32 now() const override { return time; }
    bool isForeground() const override { return foreground; }

    bool touch = false;
    juce::Component* under = nullptr;
    juce::Point<float> position;
    bool buttonDown = false;
    // These are counters rather than flags: a scenario raises one by one for a click or wheel move
    // and keeps the new value on later ticks, so an event is a change between two polls.
    int clicks = 0, wheels = 0;
    // Scenario times are offsets from this value: a tick at 615 ms runs at 100615.
    juce::uint32 time = 100000;
    bool foreground = true;
};

// What lies under the mouse on a tick; Controls turns each into a component, and nothing into a
// null pointer.
enum class Target
{
    nothing,
    knobA,
    knobB,
    plainArea,
    disabledKnob
};

// One poll: where the mouse is and what happened since the last one, and what
// the line shows afterwards (an empty text: hidden).
struct Tick
{
    juce::uint32 atMs;
    Target target;
    // Horizontal mouse position, with y always 0: in the scenarios a 13-pixel step restarts the
    // wait, while steps of 12 and then 8 do not.
    float x = 0.0f;
    bool buttonDown = false;
    int clicks = 0;
    int wheels = 0;
    // False stands for the app in the background; in every scenario such a tick expects the line
    // hidden.
    bool foreground = true;
    const char* shows = "";
};

// The polls run in order against one line, and each checks the visibility and text that result.
struct Scenario
{
    const char* name;
    std::vector<Tick> ticks;
    // The footer shows the line when it adds it.
    bool startsVisible = false;
};

// Times are milliseconds from the first tick; ticks need not be 123 ms apart.
const Scenario scenarios[] = {
    { "resting on a knob shows its tip after 500 ms",
      { { 0, Target::knobA },
        { 123, Target::knobA },
        { 492, Target::knobA },
        { 615, Target::knobA, 0, false, 0, 0, true, "A" } } },
    { "moving quickly restarts the wait",
      { { 0, Target::knobA },
        { 400, Target::knobA, 13 },
        { 800, Target::knobA, 13 },
        { 901, Target::knobA, 13, false, 0, 0, true, "A" } } },
    { "small movements do not restart it",
      { { 0, Target::knobA }, { 400, Target::knobA, 12 }, { 501, Target::knobA, 20, false, 0, 0, true, "A" } } },
    { "moving to another tip replaces the text at once",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::knobB, 5, false, 0, 0, true, "B" } } },
    { "an area without a tip hides; a tip within 500 ms of that shows at once",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::plainArea },
        { 1100, Target::knobB, 0, false, 0, 0, true, "B" } } },
    { "after 500 ms hidden a tip needs the rest again",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::nothing },
        { 1300, Target::knobB },
        { 1700, Target::knobB },
        { 1801, Target::knobB, 0, false, 0, 0, true, "B" } } },
    { "a held button keeps the tip, the release shows it again",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::knobA, 40, true, 1, 0, true, "A" },
        { 846, Target::knobA, 80, true, 1, 0, true, "A" },
        { 969, Target::knobA, 80, false, 1, 0, true, "A" },
        { 1092, Target::knobA, 80, false, 1, 0, true, "A" } } },
    { "a short click hides; the tip returns after another rest",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::knobA, 0, false, 1 },
        { 1100, Target::knobA, 0, false, 1 },
        { 1230, Target::knobA, 0, false, 1, 0, true, "A" } } },
    { "a wheel move hides",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::knobA, 0, false, 0, 1 } } },
    { "a disabled control gets no tip after the rest",
      { { 0, Target::disabledKnob }, { 600, Target::disabledKnob }, { 2000, Target::disabledKnob } } },
    { "a disabled control's tip appears at once while a tip is shown",
      { { 0, Target::knobA },
        { 600, Target::knobA, 0, false, 0, 0, true, "A" },
        { 723, Target::disabledKnob, 0, false, 0, 0, true, "C" } } },
    { "in the background no tip is found and a shown one goes",
      { { 0, Target::knobA, 0, false, 0, 0, false },
        { 600, Target::knobA, 0, false, 0, 0, false },
        { 723, Target::knobA },
        { 1300, Target::knobA, 0, false, 0, 0, true, "A" },
        { 1423, Target::knobA, 0, false, 0, 0, false } } },
    { "a line just added shows the tip under the mouse at once",
      { { 0, Target::knobA, 0, false, 0, 0, true, "A" } },
      true },
    { "a line just added hides without a tip, then shows one at once",
      { { 0, Target::plainArea }, { 123, Target::knobA, 0, false, 0, 0, true, "A" } },
      true },
};

// The sliders carry tooltips A, B and C, the last one disabled; the plain component has no
// tooltip, so pointing at it gives an empty tip.
struct Controls
{
    Controls()
    {
        a.setTooltip("A");
        b.setTooltip("B");
        disabled.setTooltip("C");
        disabled.setEnabled(false);
    }

    // Target::nothing leaves the switch and maps to null, meaning no component under the mouse.
    juce::Component* operator[](Target t)
    {
        switch (t)
        {
            case Target::knobA: return &a;
            case Target::knobB: return &b;
            case Target::plainArea: return &plain;
            case Target::disabledKnob: return &disabled;
            case Target::nothing: break;
        }
        return nullptr;
    }

    juce::Slider a, b, disabled;
    juce::Component plain;
};
} // namespace

TEST(FooterTooltipInfo, FollowsTheMouseWithTheTooltipWindowsTiming)
{
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // A fresh set of controls, environment and line for each scenario, so no timing or
        // visibility carries over between them.
        Controls controls;
        FakeEnvironment env;
        juce::FooterTooltipInfo line(env);
        // Stands for the footer having just added the line; the scenarios that start visible
        // expect a decision on their very first tick.
        line.setVisible(scenario.startsVisible);
        const auto start = env.time;

        for (size_t i = 0; i < scenario.ticks.size(); ++i)
        {
            const auto& tick = scenario.ticks[i];
            SCOPED_TRACE("tick " + std::to_string(i));
            env.time = start + tick.atMs;
            env.under = controls[tick.target];
            env.position = { tick.x, 0.0f };
            env.buttonDown = tick.buttonDown;
            env.clicks = tick.clicks;
            env.wheels = tick.wheels;
            env.foreground = tick.foreground;
            // Drives exactly one poll at the time just set, instead of waiting for the line's own
            // timer.
            line.timerCallback();

            const juce::String shows(tick.shows);
            // Visible exactly when a text is expected; the text is only compared while visible,
            // because a hidden line may keep its last text.
            EXPECT_EQ(line.isVisible(), shows.isNotEmpty());
            if (shows.isNotEmpty())
            {
                EXPECT_EQ(line.label.getText(), shows);
            }
        }
    }
}

// getTipFor still finds the tip of a disabled slider, but returns empty for a component without a
// tooltip, while the button is held, or in the background.
TEST(FooterTooltipInfo, TipLookupNeedsATooltipClientTheForegroundAndNoHeldButton)
{
    Controls controls;
    FakeEnvironment env;
    juce::FooterTooltipInfo line(env);

    EXPECT_EQ(line.getTipFor(controls.a), "A");
    EXPECT_EQ(line.getTipFor(controls.disabled), "C");
    EXPECT_EQ(line.getTipFor(controls.plain), "");
    env.buttonDown = true;
    EXPECT_EQ(line.getTipFor(controls.a), "");
    env.buttonDown = false;
    env.foreground = false;
    EXPECT_EQ(line.getTipFor(controls.a), "");
}

TEST(FooterTooltipInfo, PollsOnlyWithAMouse)
{
    FakeEnvironment mouse, touch;
    touch.touch = true;
    juce::FooterTooltipInfo withMouse(mouse), withTouch(touch);
    EXPECT_TRUE(withMouse.isTimerRunning());
    // 123 ms, the spacing most scenario ticks use.
    EXPECT_EQ(withMouse.getTimerInterval(), 123);
    EXPECT_FALSE(withTouch.isTimerRunning());
    EXPECT_EQ(withMouse.getName(), "footertooltip");
}

TEST(FooterTooltipInfo, ShowsTheTipCentredInItsLabel)
{
    widgettest::ScopedDefaultLookAndFeel lookAndFeel;
    // Constructed without a fake environment; this test calls displayTip and mouseEnter directly
    // rather than polling.
    juce::FooterTooltipInfo line;
    line.setSize(400, 20);
    // The label fills the whole line.
    EXPECT_EQ(line.label.getBounds(), juce::Rectangle<int>(0, 0, 400, 20));

    line.displayTip({}, "Amount of noise reduction");
    EXPECT_TRUE(line.isVisible());
    const auto image = widgettest::render(line);
    const auto ink = widgettest::inkBounds(image);
    // Centred within 3 pixels of 200, the middle of the 400-pixel width.
    EXPECT_NEAR(ink.getCentreX(), 200, 3);
    widgettest::saveScreenshot("FooterTooltipInfo", { image });

    // The mouse entering the line itself hides it but leaves the label's text in place.
    line.mouseEnter(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &line, &line, {}, {}, {}, 1, false));
    EXPECT_FALSE(line.isVisible());
    EXPECT_EQ(line.label.getText(), "Amount of noise reduction");
}
