/*
 * Builds the compressor panel's controls on one parameter tree and keeps their visibility in step
 * with the static switch. The constructor keeps the switch's raw value for polling and binds the
 * ratio knob and the mode buttons. It then shows the current mode and starts the timer. Each tick
 * re-reads the switch and updates the curve.
 */
#include "ui/editor/dynamics/CompressorEditor.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/common/PanelControls.h"

namespace
{
const char* const staticSwitchID = ParameterIDs::compressorStatic;
} // namespace

CompressorEditor::CompressorEditor(CompressorUIContext& context) : visualizer(context)
{
    auto& tree = *context.valueTreeState;
    // The pointer is owned by the tree, which must outlive this panel.
    staticValue = tree.getRawParameterValue(staticSwitchID);
    addAndMakeVisible(visualizer);

    // The ratio is a bare number.
    PanelControls::attachKnob(ratioKnob, *this, tree, ParameterIDs::compressorRatio, "Ratio", {},
                              "Set the compressor ratio for the Dynamics Control.");

    PanelControls::setUpModeControls(*this, tree, staticSwitchID, { automaticModeLabel, freezeButton, automaticButton },
                                     { "Freeze current Dynamics Control estimate and switch to static mode.",
                                       "Start automatic adaptation of Dynamics Control.",
                                       "Compression parameters are being automatically estimated." });

    // Until this call every control was added visible, so both modes' controls would show
    // together.
    showMode();
    startTimer(timerPeriodMs);
}

CompressorEditor::~CompressorEditor() = default;

void CompressorEditor::showMode()
{
    // The plot's threshold handle counts as a hand control and hides in automatic mode.
    PanelControls::showMode(ParameterIDs::isOn(staticValue->load()),
                            { automaticModeLabel, freezeButton, automaticButton },
                            { &visualizer.plot.thresholdControl, &ratioKnob });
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
