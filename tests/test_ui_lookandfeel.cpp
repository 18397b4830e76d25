// The shared look-and-feel: its colours, its fonts, and the geometry of what it
// draws for buttons, toggle buttons, tick boxes, text editors and alert windows,
// checked on rendered pixels.

#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr juce::uint32 cyan = 0xff00ffff;

// Loose thresholds accept antialiased or blended cyan, not only the exact 0xff00ffff.
bool isCyan(juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() < 60 && c.getGreen() > 200 && c.getBlue() > 200;
}

// defaultLookAndFeel is declared before lnf, so it is constructed first and lnf can bind to the
// instance it holds.
class UiLookAndFeel : public ::testing::Test
{
protected:
    uitest::ScopedDefaultLookAndFeel defaultLookAndFeel;
    QuarvelLookandFeel& lnf = defaultLookAndFeel.get();
};
} // namespace

TEST_F(UiLookAndFeel, SetsItsTwentyColours)
{
    // The exact ARGB value for each colour id the look-and-feel sets; the table header outline is
    // fully transparent.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::AlertWindow::backgroundColourId, 0xff000000 },
        { juce::ProgressBar::backgroundColourId, 0xff464646 },
        { juce::ProgressBar::foregroundColourId, 0xff00ffff },
        { juce::Slider::thumbColourId, 0xff00ffff },
        { juce::TextButton::buttonColourId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xff000000 },
        { juce::TextEditor::outlineColourId, 0xffffffff },
        { juce::ComboBox::outlineColourId, 0xff00ffff },
        { juce::HyperlinkButton::textColourId, 0xff00c8e6 },
        { juce::ListBox::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff141414 },
        { juce::PopupMenu::textColourId, 0xffffffff },
        { juce::TableHeaderComponent::textColourId, 0xffffffff },
        { juce::TableHeaderComponent::backgroundColourId, 0xff000000 },
        { juce::TableHeaderComponent::outlineColourId, 0x00000000 },
        { juce::TableHeaderComponent::highlightColourId, 0xff646464 },
        { juce::ScrollBar::thumbColourId, 0xffcccccc },
        { juce::ScrollBar::backgroundColourId, 0xff3b3b3b },
        { juce::TooltipWindow::textColourId, 0xff00ffff },
    };

    for (const auto& [id, argb] : colours)
        EXPECT_EQ(lnf.findColour(id).getARGB(), argb) << "colour id 0x" << std::hex << id;

    // Everything else keeps the framework's dark scheme.
    const juce::LookAndFeel_V4 framework;
    // Label text colour is one id this look-and-feel does not set, compared with a plain
    // LookAndFeel_V4.
    EXPECT_EQ(lnf.findColour(juce::Label::textColourId), framework.findColour(juce::Label::textColourId));
}

// SharedResourcePointer creates the shared object with its first holder and deletes it with its
// last; the weak reference turns null once it is deleted.
TEST(UiLookAndFeelSharing, OneInstanceLivesAsLongAsItsHolders)
{
    juce::WeakReference<juce::LookAndFeel> instance;
    {
        // Held through unique_ptr so the first holder can be released while the second still
        // exists.
        auto first = std::make_unique<juce::SharedResourcePointer<QuarvelLookandFeel>>();
        instance = &first->get();
        juce::SharedResourcePointer<QuarvelLookandFeel> second;
        EXPECT_EQ(&second.get(), instance.get());

        first.reset();
        EXPECT_NE(instance.get(), nullptr) << "the second holder keeps it";
    }
    EXPECT_EQ(instance.get(), nullptr) << "the last holder deletes it";
}

TEST_F(UiLookAndFeel, DefaultFontsOfEveryStyleResolveToTheEmbeddedRoboto)
{
    // The typeface the look-and-feel hands out for a plain font; the loop below checks that bold
    // and italic fonts get this very object.
    const auto embedded = lnf.getTypefaceForFont(juce::Font(12.0f));
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->getName(), "Roboto");

    // The very object built from the embedded data, not an installed copy of the face.
    for (const auto& font :
         { juce::Font(12.0f), juce::Font(17.0f, juce::Font::bold), juce::Font(9.5f, juce::Font::italic) })
        EXPECT_EQ(font.getTypefacePtr().get(), embedded.get()) << font.toString();
}

