#include "ui/editor/dynamics/CompressorVisualizerComponent.h"

#include "ui/kit/UIConstants.h"

CompressorVisualizerComponent::CompressorVisualizerComponent(CompressorUIContext& context) : plot(context)
{
    setOpaque(true);
    addAndMakeVisible(plot);
}

CompressorVisualizerComponent::~CompressorVisualizerComponent() = default;

void CompressorVisualizerComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void CompressorVisualizerComponent::paintOverChildren(juce::Graphics& g)
{
    g.setColour(isEnabled() ? config::defaultBorderColour : config::defaultBorderColour.darker(0.5f));
    g.drawRoundedRectangle(0.5f, 0.5f, static_cast<float>(juce::jmax(0, getWidth() - 1)),
                           static_cast<float>(juce::jmax(0, getHeight() - 1)), 3.0f, 2.0f);
}

void CompressorVisualizerComponent::resized()
{
    plot.setBounds(1, 1, juce::jmax(0, getWidth() - 2), juce::jmax(0, getHeight() - 2));
}
