/*
 * Stacks the gain curve and the band-handle layer, both covering the whole view, inside an opaque
 * black view. The handles are added second so they lie on top, and the shared frame is painted
 * over both.
 */
#include "ui/editor/spectral_correction/EQVisualizerComponent.h"

#include "ui/editor/common/PanelControls.h"

EQVisualizerComponent::EQVisualizerComponent(AutoEQUIContext& contextToUse)
    : context(contextToUse),
      gainCurve(contextToUse),
      bandHandles(contextToUse)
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

void EQVisualizerComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void EQVisualizerComponent::paintOverChildren(juce::Graphics& g)
{
    PanelControls::drawViewFrame(g, *this);
}
