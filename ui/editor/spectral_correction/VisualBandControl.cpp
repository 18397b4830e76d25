/*
 * Implements one band handle. At construction it binds to the band's frequency and gain
 * parameters, with none for index 0, the low cut. It draws a ring and a type icon scaled into its
 * circle, and turns a drag within the layer into plain frequency and gain values. mouseDown opens
 * the gesture and saves the display range, mouseDrag writes the values and asks the layer to
 * re-place this handle, and mouseUp or a disablement closes the gesture. Without parameters the
 * handle reads its values from the context's band descriptions and ignores presses.
 */
#include "ui/editor/spectral_correction/VisualBandControl.h"

#include "auto_eq/FilterBand.h"
#include "engine/ParameterIDs.h"

#include <cmath>
#include <vector>

namespace
{
// A dragged handle's point stays this far inside the layer's edges, further
// at the bottom edge.
constexpr int dragMargin = 5;
// Example: in a layer 200 high, a drag below y = 185 stays at 185.
constexpr int dragBottomMargin = 15;
// The icon's inset in the handle, on each side.
constexpr int iconInset = 7;

// Indexes 1 to 3 are the low shelf, peak and high shelf. Index 0 and any other index get an empty
// tooltip.
const char* tooltipOfBand(int index)
{
    switch (index)
    {
        case 1:
            return "Drag icon to change frequency/gain of the Lowshelf filter. When selected use mouse-wheel to modify Q of the filter.";
        case 2:
            return "Drag icon to change frequency/gain of the Peak filter. When selected use mouse-wheel to modify Q of the filter.";
        case 3:
            return "Drag icon to change frequency/gain of the Highshelf filter. When selected use mouse-wheel to modify Q of the filter.";
        default: return "";
    }
}

// The band's parameter among the bands' IDs; null for the low cut.
juce::RangedAudioParameter* parameterOfBand(juce::AudioProcessorValueTreeState& tree, int index,
                                            const std::array<const char*, 3>& bandIDs)
{
    if (index < 1 || index > 3)
        return nullptr;
    // Index 1 reads bandIDs[0], so the three IDs follow the bands from the low shelf up.
    return tree.getParameter(bandIDs[static_cast<size_t>(index - 1)]);
}

// The filter type's icon in a unit square, x to the right and y downwards.
juce::Path iconOfType(int type)
{
    struct Corner
    {
        float x, y;
    };
    std::vector<Corner> corners;
    switch (type)
    {
        case FilterBand::highPass: corners = { { 0.0f, 1.0f }, { 0.5f, 0.0f }, { 1.0f, 0.0f } }; break;
        case FilterBand::lowShelf:
            corners = { { 0.0f, 1.0f }, { 0.4f, 1.0f }, { 0.5f, 0.5f }, { 0.6f, 0.0f }, { 1.0f, 0.0f } };
            break;
        case FilterBand::peak:
            corners = { { 0.0f, 1.0f }, { 0.25f, 1.0f }, { 0.5f, 0.0f }, { 0.75f, 1.0f }, { 1.0f, 1.0f } };
            break;
        case FilterBand::highShelf:
            corners = { { 0.0f, 0.0f }, { 0.4f, 0.0f }, { 0.5f, 0.5f }, { 0.6f, 1.0f }, { 1.0f, 1.0f } };
            break;
        // Any other type gives an empty path. Its zero-size bounds make resized return early and
        // keep the shape drawn before.
        default: return {};
    }
    juce::Path path;
    path.startNewSubPath(corners.front().x, corners.front().y);
    for (size_t i = 1; i < corners.size(); ++i)
        path.lineTo(corners[i].x, corners[i].y);
    // The joints are rounded in the unit square, so the rounding keeps its proportion once the
    // icon is scaled.
    return path.createPathWithRoundedCorners(0.2f);
}
} // namespace

VisualBandControlsWrapper::VisualBandControl::VisualBandControl(VisualBandControlsWrapper& layerToUse,
                                                                AutoEQUIContext& contextToUse, int index)
    : layer(layerToUse),
      bandIndex(index),
      frequencyParameter(parameterOfBand(*contextToUse.valueTreeState, index, ParameterIDs::eqBandFreqs)),
      gainParameter(parameterOfBand(*contextToUse.valueTreeState, index, ParameterIDs::eqBandGains)),
      context(contextToUse),
      tooltip(tooltipOfBand(index))
{
}

VisualBandControlsWrapper::VisualBandControl::~VisualBandControl() = default;

void VisualBandControlsWrapper::VisualBandControl::setBandType(int type)
{
    // updateSingleBand calls this at every placement, so an unchanged type skips rebuilding the
    // icon.
    if (type == 0 || type == bandType)
        return;
    bandType = type;
    unitShape = iconOfType(type);
}

