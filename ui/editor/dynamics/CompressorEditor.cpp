#include "ui/editor/dynamics/CompressorEditor.h"

#include "ui/editor/common/PanelControls.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

namespace
{
const char* const staticSwitchID = "compressor_static";
} // namespace

CompressorEditor::CompressorEditor(CompressorUIContext& context) : visualizer(context)
{
    auto& tree = *context.valueTreeState;
    staticValue = tree.getRawParameterValue(staticSwitchID);
    addAndMakeVisible(visualizer);

    // The ratio is a bare number.
    PanelControls::attachKnob(ratioKnob, *this, tree, "compressor_ratio", "Ratio", {},
                              "Set the compressor ratio for the Dynamics Control.");

    // The compressor copies its estimate into the hand-set values when
    // static mode begins.
    PanelControls::setUpModeButton(freezeButton, *this, BinaryData::freeze_svg, BinaryData::freeze_svgSize, 7.0f,
                                   "Freeze current Dynamics Control estimate and switch to static mode.");
    freezeButton.onClick = [&tree] { PanelControls::setStaticMode(tree, staticSwitchID, true); };

    PanelControls::setUpModeButton(automaticButton, *this, BinaryData::automatic_mode_svg,
                                   BinaryData::automatic_mode_svgSize, 9.0f,
                                   "Start automatic adaptation of Dynamics Control.");
    automaticButton.onClick = [&tree] { PanelControls::setStaticMode(tree, staticSwitchID, false); };

    addAndMakeVisible(automaticModeLabel);
    automaticModeLabel.setText("Automatic Mode", juce::dontSendNotification);
    automaticModeLabel.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    automaticModeLabel.setJustificationType(juce::Justification::centred);
    automaticModeLabel.setTooltip("Compression parameters are being automatically estimated.");

    showMode();
    startTimer(timerPeriodMs);
}

CompressorEditor::~CompressorEditor() = default;

void CompressorEditor::showMode()
{
    const bool isStatic = staticValue->load() > 0.5f;
    visualizer.plot.thresholdControl.setVisible(isStatic);
    ratioKnob.setVisible(isStatic);
    automaticModeLabel.setVisible(! isStatic);
    freezeButton.setVisible(! isStatic);
    automaticButton.setVisible(isStatic);
}

void CompressorEditor::timerCallback()
{
    showMode();
    visualizer.plot.update();
}

void CompressorEditor::resized()
{
    PanelControls::layOutModePanel(*this, visualizer, automaticModeLabel, ratioKnob, freezeButton, automaticButton);
}
