// The editor's header: layout, the logo-only about callback, the Reset writes
// and the Bypass toggle bound to the host's bypass parameter.

#include "test_editor_support.h"
#include "ui/editor/HeaderComponent.h"

#include <gtest/gtest.h>

#include <thread>

using editortest::findChild;

namespace
{
class Header : public editortest::EditorTest
{
protected:
    // The header gets its full width before each test, so the layout is in place for clicks and
    // snapshots.
    Header() { header.setSize(1028, 54); }

    juce::ToggleButton& bypassToggle()
    {
        auto* toggle = dynamic_cast<juce::ToggleButton*>(
            findChild<juce::TitledToggleDrawableButton>(header)->findChildWithID("bypass"));
        EXPECT_NE(toggle, nullptr);
        return *toggle;
    }

    // Declared before header, so the records exist when the header is built on contexts.ui.
    chrometest::Contexts contexts;
    HeaderComponent header { contexts.ui };
};

// Pixels of a render that are clearly red, and clearly cyan.
std::pair<int, int> redAndCyanPixels(const juce::Image& image)
{
    // Pixels under half alpha are skipped. A counted pixel has its strong channels above 200 and
    // its weak ones below 60.
    int red = 0, cyan = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getAlpha() < 128)
                continue;
            red += c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
            cyan += c.getRed() < 60 && c.getGreen() > 200 && c.getBlue() > 200;
        }
    return { red, cyan };
}
} // namespace

TEST_F(Header, LaysOutLogoTitleAndButtonsAtAnyWidth)
{
    using R = juce::Rectangle<int>;
    // At full width the bypass button ends 5 pixels from the right edge (1028 - 5 - 50 = 973), and
    // Reset ends 8 pixels before it. Both start 4 down and are 9 shorter than the header (54 gives
    // 45). At height 4 they start at 1 with no height.
    const struct
    {
        int width, height;
        R logo, title, reset, bypass;
    } cases[] = {
        { 1028, 54, { 2, 1, 48, 48 }, { 50, 1, 190, 48 }, { 915, 4, 50, 45 }, { 973, 4, 50, 45 } },
        // Narrower than logo and title: the buttons get nothing.
        { 200, 54, { 2, 1, 48, 48 }, { 50, 1, 150, 48 }, { 200, 4, 0, 45 }, { 200, 4, 0, 45 } },
        { 300, 20, { 2, 1, 48, 14 }, { 50, 1, 190, 14 }, { 240, 4, 0, 11 }, { 245, 4, 50, 11 } },
        { 1028, 4, { 2, 1, 48, 0 }, { 50, 1, 190, 0 }, { 915, 1, 50, 0 }, { 973, 1, 50, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        header.setSize(c.width, c.height);
        EXPECT_EQ(findChild<juce::ImageComponent>(header)->getBounds(), c.logo);
        EXPECT_EQ(findChild<juce::TitleComponent>(header)->getBounds(), c.title);
        EXPECT_EQ(findChild<juce::TitledRescaleImageButton>(header)->getBounds(), c.reset);
        EXPECT_EQ(findChild<juce::TitledToggleDrawableButton>(header)->getBounds(), c.bypass);
    }
    // The two buttons draw with different inner padding: 6 for Bypass and 7 for Reset.
    EXPECT_FLOAT_EQ(findChild<juce::TitledToggleDrawableButton>(header)->button.buttonLookAndFeel.padding, 6.0f);
    EXPECT_FLOAT_EQ(findChild<juce::TitledRescaleImageButton>(header)->button.buttonLookAndFeel.padding, 7.0f);
}

TEST_F(Header, OnlyAPressOnTheLogoCallsBack)
{
    // Clicks go through a window on the desktop, so they are hit-tested like real presses.
    chrometest::OnDesktop window(header);
    // No callback installed yet: a press on the logo does nothing.
    window.click({ 26, 25 });

    int calls = 0;
    header.aboutCallback = [&] { ++calls; };
    // The logo covers x 2 to 49 and y 1 to 48, corners included. (1, 25) and (26, 52) fall just
    // outside it.
    const struct
    {
        juce::Point<int> at;
        int calls;
    } presses[] = {
        { { 26, 25 }, 1 },  { { 2, 1 }, 1 },   { { 49, 48 }, 1 }, // logo centre and corners
        { { 120, 30 }, 0 },                                       // title
        { { 940, 8 }, 0 },  { { 998, 8 }, 0 },                    // captions
        { { 600, 25 }, 0 }, { { 26, 52 }, 0 }, { { 1, 25 }, 0 },  // background around the logo
    };
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.at.toString());
        // The count is cleared before each press, so every row checks its own press alone.
        calls = 0;
        window.click(press.at);
        EXPECT_EQ(calls, press.calls);
    }
}

