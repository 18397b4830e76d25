#pragma once

#include "ui/editor/spectral_correction/EQVisualizerComponent.h"
#include "ui/editor/UIContext.h"
#include "ui/kit/QuarvelKnob.h"
#include "ui/kit/RescaleImageButton.h"

#include <atomic>

// Content of the Spectral Correction panel: the equaliser display and, below
// it, the controls of the present mode. In automatic mode ("eq_static" off)
// the caption "Automatic Mode" and the freeze button; in static mode the
// make-up knob, the button back to automatic mode and the band handles.
//
// An 80 ms timer keeps the presentation in step with "eq_static" (which a
// restore or the buttons may change), updates the curve and re-places the
// handles after band changes. The panel reads the module's context and writes
// only parameters (and the selected band, through the handles).
class AutoEQEditor : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerPeriodMs = 80;

    explicit AutoEQEditor(AutoEQUIContext& contextToUse);
    ~AutoEQEditor() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;

    std::atomic<float>* staticValue = nullptr;
    juce::Label automaticModeLabel;
    juce::RescaleImageButton freezeButton;
    juce::RescaleImageButton automaticButton;
    juce::QuarvelKnob makeUpKnob;
    EQVisualizerComponent visualizer;

private:
    AutoEQUIContext& context;

    void applyPresentation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutoEQEditor)
};
