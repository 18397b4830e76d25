/*
 * Draws the combined magnitude response of the equaliser bands over a logarithmic frequency axis,
 * with dB grid lines and frequency labels. resized builds the frequency grid and sizes one
 * magnitude array per band slot to match it. updateCurve, called from outside, re-evaluates each
 * band that readBand reports values for and rebuilds the paths when a band or the dB range
 * changed. rebuildPaths multiplies the bands' magnitudes, thins the points and produces a stroked
 * curve and a fill to the 0 dB line; paint only draws what was built.
 */
#include "ui/editor/spectral_correction/GainCurveComponent.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
// Space is reserved up front so that rebuilding the paths after each change does not grow their
// storage bit by bit.
constexpr int reservedPathCoordinates = 1500;
constexpr float curveCornerRadius = 8.0f;
constexpr float gridLineMargin = 25.0f;
constexpr float labelFontHeight = 10.0f;

const juce::Colour labelColour { 0x66ffffff };
const juce::Colour gridLineColour { 0xff555555 };
const juce::Colour curveColour { 0xff00ffff };
const juce::Colour disabledCurveColour { 0xff646464 };
const juce::Colour fillTopColour { 0xff000f0f };
const juce::Colour fillBottomColour { 0xff009696 };
const juce::Colour disabledFillTopColour { 0xff0a0a0a };
const juce::Colour disabledFillBottomColour { 0xff646464 };

// |H(e^jw)| of the biquad (b0, b1, b2, a1, a2 with a0 = 1) at the frequency.
double magnitudeAt(const BandCoefficients& c, double frequency, double sampleRate)
{
    // Here z is e^{−jω}, so b0 + b1·z + b2·z² is evaluated in nested form. Example: at 1 kHz and a
    // 48 kHz sample rate the angle is −2π/48 ≈ −0.131 rad.
    const auto z = std::polar(1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const auto numerator = c[0] + (c[1] + c[2] * z) * z;
    const auto denominator = 1.0 + (c[3] + c[4] * z) * z;
    return std::abs(numerator) / std::abs(denominator);
}

juce::String wholeNumber(float value)
{
    // Rounds to the nearest whole number before converting, with no decimal places requested.
    return juce::String(static_cast<double>(std::round(value)), 0);
}
} // namespace

GainCurveComponent::GainCurveComponent(AutoEQUIContext& contextToUse) : SpectralViewComponent(contextToUse)
{
    setOpaque(true);
}

void GainCurveComponent::resized()
{
    frequencyGrid.clear();
    const int width = getWidth();
    // A zero-width view leaves the grid empty, and the magnitude arrays are then sized to zero.
    if (width > 0)
    {
        // One point per pixel on the left third, two on the middle third,
        // four on the right third.
        float x = 0.0f;
        float step = 1.0f;
        // Example: a 300 px view gives about 300 × (1 + 2 + 4) / 3 ≈ 700 grid points.
        do
        {
            frequencyGrid.push_back(static_cast<double>(frequencyAtX(x)));
            if (x > static_cast<float>(width / 3))
                step = 0.5f;
            if (x > static_cast<float>(2 * width / 3))
                step = 0.25f;
            x += step;
        } while (x < static_cast<float>(width));
    }

    // Every band slot gets an array on the new grid; entries added by the resize start at 0 until
    // updateCurve evaluates the band.
    bandMagnitudes.resize(static_cast<size_t>(AutoEQUIContext::maxBands));
    for (auto& magnitudes : bandMagnitudes)
        magnitudes.resize(frequencyGrid.size(), 0.0);
    combinedMagnitude.resize(frequencyGrid.size(), 0.0);
    curvePath.preallocateSpace(reservedPathCoordinates);
    fillPath.preallocateSpace(reservedPathCoordinates);
    // The magnitudes held are those of the old grid.
    recomputeAllBands = true;
}

