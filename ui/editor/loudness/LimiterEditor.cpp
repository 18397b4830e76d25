#include "ui/editor/loudness/LimiterEditor.h"

#include "ui/editor/common/PanelControls.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

#include <algorithm>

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
    const int w = getWidth();
    const int h = getHeight();

    const int top = std::min(h, 200);
    visualizer.setBounds(4, 4, std::max(w - 8, 0), std::max(top - 8, 0));

    // Below the view: a 2-pixel gap and a 25-pixel strip for the knob's caption.
    const int y0 = top + 2 + 25;
    const int h2 = std::max(h - top - 2 - 25, 0);
    const int h3 = std::max(h2 - 10, 0);

    const int x = (w - 70) / 2;
    automaticModeLabel.setBounds(x, y0, std::max(w - 2 * x, 0), h3);

    gainKnob.setBounds(static_cast<int>((w - 70) / 2.0), static_cast<int>(y0 + (h2 - 60) / 2.0), 70, 60);

    const int m = std::min(w, 80);
    const auto buttons = juce::Rectangle<int>(static_cast<int>(w - m + (m - 50) / 2.0) - 12,
                                              static_cast<int>(y0 + (h3 - 40) / 2.0), 50, 40);
    freezeButton.setBounds(buttons);
    automaticButton.setBounds(buttons);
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
