/*
 * Opens the per-user settings file that holds the interface scale, and reads the stored choice
 * from it. Before the framework's properties object is asked for the file, isSafeToRead screens
 * the file on disk. userSettings returns null when that screen fails or no storage options are
 * set. storedUiScaling treats that null like a missing key. scaleFactorFor maps a choice to the
 * factor the footer applies.
 */
#include "ui/editor/SettingsFile.h"

#include <filesystem>

namespace
{
constexpr juce::int64 maxFileSize = 64 * 1024;
constexpr int maxTags = 256;

// Whether the framework's XML reader can be given the file: missing, or a small
// regular file with few tags and no declarations (which could define entities)
// or comments.
bool isSafeToRead(const juce::File& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file.getFullPathName().toStdString(), error);
    // Checked before the error, so a file that does not exist yet passes whatever the lookup
    // reported.
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    // The size on disk is checked before loading, so an oversized file is never read into memory.
    if (error || status.type() != std::filesystem::file_type::regular || file.getSize() > maxFileSize)
        return false;

    juce::MemoryBlock contents;
    // Checked again after loading, since the file may have grown in between.
    if (! file.loadFileAsData(contents) || static_cast<juce::int64>(contents.getSize()) > maxFileSize)
        return false;
    const auto* bytes = static_cast<const char*>(contents.getData());
    int tags = 0;
    // Every '<' counts as a tag. A '<' followed by '!' opens a declaration or a comment and
    // rejects the file. For example, the 257th '<' returns false. The i + 1 bound keeps a '<' at
    // the very end from reading past the data.
    for (size_t i = 0; i < contents.getSize(); ++i)
        if (bytes[i] == '<')
        {
            if (++tags > maxTags || (i + 1 < contents.getSize() && bytes[i + 1] == '!'))
                return false;
        }
    return true;
}
} // namespace

juce::PropertiesFile::Options SettingsFile::makeOptions()
{
    // The options are per-user and XML, with no interprocess lock, and are saved three seconds
    // after a change.
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvalis2";
    options.filenameSuffix = ".settings";
    options.folderName = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                             .getChildFile("Quarvel")
                             .getChildFile("Pellavin")
                             .getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile* SettingsFile::userSettings(juce::ApplicationProperties& properties)
{
    const auto& options = properties.getStorageParameters();
    // An empty application name means no storage parameters were ever set.
    if (options.applicationName.isEmpty() || ! isSafeToRead(options.getDefaultFile()))
        return nullptr;
    return properties.getUserSettings();
}

int SettingsFile::storedUiScaling(juce::ApplicationProperties& properties)
{
    // A file that cannot be read or did not parse counts as a missing one.
    auto* settings = userSettings(properties);
    if (settings == nullptr || ! settings->containsKey(uiScalingKey))
        return defaultUiScaling;
    // Longer texts could overflow the framework's integer reading.
    const auto text = settings->getValue(uiScalingKey).trim();
    // For example, " 3 " trims to "3" and gives 3. "1234567890" has ten characters and gives 0,
    // which names no scale.
    return text.length() <= 9 ? text.getIntValue() : 0;
}

std::optional<float> SettingsFile::scaleFactorFor(int choice) noexcept
{
    // These ids match the footer's combo box items.
    switch (choice)
    {
        case 1: return 0.8f;
        case 2: return 1.0f;
        case 3: return 1.5f;
        default: return std::nullopt;
    }
}
