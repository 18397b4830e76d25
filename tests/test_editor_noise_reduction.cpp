// The Noise Reduction panel: the spectrum view's outline, smoothing, display
// reset and drawing, the panel's layout and knob, and the panel on a real
// processor, opened before it is prepared and kept open across a new rate.

#include "ParameterTreeHost.h"
#include "test_editor_support.h"
#include "ui/editor/noise_reduction/NoiseReductionEditor.h"
#include "ui/editor/noise_reduction/NoiseReductionEditorModule.h"

#include <cmath>

using NoiseReduction::SpectrumVisualizer;

namespace
{
constexpr int bins = NoiseReductionUIContext::spectrumLength;

// Keeps only the points of move-to and line-to elements, so a closing element or a curve adds no
// point.
std::vector<juce::Point<float>> pointsOf(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back(it.x1, it.y1);
    return points;
}

// The height of a magnitude at a frequency, independently of the view's code:
// 0 dB at the top, -85 dB at the bottom, 8 dB per decade above 10 Hz added.
double heightOf(double magnitude, double frequency, double height)
{
    const double tilt = 8.0 * (std::log10(frequency) - 1.0);
    return height - (20.0 * std::log10(magnitude) + tilt + 85.0) / 85.0 * height;
}

double frequencyAt(double x, double width)
{
    // Seven octaves across the width from 50 Hz: x 0 is 50 Hz, the right edge 6400 Hz, and x 114
    // of 228 about 566 Hz.
    return 50.0 * std::pow(2.0, 7.0 * x / width);
}

std::vector<float> constant(float magnitude)
{
    // A flat spectrum holding one value in each of the record's bins.
    return std::vector<float>((size_t) bins, magnitude);
}

bool isFlat(const juce::Path& path, float height)
{
    // A path with no points counts as flat.
    for (const auto& point : pointsOf(path))
        if (point.y != height)
            return false;
    return true;
}

// A view of the panel's size on its own record at 48 kHz.
class SpectrumView : public editortest::EditorTest
{
protected:
    SpectrumView()
    {
        // Input is added first and output second, so index 0 of the spectra and paths is the input
        // and index 1 the output.
        view.addSource(&context.inputSpectrumFifo);
        view.addSource(&context.outputSpectrumFifo);
        view.setSize(228, 192);
    }

    void push(const std::vector<float>& input, const std::vector<float>& output)
    {
        // Each vector must hold at least the record's number of bins, since only its data pointer
        // is passed.
        context.inputSpectrumFifo.push(input.data());
        context.outputSpectrumFifo.push(output.data());
    }

    NoiseReductionUIContext context;
    SpectrumVisualizer view { context };
};
} // namespace

TEST_F(SpectrumView, OutlineFollowsTheTiltedLogAxis)
{
    const auto magnitude = 0.01f;
    juce::Path path;
    view.createPath(constant(magnitude), path);
    const auto points = pointsOf(path);

    // One start point at the bottom left, 45 steps 5 pixels apart (x 0 to 220), then the right
    // edge at x 227 and the bottom-right corner.
    ASSERT_EQ(points.size(), 1u + 45u + 2u);
    EXPECT_EQ(points.front(), juce::Point<float>(0.0f, 192.0f));
    for (int i = 0; i < 45; ++i)
    {
        const auto& point = points[(size_t) i + 1];
        EXPECT_EQ(point.x, (float) (5 * i));
        // Heights are compared with the truncated expected value, allowing one pixel either way.
        EXPECT_NEAR(point.y, std::trunc(heightOf(magnitude, frequencyAt(5 * i, 228), 192)), 1.0) << "x " << point.x;
    }
    EXPECT_EQ(points[46], juce::Point<float>(227.0f, points[45].y));
    EXPECT_EQ(points[47], juce::Point<float>(227.0f, 192.0f));

    // A closed outline: start, spectrum, right edge, bottom.
    EXPECT_TRUE(view.getSpectrumPaths()[0].getBounds().getBottom() <= 192.0f);
}

