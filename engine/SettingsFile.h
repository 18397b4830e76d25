#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file that remembers the editor's scale.
namespace SettingsFile
{
constexpr const char* uiScalingKey = "ui_scaling";
constexpr int defaultUiScaling = 2;

// Storage options: <user application data>/Quarvel/Pellavin/Orvalis2.settings.
juce::PropertiesFile::Options makeOptions();

// Scale factor of a stored "ui_scaling" choice (1 = 80 %, 2 = 100 %, 3 = 150 %);
// anything else is read as 100 %.
float scaleFactorFor(int choice) noexcept;
} // namespace SettingsFile
