#pragma once

#include "ui/editor/UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Base of the equaliser display's layers: the curve and the band handles share
// its axes. x runs over 8.6 octaves from minFrequency at the left edge; y over
// the context's display range (its top dB value at the top edge). The mappings
// do not clamp: a value outside the range lands outside the component. A gain
// that has no decibel value (0, negative or not finite) maps to the bottom
// edge, and a frequency that is not a positive finite number to the left edge.
class SpectralViewComponent : public juce::Component
{
public:
    static constexpr float octavesShown = 8.6f;

    explicit SpectralViewComponent(AutoEQUIContext& contextToUse);
    ~SpectralViewComponent() override = default;

    float frequencyAtX(float x) const noexcept;
    float xOfFrequency(float frequency) const noexcept;
    float yOfDecibels(float decibels) const noexcept;
    float yOfGain(float gainFactor) const noexcept;

protected:
    float minFrequency = 50.0f;
    AutoEQUIContext& context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectralViewComponent)
};
