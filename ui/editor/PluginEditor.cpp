#include "ui/editor/PluginEditor.h"

#include "engine/plugin/PluginProcessor.h"
#include "engine/plugin/SettingsFile.h"
#include "ui/kit/UIConstants.h"

Orvalis2AudioProcessorEditor::Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse),
      processor(processorToUse),
      noiseReductionModule(processor.getUIContext().noiseReductionContext),
      compressorModule(processor.getUIContext().compressorContext),
      limiterModule(processor.getUIContext().limiterContext),
      bypassAttachment(*processor.getParameterTree().getParameter("bypass"),
                       [this](float bypass) { setBypassedView(bypass >= 0.5f); })
{
    addAndMakeVisible(noiseReductionModule);
    addAndMakeVisible(compressorModule);
    addAndMakeVisible(limiterModule);
    setBypassedView(processor.getParameterTree().getRawParameterValue("bypass")->load() >= 0.5f);
    setSize(defaultWidth, defaultHeight);
    applyScaling(SettingsFile::storedUiScaling(processor.getUIContext().userSettings));
}

void Orvalis2AudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(config::backgroundColour);
}

void Orvalis2AudioProcessorEditor::resized()
{
    noiseReductionModule.setBounds(15, 64, 236, 313);
    compressorModule.setBounds(269, 64, 236, 313);
    limiterModule.setBounds(777, 64, 236, 313);
}

void Orvalis2AudioProcessorEditor::setBypassedView(bool bypassed)
{
    noiseReductionModule.setBypassedView(bypassed);
    compressorModule.setBypassedView(bypassed);
    limiterModule.setBypassedView(bypassed);
}

void Orvalis2AudioProcessorEditor::applyScaling(int choice)
{
    if (! SettingsFile::scaleFactorFor(choice))
        choice = SettingsFile::defaultUiScaling;
    juce::Desktop::getInstance().setGlobalScaleFactor(*SettingsFile::scaleFactorFor(choice));
    if (auto* settings = SettingsFile::userSettings(processor.getUIContext().userSettings))
        settings->setValue(SettingsFile::uiScalingKey, choice);
}