VisualBandControlsWrapper::VisualBandControl::ShownValues VisualBandControlsWrapper::VisualBandControl::getShownValues()
    const
{
    if (frequencyParameter == nullptr || gainParameter == nullptr)
    {
        const auto& descriptions = context.bandDescriptions;
        // An index beyond the descriptions gives zero frequency and gain, which the axes map to
        // the left and bottom edges.
        if (bandIndex >= static_cast<int>(descriptions.size()))
            return {};
        const auto& band = descriptions[static_cast<size_t>(bandIndex)];
        return { band.frequency, band.gain };
    }
    const auto plainValue
        = [](const juce::RangedAudioParameter& parameter) { return parameter.convertFrom0to1(parameter.getValue()); };
    // The stored gain goes through bandGainFromStoredValue, so the handle shows the factor the
    // equaliser uses.
    return { plainValue(*frequencyParameter), bandGainFromStoredValue(plainValue(*gainParameter)) };
}

void VisualBandControlsWrapper::VisualBandControl::resized()
{
    // Example: a 22-pixel handle leaves an 8 by 8 box for the icon.
    const int width = getWidth() - 2 * iconInset;
    const int height = getHeight() - 2 * iconInset;
    const auto unitBounds = unitShape.getBounds();
    if (width <= 0 || height <= 0 || unitBounds.getWidth() <= 0.0f || unitBounds.getHeight() <= 0.0f)
        return;
    // Starts again from the unit icon, so repeated calls never scale an already scaled shape.
    shape = unitShape;
    shape.applyTransform(unitShape.getTransformToScaleToFit(
        juce::Rectangle<int>(iconInset, iconInset, width, height).toFloat(), true, juce::Justification::centred));
}

void VisualBandControlsWrapper::VisualBandControl::paint(juce::Graphics& g)
{
    const auto circle = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(context.selectedBand == bandIndex ? juce::Colours::grey : juce::Colours::black);
    g.fillEllipse(circle);

    const bool enabled = isEnabled();
    // The ring is dark slate grey when disabled, red while pressed and orange otherwise. The icon
    // shares the ring's colour when disabled or pressed, and is white at rest.
    const auto ring = ! enabled ? juce::Colours::darkslategrey : isActive ? juce::Colours::red : juce::Colours::orange;
    g.setColour(ring);
    g.drawEllipse(circle, 2.0f);

    g.setColour(! enabled ? ring : isActive ? juce::Colours::red : juce::Colours::white);
    g.strokePath(shape, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void VisualBandControlsWrapper::VisualBandControl::mouseDown(const juce::MouseEvent&)
{
    // Only an enabled handle with parameters (bands 1 to 3) opens a gesture, and mouseDrag acts
    // only while one is open.
    if (! isEnabled() || gainParameter == nullptr)
        return;
    isActive = true;
    gesture.begin();
    // A change of the display range during the drag keeps this drag's mapping.
    pressMaxDb = context.displayMaxGain;
    pressMinDb = context.displayMinGain;
    context.selectedBand = bandIndex;
    layer.repaint();
}

void VisualBandControlsWrapper::VisualBandControl::mouseDrag(const juce::MouseEvent& event)
{
    const int width = layer.getWidth();
    const int height = layer.getHeight();
    if (! isEnabled() || ! gesture.isOpen() || width <= 0 || height <= 0)
        return;

    const auto position = event.getEventRelativeTo(&layer).getPosition();
    // Example in a 400 by 200 layer: a point at (-10, 198) is held at (5, 185).
    const int x = position.x < dragMargin ? dragMargin : std::min(position.x, width - dragMargin);
    const int y = position.y < dragMargin ? dragMargin : std::min(position.y, height - dragBottomMargin);

    setPlainValueIfChanged(*frequencyParameter, layer.frequencyAtX(static_cast<float>(x)));
    // Maps y linearly onto the range saved at the press. With -12 to 12 dB and height 200, y = 50
    // gives 24 * 150 / 200 - 12 = 6 dB, which is written as a factor of about 2.0.
    const float decibels
        = (pressMaxDb - pressMinDb) * (static_cast<float>(height - y) / static_cast<float>(height)) + pressMinDb;
    setPlainValueIfChanged(*gainParameter, std::pow(10.0f, decibels / 20.0f));

    // Re-places this handle from the values just written, without waiting for the timer.
    layer.updateSingleBand(bandIndex);
    layer.repaint();
}

void VisualBandControlsWrapper::VisualBandControl::mouseUp(const juce::MouseEvent&)
{
    // Runs even when the handle is disabled, so a gesture opened at the press is closed.
    if (gainParameter == nullptr)
        return;
    isActive = false;
    gesture.end();
    layer.repaint();
}

void VisualBandControlsWrapper::VisualBandControl::mouseExit(const juce::MouseEvent&)
{
    if (! isEnabled() || gainParameter == nullptr)
        return;
    // Only the pressed look is cleared; an open gesture stays open.
    isActive = false;
    layer.repaint();
}

void VisualBandControlsWrapper::VisualBandControl::enablementChanged()
{
    if (isEnabled())
        return;
    // The release may never reach a disabled handle.
    isActive = false;
    gesture.end();
}
