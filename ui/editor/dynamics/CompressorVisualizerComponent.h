#pragma once

#include "engine/dynamics/CompressorUIContext.h"
#include "ui/editor/dynamics/VisualCompressorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The framed compressor curve view: an opaque black frame with a rounded
// border drawn over the plot, which it insets by one pixel.
class CompressorVisualizerComponent : public juce::Component
{
public:
    explicit CompressorVisualizerComponent(CompressorUIContext& context);
    ~CompressorVisualizerComponent() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    VisualCompressorComponent plot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorVisualizerComponent)
};