TEST_F(Header, ResetRaisesEveryRequestAndClearsTheLoudnessEvenWhileBypassed)
{
    // Bypass is set first to show that Reset works while everything is bypassed.
    contexts.host.set("bypass", 1.0f);
    auto& ui = contexts.ui;
    ui.limiterContext.outputShortTermLoudness = -20.0f;

    chrometest::OnDesktop window(header);
    // (940, 35) lies inside Reset's bounds of x 915 to 964 and y 4 to 48.
    window.click({ 940, 35 });

    for (auto* flag : { &ui.autoEQContext.resetRequested, &ui.autoEQContext.displayResetRequested,
                        &ui.noiseReductionContext.resetRequested, &ui.noiseReductionContext.displayResetRequested,
                        &ui.compressorContext.resetRequested, &ui.compressorContext.displayResetRequested,
                        &ui.limiterContext.resetRequested, &ui.limiterContext.displayResetRequested,
                        &ui.limiterContext.newLoudnessAvailable })
        EXPECT_TRUE(flag->load());
    // The loudness goes from -20 to -80 with the other flags raised.
    EXPECT_FLOAT_EQ(ui.limiterContext.outputShortTermLoudness.load(), -80.0f);
    // Reset sets no parameter.
    EXPECT_EQ(contexts.host.tree.getRawParameterValue("bypass")->load(), 1.0f);
}

TEST_F(Header, BypassToggleFollowsTheHostAndSwitchesIt)
{
    auto& toggle = bypassToggle();
    auto* bypass = contexts.host.tree.getParameter("bypass");
    EXPECT_EQ(toggle.getTooltip(), "Bypass all processing.");

    // The value is set on another thread and joined, so the toggle can only follow through the
    // message loop, which pumpUntil runs.
    for (const bool on : { true, false })
    {
        SCOPED_TRACE(on ? "bypassed by the host" : "un-bypassed by the host");
        // Hosts may switch bypass from any thread.
        std::thread([&] { bypass->setValueNotifyingHost(on ? 1.0f : 0.0f); }).join();
        EXPECT_TRUE(editortest::pumpUntil([&] { return toggle.getToggleState() == on; }));
        const auto image = editortest::snapshot(toggle);
        const auto [red, cyan] = redAndCyanPixels(image);
        // Bypassed draws red with no cyan, and un-bypassed draws the reverse.
        EXPECT_GT(on ? red : cyan, 50);
        EXPECT_EQ(on ? cyan : red, 0);
    }

    editortest::HostGestureCounter gestures;
    contexts.host.addListener(&gestures);
    chrometest::OnDesktop window(header);
    // The loop left bypass off, so a click at (998, 35), inside the button's x 973 to 1022, turns
    // it on inside one begin/end gesture.
    window.click({ 998, 35 });
    EXPECT_EQ(bypass->getValue(), 1.0f);
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
    contexts.host.removeListener(&gestures);

    editortest::savePNG(editortest::snapshot(header), "header");
}

TEST_F(Header, TitleIsTheProductWordWithAHairSpacedSuperscriptTwo)
{
    const auto text = HeaderComponent::titleText();
    const juce::juce_wchar expected[] = { 'O', 'r', 'v', 'a', 'l', 'i', 's', 0x200a, 0x00b2 };
    // Nine characters, ending in a hair space and a superscript two, with no plain space, so the
    // two never split at an ordinary space.
    ASSERT_EQ(text.length(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(text[i], expected[i]) << "at " << i;
    EXPECT_FALSE(text.containsChar(' '));
    // The title shown in the header is the same string.
    EXPECT_EQ(findChild<juce::TitleComponent>(header)->getText(), text);
}
