#pragma once

#include "ui/kit/QuarvelKnob.h"
#include "ui/kit/RescaleImageButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

// Set-up shared by the module panels: the hand-set knob, the controls of the
// automatic and static modes, the frame around a panel's view and the layout.
namespace PanelControls
{
// Captions the knob above it, binds it to the parameter (the knob owns the
// attachment) and adds it to the parent; the ID and the tooltip go on the knob.
void attachKnob(juce::QuarvelKnob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& tree,
                const juce::String& parameterID, const juce::String& caption, const juce::String& suffix,
                const juce::String& tooltip);

// The controls of a panel's automatic and static modes.
struct ModeControls
{
    juce::Label& automaticModeLabel;
    juce::RescaleImageButton& freezeButton;
    juce::RescaleImageButton& automaticButton;
};

// Help texts of the mode controls.
struct ModeTooltips
{
    juce::String freeze, automatic, automaticMode;
};

// Adds the freeze button, the automatic button and the caption "Automatic
// Mode" to the panel, in that order. The buttons show their icons in light
// grey, cyan while the mouse is over them and white while pressed; a click
// sets the module's static switch on (freeze) or off (automatic) with a host
// notification and outside any change gesture: the module's own listener
// copies its estimate into the hand-set parameters when static mode begins.
void setUpModeControls(juce::Component& panel, juce::AudioProcessorValueTreeState& tree, const juce::String& switchID,
                       const ModeControls& controls, const ModeTooltips& tooltips);

// Shows the controls of the mode: in static mode the hand controls and the
// automatic button, in automatic mode the caption and the freeze button.
void showMode(bool isStatic, const ModeControls& controls, std::initializer_list<juce::Component*> handControls);

// The rounded outline around a panel's view, in the border colour, dimmed
// while the view is disabled.
void drawViewFrame(juce::Graphics& g, const juce::Component& view);

// Lays out a panel with its view across the top and its controls below it:
// the "Automatic Mode" caption, a knob 60 high with a strip for its caption
// above it, and the two mode buttons 40 high in one place to the right. Sizes
// never below 0; the knob and the buttons keep their size in a small panel.
void layOutModePanel(const juce::Component& panel, juce::Component& view, juce::Component& automaticModeLabel,
                     juce::Component& knob, juce::Component& freezeButton, juce::Component& automaticButton,
                     int knobWidth = 70, int buttonWidth = 50);
} // namespace PanelControls