TEST_F(SpectrumView, LowStepsInterpolateAndHighStepsTakeTheLoudestBin)
{
    // Bins are 24000 / 1025 ≈ 23.4 Hz wide at 48 kHz.
    const double binWidth = 48000.0 * 0.5 / 1025.0;

    // At x = 0 (50 Hz) the step spans less than two bins: between bins 2 and 3.
    auto values = constant(0.001f);
    values[2] = 0.01f;
    values[3] = 0.1f;
    juce::Path path;
    view.createPath(values, path);
    // 50 Hz lies at about bin 2.135, so the expected height is the bin-2 height plus 0.135 of the
    // way to the bin-3 height.
    const double position = 50.0 / binWidth;
    const double low = heightOf(0.01, 50.0, 192), high = heightOf(0.1, 50.0, 192);
    EXPECT_NEAR(pointsOf(path)[1].y, std::trunc(low + (position - 2.0) * (high - low)), 1.0);

    // One loud bin near 3 kHz among silent ones: only the steps whose bin range
    // holds it rise; the steps whose bins are all 0 lie on the bottom edge.
    std::vector<float> silent((size_t) bins, 0.0f);
    // 3000 / 23.4 ≈ 128.1, so the loud bin is 128.
    const int loudBin = (int) std::round(3000.0 / binWidth);
    silent[(size_t) loudBin] = 0.5f;
    view.createPath(silent, path);
    const auto points = pointsOf(path);
    int raised = 0;
    for (size_t i = 1; i <= 45; ++i)
    {
        const double x = points[i].x;
        // A step is taken to cover the bins from 2 pixels left of it to 2 pixels right, rounded
        // outward.
        const double lowBin = std::floor(frequencyAt(x - 2, 228) / binWidth);
        const double highBin = std::ceil(frequencyAt(x + 2, 228) / binWidth);
        const bool covers = lowBin <= loudBin && loudBin <= highBin;
        if (covers)
        {
            ++raised;
            EXPECT_NEAR(points[i].y, std::trunc(heightOf(0.5, frequencyAt(x, 228), 192)), 1.0) << "x " << x;
        }
        else if (x >= 115)
        {
            EXPECT_EQ(points[i].y, 192.0f) << "x " << x;
        }
    }
    // The loud bin falls within the range of one step or of two neighbouring ones.
    EXPECT_GE(raised, 1);
    EXPECT_LE(raised, 2);
}

TEST_F(SpectrumView, NarrowAndEmptyViewsGiveADegenerateOutline)
{
    juce::Path path;
    view.setSize(4, 192);
    view.createPath(constant(0.1f), path);
    // A magnitude of 0.1 is -20 dB, so with no tilt the height is 192 - 65 / 85 * 192 ≈ 45.2,
    // truncated to 45.
    const double untilted = 192.0 - (-20.0 + 85.0) / 85.0 * 192.0;
    const std::vector<juce::Point<float>> narrow { { 0.0f, 192.0f },
                                                   { 3.0f, (float) std::trunc(untilted) },
                                                   { 3.0f, 192.0f } };
    EXPECT_EQ(pointsOf(path), narrow);

    view.setSize(228, 192);
    // An empty spectrum gives an outline lying along the bottom edge.
    view.createPath({}, path);
    EXPECT_TRUE(isFlat(path, 192.0f));
}