TEST_F(UiLookAndFeel, TextsRenderWhereNoFontIsInstalled)
{
    // A fresh process whose only font folder does not exist: no font is installed for it.
    const juce::String previous = std::getenv("JUCE_FONT_PATH") != nullptr ? std::getenv("JUCE_FONT_PATH") : "";
    setenv("JUCE_FONT_PATH", "/nonexistent/orvalis2-no-fonts", 1);
    const auto previousStyle = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the child as a new run of the test binary, so its font list is
    // built from scratch under the changed variable rather than inherited from this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-runs the test binary instead of forking it

    // The block runs only in the child and passes only with exit code 0: no installed faces, the
    // default font resolving to Roboto, and the word at 14 pixels inking more than 40 pixels
    // across; std::_Exit ends the child without running destructors.
    EXPECT_EXIT(
        {
            const bool noFontsInstalled = juce::Font::findAllTypefaceNames().isEmpty();
            const juce::Font font(14.0f);
            const auto text = uitest::draw(80, 20, [&](juce::Graphics& g) {
                g.setColour(juce::Colours::white);
                g.setFont(font);
                g.drawText("Reduction", 0, 0, 80, 20, juce::Justification::centredLeft);
            });
            const bool ok = noFontsInstalled && font.getTypefacePtr()->getName() == "Roboto"
                            && uitest::inkBounds(text, 128).getWidth() > 40;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // Restores the death test style, then the variable, unsetting it when it was absent or empty
    // before.
    GTEST_FLAG_SET(death_test_style, previousStyle);
    if (previous.isEmpty())
        unsetenv("JUCE_FONT_PATH");
    else
        setenv("JUCE_FONT_PATH", previous.toRawUTF8(), 1);
}

// These heights do not follow the component: buttons 8 or 60 high and a 40-high combo box all get
// 12.
TEST_F(UiLookAndFeel, FixedFontHeights)
{
    juce::TextButton button;
    juce::ComboBox box;
    const struct
    {
        const char* what;
        std::function<juce::Font()> font;
        float height;
        bool bold;
    } cases[] = {
        { "text button 8 high", [&] { return lnf.getTextButtonFont(button, 8); }, 12.0f, false },
        { "text button 60 high", [&] { return lnf.getTextButtonFont(button, 60); }, 12.0f, false },
        { "alert title", [&] { return lnf.getAlertWindowTitleFont(); }, 17.0f, true },
        { "alert message", [&] { return lnf.getAlertWindowMessageFont(); }, 14.0f, false },
        { "alert", [&] { return lnf.getAlertWindowFont(); }, 16.0f, false },
        { "popup menu", [&] { return lnf.getPopupMenuFont(); }, 12.0f, false },
        { "combo box 40 high",
          [&] {
              // Resized inside the lambda, so the font is asked for after the box has its 40-pixel
              // height.
              box.setSize(100, 40);
              return lnf.getComboBoxFont(box);
          },
          12.0f, false },
    };

    for (const auto& c : cases)
    {
        const auto font = c.font();
        EXPECT_FLOAT_EQ(font.getHeight(), c.height) << c.what;
        EXPECT_EQ(font.isBold(), c.bold) << c.what;
        // Each font names the default sans-serif placeholder, so its face is resolved through the
        // look-and-feel's typeface lookup.
        EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << c.what;
    }
}

TEST_F(UiLookAndFeel, ButtonCornersAreSquareOnlyAtConnectedEdges)
{
    // Bit flags so a case can combine corners with |.
    enum Corner
    {
        topLeft = 1,
        topRight = 2,
        bottomLeft = 4,
        bottomRight = 8
    };
    const struct
    {
        int edges;
        // The corners that the connected edges must square off; every other corner stays rounded.
        int squareCorners;
    } cases[] = {
        { 0, 0 },
        { juce::Button::ConnectedOnLeft, topLeft | bottomLeft },
        { juce::Button::ConnectedOnRight, topRight | bottomRight },
        { juce::Button::ConnectedOnTop, topLeft | topRight },
        { juce::Button::ConnectedOnBottom, bottomLeft | bottomRight },
        { juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom, topLeft | bottomLeft | bottomRight },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize(40, 20);
        button.setConnectedEdges(c.edges);
        const auto image = uitest::draw(40, 20, [&](juce::Graphics& g) {
            lnf.drawButtonBackground(g, button, juce::Colour(0xff808080), false, false);
        });

        // The four extreme pixels of the 40 by 20 button.
        const std::pair<Corner, juce::Point<int>> corners[] = {
            { topLeft, { 0, 0 } }, { topRight, { 39, 0 } }, { bottomLeft, { 0, 19 } }, { bottomRight, { 39, 19 } }
        };
        for (const auto& [corner, at] : corners)
        {
            const auto pixel = image.getPixelAt(at.x, at.y);
            // A square corner puts the cyan outline on the extreme pixel; a rounded one leaves it
            // nearly transparent, below alpha 40.
            if ((c.squareCorners & corner) != 0)
                EXPECT_TRUE(isCyan(pixel)) << "edges " << c.edges << " corner " << corner;
            else
                EXPECT_LT(pixel.getAlpha(), 40) << "edges " << c.edges << " corner " << corner;
        }

        // A cyan 1-pixel outline along the edges around the base colour.
        EXPECT_TRUE(isCyan(image.getPixelAt(0, 10))) << "edges " << c.edges;
        EXPECT_TRUE(isCyan(image.getPixelAt(20, 19))) << "edges " << c.edges;
        // The exact base colour two pixels in from the left edge shows the outline is one pixel
        // wide and the fill inside it is unchanged.
        EXPECT_EQ(image.getPixelAt(2, 10).getARGB(), 0xff808080u) << "edges " << c.edges;
    }
}

TEST_F(UiLookAndFeel, DisabledButtonsShowTheirBaseAtHalfAlpha)
{
    juce::TextButton button;
    button.setSize(40, 20);
    button.setEnabled(false);
    const auto image = uitest::draw(40, 20, [&](juce::Graphics& g) {
        lnf.drawButtonBackground(g, button, juce::Colour(0xff808080), false, false);
    });
    // At half alpha the 0xff808080 base reads back at the centre with alpha 127, 128 or 129.
    EXPECT_NEAR(image.getPixelAt(20, 10).getAlpha(), 128, 1);
}

TEST_F(UiLookAndFeel, ToggleButtonLayout)
{
    // Distinct colours, so box outline, dot and text can be told apart.
    const juce::Colour outline(0xffff0000), text(0xffffffff);
    // Builds a fresh toggle per call, with the tick-disabled colour set to red so the box outline
    // can be told apart from the cyan dot and white text.
    auto renderToggle = [&](int width, bool ticked, bool enabled) {
        juce::ToggleButton button("Frozen");
        button.setSize(width, 20);
        button.setToggleState(ticked, juce::dontSendNotification);
        button.setEnabled(enabled);
        button.setColour(juce::ToggleButton::tickDisabledColourId, outline);
        button.setColour(juce::ToggleButton::textColourId, text);
        return uitest::render(button);
    };
    // Makes a mask image with one opaque pixel for each pixel that matches, so inkBounds measures
    // the extent of one colour only.
    auto inkOf = [](const juce::Image& image, std::function<bool(juce::Colour)> matches) {
        return uitest::draw(image.getWidth(), image.getHeight(), [&](juce::Graphics& g) {
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (matches(image.getPixelAt(x, y)))
                        g.fillRect(x, y, 1, 1);
        });
    };
    auto isOutline = [](juce::Colour c) { return c.getAlpha() > 100 && c.getRed() > 200 && c.getGreen() < 60; };
    // Alpha above 40 keeps the faint edges of the white text and its half-alpha disabled form.
    auto isText = [](juce::Colour c) {
        return c.getAlpha() > 40 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
    };

    for (const bool enabled : { true, false })
    {
        const auto image = renderToggle(100, true, enabled);

        // A 12 x 12 box at (4, 4) outlined in the tick-disabled colour in every state...
        EXPECT_EQ(uitest::inkBounds(inkOf(image, isOutline)), juce::Rectangle<int>(3, 3, 14, 14)) << enabled;
        // ...holding an 8 x 8 cyan dot at (6, 6).
        EXPECT_EQ(uitest::inkBounds(inkOf(image, isCyan)), juce::Rectangle<int>(6, 6, 8, 8)) << enabled;
        // The text starts at x 22.
        const auto textInk = uitest::inkBounds(inkOf(image, isText));
        // Glyph side bearings may put the first ink up to two pixels past the text's start at 22.
        EXPECT_GE(textInk.getX(), 22) << enabled;
        EXPECT_LE(textInk.getX(), 24) << enabled;
    }

    // A disabled button draws its text at half opacity.
    auto textAlpha = [&](bool enabled) {
        const auto image = renderToggle(100, false, enabled);
        // The clip spans x 22 to 100, the text part of the 100-wide button, leaving the box and
        // dot out.
        return uitest::maxAlpha(image.getClippedImage({ 22, 0, 78, 20 }));
    };
    EXPECT_NEAR(textAlpha(false), textAlpha(true) / 2, 2);

    // 20 pixels wide leaves the text no room at all.
    EXPECT_TRUE(uitest::inkBounds(renderToggle(20, false, true).getClippedImage({ 18, 0, 2, 20 })).isEmpty());
    // No white text ink appears anywhere in the 20-wide button.
    EXPECT_EQ(uitest::inkBounds(inkOf(renderToggle(20, false, true), isText)), juce::Rectangle<int>());
}

TEST_F(UiLookAndFeel, ToggleButtonWidthFitsItsText)
{
    // Font size min(height, 15); the box allowance rounds halves to even.
    const struct
    {
        int height;
        float fontSize;
        int allowance;
    } cases[] = { { 40, 15.0f, 16 }, { 15, 15.0f, 16 }, { 10, 10.0f, 11 }, { 5, 5.0f, 6 } };

    // Expected width is the string width at the font size plus the allowance plus 14: for height
    // 10, the text's width at 10 pixels plus 11 plus 14; position (7, 9) and height stay as set.
    for (const auto& c : cases)
    {
        juce::ToggleButton button("Bypass all modules");
        button.setBounds(7, 9, 300, c.height);
        button.changeWidthToFitText();
        EXPECT_EQ(button.getBounds(),
                  juce::Rectangle<int>(
                      7, 9, juce::Font(c.fontSize).getStringWidth("Bypass all modules") + c.allowance + 14, c.height))
            << "height " << c.height;
    }
}

TEST_F(UiLookAndFeel, TextEditorOutline)
{
    const struct
    {
        const char* what;
        bool enabled, readOnly;
    } cases[] = { { "editable", true, false }, { "read-only", true, true }, { "disabled", false, false } };

    for (const auto& c : cases)
    {
        juce::TextEditor editor;
        editor.setSize(60, 20);
        editor.setEnabled(c.enabled);
        editor.setReadOnly(c.readOnly);
        const auto image
            = uitest::draw(60, 20, [&](juce::Graphics& g) { lnf.drawTextEditorOutline(g, 60, 20, editor); });

        // A disabled editor draws no outline at all.
        if (! c.enabled)
        {
            EXPECT_EQ(uitest::maxAlpha(image), 0) << c.what;
            continue;
        }
        // Unfocused: a grey 1-pixel rounded outline, whatever the outline colour ids say.
        EXPECT_EQ(image.getPixelAt(0, 10).getARGB(), 0xff969696u) << c.what;
        // A clear pixel just inside the left edge shows the outline is a single pixel wide;
        // read-only editors get the same outline as editable ones.
        EXPECT_EQ(image.getPixelAt(1, 10).getAlpha(), 0) << c.what;
        EXPECT_EQ(image.getPixelAt(30, 19).getARGB(), 0xff969696u) << c.what;
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << c.what << ": rounded corner";
    }
}

namespace
{
// Lays alert windows out with the framework's V2 look-and-feel and with ours, and
// reports every difference from "20 pixels taller, 10 higher, buttons 10 lower".
int alertWindowLayoutMismatches()
{
    // Supplies the look-and-feel whose createAlertWindow is compared with LookAndFeel_V2's below.
    uitest::ScopedDefaultLookAndFeel defaultLookAndFeel;

    // Alert windows size themselves to the monitor; without a display, lend one.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).displays;
    // The desktop's display list is edited in place through const_cast; a 1920 by 1080 main
    // monitor is added only when the list is empty, as it is in the child process without a
    // display.
    if (displays.isEmpty())
    {
        juce::Displays::Display monitor;
        monitor.totalArea = monitor.userArea = { 0, 0, 1920, 1080 };
        monitor.isMain = true;
        displays.add(monitor);
    }

    int mismatches = 0;
    // Prints differences to stderr and counts them instead of failing through gtest, since the
    // caller turns the count into the child's exit code.
    auto expectEqual = [&](juce::Rectangle<int> actual, juce::Rectangle<int> expected, const juce::String& what) {
        if (actual == expected)
            return;
        std::fprintf(stderr, "%s: %s instead of %s\n", what.toRawUTF8(), actual.toString().toRawUTF8(),
                     expected.toString().toRawUTF8());
        ++mismatches;
    };

    juce::LookAndFeel_V2 framework;
    // For one, two and three buttons, builds a reference window with LookAndFeel_V2 and one with
    // ours from the same texts.
    for (const int buttons : { 1, 2, 3 })
    {
        std::unique_ptr<juce::AlertWindow> reference(framework.createAlertWindow(
            "Title", "A message", "OK", "Cancel", "Other", juce::MessageBoxIconType::NoIcon, buttons, nullptr));
        std::unique_ptr<juce::AlertWindow> window(defaultLookAndFeel.get().createAlertWindow(
            "Title", "A message", "OK", "Cancel", "Other", juce::MessageBoxIconType::NoIcon, buttons, nullptr));

        const auto r = reference->getBounds();
        // A reference window at y 400, 150 high must become y 390, 170 high, with the same x and
        // width.
        expectEqual(window->getBounds(), { r.getX(), r.getY() - 10, r.getWidth(), r.getHeight() + 20 }, "window");

        int buttonsSeen = 0;
        // Child index i is used on both windows, so each button must sit at the same child
        // position in both.
        for (int i = 0; i < window->getNumChildComponents(); ++i)
            if (auto* button = dynamic_cast<juce::TextButton*>(window->getChildComponent(i)))
            {
                expectEqual(button->getBounds(), reference->getChildComponent(i)->getBounds().translated(0, 10),
                            button->getButtonText());
                ++buttonsSeen;
            }
        // Also catches a window that shows more or fewer buttons than asked for.
        if (buttonsSeen != buttons)
        {
            std::fprintf(stderr, "%d buttons instead of %d\n", buttonsSeen, buttons);
            ++mismatches;
        }
    }
    return mismatches;
}
} // namespace

TEST(UiLookAndFeelAlertWindow, TwentyPixelsTallerWithButtonsTenLower)
{
    // An alert window goes on the desktop as soon as it exists, and the framework's X11
    // windows die on a display without a window manager (a bare virtual one). So the
    // layout runs in a fresh process without a display, where windows stay off-screen.
    const juce::String previous = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    const auto previousStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // The whole layout runs in the child; its exit code is 0 only with no mismatches, and its
    // stderr lists any it found.
    EXPECT_EXIT(std::_Exit(alertWindowLayoutMismatches() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");

    GTEST_FLAG_SET(death_test_style, previousStyle);
    // DISPLAY is put back only if it was set and non-empty before.
    if (previous.isNotEmpty())
        setenv("DISPLAY", previous.toRawUTF8(), 1);
}
