#pragma once

// Helpers of the equaliser display's tests: mouse events, band publication
// and pixel colours. Free of the processor, so that the thread-safety build
// can use them.

#include "auto_eq/FilterBand.h"
#include "ui/editor/UIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace eqview
{
// A mouse event at a point of the component (in its coordinates).
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, position, now, 1, dragged);
}

// Publishes the band with its values and the coefficients designed from them,
// as the equaliser does; returns the coefficients.
inline BandCoefficients publish(AutoEQUIContext& context, int index, const FilterBand& band, double sampleRate)
{
    const auto coefficients = designBandCoefficients(band, sampleRate);
    context.publishBand(index, { band.frequency, band.quality, band.gain, coefficients });
    return coefficients;
}

// The colour of a pixel, with its alpha.
inline juce::uint32 argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

} // namespace eqview
