#pragma once

#include "engine/dynamics/CompressorUIContext.h"
#include "ui/editor/dynamics/CompressorVisualizerComponent.h"
#include "ui/kit/QuarvelKnob.h"
#include "ui/kit/RescaleImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// The Dynamics Control panel's content: the compressor curve view across the
// top and below it, in static mode, the ratio knob with the button back to
// automatic mode (the curve view then shows its threshold handle), or, in
// automatic mode, the caption "Automatic Mode" with the button that freezes the
// estimate. The mode follows "compressor_static", polled every 60 ms whoever
// changed it; the same timer drives the curve view.
class CompressorEditor : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerPeriodMs = 60;

    explicit CompressorEditor(CompressorUIContext& context);
    ~CompressorEditor() override;

    void resized() override;

    juce::QuarvelKnob ratioKnob;
    juce::Label automaticModeLabel;
    juce::RescaleImageButton freezeButton;
    juce::RescaleImageButton automaticButton;
    CompressorVisualizerComponent visualizer;

private:
    void timerCallback() override;
    void showMode();

    const std::atomic<float>* staticValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorEditor)
};
