#pragma once

#include "ui/editor/spectral_correction/GainCurveComponent.h"
#include "ui/editor/spectral_correction/VisualBandControlsWrapper.h"

// The equaliser display of the Spectral Correction panel: the curve view with
// the layer of band handles over it, in a frame with rounded corners.
class EQVisualizerComponent : public juce::Component
{
public:
    explicit EQVisualizerComponent(AutoEQUIContext& contextToUse);
    ~EQVisualizerComponent() override = default;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    AutoEQUIContext& context;
    GainCurveComponent gainCurve;
    VisualBandControlsWrapper bandHandles;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQVisualizerComponent)
};
