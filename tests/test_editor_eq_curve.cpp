// The equaliser curve view: its frequency grid, the combined response against
// a direct evaluation of the published biquads, the thinning of the drawn
// path, the grid lines, display resets, and values without a decibel figure.

#include "test_auto_eq_support.h"
#include "test_editor_eq_support.h"
#include "test_editor_support.h"
#include "ui/editor/spectral_correction/GainCurveComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Width and height match the view's size; the frequency and decibel mappings tested below scale to
// them, so the expected rows, columns and grid counts all follow from these two numbers.
constexpr int width = 228;
constexpr int height = 192;
// Used together with infinity to check that non-finite gains and frequencies map to an edge of the
// view.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The equaliser's four bands at values an estimate could have.
const FilterBand lowCut { "", {}, FilterBand::highPass, 50.0f, 0.707f, 0.0f, true };
// Each band is published at its own index, 0 to 3, by publishAll in the order low cut, low shelf,
// peak, high shelf.
const FilterBand lowShelf { "", {}, FilterBand::lowShelf, 180.0f, 0.7f, 0.5f, true };
const FilterBand peak { "", {}, FilterBand::peak, 1200.0f, 2.0f, 1.6f, true };
const FilterBand highShelf { "", {}, FilterBand::highShelf, 6000.0f, 0.8f, 0.4f, true };

// Fixture that owns a shared context and a curve view built on it, so every test starts with a
// fresh context whose bands have not yet been published.
struct EqCurveView : editortest::EditorTest
{
    // Setting the size lays out the view; at 228 pixels wide this gives the 530-point frequency
    // grid checked in the first test.
    EqCurveView() { curve.setSize(width, height); }

    // Sets the context's rate before publishing, then returns the coefficients published for bands
    // 0 to 3 in that order, so tests can evaluate them directly at the same rate.
    std::array<BandCoefficients, 4> publishAll(double sampleRate)
    {
        context.sampleRate = static_cast<float>(sampleRate);
        return { eqview::publish(context, 0, lowCut, sampleRate), eqview::publish(context, 1, lowShelf, sampleRate),
                 eqview::publish(context, 2, peak, sampleRate), eqview::publish(context, 3, highShelf, sampleRate) };
    }

    // The points the path draws lines to, in order.
    static std::vector<juce::Point<float>> lineEnds(const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;
        // Only lineTo elements are collected, so the subpath's starting point and any closing
        // element are left out of the list.
        for (juce::Path::Iterator it(path); it.next();)
            if (it.elementType == juce::Path::Iterator::lineTo)
                points.emplace_back(it.x1, it.y1);
        return points;
    }

    AutoEQUIContext context;
    GainCurveComponent curve { context };
};

// Maps a pixel column to the frequency the grid should hold there: 50 Hz at x = 0, doubling every
// width / 8.6 pixels, so x = width gives 50 × 2^8.6 Hz.
double gridFrequency(double x)
{
    return 50.0 * std::pow(2.0, 8.6 * x / width);
}
} // namespace

TEST_F(EqCurveView, GridHas530PointsOneTwoAndFourPerPixelAcrossTheThirds)
{
    const auto& grid = curve.getFrequencyGrid();
    ASSERT_EQ(grid.size(), 530u);
    // Pixel steps are 1 from x = 0 to 77 (indices 0 to 77, 78 points), 0.5 from 77.5 to 152.5
    // (indices 78 to 228, 151 points) and 0.25 from 152.75 to 227.75 (indices 229 to 529, 301
    // points), which adds up to 530.
    const std::pair<size_t, double> points[] = {
        { 0, 0.0 }, { 1, 1.0 }, { 77, 77.0 }, { 78, 77.5 }, { 228, 152.5 }, { 229, 152.75 }, { 529, 227.75 },
    };
    for (const auto& [index, x] : points)
        EXPECT_NEAR(grid[index] / gridFrequency(x), 1.0, 1e-5) << "point " << index;
    // The last point sits at x = 227.75, a quarter pixel short of the right edge, which gives
    // about 19275 Hz.
    EXPECT_NEAR(grid.back(), 19275.0, 1.0);
}

