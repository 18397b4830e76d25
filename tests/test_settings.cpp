/*
 * Tests the stored UI-scaling choice from start to finish: where the settings file lives and how
 * it is written, how a stored choice becomes the desktop's global scale factor when an editor
 * opens, and how malformed files on disk are handled. openEditorAndSave builds a real processor
 * and editor, waits until the editor has applied the stored choice, flushes the settings and tears
 * everything down. Each case in a loop therefore starts from whatever the previous case left on
 * disk. The global scale factor and the file are process-wide state, so tests that change them
 * reset them at the end.
 */
#include "plugin/PluginProcessor.h"
#include "test_editor_support.h"
#include "ui/editor/SettingsFile.h"

#include <gtest/gtest.h>

namespace
{
// Expected location, built separately from SettingsFile so the tests check the path instead of
// reusing it.
juce::File settingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Quarvel/Pellavin/Orvalis2.settings");
}

// Opens an editor, gives it time to apply the stored scale (until the choice
// and the scale are the expected ones, or a few seconds), saves, and returns
// the stored choice.
int openEditorAndSave(int expectedChoice, float expectedScale)
{
    Orvalis2AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& settings = processor.getUIContext().userSettings;
    // Reads the stored value fresh on every call; -1 stands for a missing key, so the wait cannot
    // end before something is written.
    const auto stored = [&] { return settings.getUserSettings()->getIntValue(SettingsFile::uiScalingKey, -1); };
    // Both the stored choice and the global scale must match, so the wait ends only once the
    // editor has written and applied its choice.
    editortest::pumpUntil([&] {
        return stored() == expectedChoice && juce::Desktop::getInstance().getGlobalScaleFactor() == expectedScale;
    });
    // Flushes now instead of waiting for the delayed save that makeOptions configures (3000 ms,
    // checked below), so the file is on disk before the next case reads it.
    settings.saveIfNeeded();
    editor.reset();
    // The editor is destroyed first, then the default look-and-feel is reset, so later tests start
    // from the framework's default.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // Read after saving and teardown, so this is the value the editor left stored; with no default
    // given, a missing key reads as 0.
    return settings.getUserSettings()->getIntValue(SettingsFile::uiScalingKey);
}
} // namespace

TEST(Settings, FileLivesUnderTheUsersApplicationData)
{
    // The test binary points the application-data folder at a temporary one.
    EXPECT_TRUE(settingsFile().getFullPathName().startsWith(juce::String(std::getenv("HOME"))));
    // makeOptions must target the same file settingsFile builds, save after 3000 ms and write XML;
    // the parsing checks in the next test rely on that format.
    const auto options = SettingsFile::makeOptions();
    EXPECT_EQ(options.getDefaultFile().getFullPathName(), settingsFile().getFullPathName());
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST(Settings, FirstRunWritesTheDefaultAndAStoredChoiceComesBack)
{
    // Deleting the file makes this a first run, where the editor stores choice 2, whose scale is
    // 1.0.
    settingsFile().deleteFile();
    EXPECT_EQ(openEditorAndSave(2, 1.0f), 2);
    ASSERT_TRUE(settingsFile().existsAsFile());
    // Parsed as raw XML to pin the on-disk shape: a PROPERTIES root with one VALUE element whose
    // name and val attributes hold the key and the choice.
    auto xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByName("VALUE");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getStringAttribute("name"), "ui_scaling");
    EXPECT_EQ(value->getStringAttribute("val"), "2");

    // A stored number naming no choice leaves the scale as it was and is
    // replaced by 0, the id of no selection.
    const struct
    {
        int stored;
        int expected;
        float scale;
    } cases[] = { { 3, 3, 1.5f }, { 1, 1, 0.8f }, { 7, 0, 0.8f } };
    // Each case writes a choice directly through PropertiesFile and then opens an editor. Choices
    // 3 and 1 apply 1.5 and 0.8, while 7 keeps the 0.8 left by the case before it and is stored
    // back as 0, so the order of the cases matters.
    for (const auto& c : cases)
    {
        juce::PropertiesFile file(SettingsFile::makeOptions());
        file.setValue(SettingsFile::uiScalingKey, c.stored);
        ASSERT_TRUE(file.save());
        EXPECT_EQ(openEditorAndSave(c.expected, c.scale), c.expected) << "stored " << c.stored;
        // Checked after the editor is gone, so the scale outlasts the editor.
        EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
    }
    // Restores the process-wide scale and removes the file so later tests start from scratch.
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    settingsFile().deleteFile();
}

