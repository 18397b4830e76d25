/*
 * Implements the handle layer. It owns a handle for each of the context's maxBands bands and
 * centres each handle's 22-pixel square on the point where its frequency and gain fall. It
 * re-places every handle on a resize, and through refresh when the context's bandValuesChanged
 * flag is set. A click on the empty layer clears the selection, and the wheel steps the selected
 * band's Q within that band's limits.
 */
#include "ui/editor/spectral_correction/VisualBandControlsWrapper.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/common/ChangeGesture.h"
#include "ui/editor/spectral_correction/VisualBandControl.h"

#include <algorithm>
#include <optional>

namespace
{
constexpr int handleSize = 22;

struct QualityParameter
{
    const char* id;
    float upperLimit;
};

// The Q parameter the wheel changes for a selected band, with the band's
// upper limit; the lower limit is 0.5 for all three.
std::optional<QualityParameter> qualityParameterOfBand(int band)
{
    switch (band)
    {
        case 1: return QualityParameter { ParameterIDs::eqBand1Quality, 1.0f };
        case 2: return QualityParameter { ParameterIDs::eqBand2Quality, 8.0f };
        case 3: return QualityParameter { ParameterIDs::eqBand3Quality, 1.0f };
        default: return std::nullopt;
    }
}
} // namespace

VisualBandControlsWrapper::VisualBandControlsWrapper(AutoEQUIContext& contextToUse)
    : SpectralViewComponent(contextToUse)
{
    for (int index = 0; index < AutoEQUIContext::maxBands; ++index)
        controls.add(new VisualBandControl(*this, context, index));
    // The low cut's handle (index 0) is never shown; the high shelf's lies on top.
    for (int index = 1; index < controls.size(); ++index)
        addAndMakeVisible(controls[index]);
}

VisualBandControlsWrapper::~VisualBandControlsWrapper() = default;

void VisualBandControlsWrapper::resized()
{
    for (int index = 0; index < controls.size(); ++index)
        updateSingleBand(index);
    repaint();
}

void VisualBandControlsWrapper::updateSingleBand(int index)
{
    auto& control = *controls[index];
    const auto& descriptions = context.bandDescriptions;
    // A handle beyond the descriptions keeps its current icon.
    if (index < static_cast<int>(descriptions.size()))
        control.setBandType(descriptions[static_cast<size_t>(index)].type);
    control.resized();

    const auto values = control.getShownValues();
    const auto x = static_cast<int>(xOfFrequency(values.frequency));
    const auto y = static_cast<int>(yOfGain(values.gain));
    // Example: a point at (300, 100) gives bounds from (289, 89), so the handle's centre sits on
    // the point.
    control.setBounds(x - handleSize / 2, y - handleSize / 2, handleSize, handleSize);
    repaint();
}

void VisualBandControlsWrapper::refresh()
{
    // exchange reads and clears the flag in one step. The visibility test runs first, so a hidden
    // layer leaves the flag set.
    if (! isVisible() || ! context.bandValuesChanged.exchange(false))
        return;
    for (int index = 0; index < controls.size(); ++index)
        updateSingleBand(index);
    repaint();
}

void VisualBandControlsWrapper::mouseDown(const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    // -1 matches no handle, so none is drawn grey and the wheel finds no Q to change.
    context.selectedBand = -1;
    repaint();
}

void VisualBandControlsWrapper::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    const auto quality = qualityParameterOfBand(context.selectedBand);
    if (! quality)
        return;

    auto& tree = *context.valueTreeState;
    // Each wheel step moves Q by twice deltaY: Q 2 with deltaY 0.25 becomes 2.5. The result is
    // then held between 0.5 and the band's upper limit.
    const float q = tree.getRawParameterValue(quality->id)->load() + 2.0f * wheel.deltaY;
    setPlainValueIfChanged(*tree.getParameter(quality->id), q < 0.5f ? 0.5f : std::min(q, quality->upperLimit));
}