TEST_F(EqCurveView, CombinedResponseIsTheProductOfTheBandsAtThePluginsRate)
{
    // Each rate is checked against an evaluation at that same rate, so a response computed at a
    // fixed rate would fail one of the two runs.
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE(rate);
        const auto coefficients = publishAll(rate);
        curve.updateCurve();

        const auto& grid = curve.getFrequencyGrid();
        const auto& combined = curve.getCombinedMagnitude();
        ASSERT_EQ(combined.size(), grid.size());
        for (size_t k = 0; k < grid.size(); ++k)
        {
            double expected = 1.0;
            for (const auto& c : coefficients)
                expected *= eq_test::magnitude(c, grid[k], rate);
            // The tolerance is relative to the expected value, so deep cuts with small magnitudes
            // are held to the same precision as values near 1.
            ASSERT_NEAR(combined[k], expected, 1e-9 * expected) << grid[k] << " Hz";
        }
        // The deepest cut, from the third grid point on: the low cut near 50 Hz
        // lies below the shelves' floors.
        double lowest = 1.0;
        for (size_t k = 2; k < combined.size(); ++k)
            lowest = std::min(lowest, combined[k]);
        // The view stores its lowest gain as a float, so the lowest double is cast to float before
        // the comparison.
        EXPECT_FLOAT_EQ(curve.getLowestGain(), static_cast<float>(lowest));
    }
}

TEST_F(EqCurveView, AFlatResponseKeepsOnlyTheEndsAndWhereTheGridStepChanges)
{
    // Every band still the identity the context starts with.
    curve.updateCurve();

    const auto points = lineEnds(curve.getFillPath());
    // Expected x values: the first two points, the first point after each change of grid step
    // (77.5 and 152.75), the last grid point at 227.75, then width - 1.
    const float keptX[] = { 0.0f, 1.0f, 77.5f, 152.75f, 227.75f, static_cast<float>(width - 1) };
    ASSERT_EQ(points.size(), std::size(keptX));
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR(points[i].x, keptX[i], 1e-3f) << i;
        EXPECT_FLOAT_EQ(points[i].y, 48.0f) << i;
    }
    EXPECT_FLOAT_EQ(curve.getLowestGain(), 1.0f);
}

TEST_F(EqCurveView, AShapedResponseKeepsItsExtremesAndStaysWithinAPixelOfEveryGridPoint)
{
    publishAll(48000.0);
    curve.updateCurve();

    const auto& grid = curve.getFrequencyGrid();
    const auto kept = lineEnds(curve.getFillPath());
    // A shaped curve must be thinned to fewer than 265 of the 530 grid points.
    EXPECT_LT(kept.size(), grid.size() / 2);

    // Between kept points the drawn line passes within a pixel of every
    // grid point's true position.
    const auto& combined = curve.getCombinedMagnitude();
    // The walk starts at segment 1 so that kept[segment - 1] and kept[segment] always form a line.
    // It moves on while the next kept point is still left of the grid point, which needs at least
    // two kept points.
    size_t segment = 1;
    for (size_t k = 0; k < grid.size(); ++k)
    {
        const float x = curve.xOfFrequency(static_cast<float>(grid[k]));
        const float y = curve.yOfGain(static_cast<float>(combined[k]));
        while (segment + 1 < kept.size() && kept[segment].x < x)
            ++segment;
        const juce::Line<float> line(kept[segment - 1], kept[segment]);
        juce::Point<float> nearest;
        EXPECT_LT(line.getDistanceFromPoint({ x, y }, nearest), 1.0f) << grid[k] << " Hz";
    }
}

TEST_F(EqCurveView, GridLinesAt0Minus6AndMinus12dBOnlyInsideTheMargins)
{
    const auto image = editortest::snapshot(curve);
    const int column = 150;
    std::vector<int> greyRows;
    // Columns stay at 150 while rows run from 24 to the bottom; the grey test needs a non-zero red
    // value, so black pixels never count as grid lines.
    for (int y = 24; y < height; ++y) // below the frequency labels
    {
        const auto colour = image.getPixelAt(column, y);
        if (colour.getRed() > 0 && colour.getRed() == colour.getGreen() && colour.getGreen() == colour.getBlue())
            greyRows.push_back(y);
    }
    // A one-pixel line on the integer row y covers half of rows y - 1 and y.
    EXPECT_EQ(greyRows, (std::vector<int> { 47, 48, 104, 105, 162, 163 }));
}

