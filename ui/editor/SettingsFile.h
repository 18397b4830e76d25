#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The per-user settings file that remembers the editor's scale.
namespace SettingsFile
{
constexpr const char* uiScalingKey = "ui_scaling";
constexpr int defaultUiScaling = 2;

// Storage options: <user application data>/Quarvel/Pellavin/Orvalis2.settings.
juce::PropertiesFile::Options makeOptions();

// The user settings, opened on first use, or null when no settings can be had:
// no storage options, or a file on disk that is not of the shape this program
// writes (not a regular file, over 64 KiB, over 256 tags, or any declaration
// or comment). The framework's reader would spend unbounded time, memory or
// stack on such a file, so it is never opened and is left as it is.
juce::PropertiesFile* userSettings(juce::ApplicationProperties&);

// The stored "ui_scaling" choice: 2 when the key is missing, the settings
// cannot be read or the file did not parse (as when there is no file); 0 (no
// choice) when the value is not a short integer.
int storedUiScaling(juce::ApplicationProperties&);

// Scale factor of a "ui_scaling" choice (1 = 80 %, 2 = 100 %, 3 = 150 %);
// none for any other number.
std::optional<float> scaleFactorFor(int choice) noexcept;
} // namespace SettingsFile
