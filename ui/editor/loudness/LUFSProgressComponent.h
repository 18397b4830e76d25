#pragma once

#include "ui/editor/common/ChangeGesture.h"
#include "ui/editor/UIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

// The output's short-term loudness over the last 100 ticks as a row of dots,
// newest at the right, on a scale from -36 LUFS (bottom) to -3 LUFS (top),
// around a dashed line at the target loudness. Dragging the line sets the
// target, in whole LU between -25 and -13, inside one change gesture.
class LUFSProgressComponent : public juce::Component, public juce::TooltipClient
{
public:
    explicit LUFSProgressComponent(LimiterUIContext& contextToUse);
    ~LUFSProgressComponent() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    juce::String getTooltip() override;

    // One step of the history: takes the newest published loudness (or the
    // floor when none arrived since the last step) and repaints.
    void update();

    // y of a loudness value on a view of the given height.
    static int loudnessToY(float lufs, int height);

private:
    LimiterUIContext& context;
    std::vector<float> history;
    int writeIndex = 0;
    const int numPoints = 100;
    const float resetValue = -80.0f;
    std::atomic<float>* targetValue = nullptr;
    juce::RangedAudioParameter* targetParameter = nullptr;
    // Open while the line is dragged.
    ChangeGesture drag { targetParameter };
    bool hovering = false;
    int lineY = 0;
    // Reused for every dot, so painting allocates no path per dot.
    juce::Path dot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LUFSProgressComponent)
};
