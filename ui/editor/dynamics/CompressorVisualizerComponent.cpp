/*
 * Frames the curve plot by filling black beneath it and drawing the shared rounded outline over
 * it. The plot is kept inset one pixel on each side.
 */
#include "ui/editor/dynamics/CompressorVisualizerComponent.h"

#include "ui/editor/common/PanelControls.h"

CompressorVisualizerComponent::CompressorVisualizerComponent(CompressorUIContext& context) : plot(context)
{
    // paint fills every pixel, so nothing behind needs repainting.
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
    PanelControls::drawViewFrame(g, *this);
}

void CompressorVisualizerComponent::resized()
{
    plot.setBounds(1, 1, juce::jmax(0, getWidth() - 2), juce::jmax(0, getHeight() - 2));
}
