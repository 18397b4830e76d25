#include "ui/editor/spectral_correction/AutoEQEditor.h"

#include "ui/editor/common/PanelControls.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
constexpr const char* staticParameter = "eq_static";

constexpr int displayStripHeight = 200;
constexpr int displayInset = 4;
constexpr int controlsGap = 2;
constexpr int controlsTopMargin = 25;
constexpr int knobSize = 60;
constexpr int labelWidth = 70;
constexpr int buttonSize = 40;
constexpr int buttonAreaWidth = 80;
constexpr int buttonLeftShift = 12;
constexpr int controlsBottomMargin = 10;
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
    const int width = getWidth();
    const int height = getHeight();

    const int stripHeight = std::min(height, displayStripHeight);
    visualizer.setBounds(displayInset, displayInset, std::max(0, width - 2 * displayInset),
                         std::max(0, stripHeight - 2 * displayInset));

    const int controlsY = stripHeight + std::min(height - stripHeight, controlsGap) + controlsTopMargin;
    const int controlsHeight = std::max(0, height - controlsY);

    makeUpKnob.setBounds(static_cast<int>((width - knobSize) / 2.0),
                         static_cast<int>(controlsY + (controlsHeight - knobSize) / 2.0), knobSize, knobSize);

    const int labelInset = (width - labelWidth) / 2;
    const int buttonRowHeight = std::max(0, controlsHeight - controlsBottomMargin);
    automaticModeLabel.setBounds(labelInset, controlsY, std::max(0, width - 2 * labelInset), buttonRowHeight);

    const int areaWidth = std::min(width, buttonAreaWidth);
    const int buttonX = static_cast<int>((width - areaWidth) + (areaWidth - buttonSize) / 2.0) - buttonLeftShift;
    const int buttonY = static_cast<int>(controlsY + (buttonRowHeight - buttonSize) / 2.0);
    freezeButton.setBounds(buttonX, buttonY, buttonSize, buttonSize);
    automaticButton.setBounds(buttonX, buttonY, buttonSize, buttonSize);
}
