#pragma once

#include "ui/editor/noise_reduction/SpectrumVisualizer.h"
#include "ui/editor/UIContext.h"
#include "ui/kit/QuarvelKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The Noise Reduction panel's content: the live spectra before and after the
// stage above the "Reduction" knob on "noise_reduction".
class NoiseReductionEditor : public juce::Component
{
public:
    explicit NoiseReductionEditor(NoiseReductionUIContext& context);
    ~NoiseReductionEditor() override;

    void resized() override;

    juce::QuarvelKnob reductionKnob;
    NoiseReduction::SpectrumVisualizer visualizer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoiseReductionEditor)
};
