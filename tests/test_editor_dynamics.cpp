// The Dynamics Control panel: the compressor curve view (curve, grid, level
// trail, display reset, threshold handle with its change gestures) and the
// panel around it (presentation per mode, layout, freeze and automatic
// buttons on a running processor), with snapshots saved for a person to see.

#include "ParameterTreeHost.h"
#include "test_editor_support.h"
#include "ui/editor/dynamics/CompressorEditor.h"
#include "ui/editor/dynamics/CompressorEditorModule.h"
#include "ui/kit/UIConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using Plot = VisualCompressorComponent;
using juce::Point;
using juce::Rectangle;

// These feed the checks that non-finite thresholds, ratios and levels give no curve and no dot.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using editortest::EditorTest;
using editortest::pumpUntil;
using editortest::snapshot;

// ---- The curve view on a bare parameter tree, flags driven by the test ----

const Plot::LevelMapping panelPlot { 226, 190, -80.0f };

// The compressor's record on a parameter tree of its own.
struct CompressorRecord
{
    // The record's context reads its parameters from the host's tree, which is set here before any
    // plot is built on it.
    CompressorRecord() { context.valueTreeState = &host.tree; }

    ParameterTreeHost host;
    CompressorUIContext context;
};

// Bases are built before members, so the context exists when plot is constructed on it.
struct PlotTest : EditorTest, CompressorRecord
{
    // The size matches panelPlot, so expected pixels can be written with panelPlot's mapping.
    PlotTest() { plot.setSize(226, 190); }

    // Static mode with the hand-set curve; the knee is always the parameter.
    void setStatic(float threshold, float ratio, float knee)
    {
        // Writing the parameters alone does not redraw anything, because update rebuilds the curve
        // only when curveChanged is set.
        host.set("compressor_static", 1.0f);
        host.set("compressor_threshold", threshold);
        host.set("compressor_ratio", ratio);
        host.set("compressor_knee", knee);
        context.curveChanged = true;
    }

    // The levels are read at the next update, which adds them to the trail as its newest dot.
    void setLevels(float input, float output)
    {
        context.inputLevelDb = input;
        context.outputLevelDb = output;
    }

    // Number of straight pieces the displayed curve flattens into.
    int flattenedSegments() const
    {
        // Each step of the flattening iterator is one straight piece, so a plain line counts 1.
        int count = 0;
        for (juce::PathFlatteningIterator it(plot.getCurvePath()); it.next();)
            ++count;
        return count;
    }

    // Declared last, so that it is built after the context it draws.
    Plot plot { context };
};

// Describes one soft-knee curve case. The count field is the number of corner points, from the
// bottom-left corner to the curve's end.
struct CurveCase
{
    const char* name;
    float threshold, ratio, knee;
    int count;
    // The start of the knee, the end of the knee and the curve's end (-1 dB input).
    Point<float> kneeStart, kneeEnd, end;
};

// Coordinates truncate x = 226 (dB + 80) / 80 and y = 190 (-dB) / 80. In the first case, -45 dB in
// gives x = 98.9 → 98 and y = 106.9 → 106. The knee end at -35 dB in gives -40 + 5 / 4 = -38.75 dB
// out, so y = 92. The count is 1 corner + 6 knee points + 1 end = 8.
const CurveCase curveCases[] = {
    // Knee -45 to -35 dB in five 2-dB steps; the end point lies above the knee
    // (-40 + 39 / 4 = -30.25 dB) and the knee's end meets the line above it.
    { "below, inside and above the knee", -40.0f, 4.0f, 10.0f, 8, { 98, 106 }, { 127, 92 }, { 223, 71 } },
    // The smallest knee: a single knee point at T + 1 (-19 dB in, -19.5 dB out).
    { "knee of 2 dB", -20.0f, 2.0f, 2.0f, 4, { 166, 49 }, { 172, 46 }, { 223, 24 } },
    // The knee starts below the range and is clamped to the bottom-left corner.
    { "threshold at the bottom of the range", -80.0f, 2.0f, 10.0f, 8, { 0, 190 }, { 14, 184 }, { 223, 96 } },
    // The knee ends above 0 dB: its last points are clamped to the top-right corner.
    { "knee beyond 0 dB", 0.0f, 6.0f, 50.0f, 8, { 155, 59 }, { 226, 0 }, { 223, 13 } },
};

