// The about box and its veil: opening, the ways of closing, and the content.

#include "test_editor_support.h"
#include "ui/editor/AboutWindow.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for the editor: an editor-sized component with a child behind
// the veil.
class About : public editortest::EditorTest
{
protected:
    // The behind component is added before the overlay, so the overlay sits above it in the
    // editor's z-order. The overlay is added with addChildComponent, which leaves it hidden until
    // the about box opens. At 1028 by 54 pixels the behind component covers the top strip, where
    // the colour sample at (5, 5) is taken.
    About()
    {
        editor.setSize(1028, 400);
        editor.addAndMakeVisible(behind);
        behind.setBounds(0, 0, 1028, 54);
        editor.addChildComponent(overlay);
        overlay.setBounds(editor.getLocalBounds());
    }

    // The SafePointer reads null once the box has been deleted, so this deletes only a box that a
    // test left open; deleting null does nothing.
    ~About() override { delete aboutWindow.getComponent(); }

    juce::Component editor, behind;
    // The tests detect closing through this pointer, which turns null when its AboutWindow is
    // deleted.
    juce::Component::SafePointer<AboutWindow> aboutWindow;
    // Members are built in declaration order, so aboutWindow already exists when the overlay takes
    // it.
    OverlayComponent overlay { aboutWindow };
};

// Searches only the direct children of parent, in child order, and keeps each one that
// dynamic_casts to ChildType; grandchildren are not visited.
template <typename ChildType>
std::vector<ChildType*> childrenOfType(juce::Component& parent)
{
    std::vector<ChildType*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ChildType*>(child))
            found.push_back(typed);
    return found;
}
} // namespace

TEST_F(About, OpensCentredInFrontOfAVeilOverTheWholeEditor)
{
    overlay.toggleAboutWindow();
    ASSERT_NE(aboutWindow, nullptr);
    // The box is 200 by 160, centred in the 1028 by 400 editor: (1028 - 200) / 2 = 414 and (400 -
    // 160) / 2 = 120.
    EXPECT_EQ(aboutWindow->getBounds(), juce::Rectangle<int>(414, 120, 200, 160));
    // The last child is the frontmost one, so the box is in front of the veil.
    EXPECT_EQ(editor.getChildren().getLast(), aboutWindow.getComponent());
    EXPECT_TRUE(aboutWindow->isVisible());
    EXPECT_FALSE(aboutWindow->isOnDesktop());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), editor.getLocalBounds());
    EXPECT_EQ(aboutWindow->getTitleBarHeight(), 0);
    EXPECT_FALSE(aboutWindow->isResizable());
    EXPECT_FALSE(aboutWindow->isUsingNativeTitleBar());
    EXPECT_NE(dynamic_cast<AboutSection*>(aboutWindow->getContentComponent()), nullptr);

    // The veil dims everything behind it with translucent grey.
    behind.setOpaque(true);
    // At (5, 5) the pixel lies over the opaque behind strip and outside the box, so it shows the
    // veil's colour blended over it.
    const auto image = editortest::snapshot(editor);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(0x99828282));
    editortest::savePNG(image, "about");

    // The toggle again closes it all.
    overlay.toggleAboutWindow();
    EXPECT_EQ(aboutWindow, nullptr);
    EXPECT_FALSE(overlay.isVisible());
    // Only the behind component and the overlay remain as children.
    EXPECT_EQ(editor.getNumChildComponents(), 2);
}

TEST_F(About, APressOnTheVeilClosesBoxAndVeilButAPressInTheBoxDoesNot)
{
    chrometest::OnDesktop window(editor);
    overlay.toggleAboutWindow();
    // (500, 200) lies inside the box, which spans x 414 to 613 and y 120 to 279.
    window.click({ 500, 200 });
    EXPECT_NE(aboutWindow, nullptr);
    EXPECT_TRUE(overlay.isVisible());

    // These are two far corners of the editor and (413, 200), the column just left of the box's
    // edge at x 414.
    for (const auto at : { juce::Point<int>(10, 10), juce::Point<int>(1020, 390), juce::Point<int>(413, 200) })
    {
        SCOPED_TRACE(at.toString());
        // Each round reopens the box, because the previous press closed it.
        overlay.toggleAboutWindow();
        window.click(at);
        EXPECT_EQ(aboutWindow, nullptr);
        EXPECT_FALSE(overlay.isVisible());
    }
}

TEST_F(About, TheCloseButtonRemovesOnlyTheBox)
{
    chrometest::OnDesktop window(editor);
    overlay.toggleAboutWindow();
    aboutWindow->closeButtonPressed();
    EXPECT_EQ(aboutWindow, nullptr);
    EXPECT_TRUE(overlay.isVisible());
    // The veil outlives the box until a press lands on it.
    window.click({ 10, 10 });
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(editor.getNumChildComponents(), 2);
}

