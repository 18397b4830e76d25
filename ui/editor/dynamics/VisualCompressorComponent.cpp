/*
 * Builds and draws the compressor's transfer-curve plot. update(), called once per tick, consumes
 * the context's reset and change flags, rebuilds curvePath from curveCorners through setCurve when
 * needed, appends one level dot to the history ring and places the threshold handle. paint() then
 * draws the grid, captions, curve and trail from that stored state. LevelMapping turns dB into
 * whole pixels, and both the curve and the dots are kept in pixels, so resized() invalidates them.
 * The curve's threshold and ratio come from the parameters in static mode and from the context's
 * estimates otherwise.
 */
#include "ui/editor/dynamics/VisualCompressorComponent.h"

#include "engine/dynamics/GainComputer.h"
#include "engine/ParameterIDs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// The curve is drawn up to this input level.
constexpr float curveEndDb = -1.0f;
// Radius given to createPathWithRoundedCorners when the corner polyline becomes curvePath.
constexpr float cornerRadius = 5.0f;
// At most this many points through the knee.
constexpr int maxKneePoints = 5;
// Grid lines closer than this to the top or bottom edge are left out.
constexpr int gridEdgeMargin = 15;
// The handle's centre sits this far above the curve.
constexpr int handleLift = 20;

// Each pair holds the colour used while the component is enabled and the one used while it is
// disabled.
const juce::Colour captionColour { 0xff787878 }, disabledCaptionColour { 0xff505050 };
const juce::Colour gridColour { 0xff3c3c3c }, disabledGridColour { 0xff282828 };
const juce::Colour curveColour { 0xffc8c8c8 }, disabledCurveColour { 0xff8c8c8c };
const juce::Colour dotColour { 0xff00ffff }, disabledDotColour { 0xff006464 };