// The first corner is always (0, 190), which is -80 dB in and out.
TEST_F(PlotTest, TransferCurveCornersFollowTheSoftKneeCurve)
{
    for (const auto& c : curveCases)
    {
        SCOPED_TRACE(c.name);
        const auto corners = Plot::curveCorners(panelPlot, c.threshold, c.ratio, c.knee);
        ASSERT_EQ(corners.count, c.count);
        EXPECT_EQ(corners.points[0], Point<float>(0, 190));
        EXPECT_EQ(corners.points[1], c.kneeStart);
        EXPECT_EQ(corners.points[static_cast<size_t>(c.count - 2)], c.kneeEnd);
        EXPECT_EQ(corners.points[static_cast<size_t>(c.count - 1)], c.end);
    }
}

// With ratio 1 the output equals the input, so every point lies on the diagonal. The end at -1 dB
// maps to x = 223.2 → 223 and y = 2.4 → 2.
TEST_F(PlotTest, RatioOneIsTheDiagonalWhateverTheKnee)
{
    for (const float knee : { 2.0f, 17.0f, 50.0f })
    {
        const auto corners = Plot::curveCorners(panelPlot, -15.0f, 1.0f, knee);
        ASSERT_GT(corners.count, 2);
        EXPECT_EQ(corners.points[static_cast<size_t>(corners.count - 1)], Point<float>(223, 2));
        for (int i = 0; i < corners.count; ++i)
        {
            const auto p = corners.points[static_cast<size_t>(i)];
            // Within the truncation of both coordinates.
            EXPECT_NEAR(p.y, 190.0f * (1.0f - p.x / 226.0f), 2.0f) << "knee " << knee << " point " << i;
        }
    }
}

// A non-finite threshold or ratio gives a count of 0, which means no corners at all.
TEST_F(PlotTest, ValuesThatAreNotFiniteGiveNoCurve)
{
    for (const auto& [threshold, ratio] : { std::pair { nan, 2.0f }, { inf, 2.0f }, { -20.0f, nan }, { -20.0f, -inf } })
        EXPECT_EQ(Plot::curveCorners(panelPlot, threshold, ratio, 10.0f).count, 0)
            << "threshold " << threshold << ", ratio " << ratio;

    // An estimate that is not finite leaves the curve and the handle out,
    // and the level dots unsnapped; painting stays safe.
    context.estimatedThreshold = nan;
    setLevels(-20.0f, -70.0f);
    plot.update();
    EXPECT_TRUE(plot.getCurvePath().isEmpty());
    // With no curve the dot keeps its measured place. -20 dB in gives x = 169.5 → 169, and -70 dB
    // out gives y = 166.25 → 166.
    EXPECT_EQ(plot.getTrailDot(0), Point<float>(169, 166));
    // Nothing is compared; painting with an empty curve must simply not fail.
    snapshot(plot);
}

// The estimated curve ends at -30 + 29 / 3 = -20.3 dB, so y = 48.3 → 48. The static curve ends at
// -60 + 59 / 6 = -50.2 dB, so y = 119.2 → 119.
TEST_F(PlotTest, AutomaticModeDrawsTheEstimateAndStaticModeTheParameters)
{
    host.set("compressor_threshold", -60.0f);
    host.set("compressor_ratio", 6.0f);
    host.set("compressor_knee", 10.0f);
    context.estimatedThreshold = -30.0f;
    context.estimatedRatio = 3.0f;

    // The first tick builds the curve without a flag: -30 + 29 / 3 dB at the end.
    plot.update();
    EXPECT_EQ(plot.getCurvePath().getBounds().getY(), 48.0f);
    EXPECT_EQ(plot.getCurvePath().getBounds().getRight(), 223.0f);

    // Without a flag nothing is rebuilt; with it, the parameters show
    // (-60 + 59 / 6 dB at the end).
    host.set("compressor_static", 1.0f);
    plot.update();
    EXPECT_EQ(plot.getCurvePath().getBounds().getY(), 48.0f);
    context.curveChanged = true;
    plot.update();
    EXPECT_EQ(plot.getCurvePath().getBounds().getY(), 119.0f);
    // The update that rebuilds the curve also clears the flag.
    EXPECT_FALSE(context.curveChanged.load());
}

