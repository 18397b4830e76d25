#pragma once

#include "ui/kit/QuarvelKnob.h"
#include "ui/kit/RescaleImageButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Set-up shared by the module panels: the hand-set knob, the freeze and
// automatic-mode buttons, the writes of a module's static switch, and the
// frame around a panel's view.
namespace PanelControls
{
// Captions the knob above it, binds it to the parameter (the knob owns the
// attachment) and adds it to the parent; the ID and the tooltip go on the knob.
void attachKnob(juce::QuarvelKnob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& tree,
                const juce::String& parameterID, const juce::String& caption, const juce::String& suffix,
                const juce::String& tooltip);

// Gives the button the icon in light grey, cyan while the mouse is over it and
// white while pressed, with its padding and tooltip, and adds it to the parent.
void setUpModeButton(juce::RescaleImageButton& button, juce::Component& parent, const void* svgData,
                     size_t svgSize, float padding, const juce::String& tooltip);

// The freeze and automatic-mode buttons' write: the switch set to on or off
// with a host notification, outside any change gesture.
void setStaticMode(juce::AudioProcessorValueTreeState& tree, const juce::String& switchID, bool on);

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
