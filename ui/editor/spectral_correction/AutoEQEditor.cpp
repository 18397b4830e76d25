/*
 * Builds the Spectral Correction panel's content: the equaliser display, a make-up knob, and the
 * mode caption and two buttons bound to the static switch, whose raw value is read once in the
 * constructor. applyPresentation copies the switch into the curve's staticMode and lets showMode
 * choose between the automatic-mode controls and the band handles with the knob. It runs once
 * before the timer starts and again on each tick, ahead of the curve update and the handle
 * refresh.
 */
#include "ui/editor/spectral_correction/AutoEQEditor.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/common/PanelControls.h"

namespace
{
constexpr const char* staticParameter = ParameterIDs::eqStatic;

constexpr int knobWidth = 60;
constexpr int buttonWidth = 40;
} // namespace

AutoEQEditor::AutoEQEditor(AutoEQUIContext& contextToUse) : visualizer(contextToUse), context(contextToUse)
{
    addAndMakeVisible(visualizer);
    auto& tree = *context.valueTreeState;
    staticValue = tree.getRawParameterValue(staticParameter);

    PanelControls::attachKnob(makeUpKnob, *this, tree, ParameterIDs::eqMakeup, "Make-Up", "dB",
                              "Set the amount of Make-Up gain to compensate Spectral Correction.");

    PanelControls::setUpModeControls(
        *this, tree, staticParameter, { automaticModeLabel, freezeButton, automaticButton },
        { "Freeze current Spectral Correction estimate and switch to static mode.",
          "Start automatic adaptation of Spectral Correction.", "EQ is being automatically estimated." });

    applyPresentation();
    startTimer(timerPeriodMs);
}

AutoEQEditor::~AutoEQEditor() = default;

void AutoEQEditor::applyPresentation()
{
    const bool isStatic = ParameterIDs::isOn(staticValue->load());
    // updateCurve reads staticMode to decide whether a display reset flattens the curve, which is
    // why this flag is set before updateCurve runs in each tick.
    visualizer.gainCurve.staticMode = isStatic;
    PanelControls::showMode(isStatic, { automaticModeLabel, freezeButton, automaticButton },
                            { &visualizer.bandHandles, &makeUpKnob });
}

void AutoEQEditor::timerCallback()
{
    applyPresentation();
    visualizer.gainCurve.updateCurve();
    visualizer.bandHandles.refresh();
}

void AutoEQEditor::resized()
{
    // Uses the same shared layout routine as the loudness panel, here with an explicit 60 px knob
    // width and 40 px button width.
    PanelControls::layOutModePanel(*this, visualizer, automaticModeLabel, makeUpKnob, freezeButton, automaticButton,
                                   knobWidth, buttonWidth);
}