TEST_F(PlotTest, DisplayResetShowsAStraightLineInAutomaticModeOnly)
{
    context.estimatedThreshold = -40.0f;
    context.estimatedRatio = 4.0f;
    host.set("compressor_knee", 10.0f);
    plot.update();
    ASSERT_GT(flattenedSegments(), 2);

    context.displayResetRequested = true;
    plot.update();
    EXPECT_FALSE(context.displayResetRequested.load());
    EXPECT_EQ(flattenedSegments(), 1);
    // The reset leaves one straight line from (0, 190) to the estimate's end at (223, 71), where
    // 71 comes from -40 + 39 / 4 = -30.25 dB.
    EXPECT_EQ(plot.getCurvePath().getBounds(), juce::Rectangle<float>(0, 71, 223, 119));

    // The next curve change brings the curve back.
    context.curveChanged = true;
    plot.update();
    EXPECT_GT(flattenedSegments(), 2);

    // In static mode the reset only clears the flag.
    setStatic(-40.0f, 4.0f, 10.0f);
    plot.update();
    const auto before = plot.getCurvePath().getBounds();
    const int segments = flattenedSegments();
    context.displayResetRequested = true;
    plot.update();
    EXPECT_FALSE(context.displayResetRequested.load());
    EXPECT_EQ(flattenedSegments(), segments);
    EXPECT_EQ(plot.getCurvePath().getBounds(), before);
}

// Rows truncate 190 d / 80 for d = 10 to 70, for example 23.75 → 23. Columns truncate 226 (80 - d)
// / 80, for example 197.75 → 197.
TEST_F(PlotTest, GridLinesAtEveryTenDecibelsAwayFromTheEdges)
{
    const int rows[] = { 23, 47, 71, 95, 118, 142, 166 };
    const int columns[] = { 197, 169, 141, 113, 84, 56, 28 };

    juce::Component panel;
    panel.setSize(226, 190);
    panel.addAndMakeVisible(plot);

    for (const bool enabled : { true, false })
    {
        panel.setEnabled(enabled);
        const auto image = snapshot(plot);
        // The line colour is darker while the panel is disabled.
        const juce::Colour line(enabled ? 0xff3c3c3c : 0xff282828);
        SCOPED_TRACE(enabled ? "enabled" : "disabled");

        // Sampled between the lines of the other direction, clear of the numbers.
        for (const int y : rows)
        {
            EXPECT_EQ(image.getPixelAt(70, y), line) << "row " << y;
            // Black directly below each row shows that the lines are one pixel high.
            EXPECT_EQ(image.getPixelAt(70, y + 1), juce::Colours::black) << "below row " << y;
        }
        for (const int x : columns)
            EXPECT_EQ(image.getPixelAt(x, 107), line) << "column " << x;

        // No line for 0 dB (top) or -80 dB (left).
        EXPECT_EQ(image.getPixelAt(0, 107), juce::Colours::black);
        EXPECT_EQ(image.getPixelAt(70, 0), juce::Colours::black);
    }
}

// A case with snaps true expects the dot to move onto the curve. The measured point is where the
// raw levels map.
struct DotCase
{
    const char* name;
    float input, output;
    bool snaps;
    Point<float> measured;
};

// Levels are clamped to the plot. The floor case lands on (0, 190) and the above-0-dB case on
// (226, 0). -10 dB out gives y = 23.75 → 23.
const DotCase dotCases[] = {
    { "below the curve", -20.0f, -70.0f, true, { 169, 166 } },
    { "above the curve", -20.0f, -10.0f, false, { 169, 23 } },
    { "at and below the floor", -80.0f, -95.0f, false, { 0, 190 } },
    { "above 0 dB", 5.0f, 3.0f, false, { 226, 0 } },
};

TEST_F(PlotTest, LevelDotsBelowTheCurveSnapOntoItAndOthersStayWhereMeasured)
{
    setStatic(-40.0f, 4.0f, 10.0f);
    for (const auto& c : dotCases)
    {
        SCOPED_TRACE(c.name);
        setLevels(c.input, c.output);
        plot.update();
        const auto dot = plot.getTrailDot(0);
        ASSERT_TRUE(dot.has_value());
        if (! c.snaps)
        {
            EXPECT_EQ(*dot, c.measured);
            continue;
        }
        Point<float> onCurve;
        // getNearestPoint finds the closest point of the curve path, which is then used to check
        // that the dot lies on the curve.
        plot.getCurvePath().getNearestPoint(*dot, onCurve);
        EXPECT_LE(dot->getDistanceFrom(onCurve), 1.5f);
        // A dot below the curve snaps upward, so its y becomes smaller than the measured y.
        EXPECT_LT(dot->y, c.measured.y);
        EXPECT_NEAR(dot->x, c.measured.x, 25.0f) << "the nearest point, not a far one";
        // Snapped positions are truncated to whole pixels, as the measured ones are.
        EXPECT_EQ(*dot, Point<float>(std::trunc(dot->x), std::trunc(dot->y))) << "whole pixels";
    }
}

