// The settings footer: layout, drawing, and the interface scale it applies and
// remembers.

#include "test_editor_support.h"
#include "ui/editor/SettingsFooter.h"

#include <gtest/gtest.h>

using editortest::findChild;

namespace
{
class Footer : public editortest::EditorTest
{
protected:
    static juce::Desktop& desktop() { return juce::Desktop::getInstance(); }

    // A footer built on freshly read settings and given time for its
    // notification.
    std::unique_ptr<SettingsFooter> open(const char* storedText)
    {
        contexts.reset();
        chrometest::storeScaling(storedText);
        contexts = std::make_unique<chrometest::Contexts>();
        auto footer = std::make_unique<SettingsFooter>(ui());
        footer->setSize(1028, 18);
        EXPECT_TRUE(editortest::pumpPostedMessages());
        return footer;
    }

    UIContext& ui() { return contexts->ui; }

    std::unique_ptr<chrometest::Contexts> contexts;
};
} // namespace

TEST_F(Footer, LaysOutTheScaleBoxAndTooltipLineAndDrawsOnlyTheTopLine)
{
    auto footer = open(nullptr);
    auto& box = footer->scaleBox;
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(963, 2, 60, 16));
    EXPECT_EQ(box.label.getParentComponent(), footer.get());
    EXPECT_EQ(box.label.getRight(), 963);
    EXPECT_EQ(box.label.getText(), "UI Scaling:");
    EXPECT_EQ(findChild<juce::FooterTooltipInfo>(*footer)->getBounds(), juce::Rectangle<int>(160, 2, 738, 16));
    EXPECT_EQ(findChild<juce::FooterTooltipInfo>(*footer)->getName(), "footertooltip");

    const auto image = editortest::snapshot(*footer);
    for (int x = 0; x < 1028; ++x)
        ASSERT_EQ(image.getPixelAt(x, 0), juce::Colour(0xff1e1e1e)) << "top line at " << x;
    for (int y = 1; y < 18; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(image.getPixelAt(x, y), juce::Colour(0xff000000)) << x << ", " << y;
    editortest::savePNG(image, "footer");
}

TEST_F(Footer, ChoosingAScaleAppliesItToTheProcessAndRemembersIt)
{
    auto footer = open(nullptr);
    EXPECT_EQ(footer->scaleBox.getText(), "100%");
    EXPECT_EQ(chrometest::storedScaling(ui()), 2);

    const struct
    {
        int id;
        const char* text;
        float scale;
    } choices[] = { { 3, "150%", 1.5f }, { 1, "80%", 0.8f }, { 2, "100%", 1.0f }, { 3, "150%", 1.5f } };
    for (const auto& choice : choices)
    {
        SCOPED_TRACE(choice.text);
        footer->scaleBox.setSelectedId(choice.id); // as a pick from the drop-down does
        EXPECT_TRUE(editortest::pumpUntil([&] { return desktop().getGlobalScaleFactor() == choice.scale; }));
        EXPECT_EQ(chrometest::storedScaling(ui()), choice.id);
    }

    // The next editor's footer opens at the remembered choice.
    SettingsFooter next(ui());
    EXPECT_TRUE(editortest::pumpPostedMessages());
    EXPECT_EQ(next.scaleBox.getText(), "150%");
    EXPECT_FLOAT_EQ(desktop().getGlobalScaleFactor(), 1.5f);
}

TEST_F(Footer, AppliesTheStoredScaleOnlyAfterConstruction)
{
    chrometest::storeScaling("1");
    contexts = std::make_unique<chrometest::Contexts>();
    SettingsFooter footer(ui());
    EXPECT_FLOAT_EQ(desktop().getGlobalScaleFactor(), 1.0f);
    EXPECT_TRUE(editortest::pumpUntil([&] { return desktop().getGlobalScaleFactor() == 0.8f; }));
    EXPECT_EQ(footer.scaleBox.getText(), "80%");
}

// Stored values that name no item leave the box empty and the scale as it
// was; one that changed the selection is replaced by 0, as the handler stores
// whatever is selected, and the others stay as they are.
TEST_F(Footer, StoredValuesNamingNoItemLeaveTheScaleAlone)
{
    const struct
    {
        const char* stored;
        const char* storedAfter;
    } cases[] = { { "7", "0" }, { "-1", "0" }, { "0", "0" }, { "abc", "abc" }, { "99999999999", "99999999999" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        desktop().setGlobalScaleFactor(1.5f);
        auto footer = open(c.stored);
        EXPECT_EQ(footer->scaleBox.getSelectedId(), 0);
        EXPECT_EQ(footer->scaleBox.getText(), "");
        EXPECT_FLOAT_EQ(desktop().getGlobalScaleFactor(), 1.5f);
        EXPECT_EQ(SettingsFile::userSettings(ui().userSettings)->getValue(SettingsFile::uiScalingKey), c.storedAfter);
    }
}

// A settings file that cannot be read, or did not parse, is taken as no file:
// the box shows "100%" and the scale becomes 1.0, never an empty box.
TEST_F(Footer, AnUnreadableSettingsFileShowsTheDefaultScale)
{
    const struct
    {
        const char* what;
        juce::String contents;
    } cases[] = {
        { "not XML", "ui_scaling=3" },
        { "a comment", "<!-- 3 --><PROPERTIES><VALUE name=\"ui_scaling\" val=\"3\"/></PROPERTIES>" },
        { "too large", juce::String::repeatedString(" ", 70000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        desktop().setGlobalScaleFactor(1.5f);
        contexts.reset();
        chrometest::settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE(chrometest::settingsFile().replaceWithText(c.contents));
        contexts = std::make_unique<chrometest::Contexts>();
        SettingsFooter footer(ui());
        EXPECT_TRUE(editortest::pumpUntil([&] { return desktop().getGlobalScaleFactor() == 1.0f; }));
        EXPECT_EQ(footer.scaleBox.getText(), "100%");
    }
    chrometest::settingsFile().deleteFile();
}