void GainCurveComponent::updateCurve()
{
    // exchange consumes the request even in static mode, but the curve is flattened only in
    // automatic mode.
    if (context.displayResetRequested.exchange(false) && ! staticMode)
        flattenForDisplayReset();

    for (size_t band = 0; band < bandMagnitudes.size(); ++band)
    {
        const int index = static_cast<int>(band);
        // A new view (or a reopened editor) has not seen the present bands:
        // ask for every band's newest values, changed or not.
        if (recomputeAllBands)
            context.bandCoefficientsChanged[band].store(true);
        PublishedBand values;
        // When readBand reports values, the band is re-evaluated on the grid; otherwise its
        // previous magnitudes are kept.
        if (context.readBand(index, values))
        {
            evaluateBand(band, values.coefficients);
            curveNeedsRebuild = true;
        }
    }

    // A change of the display range moves every y, so the paths are rebuilt even when no band
    // changed.
    if (shownMaxDb != context.displayMaxGain || shownMinDb != context.displayMinGain)
    {
        shownMaxDb = context.displayMaxGain;
        shownMinDb = context.displayMinGain;
        curveNeedsRebuild = true;
    }

    if (curveNeedsRebuild)
    {
        curveNeedsRebuild = false;
        rebuildPaths();
    }
    // Cleared only after the loop, so every band in this pass was asked for its values.
    recomputeAllBands = false;
}

void GainCurveComponent::evaluateBand(size_t band, const BandCoefficients& coefficients)
{
    const auto sampleRate = static_cast<double>(context.sampleRate.load());
    auto& magnitudes = bandMagnitudes[band];
    for (size_t k = 0; k < frequencyGrid.size(); ++k)
        magnitudes[k] = magnitudeAt(coefficients, frequencyGrid[k], sampleRate);
    ++bandEvaluations;
}

void GainCurveComponent::flattenForDisplayReset()
{
    // Truncated to a whole pixel like the gradient's top stop in paint. The fill path stays empty,
    // so only a flat 0 dB line shows until the next rebuild.
    const auto y0 = static_cast<float>(static_cast<int>(yOfDecibels(0.0f)));
    curvePath.clear();
    fillPath.clear();
    curvePath.startNewSubPath(0.0f, y0);
    curvePath.lineTo(static_cast<float>(getWidth()), y0);
    repaint();
}

float GainCurveComponent::thinningThreshold(float x) const noexcept
{
    // The threshold shrinks with the grid spacing: 0.05 px on the left third, 0.03 px in the
    // middle and 0.01 px on the right, where points are a quarter pixel apart.
    const int width = getWidth();
    if (x <= static_cast<float>(width / 3))
        return 0.05f;
    if (x <= static_cast<float>(2 * width / 3))
        return 0.03f;
    return 0.01f;
}

void GainCurveComponent::rebuildPaths()
{
    const size_t n = frequencyGrid.size();
    // The cascade's magnitude is the product of the bands' magnitudes, so the running product
    // starts at 1.
    std::fill(combinedMagnitude.begin(), combinedMagnitude.end(), 1.0);
    for (const auto& magnitudes : bandMagnitudes)
        for (size_t k = 0; k < n; ++k)
            combinedMagnitude[k] *= magnitudes[k];

    curvePath.clear();
    fillPath.clear();
    // lowestGain sets where paint stops the fill gradient; it starts at 1, i.e. 0 dB.
    lowestGain = 1.0f;
    // A view less than two pixels wide has no curve to draw.
    if (n < 2)
    {
        repaint();
        return;
    }

    const auto point = [this](size_t k) {
        return juce::Point<float>(xOfFrequency(static_cast<float>(frequencyGrid[k])),
                                  yOfGain(static_cast<float>(combinedMagnitude[k])));
    };
    const float y0 = yOfDecibels(0.0f);

    // The fill starts on the 0 dB line, so the area between the curve and 0 dB is filled whether
    // the curve is above or below it.
    fillPath.startNewSubPath(0.0f, y0);
    fillPath.lineTo(point(0));
    curvePath.startNewSubPath(point(0));

    // Keep only the points where the curve turns (a local extreme in y) or
    // bends: where the step from the previous point differs from the step
    // at the last kept point by more than the threshold.
    auto previous = point(0);
    juce::Point<float> referenceStep;
    // Only interior points are tested; the first and last points are always part of the path.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const auto current = point(i);
        const auto nextGain = static_cast<float>(combinedMagnitude[i + 1]);
        lowestGain = std::min(lowestGain, nextGain);
        const float nextY = yOfGain(nextGain);
        const auto step = previous - current;

        // A point turns only when it lies strictly above or strictly below both neighbours, so a
        // flat run never counts.
        const bool turns
            = (current.y > previous.y && current.y > nextY) || (current.y < previous.y && current.y < nextY);
        // referenceStep starts at (0, 0), so the first interior point with any movement is kept.
        // Example: if the step at the last kept point was (1, 0.20) and this step is (1, 0.23),
        // the 0.03 difference is under the left third's 0.05 and the point is dropped, but it is
        // over the right third's 0.01.
        if (turns || (step - referenceStep).getDistanceFromOrigin() > thinningThreshold(current.x))
        {
            curvePath.lineTo(current);
            fillPath.lineTo(current);
            referenceStep = step;
        }
        previous = current;
    }

    curvePath.lineTo(point(n - 1));
    fillPath.lineTo(point(n - 1));
    // The fill goes back down to the 0 dB line at the right edge, and closing it returns to the
    // start on the left.
    fillPath.lineTo(static_cast<float>(getWidth() - 1), y0);
    fillPath.closeSubPath();
    // Only the stroked curve gets rounded corners; the fill keeps its straight segments.
    curvePath = curvePath.createPathWithRoundedCorners(curveCornerRadius);
    repaint();
}

void GainCurveComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    const bool enabled = isEnabled();
    const int width = getWidth();

    const auto middle = static_cast<float>(width / 2);
    const auto topY = static_cast<float>(static_cast<int>(yOfDecibels(0.0f)));
    // The gradient's bottom colour lands at the deepest gain found during the rebuild.
    const auto bottomY = static_cast<float>(static_cast<int>(yOfGain(lowestGain)));
    g.setGradientFill(juce::ColourGradient(enabled ? fillTopColour : disabledFillTopColour, middle, topY,
                                           enabled ? fillBottomColour : disabledFillBottomColour, middle, bottomY,
                                           false));
    g.fillPath(fillPath);

    const float maxDb = context.displayMaxGain;
    const float minDb = context.displayMinGain;
    drawGainLine(g, 0.0f);
    // Grid lines run every 6 dB in both directions from 0 dB within the display range. Example: a
    // range of +12 to −18 gives lines at 12, 6, 0, −6, −12 and −18 dB, before the edge margin is
    // applied.
    for (float decibels = 6.0f; decibels <= maxDb; decibels += 6.0f)
        drawGainLine(g, decibels);
    for (float decibels = -6.0f; decibels >= minDb; decibels -= 6.0f)
        drawGainLine(g, decibels);

    g.setColour(labelColour);
    g.setFont(labelFontHeight);
    for (const float frequency : { 100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f })
        g.drawText(getFreqString(frequency), static_cast<int>(xOfFrequency(frequency) - 20.0f), 8, 40, 15,
                   juce::Justification::centredTop, true);

    g.setColour(enabled ? curveColour : disabledCurveColour);
    g.strokePath(curvePath, juce::PathStrokeType(3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void GainCurveComponent::drawGainLine(juce::Graphics& g, float decibels)
{
    const int y = static_cast<int>(yOfDecibels(decibels));
    // Lines closer than 25 px to either edge are skipped, which keeps them below the frequency
    // labels drawn from y 8 to 23.
    if (static_cast<float>(y) < gridLineMargin
        || static_cast<float>(y) > static_cast<float>(getHeight()) - gridLineMargin)
        return;

    g.setColour(gridLineColour);
    g.drawLine(0.0f, static_cast<float>(y), static_cast<float>(getWidth()), static_cast<float>(y));
    g.setColour(labelColour);
    g.setFont(labelFontHeight);
    // The dB label sits right-aligned in a 28 px box that ends just above its line.
    g.drawText(wholeNumber(decibels) + "dB", 0, y - 14, 28, 15, juce::Justification::bottomRight, true);
}

juce::String GainCurveComponent::getFreqString(float frequency)
{
    if (frequency < 1000.0f)
        return wholeNumber(frequency) + "Hz";
    // Rounds to the nearest 100 Hz and expresses the result in kHz; for example, 1540 becomes 15
    // hundreds, which is 1.5.
    return juce::String(static_cast<double>(std::round(frequency / 100.0f) / 10.0f), 0) + "kHz";
}
