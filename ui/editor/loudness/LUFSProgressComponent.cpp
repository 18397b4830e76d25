/*
 * Implements a loudness history view with a draggable target line. update() runs once per tick: it
 * clears the history on a display reset, then writes the newest short-term loudness, or
 * resetValue, into a ring buffer. paint() draws a grey band around the target, the dashed target
 * line with its value, and the history as dots from the newest at the right edge to older ones
 * toward the left. paint also records lineY, which mouseMove uses for hovering; a press on the
 * hovered line opens the drag gesture, dragging sets the target in whole LU, and release or exit
 * ends it.
 */
#include "ui/editor/loudness/LUFSProgressComponent.h"

#include "engine/ParameterIDs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Levels outside this range are drawn at the nearer edge, since loudnessToY clamps to it.
constexpr float scaleBottom = -36.0f;
constexpr float scaleTop = -3.0f;
// The grey band fades out this far above and below the target.
constexpr float bandHalfWidth = 5.0f;
// The drag moves the target in whole LU within these limits.
constexpr double dragMinimum = -25.0;
constexpr double dragMaximum = -13.0;
// The mouse is on the line when it is nearer than this many pixels.
constexpr int grabDistance = 5;
constexpr float dotSize = 6.0f;
// Dots in the bottom pixels (silence among them) are not drawn.
constexpr int hiddenBottom = 5;

struct Shades
{
    juce::Colour dark, light, line, hoveredLine, draggedLine, text, dotCentre, dotEdge;
};

const Shades enabledShades { juce::Colour(0xff0f0f0f), juce::Colour(0xff323232), juce::Colour(0xff787878),
                             juce::Colour(0xff00ffff), juce::Colour(0xffffffff), juce::Colour(0xffc8c8c8),
                             juce::Colour(0xff00ffff), juce::Colour(0x3300ffff) };
const Shades disabledShades { juce::Colour(0xff0b0b0b), juce::Colour(0xff262626), juce::Colour(0xff5c5c5c),
                              juce::Colour(0xff5c5c5c), juce::Colour(0xff5c5c5c), juce::Colour(0xff999999),
                              juce::Colour(0xff646464), juce::Colour(0xff0f0f0f) };

const char* const tooltip
    = "Drag the dashed line to change the target loudness in dB LUFS. (Important for automatic mode)";
} // namespace

// history holds 100 readings starting at -80, below scaleBottom, so they map to the bottom edge
// where paint skips them.
LUFSProgressComponent::LUFSProgressComponent(LimiterUIContext& contextToUse)
    : context(contextToUse),
      history(100, -80.0f),
      targetValue(context.valueTreeState->getRawParameterValue(ParameterIDs::loudnessLufs)),
      targetParameter(context.valueTreeState->getParameter(ParameterIDs::loudnessLufs))
{
}

// An editor closed in the middle of a drag still ends its gesture (with drag).
LUFSProgressComponent::~LUFSProgressComponent() = default;

int LUFSProgressComponent::loudnessToY(float lufs, int height)
{
    // With height 330, -20 LUFS gives n = 16/33 and y = (1 - 16/33) * 330 = 170; -36 lands on the
    // bottom edge and -3 on the top.
    const float n = (std::min(std::max(lufs, scaleBottom), scaleTop) - scaleBottom) / (scaleTop - scaleBottom);
    return static_cast<int>((1.0 - static_cast<double>(n)) * height);
}

void LUFSProgressComponent::update()
{
    // exchange reads and clears the flag in one step, so each reset is consumed once.
    if (context.displayResetRequested.exchange(false))
        std::fill(history.begin(), history.end(), resetValue);

    // A tick without a new measurement still stores resetValue, so the dots move left at a
    // constant rate.
    float value = resetValue;
    if (context.newLoudnessAvailable.exchange(false))
        value = context.outputShortTermLoudness.load();
    // A broken measurement shows as silence, never as a point off the scale.
    if (! std::isfinite(value))
        value = resetValue;

    // Advance then write: writeIndex names the newest entry, which paint draws at the right edge.
    writeIndex = (writeIndex + 1) % static_cast<int>(history.size());
    history[static_cast<size_t>(writeIndex)] = value;
    repaint();
}

