#pragma once

// Helpers of the Spectral Correction panel's tests: the default look-and-feel
// with a fresh typeface cache, mouse events, band publication and PNG
// snapshots kept next to the test binary.

#include "auto_eq/FilterBand.h"
#include "engine/plugin/UIContext.h"
#include "test_ui_support.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace eqview
{
struct LookAndFeelFixture
{
    LookAndFeelFixture() { juce::Typeface::clearTypefaceCache(); }
    ~LookAndFeelFixture() { juce::Typeface::clearTypefaceCache(); }

    uitest::ScopedDefaultLookAndFeel lookAndFeel;
};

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
inline juce::uint32 argb(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }

// Saves the image as editor-snapshots/<name>.png next to the test binary.
inline juce::File saveSnapshot(const juce::String& name, const juce::Image& image)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                         .getParentDirectory()
                         .getChildFile("editor-snapshots");
    dir.createDirectory();
    auto file = dir.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}
} // namespace eqview