TEST_F(PlotTest, LevelsThatAreNotFiniteLeaveAGapInTheTrail)
{
    setStatic(-40.0f, 4.0f, 10.0f);
    setLevels(-20.0f, -10.0f);
    plot.update();
    // Each non-finite pair is still a tick, but it leaves the newest slot empty.
    for (const auto& [input, output] : { std::pair { nan, -10.0f }, { -20.0f, inf }, { -inf, -10.0f } })
    {
        setLevels(input, output);
        plot.update();
        EXPECT_FALSE(plot.getTrailDot(0).has_value()) << input << " / " << output;
    }
    // The finite dot from the first update has aged three times, once for each of the three
    // non-finite updates.
    EXPECT_EQ(plot.getTrailDot(3), Point<float>(169, 23)) << "older dots keep ageing";
    snapshot(plot);
}

// The dots are placed in pixels of the plot's size: a re-layout (a new
// interface scale) drops them, and the next tick places the newest one for
// the new size.
TEST_F(PlotTest, ANewSizeDropsTheTrailAndTheNextDotFitsIt)
{
    setStatic(-40.0f, 4.0f, 10.0f);
    setLevels(-20.0f, -10.0f);
    for (int tick = 0; tick < 3; ++tick)
        plot.update();
    // After three ticks the first dot of the three sits at age 2.
    ASSERT_EQ(plot.getTrailDot(2), Point<float>(169, 23));

    // A new size empties every slot of the trail.
    plot.setSize(180, 150);
    for (int age = 0; age < Plot::trailLength; ++age)
        EXPECT_FALSE(plot.getTrailDot(age).has_value()) << "age " << age;
    plot.update();
    const Plot::LevelMapping smaller { 180, 150, -80.0f };
    // The next dot is placed with the mapping of the new 180 by 150 size.
    EXPECT_EQ(plot.getTrailDot(0), Point<float>(smaller.x(-20.0f), smaller.y(-10.0f)));
    EXPECT_FALSE(plot.getTrailDot(1).has_value());
}

TEST_F(PlotTest, TrailDotsShrinkAndFadeWithAge)
{
    struct Age
    {
        int age, diameter, alpha;
    };
    // Newest opaque and 6 wide; then alpha 0.5 (n - i + 1) / n.
    const Age ages[]
        = { { 0, 6, 255 }, { 1, 5, 128 }, { 21, 5, 88 }, { 22, 4, 86 }, { 42, 4, 46 }, { 43, 3, 44 }, { 63, 3, 4 } };
    // With n = 64, age 1 gives alpha 0.5 × 64 / 64 × 255 = 127.5 → 128, and age 63 gives 0.5 × 2 /
    // 64 × 255 → 4. The diameter steps from 5 to 4 to 3 at ages 22 and 43.
    for (const auto& a : ages)
    {
        const auto dot = Plot::trailDot(a.age, Plot::trailLength);
        EXPECT_EQ(dot.diameter, a.diameter) << "age " << a.age;
        EXPECT_EQ(dot.alpha, a.alpha) << "age " << a.age;
    }

    // The ring keeps the last 64 ticks.
    setStatic(-40.0f, 4.0f, 10.0f);
    // Inputs run from -79 dB upward, one decibel per tick. After trailLength + 1 ticks the first
    // (-79 dB) dot has dropped out, so the oldest slot holds -78 dB.
    for (int tick = 0; tick < Plot::trailLength + 1; ++tick)
    {
        setLevels(-79.0f + static_cast<float>(tick), -5.0f);
        plot.update();
    }
    EXPECT_EQ(plot.getTrailDot(Plot::trailLength - 1)->x, panelPlot.x(-78.0f));
}

