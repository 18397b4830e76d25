#pragma once

#include "engine/dynamics/CompressorUIContext.h"
#include "ui/editor/common/ChangeGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

// The compressor's transfer-curve plot: input level in dB to the right, output
// level upwards, over a dB grid with numbers and the two axis captions; a
// fading trail of dots at the measured input/output levels, which snap onto the
// curve when measured below it; and, in static mode, a round handle above the
// curve at the threshold that drags "compressor_threshold" in whole dB.
//
// The owner's timer calls update() on every tick; the plot reads the context's
// estimate, levels and flags and the live values of the compressor parameters.
// The curve shows the estimate in automatic mode and the hand-set values in
// static mode; the knee is always the parameter's.
class VisualCompressorComponent : public juce::Component
{
public:
    // Where levels land on a plot of a given size: input level v at x =
    // width * (1 - clamp(v) / minDb), output level v at y = height * clamp(v) /
    // minDb, clamp(v) keeping v between minDb and 0; truncated to whole pixels.
    struct LevelMapping
    {
        float clamp(float level) const noexcept;
        float x(float inputLevel) const noexcept;
        float y(float outputLevel) const noexcept;

        int width = 0;
        int height = 0;
        float minDb = -80.0f;
    };

    // The corners of the displayed curve before rounding: the bottom-left
    // corner, the start of the knee, up to five points through the knee (the
    // last at its end) and the point of the -1 dB input. No points when a value
    // gives a position that is not finite.
    struct CurveCorners
    {
        static constexpr int maxPoints = 8;
        std::array<juce::Point<float>, maxPoints> points {};
        int count = 0;
    };

    // Size and opacity of the trail dot of the given age (0 = newest) among
    // count dots.
    struct TrailDot
    {
        int diameter = 0;
        juce::uint8 alpha = 0;
    };

    // The round handle above the curve at the threshold. It writes the
    // threshold inside one change gesture from press to release; a gesture it
    // began is always ended, also when the handle was disabled meanwhile or is
    // destroyed while held.
    class ThresholdControl : public juce::Component, public juce::TooltipClient
    {
    public:
        static constexpr int size = 22;

        explicit ThresholdControl(CompressorUIContext& context);
        ~ThresholdControl() override;

        void mouseExit(const juce::MouseEvent&) override;
        void mouseDown(const juce::MouseEvent&) override;
        void mouseDrag(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent&) override;
        void paint(juce::Graphics&) override;
        void resized() override;
        juce::String getTooltip() override;

        // The whole-dB threshold that a drag to x on a plot of width plotWidth
        // sets: x is kept 15 pixels from the left and 25 from the right edge.
        static float thresholdForDrag(int x, int plotWidth, float minDb);

    private:
        void repaintPlot();

        bool dragging = false;
        juce::Path iconPath;
        juce::RangedAudioParameter* thresholdParameter = nullptr;
        ChangeGesture gesture { thresholdParameter };
        const float minDb;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThresholdControl)
    };

    static constexpr int trailLength = 64;

    explicit VisualCompressorComponent(CompressorUIContext& context);
    ~VisualCompressorComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // One tick: consumes the display reset and the curve change, rebuilds the
    // curve when flagged, adds the newest level dot, places the handle and
    // repaints.
    void update();

    // One line of the grid at the level v: a horizontal and a vertical line
    // with their numbers; nothing within 15 pixels of the top or bottom edge.
    void drawGainLine(juce::Graphics&, float level);

    LevelMapping mapping() const noexcept;
    static CurveCorners curveCorners(const LevelMapping&, float threshold, float ratio, float knee);
    static TrailDot trailDot(int age, int count) noexcept;

    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    // The trail dot of the given age (0 to trailLength - 1, 0 = newest); none
    // for a tick whose levels were not finite, before the trail has filled, or
    // from before the last change of size.
    std::optional<juce::Point<float>> getTrailDot(int age) const noexcept;

    ThresholdControl thresholdControl;

private:
    bool isStaticMode() const noexcept;
    float curveThreshold() const noexcept;
    float curveRatio() const noexcept;
    float curveOutput(float inputLevel) const noexcept;
    void setCurve(const CurveCorners&);
    void addLevelDot();
    std::optional<juce::Point<float>> nearestCurvePoint(juce::Point<float>) const;
    void placeThresholdControl();
    void drawCaptions(juce::Graphics&);
    void drawTrail(juce::Graphics&);

    CompressorUIContext& context;
    const std::atomic<float>* thresholdValue;
    const std::atomic<float>* ratioValue;
    const std::atomic<float>* kneeValue;
    const std::atomic<float>* staticValue;
    juce::Path curvePath;
    // Ring of the last dot positions; an empty entry draws no dot.
    std::vector<std::optional<juce::Point<float>>> history;
    int writeIndex = 0;
    bool curveDirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VisualCompressorComponent)
};