TEST_F(SpectrumView, FirstFrameShownAtOnceLaterFramesBlended)
{
    // Before any frame: flat outlines on the bottom edge.
    for (const auto& path : view.getSpectrumPaths())
        EXPECT_TRUE(isFlat(path, 192.0f));
    // The view's timer runs from construction at its own period; the tests call timerCallback
    // directly instead of waiting.
    EXPECT_EQ(view.getTimerInterval(), SpectrumVisualizer::timerPeriodMs);

    const auto a = constant(0.2f), b = constant(0.05f), c = constant(0.6f);
    push(a, b);
    view.timerCallback();
    // Only the very first frame taken, of either source, replaces its spectrum.
    const auto& smoothed = view.getSmoothedSpectra();
    EXPECT_EQ(smoothed[0], a);
    // The output's first frame is blended from zero with weight 0.12: 0.05 * 0.12 = 0.006.
    EXPECT_NEAR(smoothed[1][10], 0.05 * 0.12, 1e-7);

    push(c, c);
    view.timerCallback();
    // Every later frame keeps 0.88 of the old value: 0.2 * 0.88 + 0.6 * 0.12 = 0.248 for the input
    // and 0.006 * 0.88 + 0.072 ≈ 0.0773 for the output.
    EXPECT_NEAR(smoothed[0][10], 0.2 * 0.88 + 0.6 * 0.12, 1e-6);
    EXPECT_NEAR(smoothed[1][10], 0.05 * 0.12 * 0.88 + 0.6 * 0.12, 1e-6);

    // No frame waiting: nothing changes.
    const auto before = smoothed;
    view.timerCallback();
    EXPECT_EQ(smoothed, before);
    EXPECT_FALSE(isFlat(view.getSpectrumPaths()[0], 192.0f));
}

TEST_F(SpectrumView, DisplayResetDropsBothSpectraThenTheyGrowBack)
{
    const auto level = constant(0.3f);
    push(level, level);
    view.timerCallback();

    // A reset is handled on the next tick, which clears the flag and zeros both spectra and their
    // outlines.
    context.displayResetRequested = true;
    view.timerCallback();
    EXPECT_FALSE(context.displayResetRequested.load());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(view.getSmoothedSpectra()[i], constant(0.0f));
        EXPECT_TRUE(isFlat(view.getSpectrumPaths()[i], 192.0f));
    }

    for (int n = 1; n <= 19; ++n)
    {
        push(level, level);
        view.timerCallback();
        // After a reset even the first frame is blended, so n frames give 0.3 * (1 - 0.88^n):
        // 0.036 after one and about 0.274 after nineteen.
        EXPECT_NEAR(view.getSmoothedSpectra()[0][100], 0.3 * (1.0 - std::pow(0.88, n)), 1e-5) << n << " frames";
    }
    // Nineteen frames bring the output past 90 % of its level (0.27).
    EXPECT_GT(view.getSmoothedSpectra()[1][100], 0.9f * 0.3f);
}

TEST_F(SpectrumView, DrawsLabelsAreasAndFrameDimmedWhenDisabled)
{
    // Frequencies below 1 kHz are written in whole Hz, higher ones in kHz with a decimal only when
    // needed.
    EXPECT_EQ(SpectrumVisualizer::getFreqString(100.0f), "100Hz");
    EXPECT_EQ(SpectrumVisualizer::getFreqString(300.0f), "300Hz");
    EXPECT_EQ(SpectrumVisualizer::getFreqString(1000.0f), "1kHz");
    EXPECT_EQ(SpectrumVisualizer::getFreqString(1500.0f), "1.5kHz");
    EXPECT_EQ(SpectrumVisualizer::getFreqString(3000.0f), "3kHz");
    EXPECT_TRUE(view.isOpaque());

    push(constant(0.05f), constant(0.02f));
    view.timerCallback();

    juce::Component parent;
    parent.setSize(300, 300);
    parent.addAndMakeVisible(view);
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Disabling the parent disables the view with it.
        parent.setEnabled(enabled);
        const auto image = editortest::snapshot(view);

        EXPECT_EQ(image.getPixelAt(0, 96), juce::Colour(enabled ? 0xFFB4B4B4 : 0xFF787878));
        // The front area near the bottom middle: cyan while enabled, grey while not.
        const auto front = image.getPixelAt(114, 185);
        if (enabled)
        {
            EXPECT_LT(front.getRed(), 10);
            EXPECT_GT(front.getGreen(), 40);
            EXPECT_EQ(front.getGreen(), front.getBlue());
        }
        else
        {
            EXPECT_GT(front.getRed(), 20);
            EXPECT_EQ(front.getRed(), front.getGreen());
            EXPECT_EQ(front.getGreen(), front.getBlue());
        }

        // The first two labels, 100Hz from x 12 and 300Hz from x 64, centred in
        // 40 pixels, with dark space between them.
        const auto labels = image.getClippedImage({ 0, 8, 228, 15 });
        int inkFirst = 0, inkBetween = 0;
        for (int y = 0; y < labels.getHeight(); ++y)
            for (int x = 0; x < 228; ++x)
            {
                // Any pixel brighter than 0.1 counts as text.
                const bool ink = labels.getPixelAt(x, y).getBrightness() > 0.1f;
                inkFirst += (ink && x >= 20 && x < 45) ? 1 : 0;
                inkBetween += (ink && x >= 48 && x < 68) ? 1 : 0;
            }
        EXPECT_GT(inkFirst, 10);
        EXPECT_EQ(inkBetween, 0);
    }
}