TEST_F(PlotTest, TrailIsDrawnNewestBrightestInItsStateColour)
{
    juce::Component panel;
    panel.setSize(226, 190);
    panel.addAndMakeVisible(plot);
    setStatic(-60.0f, 6.0f, 2.0f);

    // Two dots above the curve, far apart: the older one at half alpha.
    setLevels(-65.0f, -35.0f);
    plot.update();
    setLevels(-35.0f, -35.0f);
    plot.update();
    const auto older = *plot.getTrailDot(1), newest = *plot.getTrailDot(0);

    for (const bool enabled : { true, false })
    {
        panel.setEnabled(enabled);
        const auto image = snapshot(plot);
        const juce::Colour dot(enabled ? 0xff00ffff : 0xff006464);
        EXPECT_EQ(image.getPixelAt(static_cast<int>(newest.x), static_cast<int>(newest.y)), dot);
        const auto faded = image.getPixelAt(static_cast<int>(older.x), static_cast<int>(older.y));
        // The half-alpha dot on black keeps roughly half the green of the full colour and no red.
        EXPECT_NEAR(faded.getGreen(), dot.getGreen() / 2, 2);
        EXPECT_EQ(faded.getRed(), 0);
    }
}

// ---- The threshold handle ----

struct HandleTest : PlotTest
{
    // After one update the handle is placed on the static curve, and then it is made visible.
    HandleTest()
    {
        panel.setSize(226, 190);
        panel.addAndMakeVisible(plot);
        setStatic(-40.0f, 4.0f, 10.0f);
        plot.update();
        handle().setVisible(true);
    }

    Plot::ThresholdControl& handle() { return plot.thresholdControl; }

    // A mouse event at x, y of the plot, delivered to the handle.
    static juce::MouseEvent at(Plot::ThresholdControl& target, int x, int y = 60)
    {
        const auto now = juce::Time::getCurrentTime();
        // Converts a point given in the plot's coordinates into the handle's own coordinates, by
        // subtracting the handle's position.
        const auto local = Point<float>(static_cast<float>(x - target.getX()), static_cast<float>(y - target.getY()));
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 local,
                 {},
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &target,
                 &target,
                 now,
                 local,
                 now,
                 1,
                 false };
    }
    juce::MouseEvent at(int x, int y = 60) { return at(handle(), x, y); }

    // This reads the raw value, which is the threshold in decibels rather than the normalised
    // value.
    float threshold() { return host.tree.getRawParameterValue("compressor_threshold")->load(); }

    juce::Component panel;
    juce::RangedAudioParameter& parameter { *host.tree.getParameter("compressor_threshold") };
    // Counts the begun and ended change gestures on the threshold parameter.
    editortest::ParameterRecorder gestures { parameter };
};

// x(-40) is 113, and the curve at -40 dB lies at y 97. The 22-pixel handle is therefore centred at
// (113, 77), 20 pixels above the curve.
TEST_F(HandleTest, SitsTwentyPixelsAboveTheCurveAtTheThreshold)
{
    // x(-40) = 113; f(-40) = -40.94 dB, y = 97.
    EXPECT_EQ(handle().getBounds(), Rectangle<int>(102, 66, 22, 22));
    EXPECT_EQ(handle().getTooltip(), "Drag icon to change the threshold of the compressor.");
}

// Drags are clamped between -74 and -8 dB and set whole decibels. x 100 maps to -44.6 dB and is
// stored as -44.
TEST_F(HandleTest, DraggingSetsWholeDecibelsBetweenItsExtremes)
{
    struct Drag
    {
        int x;
        float threshold;
    };
    const Drag drags[] = { { -30, -74.0f }, { 0, -74.0f },  { 15, -74.0f }, { 100, -44.0f },
                           { 201, -8.0f },  { 226, -8.0f }, { 400, -8.0f } };

    handle().mouseDown(at(113));
    for (const auto& d : drags)
    {
        handle().mouseDrag(at(d.x));
        EXPECT_FLOAT_EQ(threshold(), d.threshold) << "x " << d.x;
    }
    handle().mouseUp(at(400));
    // The whole drag, press to release, makes a single gesture.
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);

    // The handle follows the parameter at the next tick.
    plot.update();
    // The centre is compared with the truncated pixel of -8 dB.
    EXPECT_EQ(handle().getBounds().getCentreX(), static_cast<int>(panelPlot.x(-8.0f)));
}

TEST_F(HandleTest, APressWithoutAMoveOpensAndClosesAGestureAndChangesNothing)
{
    handle().mouseDown(at(113));
    handle().mouseUp(at(113));
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
    EXPECT_EQ(threshold(), -40.0f);
}

