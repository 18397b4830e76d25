#include "ui/editor/SettingsFooter.h"

#include "ui/editor/SettingsFile.h"

SettingsFooter::SettingsFooter(UIContext& context)
    : uiContext(context),
      applyScaleFactor([](float factor) { juce::Desktop::getInstance().setGlobalScaleFactor(factor); })
{
    addAndMakeVisible(tooltipInfo);
    addAndMakeVisible(scaleBox);
    scaleBox.label.setText("UI Scaling:", juce::dontSendNotification);
    scaleBox.addItem("80%", 1);
    scaleBox.addItem("100%", 2);
    scaleBox.addItem("150%", 3);
    scaleBox.onChange = [this] { applySelectedScale(); };
    scaleBox.setSelectedId(SettingsFile::storedUiScaling(uiContext.userSettings), juce::sendNotificationAsync);
}

// Runs after every change of the selection. An id that names no item (a stored
// value of another kind) leaves the scale as it is, and is stored all the same.
void SettingsFooter::applySelectedScale()
{
    const int id = scaleBox.getSelectedId();
    if (const auto factor = SettingsFile::scaleFactorFor(id))
        applyScaleFactor(*factor);
    if (auto* settings = SettingsFile::userSettings(uiContext.userSettings))
        settings->setValue(SettingsFile::uiScalingKey, id);
}

void SettingsFooter::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000));
    g.setColour(juce::Colour(0xff1e1e1e));
    g.drawRect(0, 0, getWidth(), 1, 1);
}

void SettingsFooter::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop(2);
    area.removeFromRight(5);
    scaleBox.setBounds(area.removeFromRight(60));
    area.removeFromRight(65);
    area.removeFromLeft(150);
    area.removeFromLeft(10);
    tooltipInfo.setBounds(area);
}
