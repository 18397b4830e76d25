/*
 * Builds the options for the per-user properties file that stores the editor's scale, and turns a
 * stored scale choice into a factor; no state is kept between calls.
 */
#include "engine/SettingsFile.h"

juce::PropertiesFile::Options SettingsFile::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvalis2";
    options.filenameSuffix = ".settings";
    // The folder sits under the user's application data directory, two levels down, so the file
    // stays per user.
    options.folderName = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                             .getChildFile("Quarvel")
                             .getChildFile("Pellavin")
                             .getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Changes are written out three seconds after the last one, so that a run of quick edits ends
    // in a single write.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

float SettingsFile::scaleFactorFor(int choice) noexcept
{
    // Only 1 and 3 have their own factors; 2 (the default choice), 0, 4 or any other value fall
    // through to 1.0.
    switch (choice)
    {
        case 1: return 0.8f;
        case 3: return 1.5f;
        default: return 1.0f;
    }
}
