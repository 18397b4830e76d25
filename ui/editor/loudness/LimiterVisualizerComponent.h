#pragma once

#include "ui/editor/loudness/LUFSProgressComponent.h"
#include "ui/editor/UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// The loudness view of the Loudness Boost panel: the loudness history in a
// rounded frame and, in automatic mode, a line with the current boost gain.
class LimiterVisualizerComponent : public juce::Component
{
public:
    explicit LimiterVisualizerComponent(LimiterUIContext& contextToUse);
    ~LimiterVisualizerComponent() override = default;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    // Shows the current boost gain in automatic mode; hides it in static mode.
    void updateInfo();

    // The history, stepped by the panel's timer, and the gain line over it.
    LUFSProgressComponent lufsView;
    juce::Label gainLabel;

private:
    LimiterUIContext& context;
    std::atomic<float>* staticValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LimiterVisualizerComponent)
};
