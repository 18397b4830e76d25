#include "ui/editor/spectral_correction/EQVisualizerComponent.h"

#include "ui/kit/UIConstants.h"

EQVisualizerComponent::EQVisualizerComponent(AutoEQUIContext& contextToUse)
    : context(contextToUse), gainCurve(contextToUse), bandHandles(contextToUse)
{
    addAndMakeVisible(gainCurve);
    addAndMakeVisible(bandHandles);
    setOpaque(true);
}

void EQVisualizerComponent::resized()
{
    gainCurve.setBounds(getLocalBounds());
    bandHandles.setBounds(getLocalBounds());
}

void EQVisualizerComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

void EQVisualizerComponent::paintOverChildren(juce::Graphics& g)
{
    g.setColour(isEnabled() ? config::defaultBorderColour : config::defaultBorderColour.darker(0.5f));
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 3.0f, 2.0f);
}
