#include "ui/editor/spectral_correction/AutoEQEditor.h"

#include "ui/editor/common/PanelControls.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>


namespace
{
constexpr const char* staticParameter = "eq_static";

constexpr int knobWidth = 60;
constexpr int buttonWidth = 40;
} // namespace

AutoEQEditor::AutoEQEditor(AutoEQUIContext& contextToUse) : visualizer(contextToUse), context(contextToUse)
{
    addAndMakeVisible(visualizer);
    auto& tree = *context.valueTreeState;
    staticValue = tree.getRawParameterValue(staticParameter);

    PanelControls::attachKnob(makeUpKnob, *this, tree, "eq_makeup", "Make-Up", "dB",
                              "Set the amount of Make-Up gain to compensate Spectral Correction.");

    PanelControls::setUpModeButton(freezeButton, *this, BinaryData::freeze_svg, BinaryData::freeze_svgSize, 7.0f,
                                   "Freeze current Spectral Correction estimate and switch to static mode.");
    // No gesture: the equaliser's listener writes its estimate into the band
    // and make-up parameters inside gestures of its own.
    freezeButton.onClick = [&tree] { PanelControls::setStaticMode(tree, staticParameter, true); };

    PanelControls::setUpModeButton(automaticButton, *this, BinaryData::automatic_mode_svg,
                                   BinaryData::automatic_mode_svgSize, 9.0f,
                                   "Start automatic adaptation of Spectral Correction.");
    automaticButton.onClick = [&tree] { PanelControls::setStaticMode(tree, staticParameter, false); };

    addAndMakeVisible(automaticModeLabel);
    automaticModeLabel.setText("Automatic Mode", juce::dontSendNotification);
    automaticModeLabel.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    automaticModeLabel.setJustificationType(juce::Justification::centred);
    automaticModeLabel.setTooltip("EQ is being automatically estimated.");

    applyPresentation();
    startTimer(timerIntervalMs);
}

AutoEQEditor::~AutoEQEditor() = default;

void AutoEQEditor::applyPresentation()
{
    const bool isStatic = staticValue->load() > 0.5f;
    visualizer.gainCurve.staticMode = isStatic;
    visualizer.bandHandles.setVisible(isStatic);
    makeUpKnob.setVisible(isStatic);
    automaticModeLabel.setVisible(! isStatic);
    freezeButton.setVisible(! isStatic);
    automaticButton.setVisible(isStatic);
}

void AutoEQEditor::timerCallback()
{
    applyPresentation();
    visualizer.gainCurve.updateCurve();
    visualizer.bandHandles.refresh();
}

void AutoEQEditor::resized()
{
    PanelControls::layOutModePanel(*this, visualizer, automaticModeLabel, makeUpKnob, freezeButton, automaticButton,
                                   knobWidth, buttonWidth);
}
