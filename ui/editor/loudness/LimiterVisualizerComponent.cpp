/*
 * Stacks the loudness history and a gain caption in one opaque black view, with the shared frame
 * painted over both children. The history fills the whole view and the caption sits over its
 * bottom strip. updateInfo, called on each tick of the panel's timer, shows the caption with the
 * current gain only while the static switch is off.
 */
#include "ui/editor/loudness/LimiterVisualizerComponent.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/common/PanelControls.h"

#include <algorithm>

LimiterVisualizerComponent::LimiterVisualizerComponent(LimiterUIContext& contextToUse)
    : lufsView(contextToUse),
      context(contextToUse)
{
    addAndMakeVisible(lufsView);
    addAndMakeVisible(gainLabel);
    gainLabel.setColour(juce::Label::textColourId, juce::Colour(0xff00dcdc));
    gainLabel.setFont(juce::Font(12.0f));
    gainLabel.setJustificationType(juce::Justification::centred);
    staticValue = context.valueTreeState->getRawParameterValue(ParameterIDs::loudnessStatic);
    setOpaque(true);
}

void LimiterVisualizerComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void LimiterVisualizerComponent::paintOverChildren(juce::Graphics& g)
{
    PanelControls::drawViewFrame(g, *this);
}

void LimiterVisualizerComponent::resized()
{
    lufsView.setBounds(getLocalBounds());
    // The caption is 20 px high, or as high as the view when the view is shorter, so its top never
    // goes above the view's top edge.
    const int labelHeight = std::min(20, getHeight());
    gainLabel.setBounds(0, getHeight() - labelHeight, getWidth(), labelHeight);
}

void LimiterVisualizerComponent::updateInfo()
{
    if (ParameterIDs::isOn(staticValue->load()))
    {
        gainLabel.setVisible(false);
        return;
    }
    gainLabel.setVisible(true);
    gainLabel.setText("Current Gain: " + juce::String(context.currentGainDb.load(), 1) + "dB",
                      juce::dontSendNotification);
}