TEST_F(SpectrumView, SourcesWithoutSlotsStillGetTheRecordsLength)
{
    // A FIFO that was never given slots.
    CircularLockFreeSpectrumFIFO unsized;
    SpectrumVisualizer other(context);
    other.addSource(&unsized);
    // The spectrum still has the record's length of bins, and a tick leaves it at zero.
    EXPECT_EQ(other.getSmoothedSpectra()[0].size(), (size_t) bins);
    other.timerCallback();
    EXPECT_EQ(other.getSmoothedSpectra()[0], constant(0.0f));
}

TEST_F(SpectrumView, PanelLaysOutViewAndKnob)
{
    ParameterTreeHost host;
    context.valueTreeState = &host.tree;
    NoiseReductionEditor panel(context);
    panel.setSize(236, 273);

    EXPECT_EQ(panel.visualizer.getBounds(), juce::Rectangle<int>(4, 4, 228, 192));
    // The knob is centred, (236 - 60) / 2 = 88, and its 22-pixel caption ends at the knob's top,
    // 199 + 22 = 221.
    EXPECT_EQ(panel.reductionKnob.getBounds(), juce::Rectangle<int>(88, 221, 60, 60));
    EXPECT_EQ(panel.reductionKnob.label.getParentComponent(), &panel);
    EXPECT_EQ(panel.reductionKnob.label.getBounds(), juce::Rectangle<int>(88, 199, 60, 22));
    EXPECT_EQ(panel.reductionKnob.label.getText(), "Reduction");
    EXPECT_EQ(panel.reductionKnob.label.findColour(juce::Label::textColourId), juce::Colour(0xFFCCCCCC));
    EXPECT_EQ(panel.reductionKnob.getComponentID(), "noise_reduction");
    EXPECT_EQ(panel.reductionKnob.getTooltip(), "Set the amount of applied Noise Reduction");
    EXPECT_EQ(panel.reductionKnob.getTextValueSuffix(), "dB");

    // The knob is bound both ways: a host change moves it, and a synchronous setValue writes the
    // parameter.
    host.set("noise_reduction", 20.0f);
    EXPECT_EQ(panel.reductionKnob.getValue(), 20.0);
    panel.reductionKnob.setValue(30.0, juce::sendNotificationSync);
    EXPECT_EQ(host.tree.getRawParameterValue("noise_reduction")->load(), 30.0f);

    // Small panels: the view shrinks first, the knob keeps its size.
    panel.setSize(100, 50);
    // The view keeps its 4-pixel margin, 100 - 8 by 50 - 8, while the knob stays 60 by 60.
    EXPECT_EQ(panel.visualizer.getBounds(), juce::Rectangle<int>(4, 4, 92, 42));
    EXPECT_EQ(panel.reductionKnob.getBounds(), juce::Rectangle<int>(20, 20, 60, 60));
}

class NoiseReductionPanel : public editortest::EditorTest
{
protected:
    editortest::RunningProcessor running;
};

