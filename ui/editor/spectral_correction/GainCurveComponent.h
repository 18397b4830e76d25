#pragma once

#include "ui/editor/spectral_correction/SpectralViewComponent.h"

#include <vector>

// The equaliser's combined magnitude response (the fixed low cut and the three
// bands) over the display axes, with a gradient fill between the 0 dB line and
// the curve, dB grid lines with labels and five frequency labels.
//
// It computes nothing by itself: resized builds the grid of frequencies the
// response is evaluated at, and updateCurve, run by the panel's timer, copies
// the bands whose coefficients changed (through the context's readBand; every
// band after the first layout or a later one), evaluates them on the grid and
// rebuilds the drawn paths. All of it runs on
// the message thread.
class GainCurveComponent : public SpectralViewComponent
{
public:
    explicit GainCurveComponent(AutoEQUIContext& contextToUse);
    ~GainCurveComponent() override = default;

    void paint(juce::Graphics&) override;
    void resized() override;

    // One step of the panel's timer: carries out a display reset, evaluates
    // the bands whose coefficients changed (every band on the first call) and
    // rebuilds the paths after a band or display-range change.
    void updateCurve();

    void drawGainLine(juce::Graphics&, float decibels);
    static juce::String getFreqString(float frequency);

    // Set by the panel: true while the module is in static mode, where a
    // display reset leaves the curve as drawn.
    bool staticMode = false;

    const std::vector<double>& getFrequencyGrid() const noexcept { return frequencyGrid; }
    const std::vector<double>& getCombinedMagnitude() const noexcept { return combinedMagnitude; }
    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    const juce::Path& getFillPath() const noexcept { return fillPath; }
    float getLowestGain() const noexcept { return lowestGain; }
    // How many band evaluations over the grid have run so far.
    int getBandEvaluationCount() const noexcept { return bandEvaluations; }

private:
    void evaluateBand(size_t band, const BandCoefficients& coefficients);
    void rebuildPaths();
    void flattenForDisplayReset();
    // The smallest change of step, in pixels, that keeps a point at x: finer
    // towards the right, where the grid is denser.
    float thinningThreshold(float x) const noexcept;

    std::vector<double> frequencyGrid;
    std::vector<std::vector<double>> bandMagnitudes;
    bool curveNeedsRebuild = true;
    std::vector<double> combinedMagnitude;
    juce::Path curvePath;
    juce::Path fillPath;
    float shownMaxDb = 0.0f;
    float shownMinDb = 0.0f;
    bool recomputeAllBands = true;
    float lowestGain = 1.0f;
    int bandEvaluations = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainCurveComponent)
};