TEST(EqCurveLabels, FrequencyLabelTexts)
{
    // 999.6 gives "1000Hz" while 1000 gives "1kHz", so the unit is chosen from the unrounded value
    // and only the text is rounded. 1550 shows one decimal, and whole kilohertz values show none.
    const std::pair<float, const char*> cases[] = {
        { 100.0f, "100Hz" },   { 300.0f, "300Hz" }, { 999.6f, "1000Hz" },  { 1000.0f, "1kHz" },
        { 1550.0f, "1.6kHz" }, { 3000.0f, "3kHz" }, { 10000.0f, "10kHz" },
    };
    for (const auto& [frequency, text] : cases)
        EXPECT_EQ(GainCurveComponent::getFreqString(frequency), juce::String(text)) << frequency;
}

TEST_F(EqCurveView, BandsAreEvaluatedOnceAtTheTickHoweverOftenTheyChangedBefore)
{
    publishAll(48000.0);
    curve.updateCurve();
    const int first = curve.getBandEvaluationCount();
    EXPECT_EQ(first, 4);

    // Band 2 is published twice before the next tick, with gains 1.7 and then 1.2; only the newest
    // coefficients should be drawn.
    auto louder = peak;
    louder.gain = 1.7f;
    eqview::publish(context, 2, louder, 48000.0);
    louder.gain = 1.2f;
    const auto newest = eqview::publish(context, 2, louder, 48000.0);
    curve.updateCurve();
    EXPECT_EQ(curve.getBandEvaluationCount(), first + 1);

    const auto& grid = curve.getFrequencyGrid();
    const size_t k = 300;
    // The other three bands are designed again directly at 48 kHz, and their product times the
    // newest band 2 response must match the drawn value at grid point 300.
    const double others = eq_test::magnitude(designBandCoefficients(lowCut, 48000.0), grid[k], 48000.0)
                          * eq_test::magnitude(designBandCoefficients(lowShelf, 48000.0), grid[k], 48000.0)
                          * eq_test::magnitude(designBandCoefficients(highShelf, 48000.0), grid[k], 48000.0);
    EXPECT_NEAR(curve.getCombinedMagnitude()[k], others * eq_test::magnitude(newest, grid[k], 48000.0), 1e-9);

    // A tick with no new publication must evaluate no band.
    curve.updateCurve();
    EXPECT_EQ(curve.getBandEvaluationCount(), first + 1);
}

TEST_F(EqCurveView, ANewViewEvaluatesEveryBandEvenIfAnEarlierViewTookTheChanges)
{
    publishAll(48000.0);
    curve.updateCurve();

    // An editor opened later finds every changed bit cleared.
    GainCurveComponent reopened(context);
    reopened.setSize(width, height);
    reopened.updateCurve();
    EXPECT_EQ(reopened.getBandEvaluationCount(), 4);
    EXPECT_EQ(reopened.getCombinedMagnitude(), curve.getCombinedMagnitude());
}

TEST_F(EqCurveView, ALayoutAfterTheFirstUpdateEvaluatesEveryBandOnTheNewGrid)
{
    const auto coefficients = publishAll(48000.0);
    curve.updateCurve();
    // At half the width the layout builds a smaller grid, and the next update must evaluate all
    // four bands on it even though none has changed.
    curve.setSize(width / 2, height);
    curve.updateCurve();

    const auto& grid = curve.getFrequencyGrid();
    ASSERT_LT(grid.size(), 530u);
    // Every 37th grid point is enough to find a value left over from the old grid.
    for (size_t k = 0; k < grid.size(); k += 37)
    {
        double expected = 1.0;
        for (const auto& c : coefficients)
            expected *= eq_test::magnitude(c, grid[k], 48000.0);
        EXPECT_NEAR(curve.getCombinedMagnitude()[k], expected, 1e-9 * expected) << grid[k] << " Hz";
    }
}