TEST_F(NoiseReductionPanel, ShowsTheSpectraOfARunningProcessorAcrossPreparations)
{
    // A display scale of 2, so snapshots have twice the panel's pixels.
    const auto displays = editortest::singleDisplay(2.0);
    // A host may open the editor before it prepares the processor.
    auto& context = running.context().noiseReductionContext;
    NoiseReductionEditorModule panel(context);
    panel.setBounds(0, 0, 236, 313);
    panel.setBypassedView(false);
    auto* content = dynamic_cast<NoiseReductionEditor*>(panel.content.get());
    ASSERT_NE(content, nullptr);
    auto& view = content->visualizer;
    // Before any preparation the spectra already have the record's length, and two timer periods
    // leave the outlines flat.
    for (const auto& spectrum : view.getSmoothedSpectra())
        EXPECT_EQ(spectrum.size(), (size_t) bins);
    editortest::pump(2 * SpectrumVisualizer::timerPeriodMs);
    for (const auto& path : view.getSpectrumPaths())
        EXPECT_TRUE(isFlat(path, 192.0f));

    const auto hasSpectrum = [&view] {
        const auto& output = view.getSmoothedSpectra()[1];
        return std::any_of(output.begin(), output.end(), [](float v) { return v > 0.0f; });
    };

    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        running.prepare(rate);
        EXPECT_EQ(context.sampleRate.load(), (float) rate);
        // The FFT size follows the rate, 2048 at 48 kHz and 4096 at 96 kHz, while the rings keep
        // the same slot length for the view.
        EXPECT_EQ(context.fftSize.load(), rate == 48000.0 ? 2048.0f : 4096.0f);
        EXPECT_EQ(context.inputSpectrumFifo.slotLength(), bins);
        EXPECT_EQ(context.outputSpectrumFifo.slotLength(), bins);
        EXPECT_EQ(context.outputSpectrumFifo.numSlots(), NoiseReductionUIContext::spectrumSlots);

        // The reset is requested and given two timer periods to clear the view before audio
        // starts.
        context.displayResetRequested = true;
        editortest::pump(2 * SpectrumVisualizer::timerPeriodMs);
        running.start();
        EXPECT_TRUE(editortest::pumpUntil(hasSpectrum));
        EXPECT_TRUE(editortest::pumpUntil([&] { return running.player.getBlocksProcessed() > 0; }));
    }

    // Re-preparing while the audio thread runs, as a host does when its rate
    // changes, keeps the rings the view reads.
    running.prepare(48000.0);
    const auto blocksBefore = running.player.getBlocksProcessed();
    EXPECT_TRUE(editortest::pumpUntil(
        [&] {
            // Waits up to 10 s for 200 more blocks after the new preparation, a non-zero output
            // spectrum and an input outline off the bottom edge.
            return running.player.getBlocksProcessed() > blocksBefore + 200 && hasSpectrum()
                   && ! isFlat(view.getSpectrumPaths()[0], 192.0f);
        },
        10000));
    running.stop();

    const auto on = editortest::snapshot(panel, 2.0f);
    editortest::savePNG(editortest::onEditorGround(on), "noise-reduction-panel");
    // Somewhere in the lower half of the view the cyan front area shows.
    int cyan = 0;
    // At scale 2 these rows and columns are the panel's rows 140 to 235 and columns 8 to 227.
    for (int y = 2 * 140; y < 2 * 236; ++y)
        for (int x = 2 * 8; x < 2 * 228; ++x)
        {
            const auto c = on.getPixelAt(x, y);
            // Cyan here means red below 20 with green and blue above 100.
            cyan += (c.getRed() < 20 && c.getGreen() > 100 && c.getBlue() > 100) ? 1 : 0;
        }
    EXPECT_GT(cyan, 1000);

    // Switching the module off disables its content.
    running.set("noise_reduction_enabled", 0.0f);
    EXPECT_TRUE(editortest::pumpUntil([&] { return ! content->isEnabled(); }));
    editortest::savePNG(editortest::onEditorGround(editortest::snapshot(panel, 2.0f)), "noise-reduction-panel-off");
}

TEST_F(NoiseReductionPanel, TheEditorShowsItGreyedOutWhileBypassed)
{
    // The same bypass helper, with this panel's bounds in the editor.
    editortest::expectPanelInEditorFollowsBypass<NoiseReductionEditorModule>(running, { 15, 64, 236, 313 });
}
