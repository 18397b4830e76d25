/*
 * Implements a round handle on the compressor plot that sets the threshold by dragging
 * horizontally. A press opens the host gesture and shows the handle as held. Each drag maps the
 * pointer's x within the plot to a level between the display minimum and 0, and the release closes
 * the gesture. Every change repaints the parent plot. The icon is built in a unit square once and
 * scaled into the handle on resize.
 */
#include "engine/ParameterIDs.h"
#include "ui/editor/dynamics/VisualCompressorComponent.h"

#include <cmath>

namespace
{
// A drag keeps this far from the plot's left and right edges.
constexpr int leftDragMargin = 15;
constexpr int rightDragMargin = 25;
} // namespace

using ThresholdControl = VisualCompressorComponent::ThresholdControl;

ThresholdControl::ThresholdControl(CompressorUIContext& context)
    : thresholdParameter(context.valueTreeState->getParameter(ParameterIDs::compressorThreshold)),
      minDb(context.displayMinLevel)
{
    // A line rising to a knee, then flat.
    iconPath.startNewSubPath(0.0f, 1.0f);
    iconPath.lineTo(0.5f, 0.0f);
    iconPath.lineTo(1.0f, 0.0f);
    // The corner radius is in unit coordinates, before any scaling.
    iconPath = iconPath.createPathWithRoundedCorners(0.2f);
}

ThresholdControl::~ThresholdControl() = default;

float ThresholdControl::thresholdForDrag(int x, int plotWidth, float minDb)
{
    // Worked example, with a plot width of 400 and a minDb of -60. An x of 5 is kept at 15, giving
    // a share of 0.0375 and -57.75, which truncates to -57. An x of 390 is kept at 375, giving
    // -3.75 and -3. Both ends of the range are therefore never reached.
    const int kept = x < leftDragMargin ? leftDragMargin : juce::jmin(x, plotWidth - rightDragMargin);
    const auto share = static_cast<float>(kept) / static_cast<float>(plotWidth);
    // Truncation moves a level toward 0, giving whole values.
    return static_cast<float>(std::trunc(static_cast<double>(minDb) * (1.0 - static_cast<double>(share))));
}

void ThresholdControl::repaintPlot()
{
    if (auto* plot = getParentComponent())
        plot->repaint();
}

void ThresholdControl::mouseExit(const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    // Only the look changes; the gesture stays open until release.
    dragging = false;
    repaintPlot();
}

void ThresholdControl::mouseDown(const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    dragging = true;
    gesture.begin();
    repaintPlot();
}

void ThresholdControl::mouseDrag(const juce::MouseEvent& e)
{
    // Edits only inside the gesture of the press.
    auto* plot = getParentComponent();
    // A drag with no open gesture, as after a press while disabled, is ignored. A zero width would
    // divide by zero in thresholdForDrag.
    if (! isEnabled() || ! gesture.isOpen() || plot == nullptr || plot->getWidth() <= 0)
        return;

    setPlainValueIfChanged(*thresholdParameter,
                           thresholdForDrag(e.getEventRelativeTo(plot).x, plot->getWidth(), minDb));
    repaintPlot();
}

void ThresholdControl::mouseUp(const juce::MouseEvent&)
{
    // The release ends the press's gesture even when the handle was disabled
    // meanwhile (module switched off, plug-in bypassed), so the host never
    // keeps an open gesture.
    dragging = false;
    gesture.end();
    repaintPlot();
}

void ThresholdControl::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    // The red held look shows only while the handle is enabled.
    const bool held = dragging && enabled;
    const auto ring = getLocalBounds().toFloat().reduced(2.0f);

    g.setColour(juce::Colours::black);
    g.fillEllipse(ring);
    g.setColour(! enabled ? juce::Colours::darkslategrey : held ? juce::Colours::red : juce::Colours::orange);
    g.drawEllipse(ring, 2.0f);
    g.setColour(! enabled ? juce::Colours::darkslategrey : held ? juce::Colours::red : juce::Colours::white);
    g.strokePath(iconPath, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ThresholdControl::resized()
{
    // The icon box is inset within the ring. For example, a 40 by 40 handle gives a box of 28 by
    // 27.
    const auto box
        = juce::Rectangle<int>(6, 7, juce::jmax(0, getWidth() - 12), juce::jmax(0, getHeight() - 13)).toFloat();
    // Scaling to an empty box would collapse the path beyond recovery, so the path is left as it
    // was.
    if (box.isEmpty() || iconPath.isEmpty())
        return;
    // The fit maps the path's current bounds onto the box, so repeated resizes do not compound the
    // scale.
    iconPath.applyTransform(iconPath.getTransformToScaleToFit(box, true, juce::Justification::centred));
}

juce::String ThresholdControl::getTooltip()
{
    return "Drag icon to change the threshold of the compressor.";
}