void LUFSProgressComponent::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const float target = targetValue->load();
    const bool enabled = isEnabled();
    const auto& shades = enabled ? enabledShades : disabledShades;

    g.fillAll(juce::Colours::black);

    const int yTop = loudnessToY(target + bandHalfWidth, h);
    // Kept for mouseMove's hover test, so hovering follows the line's last painted position.
    lineY = loudnessToY(target, h);
    const int yBottom = loudnessToY(target - bandHalfWidth, h);
    // Two gradients meet at the line: light at the target, dark at bandHalfWidth above and below
    // it.
    g.setGradientFill(juce::ColourGradient::vertical(shades.dark, (float) yTop, shades.light, (float) lineY));
    g.fillRect(0, yTop, w, lineY - yTop);
    g.setGradientFill(juce::ColourGradient::vertical(shades.light, (float) lineY, shades.dark, (float) yBottom));
    g.fillRect(0, lineY, w, yBottom - lineY);

    auto lineColour = shades.line;
    if (drag.isOpen())
        lineColour = shades.draggedLine;
    else if (hovering)
        lineColour = shades.hoveredLine;
    g.setColour(lineColour);
    const float dashes[] = { 3.0f, 3.0f };
    // The thicker line marks hovering only while enabled.
    const float thickness = enabled && hovering ? 2.0f : 1.0f;
    g.drawDashedLine({ 0.0f, (float) lineY, (float) w, (float) lineY }, dashes, 2, thickness);

    g.setColour(shades.text);
    g.setFont(juce::Font(10.0f));
    g.drawText(juce::String(target) + "dB LUFS", juce::Rectangle<int>(w - 50, lineY - 15, 50, 15),
               juce::Justification::centred, true);

    // One radial gradient for all dots, from the view's centre out to its top edge, so a dot's
    // colour follows its position, not its age.
    g.setGradientFill(juce::ColourGradient(shades.dotCentre, (float) (w / 2), (float) (h / 2), shades.dotEdge,
                                           (float) (w / 2), 0.0f, true));
    const int size = static_cast<int>(history.size());
    for (int i = 0; i < numPoints; ++i)
    {
        // Walks back from the newest entry, wrapping by the buffer size once i exceeds writeIndex;
        // x moves left from the right edge by w / numPoints per step.
        int index = writeIndex - i;
        if (index < 0)
            index += size;
        const int y = loudnessToY(history[static_cast<size_t>(index)], h);
        // Readings that map into the bottom hiddenBottom pixels, which includes anything at or
        // below scaleBottom, are not drawn.
        if (y > h - hiddenBottom)
            continue;
        const float x = (float) w - ((float) i / (float) numPoints) * (float) w;
        // dot is one member path, cleared and reused for each ellipse.
        dot.clear();
        dot.addEllipse(x - dotSize / 2.0f, (float) y - dotSize / 2.0f, dotSize, dotSize);
        g.fillPath(dot);
    }
}

void LUFSProgressComponent::mouseMove(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // Near means within grabDistance pixels vertically; the horizontal position is ignored.
    hovering = std::abs(e.y - lineY) < grabDistance;
    repaint();
}

void LUFSProgressComponent::mouseExit(const juce::MouseEvent&)
{
    // The gesture is ended before the enabled check, so leaving the view closes a drag even while
    // disabled.
    drag.end();
    if (! isEnabled())
        return;
    hovering = false;
    repaint();
}

void LUFSProgressComponent::mouseDown(const juce::MouseEvent&)
{
    // Only a press on the hovered line opens a gesture, and never a second one while one is open.
    if (! isEnabled() || ! hovering || drag.isOpen())
        return;
    drag.begin();
    repaint();
}

void LUFSProgressComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled() || ! drag.isOpen())
        return;

    // Inverse of loudnessToY: y = 170 of 330 gives about -20. The int cast truncates toward zero,
    // which for these negative values rounds toward the top of the scale, and the result is
    // clamped to dragMinimum..dragMaximum.
    const float fromTop = (float) e.y / (float) getHeight();
    const auto lufs = static_cast<int>((1.0 - static_cast<double>(fromTop)) * (scaleTop - scaleBottom) + scaleBottom);
    const auto target = static_cast<float>(std::clamp(static_cast<double>(lufs), dragMinimum, dragMaximum));
    setPlainValueIfChanged(*targetParameter, target);
    repaint();
}

void LUFSProgressComponent::mouseUp(const juce::MouseEvent&)
{
    // Ends the gesture even when the view was disabled during the drag.
    drag.end();
    if (isEnabled())
        repaint();
}

juce::String LUFSProgressComponent::getTooltip()
{
    return tooltip;
}
