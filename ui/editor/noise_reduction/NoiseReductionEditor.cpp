/*
 * Lays out the Noise Reduction panel: the spectrum view inset in a band at the top, then a gap and
 * a caption strip, with the reduction knob centred in whatever height is left. The input spectrum
 * FIFO is added before the output one, which puts the input's area behind the output's.
 */
#include "ui/editor/noise_reduction/NoiseReductionEditor.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/common/PanelControls.h"

namespace
{
constexpr int viewBandHeight = 200;
constexpr int viewMargin = 4;
constexpr int captionGap = 2;
constexpr int captionHeight = 28;
constexpr int knobSize = 60;
} // namespace

NoiseReductionEditor::NoiseReductionEditor(NoiseReductionUIContext& context) : visualizer(context)
{
    PanelControls::attachKnob(reductionKnob, *this, *context.valueTreeState, ParameterIDs::noiseReduction, "Reduction",
                              "dB", "Set the amount of applied Noise Reduction");
    addAndMakeVisible(visualizer);
    visualizer.addSource(&context.inputSpectrumFifo);
    visualizer.addSource(&context.outputSpectrumFifo);
}

NoiseReductionEditor::~NoiseReductionEditor() = default;

void NoiseReductionEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // Each share is clamped to the height still left, so a short panel squeezes the gap, caption
    // and knob area towards zero instead of going negative.
    const int band = juce::jmin(viewBandHeight, height);
    visualizer.setBounds(viewMargin, viewMargin, juce::jmax(width - 2 * viewMargin, 0),
                         juce::jmax(band - 2 * viewMargin, 0));

    int top = band;
    int rest = height - band;
    const int gap = juce::jmin(captionGap, rest);
    top += gap;
    rest -= gap;
    const int caption = juce::jmin(captionHeight, rest);
    top += caption;
    rest -= caption;

    // Example: a 300 × 300 panel gives band 200, gap 2, caption 28 and rest 70, so the 60 px knob
    // lands at x = 120 and y = 230 + 5 = 235.
    const int x = (int) ((float) (width - knobSize) / 2.0f);
    const int y = (int) ((float) top + (float) (rest - knobSize) / 2.0f);
    reductionKnob.setBounds(x, y, knobSize, knobSize);
}
