/*
 * Builds the Loudness Boost panel's content: the loudness view, a gain knob on the boost gain
 * parameter, and the mode caption and two buttons bound to the static switch. The constructor
 * reads that switch's raw value once and applies the presentation before starting the timer, so
 * the first paint already shows the right mode. Each tick then re-applies the presentation,
 * refreshes the gain caption and moves the loudness history one step.
 */
#include "ui/editor/loudness/LimiterEditor.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/common/PanelControls.h"

namespace
{
const char* const staticSwitchID = ParameterIDs::loudnessStatic;
} // namespace

LimiterEditor::LimiterEditor(LimiterUIContext& contextToUse) : visualizer(contextToUse), context(contextToUse)
{
    addAndMakeVisible(visualizer);
    auto& tree = *context.valueTreeState;
    staticValue = tree.getRawParameterValue(staticSwitchID);

    PanelControls::attachKnob(gainKnob, *this, tree, ParameterIDs::loudnessGain, "Gain", "dB",
                              "Set the amount of gain correction to achieve the target loudness.");

    PanelControls::setUpModeControls(*this, tree, staticSwitchID, { automaticModeLabel, freezeButton, automaticButton },
                                     { "Freeze current gain estimate and switch to static mode.",
                                       "Start automatic gain adaptation.",
                                       "Gain is being automatically estimated. (Recommended to switch to static "
                                       "mode when ideal gain has been found)" });

    applyPresentation();
    startTimer(timerPeriodMs);
}

void LimiterEditor::resized()
{
    PanelControls::layOutModePanel(*this, visualizer, automaticModeLabel, gainKnob, freezeButton, automaticButton);
}

void LimiterEditor::timerCallback()
{
    applyPresentation();
    visualizer.updateInfo();
    // The history takes one step per tick, so at 80 ms per tick its 100 dots span 100 × 80 ms = 8
    // seconds.
    visualizer.lufsView.update();
}

void LimiterEditor::applyPresentation()
{
    // The switch's value decides which of the three mode controls and the gain knob are shown;
    // showMode does the switching.
    PanelControls::showMode(ParameterIDs::isOn(staticValue->load()),
                            { automaticModeLabel, freezeButton, automaticButton }, { &gainKnob });
}
