#include "engine/PluginProcessor.h"
#include "engine/SettingsFile.h"

#include <gtest/gtest.h>

namespace
{
juce::File settingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Quarvel/Pellavin/Orvalis2.settings");
}

int openEditorAndSave()
{
    Orvalis2AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& settings = processor.getUIContext().userSettings;
    settings.saveIfNeeded();
    editor.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return settings.getUserSettings()->getIntValue(SettingsFile::uiScalingKey);
}
} // namespace

TEST(Settings, FileLivesUnderTheUsersApplicationData)
{
    // The test binary points the application-data folder at a temporary one.
    EXPECT_TRUE(settingsFile().getFullPathName().startsWith(juce::String(std::getenv("HOME"))));
    const auto options = SettingsFile::makeOptions();
    EXPECT_EQ(options.getDefaultFile().getFullPathName(), settingsFile().getFullPathName());
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST(Settings, FirstRunWritesTheDefaultAndAStoredChoiceComesBack)
{
    settingsFile().deleteFile();
    EXPECT_EQ(openEditorAndSave(), 2);
    ASSERT_TRUE(settingsFile().existsAsFile());
    auto xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByName("VALUE");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getStringAttribute("name"), "ui_scaling");
    EXPECT_EQ(value->getStringAttribute("val"), "2");

    const struct
    {
        int stored;
        int expected;
        float scale;
    } cases[] = { { 3, 3, 1.5f }, { 1, 1, 0.8f }, { 7, 2, 1.0f } };
    for (const auto& c : cases)
    {
        juce::PropertiesFile file(SettingsFile::makeOptions());
        file.setValue(SettingsFile::uiScalingKey, c.stored);
        ASSERT_TRUE(file.save());
        EXPECT_EQ(openEditorAndSave(), c.expected) << "stored " << c.stored;
        EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
    }
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    settingsFile().deleteFile();
}
