#pragma once

#include "ui/editor/common/ChangeGesture.h"
#include "ui/editor/spectral_correction/VisualBandControlsWrapper.h"

// One band handle of the layer: a 22-pixel circle with an icon of the band's
// filter type. Its drag writes the band's frequency and gain inside change
// gestures, which it always ends: at the release, when it is disabled during
// the drag, or when it is destroyed during one.
class VisualBandControlsWrapper::VisualBandControl : public juce::Component, public juce::TooltipClient
{
public:
    VisualBandControl(VisualBandControlsWrapper& layerToUse, AutoEQUIContext& contextToUse, int index);
    ~VisualBandControl() override;

    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;
    juce::String getTooltip() override { return tooltip; }

    // Draws the icon of the filter type (FilterBand's kinds); 0 keeps it.
    void setBandType(int type);
    struct ShownValues
    {
        float frequency = 0.0f; // Hz
        float gain = 0.0f;      // linear factor
    };
    // The band's values as the handle shows them.
    ShownValues getShownValues() const;

    int getBandIndex() const noexcept { return bandIndex; }
    bool isPressed() const noexcept { return isActive; }
    const juce::Path& getShape() const noexcept { return shape; }

private:
    VisualBandControlsWrapper& layer;
    juce::Path unitShape;
    juce::Path shape;
    int bandIndex;
    bool isActive = false;
    juce::RangedAudioParameter* frequencyParameter = nullptr;
    juce::RangedAudioParameter* gainParameter = nullptr;
    // On the frequency, then the gain, from the press to the release.
    ChangeGesture gesture { frequencyParameter, gainParameter };
    float pressMaxDb = 0.0f;
    float pressMinDb = 0.0f;
    AutoEQUIContext& context;
    int bandType = 0;
    juce::String tooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VisualBandControl)
};