TEST_F(EqCurveView, DisplayResetFlattensTheCurveInAutomaticModeOnly)
{
    publishAll(48000.0);
    curve.updateCurve();
    const auto shapedCurve = curve.getCurvePath();
    const auto shapedFill = curve.getFillPath();

    // Static mode: the flag is taken, the curve stays.
    curve.staticMode = true;
    context.displayResetRequested = true;
    curve.updateCurve();
    EXPECT_FALSE(context.displayResetRequested.load());
    EXPECT_EQ(curve.getCurvePath(), shapedCurve);
    EXPECT_EQ(curve.getFillPath(), shapedFill);

    // Automatic mode: a flat line at 0 dB without fill, until a band changes.
    curve.staticMode = false;
    context.displayResetRequested = true;
    curve.updateCurve();
    EXPECT_FALSE(context.displayResetRequested.load());
    EXPECT_TRUE(curve.getFillPath().isEmpty());
    juce::Path flat;
    flat.startNewSubPath(0.0f, 48.0f);
    flat.lineTo(static_cast<float>(width), 48.0f);
    // The flat line runs from x = 0 to the full width at row 48 (0 dB), and it stays in place on a
    // later tick with no publication.
    EXPECT_EQ(curve.getCurvePath(), flat);
    curve.updateCurve();
    EXPECT_EQ(curve.getCurvePath(), flat);

    // Publishing band 2 again with unchanged values is enough to bring back the shaped curve and
    // its fill.
    eqview::publish(context, 2, peak, 48000.0);
    curve.updateCurve();
    EXPECT_EQ(curve.getCurvePath(), shapedCurve);
    EXPECT_EQ(curve.getFillPath(), shapedFill);
}

TEST_F(EqCurveView, GainsWithoutADecibelValueMapToTheBottomEdgeAndFrequenciesToTheLeftEdge)
{
    // Zero, negative and non-finite gains have no finite decibel value and map to the bottom edge.
    // Frequencies at or near zero, negative or non-finite map to the left edge.
    for (const float gain : { 0.0f, -0.5f, notANumber, infinity, -infinity })
        EXPECT_EQ(curve.yOfGain(gain), static_cast<float>(height)) << gain;
    for (const float frequency : { 0.0f, 0.01f, -100.0f, notANumber, infinity })
        EXPECT_EQ(curve.xOfFrequency(frequency), 0.0f) << frequency;
    EXPECT_FLOAT_EQ(curve.yOfGain(1.0f), 48.0f);
    // +5 dB maps to the top row and -15 dB to the bottom, so 20 dB spans 192 rows at 9.6 rows per
    // dB; 0 dB therefore lands at 5 × 9.6 = 48.
    EXPECT_FLOAT_EQ(curve.yOfDecibels(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.yOfDecibels(-15.0f), static_cast<float>(height));
    // 50 × 2^8.6 Hz is the frequency gridFrequency gives at x = width, and it maps to the right
    // edge.
    EXPECT_FLOAT_EQ(curve.xOfFrequency(50.0f * std::pow(2.0f, 8.6f)), static_cast<float>(width));
}

TEST_F(EqCurveView, ABandThatSilencesOrIsNotFiniteDrawsAtTheBottomEdge)
{
    const struct
    {
        const char* what;
        BandCoefficients coefficients;
    } cases[] = {
        { "all zero", { 0.0, 0.0, 0.0, 0.0, 0.0 } },
        { "not a number", { std::nan(""), 0.0, 0.0, 0.0, 0.0 } },
        { "infinite", { HUGE_VAL, 0.0, 0.0, 0.0, 0.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Publishing the coefficients directly sidesteps the band design, so values that silence
        // or overflow reach the view unchanged.
        context.publishBand(2, { 800.0f, 0.7f, 1.0f, c.coefficients });
        curve.updateCurve();
        const auto bounds = curve.getCurvePath().getBounds();
        EXPECT_TRUE(std::isfinite(bounds.getX()) && std::isfinite(bounds.getBottom()));
        for (const auto& point : lineEnds(curve.getFillPath()))
            ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
        // Painting runs here too, so a non-finite coordinate is caught at drawing time as well as
        // in the paths.
        const auto image = editortest::snapshot(curve); // paints without a fault
        EXPECT_EQ(image.getWidth(), width);
    }
    // The all-zero band puts the whole curve on the bottom edge.
    context.publishBand(2, { 800.0f, 0.7f, 1.0f, { 0.0, 0.0, 0.0, 0.0, 0.0 } });
    curve.updateCurve();
    for (const auto& point : lineEnds(curve.getFillPath()))
    {
        // The point at width - 1 is left out of the check, so only grid points are required to sit
        // on the bottom edge.
        if (point.x < width - 1)
        {
            EXPECT_FLOAT_EQ(point.y, static_cast<float>(height)) << point.x;
        }
    }
    // A band with all-zero coefficients makes the whole product zero, so the lowest gain is
    // exactly 0.
    EXPECT_EQ(curve.getLowestGain(), 0.0f);
}