// These need the display's keyboard focus, so they run alone (see
// tests/CMakeLists.txt).
using AboutFocus = About;

TEST_F(AboutFocus, EscapeRemovesTheBoxAndLeavesTheVeilForTheNextPress)
{
    chrometest::OnDesktop window(editor);
    overlay.toggleAboutWindow();
    ASSERT_NE(aboutWindow, nullptr);
    aboutWindow->grabKeyboardFocus();
    // Focus arrives through the message loop, so the loop is pumped until the box reports focus.
    ASSERT_TRUE(editortest::pumpUntil([&] { return aboutWindow != nullptr && aboutWindow->hasKeyboardFocus(false); }));

    // The key goes through the peer, as a real key press does, so that it reaches the focused box.
    editor.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(aboutWindow, nullptr);
    EXPECT_TRUE(overlay.isVisible());

    window.click({ 10, 10 });
    EXPECT_EQ(aboutWindow, nullptr);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(editor.getNumChildComponents(), 2);
}

// Focus leaving for another window keeps the box; for the plug-in's own
// window (named after the plug-in, in any case) it closes the box.
TEST_F(AboutFocus, GoingToThePluginsWindowClosesTheBox)
{
    // The test expects only the second name to close the box.
    for (const char* name : { "Another window", "ORVALIS2" })
    {
        SCOPED_TRACE(name);
        chrometest::OnDesktop onDesktop(editor);
        overlay.toggleAboutWindow();
        aboutWindow->grabKeyboardFocus();
        juce::Label focusable;
        focusable.setWantsKeyboardFocus(true);
        juce::DocumentWindow other(name, juce::Colours::black, 0, true);
        other.setBounds(0, 0, 100, 100);
        other.setVisible(true);
        other.setContentNonOwned(&focusable, false);
        focusable.grabKeyboardFocus();
        // Waits until the other window is the active top-level window before the focus loss is
        // delivered.
        ASSERT_TRUE(editortest::pumpUntil([&] { return juce::TopLevelWindow::getActiveTopLevelWindow() == &other; }));
        // focusLost is called directly, and only while a box is still open.
        if (aboutWindow != nullptr)
            aboutWindow->focusLost(juce::Component::focusChangedByMouseClick);
        EXPECT_EQ(aboutWindow == nullptr, juce::String(name) == "ORVALIS2");
        // Clears up each round, so that the next round starts with no box and a hidden veil.
        delete aboutWindow.getComponent();
        overlay.setVisible(false);
    }
}

TEST_F(About, ShowsProductVersionNoticeAndLinks)
{
    AboutSection section("2.0.5");
    section.setSize(200, 160);

    const auto labels = childrenOfType<juce::Label>(section);
    const auto links = childrenOfType<juce::HyperlinkButton>(section);
    ASSERT_EQ(labels.size(), 2u);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(labels[0]->getText(), "Quarvel Orvalis\nVersion: 2.0.5");
    EXPECT_EQ(juce::StringArray::fromLines(labels[1]->getText()).size(), 4);
    for (auto* label : labels)
        EXPECT_FLOAT_EQ(label->getFont().getHeight(), 12.0f);

    using R = juce::Rectangle<int>;
    // Both labels are inset 10 pixels, giving a width of 200 - 2 × 10 = 180. The second label
    // starts at 10 + 24 + 12 = 46 and the first link at 46 + 60 + 12 = 118. The second link
    // follows at 118 + 12 = 130.
    EXPECT_EQ(labels[0]->getBounds(), R(10, 10, 180, 24));
    EXPECT_EQ(labels[1]->getBounds(), R(10, 46, 180, 60));
    EXPECT_EQ(links[0]->getBounds(), R(15, 118, 180, 12));
    EXPECT_EQ(links[1]->getBounds(), R(15, 130, 180, 12));

    const auto mail = links[0]->getURL();
    EXPECT_EQ(mail.toString(false), juce::String("mailto:") + AboutSection::supportAddress);
    EXPECT_EQ(links[0]->getButtonText(), AboutSection::supportAddress);
    ASSERT_EQ(mail.getParameterNames(), juce::StringArray("subject"));
    // The single subject parameter carries the version passed to the constructor.
    EXPECT_EQ(mail.getParameterValues()[0], "Orvalis Version:2.0.5");
    EXPECT_EQ(links[1]->getURL().toString(false), juce::String("https://") + AboutSection::webHost);
    EXPECT_EQ(links[1]->getButtonText(), AboutSection::webHost);

    // A white outline along the edge.
    const auto image = editortest::snapshot(section);
    // Columns 0 and 199 are the leftmost and rightmost columns of the 200-wide section, sampled at
    // mid-height.
    EXPECT_EQ(image.getPixelAt(0, 80), juce::Colour(0xffffffff));
    EXPECT_EQ(image.getPixelAt(199, 80), juce::Colour(0xffffffff));
}