// The counts are checked after each phase, so every unbalanced begin or end shows up in the phase
// that caused it.
TEST_F(HandleTest, GesturesBalanceWhenThePanelIsDisabledDuringAPress)
{
    // Disabled between press and release: the release still ends the gesture,
    // and a drag meanwhile changes nothing.
    handle().mouseDown(at(113));
    panel.setEnabled(false);
    handle().mouseDrag(at(30));
    handle().mouseUp(at(30));
    EXPECT_EQ(threshold(), -40.0f);
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);

    // While disabled a press opens nothing and its release closes nothing.
    handle().mouseDown(at(113));
    handle().mouseUp(at(113));
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);

    // Enabled again, a press opens exactly one gesture, even when its release
    // went astray and another press follows.
    panel.setEnabled(true);
    handle().mouseDown(at(113));
    // A second press while a gesture is open opens no new gesture, so begun rises by one only.
    handle().mouseDown(at(113));
    handle().mouseUp(at(113));
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_EQ(gestures.ended, 2);
}

// Destroying the plot while the handle is held must end the open gesture.
TEST_F(HandleTest, ClosingTheViewWhileTheHandleIsHeldEndsTheGesture)
{
    {
        Plot held(context);
        held.setSize(226, 190);
        held.update();
        held.thresholdControl.mouseDown(at(held.thresholdControl, 113));
        EXPECT_EQ(gestures.begun, 1);
    }
    EXPECT_EQ(gestures.ended, 1);
}

TEST_F(HandleTest, DrawsItsStateInTheRingColour)
{
    // (11, 2) lies on the top centre of the 22-pixel handle, where its ring is drawn.
    const auto ringPixel = [this] {
        const auto image = snapshot(handle());
        return image.getPixelAt(11, 2);
    };
    EXPECT_EQ(ringPixel(), juce::Colours::orange);
    handle().mouseDown(at(113));
    EXPECT_EQ(ringPixel(), juce::Colours::red);
    handle().mouseUp(at(113));
    panel.setEnabled(false);
    EXPECT_EQ(ringPixel(), juce::Colours::darkslategrey);
}

TEST_F(EditorTest, TheFrameBordersThePlotAndDimsTheBorderWhenDisabled)
{
    CompressorRecord record;
    juce::Component panel;
    CompressorVisualizerComponent view(record.context);
    panel.addAndMakeVisible(view);
    // 228 by 192 leaves a one-pixel frame around the 226 by 190 plot.
    view.setBounds(0, 0, 228, 192);

    EXPECT_TRUE(view.isOpaque());
    EXPECT_EQ(view.plot.getBounds(), Rectangle<int>(1, 1, 226, 190));
    EXPECT_EQ(snapshot(view).getPixelAt(0, 96), config::defaultBorderColour);
    panel.setEnabled(false);
    // A disabled panel draws the border in a dimmer colour than the default border colour.
    EXPECT_EQ(snapshot(view).getPixelAt(0, 96), juce::Colour(0xff787878));
}
// ---- The panel on a running processor ----

struct PanelTest : EditorTest
{
    PanelTest() { processor.prepare(); }

    float raw(const char* id) { return processor.tree().getRawParameterValue(id)->load(); }
    CompressorUIContext& context() { return processor.context().compressorContext; }

    // Reads the mode from the ratio knob's visibility and checks that every other element agrees
    // with it. A disagreement fails the test, but the function still returns the knob's mode.
    bool showsStaticMode(CompressorEditor& editor)
    {
        const bool isStatic = editor.ratioKnob.isVisible();
        const bool consistent
            = editor.visualizer.plot.thresholdControl.isVisible() == isStatic
              && editor.ratioKnob.label.isVisible() == isStatic && editor.automaticModeLabel.isVisible() == ! isStatic
              && editor.freezeButton.isVisible() == ! isStatic && editor.automaticButton.isVisible() == isStatic;
        EXPECT_TRUE(consistent) << "every element of the presentation follows the same mode";
        return isStatic;
    }

    editortest::RunningProcessor processor;
};

TEST_F(PanelTest, ShowsTheControlsOfItsModeBeforeTheFirstTick)
{
    for (const bool isStatic : { true, false })
    {
        processor.set("compressor_static", isStatic ? 1.0f : 0.0f);
        // The editor is built after the mode is set, and no update runs before the check.
        CompressorEditor editor(context());
        EXPECT_EQ(showsStaticMode(editor), isStatic);
    }
}

