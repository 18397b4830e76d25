#pragma once

#include "ui/editor/UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace NoiseReduction
{
// Base of the noise-reduction spectrum view: its frequency axis of seven
// octaves from minFrequency, the spacing of its outline points and the record
// that gives the spectra's sample rate, transform size and smoothing.
class SpectralViewComponent : public juce::Component
{
public:
    explicit SpectralViewComponent(NoiseReductionUIContext& contextToUse) : context(contextToUse) {}

    const float minFrequency = 50.0f;
    const int stepWidth = 5;

protected:
    NoiseReductionUIContext& context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectralViewComponent)
};
} // namespace NoiseReduction
