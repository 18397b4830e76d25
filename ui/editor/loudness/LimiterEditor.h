#pragma once

#include "ui/editor/loudness/LimiterVisualizerComponent.h"
#include "ui/editor/UIContext.h"
#include "ui/kit/QuarvelKnob.h"
#include "ui/kit/RescaleImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Content of the Loudness Boost panel: the loudness view on top and below it
// either the gain knob with the button back to automatic mode (static mode) or
// the caption "Automatic Mode" with the freeze button. Every 80 ms it follows
// loudness_static and steps the loudness view.
class LimiterEditor : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerPeriodMs = 80;

    explicit LimiterEditor(LimiterUIContext& contextToUse);
    ~LimiterEditor() override = default;

    // Paints nothing: the editor's background shows through.
    void resized() override;

    juce::QuarvelKnob gainKnob;
    juce::Label automaticModeLabel;
    juce::RescaleImageButton freezeButton;
    juce::RescaleImageButton automaticButton;
    LimiterVisualizerComponent visualizer;

private:
    void timerCallback() override;
    void applyPresentation();

    LimiterUIContext& context;
    std::atomic<float>* staticValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LimiterEditor)
};