TEST_F(PanelTest, LaysOutTheViewAboveTheControls)
{
    CompressorEditor editor(context());
    editor.setSize(236, 273);

    EXPECT_EQ(editor.visualizer.getBounds(), Rectangle<int>(4, 4, 228, 192));
    EXPECT_EQ(editor.visualizer.plot.getBounds(), Rectangle<int>(1, 1, 226, 190));
    EXPECT_EQ(editor.automaticModeLabel.getBounds(), Rectangle<int>(83, 227, 70, 36));
    EXPECT_EQ(editor.ratioKnob.getBounds(), Rectangle<int>(83, 220, 70, 60));
    EXPECT_EQ(editor.freezeButton.getBounds(), Rectangle<int>(159, 225, 50, 40));
    EXPECT_EQ(editor.automaticButton.getBounds(), Rectangle<int>(159, 225, 50, 40));
    // The caption sits directly above the knob.
    EXPECT_EQ(editor.ratioKnob.label.getParentComponent(), &editor);
    // The 22-pixel caption ends at 220, where the knob begins.
    EXPECT_EQ(editor.ratioKnob.label.getBounds(), Rectangle<int>(83, 198, 70, 22));

    EXPECT_EQ(editor.ratioKnob.label.getText(), "Ratio");
    EXPECT_EQ(editor.ratioKnob.label.findColour(juce::Label::textColourId), AutoEQConfig::defaultFontColour);
    EXPECT_EQ(editor.ratioKnob.getComponentID(), "compressor_ratio");
    EXPECT_EQ(editor.ratioKnob.getTooltip(), "Set the compressor ratio for the Dynamics Control.");
    EXPECT_EQ(editor.automaticModeLabel.getText(), "Automatic Mode");
    EXPECT_EQ(editor.automaticModeLabel.getTooltip(), "Compression parameters are being automatically estimated.");
    EXPECT_EQ(editor.freezeButton.getTooltip(), "Freeze current Dynamics Control estimate and switch to static mode.");
    EXPECT_EQ(editor.automaticButton.getTooltip(), "Start automatic adaptation of Dynamics Control.");
    EXPECT_EQ(editor.freezeButton.buttonLookAndFeel.padding, 7.0f);
    EXPECT_EQ(editor.automaticButton.buttonLookAndFeel.padding, 9.0f);

    // The ratio is a bare number.
    processor.set("compressor_static", 1.0f);
    processor.set("compressor_ratio", 2.5f);
    // The value text begins with the ratio and carries no decibel unit.
    EXPECT_TRUE(editor.ratioKnob.getTextFromValue(editor.ratioKnob.getValue()).startsWith("2.5"));
    EXPECT_FALSE(editor.ratioKnob.getTextFromValue(editor.ratioKnob.getValue()).containsIgnoreCase("dB"));
}

TEST_F(PanelTest, ModeButtonsShowTheirIconInGreyCyanAndWhite)
{
    CompressorEditor editor(context());
    editor.setSize(236, 273);

    struct State
    {
        juce::Button::ButtonState state;
        juce::uint32 colour;
    };
    const State states[] = { { juce::Button::buttonNormal, 0xffb4b4b4 },
                             { juce::Button::buttonOver, 0xff00ffff },
                             { juce::Button::buttonDown, 0xffffffff } };

    for (auto* button : { &editor.freezeButton, &editor.automaticButton })
        for (const auto& s : states)
        {
            button->setState(s.state);
            const auto image = snapshot(*button);
            // Only fully opaque pixels are counted. All of them must match the state's colour, and
            // more than 20 of them prove an icon was drawn.
            int opaque = 0, matching = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (const auto pixel = image.getPixelAt(x, y); pixel.getAlpha() == 255)
                    {
                        ++opaque;
                        matching += pixel == juce::Colour(s.colour) ? 1 : 0;
                    }
            EXPECT_GT(opaque, 20);
            EXPECT_EQ(matching, opaque) << juce::Colour(s.colour).toDisplayString(true);
        }
}

TEST_F(PanelTest, FreezingCopiesTheLatestEstimateAndAutomaticModeResumesEstimation)
{
    CompressorEditor editor(context());
    editor.setSize(236, 273);
    const auto& plot = editor.visualizer.plot;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "first freeze" : "second freeze");
        // Four seconds of feeding must move the estimate away from -15 before the freeze is
        // tested.
        processor.feedSeconds(4.0);
        const float threshold = context().estimatedThreshold.load();
        const float ratio = context().estimatedRatio.load();
        ASSERT_NE(threshold, -15.0f) << "the speech gave an estimate";

        // The parameters change through the message loop, so the loop is pumped until static mode
        // is set.
        editor.freezeButton.triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return raw("compressor_static") > 0.5f; }));
        EXPECT_NEAR(raw("compressor_threshold"), threshold, 0.05f);
        EXPECT_NEAR(raw("compressor_ratio"), ratio, 0.005f);
        EXPECT_NEAR(editor.ratioKnob.getValue(), ratio, 0.005f);

        // The next tick shows the knob and the handle at the frozen threshold.
        ASSERT_TRUE(pumpUntil([&] { return showsStaticMode(editor); }));
        EXPECT_TRUE(pumpUntil([&] {
            return plot.thresholdControl.getBounds().getCentreX()
                   == static_cast<int>(plot.mapping().x(raw("compressor_threshold")));
        }));

        editor.automaticButton.triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return raw("compressor_static") < 0.5f; }));
        ASSERT_TRUE(pumpUntil([&] { return ! showsStaticMode(editor); }));
    }
}