// The settings file is outside input: whatever is on disk, reading it ends,
// and only a file of the written shape is handed to the framework's reader.
TEST(Settings, AFileOfAnotherShapeCountsAsMissingAndIsNotRead)
{
    // A file in exactly the written shape, with the given text as the stored value.
    const auto property = [](const juce::String& value) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"ui_scaling\" val=\"" + value
               + "\"/>\n</PROPERTIES>\n";
    };
    // Nests depth unclosed elements inside PROPERTIES.
    const auto nested
        = [](int depth) { return "<PROPERTIES>" + juce::String("<a>").repeatedString("<a>", depth) + "</PROPERTIES>"; };
    const struct
    {
        const char* what;
        juce::String contents; // null: no file; "/": a folder in its place
        int expected;
        bool readable;
    } cases[] = {
        { "no file", {}, 2, true },
        { "a stored choice", property("3"), 3, true },
        { "no key", "<PROPERTIES/>", 2, true },
        { "not XML", "ui_scaling=3", 2, true },
        { "a long number", property("12345678901234567890"), 0, true },
        { "deeply nested", nested(200000), 2, false },
        { "entities", "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]>" + property("&a;"), 2, false },
        { "comment", "<!-- 3 -->" + property("3"), 2, false },
        { "too large", property("3") + juce::String::repeatedString(" ", 70000), 2, false },
        { "a folder", "/", 2, false },
    };
    // Expected is what storedUiScaling reports: 2 whenever the file is missing or rejected, and 0
    // for a number too long for an int, which still counts as readable.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Recursive, because an earlier case may have left a folder at this path.
        settingsFile().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        // "/" is tested first, since it is non-empty too; empty contents means no file at all.
        if (c.contents == "/")
        {
            ASSERT_TRUE(settingsFile().createDirectory());
        }
        else if (c.contents.isNotEmpty())
        {
            ASSERT_TRUE(settingsFile().replaceWithText(c.contents));
        }

        // A new ApplicationProperties for each case, so nothing loaded from the previous case's
        // file is reused.
        juce::ApplicationProperties properties;
        properties.setStorageParameters(SettingsFile::makeOptions());
        EXPECT_EQ(SettingsFile::storedUiScaling(properties), c.expected);
        EXPECT_EQ(SettingsFile::userSettings(properties) != nullptr, c.readable);
    }
    settingsFile().deleteRecursively();
}

TEST(Settings, AChoiceMadeOverAnUnreadableFileReplacesIt)
{
    settingsFile().getParentDirectory().createDirectory();
    // Text that is not of the written shape, so the choice falls back to 2, as in the "not XML"
    // case.
    ASSERT_TRUE(settingsFile().replaceWithText("garbage"));
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters(SettingsFile::makeOptions());
        ASSERT_EQ(SettingsFile::storedUiScaling(properties), 2);
        // Like "not XML", an unreadable file still yields a settings object to write into.
        SettingsFile::userSettings(properties)->setValue(SettingsFile::uiScalingKey, 3);
        EXPECT_EQ(SettingsFile::storedUiScaling(properties), 3);
    }
    // A second object reads from disk after the first went out of scope; 3 coming back shows the
    // choice was saved over the garbage.
    juce::ApplicationProperties properties;
    properties.setStorageParameters(SettingsFile::makeOptions());
    EXPECT_EQ(SettingsFile::storedUiScaling(properties), 3);
    settingsFile().deleteFile();
}

TEST(Settings, ScaleFactorsOfTheThreeChoicesOnly)
{
    // Choices 1 to 3 map to 0.8, 1.0 and 1.5; every other id, including 0 and negatives, yields no
    // value.
    EXPECT_EQ(SettingsFile::scaleFactorFor(1), 0.8f);
    EXPECT_EQ(SettingsFile::scaleFactorFor(2), 1.0f);
    EXPECT_EQ(SettingsFile::scaleFactorFor(3), 1.5f);
    for (const int other : { 0, -1, 4, 7 })
        EXPECT_FALSE(SettingsFile::scaleFactorFor(other).has_value()) << other;
}
