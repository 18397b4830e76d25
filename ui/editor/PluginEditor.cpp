#include "ui/editor/PluginEditor.h"

#include "engine/PluginProcessor.h"
#include "engine/SettingsFile.h"

Orvalis2AudioProcessorEditor::Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse), processor(processorToUse)
{
    setSize(defaultWidth, defaultHeight);
    auto* settings = processor.getUIContext().userSettings.getUserSettings();
    applyScaling(settings != nullptr ? settings->getIntValue(SettingsFile::uiScalingKey, SettingsFile::defaultUiScaling)
                                     : SettingsFile::defaultUiScaling);
}

void Orvalis2AudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void Orvalis2AudioProcessorEditor::applyScaling(int choice)
{
    if (choice < 1 || choice > 3)
        choice = SettingsFile::defaultUiScaling;
    juce::Desktop::getInstance().setGlobalScaleFactor(SettingsFile::scaleFactorFor(choice));
    if (auto* settings = processor.getUIContext().userSettings.getUserSettings())
        settings->setValue(SettingsFile::uiScalingKey, choice);
}