TEST_F(PanelTest, AModeChangeByTheHostShowsAtTheNextTick)
{
    CompressorEditor editor(context());
    editor.setSize(236, 273);
    ASSERT_FALSE(showsStaticMode(editor));

    processor.set("compressor_static", 1.0f);
    // Right after the change the panel still shows the old mode; it follows only at its next poll.
    EXPECT_FALSE(showsStaticMode(editor)) << "the panel polls the mode";
    EXPECT_TRUE(pumpUntil([&] { return showsStaticMode(editor); }));

    processor.set("compressor_static", 0.0f);
    EXPECT_TRUE(pumpUntil([&] { return ! showsStaticMode(editor); }));
}

TEST_F(PanelTest, SnapshotsOfThePanelInBothModesActiveAndBypassed)
{
    CompressorEditorModule panel(context());
    panel.setBounds(0, 0, 236, 313);
    panel.setBypassedView(false);
    // The module's content is the CompressorEditor, placed 40 pixels below the top of the module.
    auto& editor = dynamic_cast<CompressorEditor&>(*panel.content);
    ASSERT_EQ(editor.getBounds(), Rectangle<int>(0, 40, 236, 273));
    // Offsets the plot by the visualizer's and the editor's positions, giving the plot area in the
    // module's coordinates.
    const auto plotArea = editor.visualizer.plot.getBounds() + editor.visualizer.getPosition() + editor.getPosition();

    for (const bool isStatic : { false, true })
    {
        processor.set("compressor_static", isStatic ? 1.0f : 0.0f);
        ASSERT_TRUE(pumpUntil([&] { return showsStaticMode(editor) == isStatic; }));
        // A trail's worth of ticks, each after 60 ms of the example.
        for (int tick = 0; tick < Plot::trailLength; ++tick)
        {
            processor.feedSeconds(0.06);
            editor.visualizer.plot.update();
        }

        for (const bool bypassed : { false, true })
        {
            panel.setBypassedView(bypassed);
            const auto image = uitest::draw(236, 313, [&](juce::Graphics& g) {
                g.fillAll(config::backgroundColour);
                panel.paintEntireComponent(g, false);
            });
            editortest::savePNG(image, juce::String("dynamics_control_") + (isStatic ? "static" : "automatic")
                                           + (bypassed ? "_bypassed" : ""));

            // The trail shows in the plot in the state's colour: cyan, up to
            // full brightness while active, dark cyan while bypassed.
            int dotPixels = 0, brightest = 0;
            // Pixels with no red and equal green and blue count as trail cyan. The brightest green
            // must reach 0xff while active and only 0x64 while bypassed.
            for (int y = plotArea.getY(); y < plotArea.getBottom(); ++y)
                for (int x = plotArea.getX(); x < plotArea.getRight(); ++x)
                    if (const auto c = image.getPixelAt(x, y); c.getRed() == 0 && c.getGreen() == c.getBlue())
                    {
                        dotPixels += c.getGreen() > 0 ? 1 : 0;
                        brightest = std::max(brightest, static_cast<int>(c.getGreen()));
                    }
            EXPECT_EQ(brightest, bypassed ? 0x64 : 0xff);
            EXPECT_GT(dotPixels, 4) << (isStatic ? "static" : "automatic") << (bypassed ? " bypassed" : "");
        }
    }
}
TEST_F(PanelTest, TheEditorShowsItSecondFromTheLeftGreyedOutWhileBypassed)
{
    // The shared helper checks the module's placement in the whole editor and its greyed-out look
    // while bypassed.
    editortest::expectPanelInEditorFollowsBypass<CompressorEditorModule>(processor, { 269, 64, 236, 313 });
}
} // namespace