// True only when both coordinates are finite; curveCorners uses it to reject the whole curve if
// any corner is not.
bool isFinite(juce::Point<float> p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

juce::Font plainFont(float height)
{
    return { juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain };
}

// The text laid out on one line from the origin (baseline at y = 0) as a path.
juce::Path textPath(const juce::String& text, float fontHeight)
{
    juce::GlyphArrangement glyphs;
    // The baseline sits at the origin, so callers place the text entirely through the transform
    // they fill the path with.
    glyphs.addLineOfText(plainFont(fontHeight), text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}
} // namespace

float VisualCompressorComponent::LevelMapping::clamp(float level) const noexcept
{
    // Keeps a level within [minDb, 0]; with minDb = -80, clamp(5) = 0 and clamp(-100) = -80, so
    // levels beyond the scale land on the plot edge.
    return juce::jmin(juce::jmax(level, minDb), 0.0f);
}

float VisualCompressorComponent::LevelMapping::x(float inputLevel) const noexcept
{
    // With width 400 and minDb -80, -20 dB gives 400 * (1 - 0.25) = 300; 0 dB reaches the right
    // edge and minDb the left.
    return std::trunc(static_cast<float>(width) * (1.0f - clamp(inputLevel) / minDb));
}

float VisualCompressorComponent::LevelMapping::y(float outputLevel) const noexcept
{
    // Output 0 dB lands at the top (y = 0) and minDb at the bottom; with height 300 and minDb -80,
    // -20 dB gives 300 * 0.25 = 75.
    return std::trunc(static_cast<float>(height) * clamp(outputLevel) / minDb);
}

// Keeps the raw atomic parameter values so each tick reads them without a lookup; history starts
// as trailLength empty entries, so no dots are drawn at first.
VisualCompressorComponent::VisualCompressorComponent(CompressorUIContext& contextToUse)
    : thresholdControl(contextToUse),
      context(contextToUse),
      thresholdValue(contextToUse.valueTreeState->getRawParameterValue(ParameterIDs::compressorThreshold)),
      ratioValue(contextToUse.valueTreeState->getRawParameterValue(ParameterIDs::compressorRatio)),
      kneeValue(contextToUse.valueTreeState->getRawParameterValue(ParameterIDs::compressorKnee)),
      staticValue(contextToUse.valueTreeState->getRawParameterValue(ParameterIDs::compressorStatic)),
      history(trailLength)
{
    // Room for the rounded curve, so that rebuilding it rarely allocates.
    curvePath.preallocateSpace(96);
    // Added as a child without being made visible.
    addChildComponent(thresholdControl);
}

VisualCompressorComponent::~VisualCompressorComponent() = default;

VisualCompressorComponent::LevelMapping VisualCompressorComponent::mapping() const noexcept
{
    // Built from the current size on every call, so positions follow resizes; the bottom of the
    // scale is the context's displayMinLevel.
    return { getWidth(), getHeight(), context.displayMinLevel };
}

bool VisualCompressorComponent::isStaticMode() const noexcept
{
    // Read on every call, so switching mode takes effect on the next tick.
    return ParameterIDs::isOn(staticValue->load());
}

float VisualCompressorComponent::curveThreshold() const noexcept
{
    // Hand-set threshold in static mode, the context's estimate otherwise; curveRatio chooses the
    // same way.
    return isStaticMode() ? thresholdValue->load() : context.estimatedThreshold.load();
}

float VisualCompressorComponent::curveRatio() const noexcept
{
    return isStaticMode() ? ratioValue->load() : context.estimatedRatio.load();
}

float VisualCompressorComponent::curveOutput(float inputLevel) const noexcept
{
    // Uses the same threshold and ratio selection as the drawn curve, so the handle sits over the
    // curve that is shown.
    return GainComputer::staticCurve(inputLevel, curveThreshold(), kneeValue->load(), curveRatio());
}

// Works in plot pixels; any non-finite argument gives an empty result. Example with threshold -20
// and knee 6: kneeStart is -23, n = min(3, 5) = 3, step 2, knee points at -21, -19 and -17, then
// the -1 dB point; with the bottom-left corner that is 6 points. At most 1 + 1 + 5 + 1 = 8 points
// are written, matching maxPoints.
VisualCompressorComponent::CurveCorners VisualCompressorComponent::curveCorners(const LevelMapping& mapping,
                                                                                float threshold, float ratio,
                                                                                float knee)
{
    CurveCorners corners;
    if (! (std::isfinite(threshold) && std::isfinite(ratio) && std::isfinite(knee)))
        return corners;

    const auto add = [&](float inputLevel, float outputLevel) {
        corners.points[static_cast<size_t>(corners.count++)] = { mapping.x(inputLevel), mapping.y(outputLevel) };
    };
    const auto curve = [&](float x) { return GainComputer::staticCurve(x, threshold, knee, ratio); };

    // The first corner is the plot's bottom-left pixel itself, not a mapped level.
    corners.points[0] = { 0.0f, static_cast<float>(mapping.height) };
    corners.count = 1;
    const float kneeStart = threshold - knee / 2.0f;
    // Plotted with output equal to input; the curve is not evaluated at the knee start.
    add(kneeStart, kneeStart);
    // A knee of 0.1 dB or less adds no intermediate points, leaving a sharp corner that only the
    // rounding softens.
    if (knee > 0.1f)
    {
        // About one point per 2 dB of knee, capped at maxKneePoints; truncation gives n = 0 for a
        // knee under 2 dB (e.g. 1.5 / 2 = 0.75), and step is guarded for that case.
        const int n = static_cast<int>(juce::jmin(knee / 2.0f, static_cast<float>(maxKneePoints)));
        const float step = n > 0 ? knee / static_cast<float>(n) : 0.0f;
        for (int i = 1; i <= n; ++i)
        {
            // The last point, i = n, lands at kneeStart + knee, the end of the knee.
            const float x = kneeStart + static_cast<float>(i) * step;
            add(x, curve(x));
        }
    }
    // The curve stops at curveEndDb input, not at 0 dB.
    add(curveEndDb, curve(curveEndDb));

    // A single non-finite corner discards the whole curve, so setCurve then draws nothing.
    for (int i = 0; i < corners.count; ++i)
        if (! isFinite(corners.points[static_cast<size_t>(i)]))
            return {};
    return corners;
}

VisualCompressorComponent::TrailDot VisualCompressorComponent::trailDot(int age, int count) noexcept
{
    const auto n = static_cast<float>(count);
    const auto i = static_cast<float>(age);
    // With count 64: age 0 gets full alpha and diameter 6; age 1 gets alpha 0.5 * 64 / 64 = 0.5
    // and diameter int(6 - 3/64) = 5; age 63 gets alpha 0.5 * 2 / 64, about 4 of 255, and diameter
    // int(6 - 189/64) = 3.
    const float alpha = age == 0 ? 1.0f : 0.5f * (n - i + 1.0f) / n;
    return { static_cast<int>(6.0f - 3.0f * i / n), static_cast<juce::uint8>(juce::roundToInt(255.0f * alpha)) };
}

std::optional<juce::Point<float>> VisualCompressorComponent::getTrailDot(int age) const noexcept
{
    // writeIndex holds the newest entry; adding trailLength before the modulo keeps the index
    // non-negative, e.g. writeIndex 2 and age 5 give (2 - 5 + 64) % 64 = 61.
    return history[static_cast<size_t>((writeIndex - age + trailLength) % trailLength)];
}

// The corners are joined by straight lines and then rounded; an empty CurveCorners leaves the path
// empty, which draws no curve and makes nearestCurvePoint return none.
void VisualCompressorComponent::setCurve(const CurveCorners& corners)
{
    curvePath.clear();
    if (corners.count == 0)
        return;
    curvePath.startNewSubPath(corners.points[0]);
    for (int i = 1; i < corners.count; ++i)
        curvePath.lineTo(corners.points[static_cast<size_t>(i)]);
    // Rounding returns a new path, which replaces the straight-line one.
    curvePath = curvePath.createPathWithRoundedCorners(cornerRadius);
}

void VisualCompressorComponent::update()
{
    const auto levels = mapping();

    // A display reset in automatic mode shows a straight line from the
    // bottom-left corner to the curve's end until the curve is rebuilt.
    if (context.displayResetRequested.exchange(false) && ! isStaticMode())
    {
        // The full corner set is computed only to take its first and last points.
        auto segment = curveCorners(levels, curveThreshold(), curveRatio(), kneeValue->load());
        if (segment.count > 0)
        {
            // Keeps the bottom-left corner in slot 0 and moves the curve's last corner into slot
            // 1, giving a two-point line.
            segment.points[1] = segment.points[static_cast<size_t>(segment.count - 1)];
            segment.count = 2;
        }
        setCurve(segment);
    }

    // Both flags are consumed, whichever was raised.
    const bool changed = context.curveChanged.exchange(false);
    // A reset with no change and no pending resize keeps the straight line until a later change or
    // resize rebuilds the curve; when both are flagged, the full curve replaces the line on the
    // same tick.
    if (std::exchange(curveDirty, false) || changed)
        setCurve(curveCorners(levels, curveThreshold(), curveRatio(), kneeValue->load()));

    // The new dot is snapped against the curve as rebuilt above, so this has to come after the
    // rebuild.
    addLevelDot();
    placeThresholdControl();
    repaint();
}

// Flattens the rounded path into segments and projects p onto each; u is the projection's position
// along the segment, and outside [0, 1] the nearer endpoint is used instead. Example: a = (0, 0),
// b = (10, 0), p = (4, 3) gives u = 0.4, candidate (4, 0), distance 3. An empty path yields none.
std::optional<juce::Point<float>> VisualCompressorComponent::nearestCurvePoint(juce::Point<float> p) const
{
    std::optional<juce::Point<float>> nearest;
    float nearestDistance = std::numeric_limits<float>::max();

    for (juce::PathFlatteningIterator segment(curvePath); segment.next();)
    {
        const juce::Point<float> a(segment.x1, segment.y1), b(segment.x2, segment.y2);
        const auto d = b - a;
        const double lengthSquared = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y;
        // A zero-length segment gets u = -1, so it falls to the endpoint comparison.
        const double u
            = lengthSquared > 0.0
                  ? (static_cast<double>(p.x - a.x) * d.x + static_cast<double>(p.y - a.y) * d.y) / lengthSquared
                  : -1.0;

        juce::Point<float> candidate;
        if (u >= 0.0 && u <= 1.0)
            candidate = { static_cast<float>(a.x + u * d.x), static_cast<float>(a.y + u * d.y) };
        else
            candidate = p.getDistanceFrom(a) < p.getDistanceFrom(b) ? a : b;

        const float distance = p.getDistanceFrom(candidate);
        if (distance < nearestDistance)
        {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void VisualCompressorComponent::addLevelDot()
{
    // Adds one ring entry every tick, empty when either level is not finite, so the trail keeps
    // moving even without measurements.
    const float input = context.inputLevelDb.load();
    const float output = context.outputLevelDb.load();

    std::optional<juce::Point<float>> dot;
    if (std::isfinite(input) && std::isfinite(output))
    {
        const auto levels = mapping();
        juce::Point<float> p(levels.x(input), levels.y(output));
        // A level below the curve is shown on it; one above stays where measured.
        if (const auto nearest = nearestCurvePoint(p); nearest && p.y > nearest->y)
            p = { std::trunc(nearest->x), std::trunc(nearest->y) };
        dot = p;
    }

    // Advancing before writing keeps writeIndex on the newest entry, which getTrailDot reads as
    // age 0.
    writeIndex = (writeIndex + 1) % trailLength;
    history[static_cast<size_t>(writeIndex)] = dot;
}

void VisualCompressorComponent::placeThresholdControl()
{
    // Always uses the threshold parameter, also in automatic mode; if the threshold or its output
    // is not finite, the handle keeps its previous bounds.
    const float threshold = thresholdValue->load();
    const float output = curveOutput(threshold);
    if (! (std::isfinite(threshold) && std::isfinite(output)))
        return;

    const auto levels = mapping();
    const int half = ThresholdControl::size / 2;
    // Centred horizontally on the threshold and lifted handleLift pixels above the curve; a
    // threshold at x = 300 with output at y = 100 gives bounds (289, 69, 22, 22).
    thresholdControl.setBounds(static_cast<int>(levels.x(threshold)) - half,
                               static_cast<int>(levels.y(output)) - half - handleLift, ThresholdControl::size,
                               ThresholdControl::size);
}

void VisualCompressorComponent::resized()
{
    // The curve and the trail are kept in pixels: the curve is rebuilt for the
    // new size at the next tick, and the dots placed for the old size go.
    curveDirty = true;
    std::fill(history.begin(), history.end(), std::nullopt);
}

// Draws in layer order: background, grid, captions, curve, then the trail on top.
void VisualCompressorComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);

    drawGainLine(g, 0.0f);
    // Steps down by 10 dB from displayMaxLevel - 10 to displayMinLevel; lines landing within
    // gridEdgeMargin of the top or bottom are dropped by drawGainLine.
    for (float level = context.displayMaxLevel - 10.0f; level >= context.displayMinLevel; level -= 10.0f)
        drawGainLine(g, level);

    drawCaptions(g);

    g.setColour(isEnabled() ? curveColour : disabledCurveColour);
    // A one-pixel mitered stroke with butt ends.
    g.strokePath(curvePath, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    drawTrail(g);
}

// One level gives both a horizontal line at its output position and a vertical line at its input
// position, since both axes share one dB scale.
void VisualCompressorComponent::drawGainLine(juce::Graphics& g, float level)
{
    const auto levels = mapping();
    const int y = static_cast<int>(levels.y(level));
    // Only the vertical position is tested, so the vertical line is skipped together with the
    // horizontal one.
    if (y < gridEdgeMargin || y > levels.height - gridEdgeMargin)
        return;
    const int x = static_cast<int>(levels.x(level));

    g.setColour(isEnabled() ? gridColour : disabledGridColour);
    g.drawHorizontalLine(y, 0.0f, static_cast<float>(levels.width));
    g.drawVerticalLine(x, 0.0f, static_cast<float>(levels.height));

    g.setColour(isEnabled() ? captionColour : disabledCaptionColour);
    g.setFont(plainFont(10.0f));
    const juce::String number(juce::roundToInt(level));
    // The output scale along the left edge, the input scale along the top.
    g.drawText(number, 0, y - 14, 24, 15, juce::Justification::bottomRight, true);
    // The top number is left out when fewer than 21 pixels remain to the right of the vertical
    // line.
    if (levels.width - x >= 21)
        g.drawText(number, x + 2, 3, 28, 15, juce::Justification::topLeft, true);
}

// The captions are drawn as glyph paths so the vertical one can be rotated.
void VisualCompressorComponent::drawCaptions(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(isEnabled() ? captionColour : disabledCaptionColour);

    // Read from bottom to top along the right edge.
    const auto output = textPath("Output Level [dB]", 12.0f);
    const auto centre = output.getBounds().getCentre();
    // Rotating by -90 degrees about the text's centre makes it read upward; the translation then
    // moves it beside the right edge at about half height.
    g.fillPath(output, juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centre.x, centre.y)
                           .translated(w - 47.0f, h / 2.0f + 7.0f));

    g.fillPath(textPath("Input Level [dB]", 12.5f), juce::AffineTransform::translation(w / 2.0f - 27.0f, h - 5.0f));
}

void VisualCompressorComponent::drawTrail(juce::Graphics& g)
{
    // The newest dot first and largest, older ones smaller and fainter over it.
    const auto base = isEnabled() ? dotColour : disabledDotColour;
    for (int age = 0; age < trailLength; ++age)
    {
        const auto dot = getTrailDot(age);
        if (! dot)
            continue;
        const auto style = trailDot(age, trailLength);
        // Integer halving: a diameter of 5 gives an offset of 2, so odd-sized dots sit half a
        // pixel right of and below the measured point.
        const int radius = style.diameter / 2;
        g.setColour(base.withAlpha(style.alpha));
        g.fillEllipse(dot->x - static_cast<float>(radius), dot->y - static_cast<float>(radius),
                      static_cast<float>(style.diameter), static_cast<float>(style.diameter));
    }
}
