#include "ui/editor/loudness/LimiterEditor.h"

#include "ui/editor/common/PanelControls.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

namespace
{
const char* const staticSwitchID = "loudness_static";
} // namespace

LimiterEditor::LimiterEditor(LimiterUIContext& contextToUse) : visualizer(contextToUse), context(contextToUse)
{
    addAndMakeVisible(visualizer);
    auto& tree = *context.valueTreeState;
    staticValue = tree.getRawParameterValue(staticSwitchID);

    PanelControls::attachKnob(gainKnob, *this, tree, "loudness_gain", "Gain", "dB",
                              "Set the amount of gain correction to achieve the target loudness.");

    PanelControls::setUpModeButton(freezeButton, *this, BinaryData::freeze_svg, BinaryData::freeze_svgSize, 7.0f,
                                   "Freeze current gain estimate and switch to static mode.");
    freezeButton.onClick = [&tree] { PanelControls::setStaticMode(tree, staticSwitchID, true); };

    PanelControls::setUpModeButton(automaticButton, *this, BinaryData::automatic_mode_svg,
                                   BinaryData::automatic_mode_svgSize, 9.0f, "Start automatic gain adaptation.");
    automaticButton.onClick = [&tree] { PanelControls::setStaticMode(tree, staticSwitchID, false); };

    addAndMakeVisible(automaticModeLabel);
    automaticModeLabel.setText("Automatic Mode", juce::dontSendNotification);
    automaticModeLabel.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    automaticModeLabel.setJustificationType(juce::Justification::centred);
    automaticModeLabel.setTooltip("Gain is being automatically estimated. (Recommended to switch to static mode "
                                  "when ideal gain has been found)");

    applyPresentation();
    startTimer(timerIntervalMs);
}

void LimiterEditor::resized()
{
    PanelControls::layOutModePanel(*this, visualizer, automaticModeLabel, gainKnob, freezeButton, automaticButton);
}

void LimiterEditor::timerCallback()
{
    applyPresentation();
    visualizer.updateInfo();
    visualizer.lufsView.update();
}

void LimiterEditor::applyPresentation()
{
    const bool isStatic = staticValue->load() > 0.5f;
    gainKnob.setVisible(isStatic);
    automaticModeLabel.setVisible(! isStatic);
    freezeButton.setVisible(! isStatic);
    automaticButton.setVisible(isStatic);
}
