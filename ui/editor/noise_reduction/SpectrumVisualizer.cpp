/*
 * Keeps, for each source FIFO, a smoothed spectrum and the outline built from it, with one scratch
 * frame buffer shared by all sources. The 80 ms timer first honours a display reset by zeroing
 * every spectrum, then pops at most one frame per source, blends it in and rebuilds that source's
 * outline, repainting only when something changed. createPath maps linear bin magnitudes onto the
 * logarithmic axis. paint fills the first two outlines with gradients under the frequency labels
 * and the shared frame.
 */
#include "ui/editor/noise_reduction/SpectrumVisualizer.h"

#include "ui/editor/common/PanelControls.h"

#include <algorithm>
#include <cmath>

namespace NoiseReduction
{
namespace
{
// Span of the axis: 50 Hz × 2^7 puts the right edge at 6400 Hz.
constexpr int octaves = 7;
} // namespace

SpectrumVisualizer::SpectrumVisualizer(NoiseReductionUIContext& contextToUse) : SpectralViewComponent(contextToUse)
{
    startTimer(timerPeriodMs);
    setOpaque(true);
}

SpectrumVisualizer::~SpectrumVisualizer() = default;

void SpectrumVisualizer::addSource(CircularLockFreeSpectrumFIFO* fifo)
{
    // The record's rings have a fixed length, known before the processor is
    // prepared; a ring without slots gets the record's length all the same.
    const int length = fifo->slotLength() > 0 ? fifo->slotLength() : NoiseReductionUIContext::spectrumLength;
    // sources, spectrumPaths and smoothedSpectra stay index-aligned, so source i owns path i and
    // smoothed spectrum i.
    sources.push_back(fifo);
    spectrumPaths.emplace_back();
    if (frameBuffer.size() < (size_t) length)
        frameBuffer.resize((size_t) length);
    smoothedSpectra.emplace_back((size_t) length, 0.0f);
    // Built at once so the new source has an outline before its first frame arrives.
    rebuildOutline(sources.size() - 1);
}

void SpectrumVisualizer::resized()
{
    for (size_t i = 0; i < sources.size(); ++i)
        rebuildOutline(i);
}

void SpectrumVisualizer::timerCallback()
{
    bool changed = false;
    // exchange clears the request as it reads it, so each request resets the display only once.
    if (context.displayResetRequested.exchange(false))
    {
        for (size_t i = 0; i < sources.size(); ++i)
        {
            // Zero magnitudes land on the bottom edge in level(), so the outlines fall flat.
            std::fill(smoothedSpectra[i].begin(), smoothedSpectra[i].end(), 0.0f);
            rebuildOutline(i);
        }
        changed = true;
    }

    // Each source pops at most one frame per tick, so a backlog in a FIFO drains at one frame per
    // 80 ms.
    for (size_t i = 0; i < sources.size(); ++i)
        if (takeFrame(i))
        {
            rebuildOutline(i);
            changed = true;
        }

    if (changed)
        repaint();
}

bool SpectrumVisualizer::takeFrame(size_t source)
{
    auto& fifo = *sources[source];
    const auto frameLength = (size_t) fifo.slotLength();
    // The slot length may have grown since addSource, and the buffer has to hold a whole slot
    // before pop writes into it.
    if (frameBuffer.size() < frameLength)
        frameBuffer.resize(frameLength);
    if (! fifo.pop(frameBuffer.data()))
        return false;

    auto& smoothed = smoothedSpectra[source];
    // When the slot and the smoothed spectrum differ in length, only their overlap is updated.
    const size_t count = std::min(frameLength, smoothed.size());
    // isFirstFrame is one flag for the whole view: once any source has delivered a frame, every
    // later frame from any source is blended.
    if (isFirstFrame)
    {
        std::copy_n(frameBuffer.begin(), count, smoothed.begin());
    }
    else
    {
        // Exponential blend. With a = 0.25, a bin at 0 that keeps receiving 1.0 shows 0.25, then
        // 0.4375, then about 0.58.
        const float a = context.displaySmoothing;
        for (size_t k = 0; k < count; ++k)
            smoothed[k] = (float) ((double) smoothed[k] * (1.0 - (double) a) + (double) (frameBuffer[k] * a));
    }
    isFirstFrame = false;
    return true;
}

void SpectrumVisualizer::rebuildOutline(size_t source)
{
    juce::Path outline;
    createPath(smoothedSpectra[source], outline);
    // A corner radius of stepWidth − 2, which is 3 px with the 5 px step, softens the corners
    // between neighbouring points.
    spectrumPaths[source] = outline.createPathWithRoundedCorners((float) (stepWidth - 2));
    spectrumPaths[source].closeSubPath();
}

void SpectrumVisualizer::createPath(const std::vector<float>& values, juce::Path& path) const
{
    const int width = getWidth();
    const auto height = (float) getHeight();
    // last is −1 for an empty spectrum; value() then returns 0, which level() places on the bottom
    // edge.
    const int last = (int) values.size() - 1;
    const auto value = [&](int bin) { return last < 0 ? 0.0f : values[(size_t) std::clamp(bin, 0, last)]; };
    // level maps a magnitude to y by adding the tilt to its dB value and scaling the span from
    // minDb (bottom) to maxDb (top). Example: 0.1 is −20 dB, so with no tilt on a 170 px view y =
    // 170 − 65/85 × 170 = 40. A zero magnitude returns the height directly, which avoids log10(0).
    const auto level = [&](float magnitude, float tilt) {
        if (magnitude == 0.0f)
            return height;
        return height - (20.0f * std::log10(magnitude) + tilt - minDb) / (maxDb - minDb) * height;
    };
    // Maps a pixel offset to a frequency on the seven-octave axis: x = 0 is 50 Hz, x = width/2 is
    // about 566 Hz and x = width is 6400 Hz.
    const auto frequencyAt = [&](int offset) {
        return minFrequency * std::exp((float) octaves * std::log(2.0f) * (float) offset / (float) width);
    };

    // Example: fftSize 1024 at 48 kHz gives 513 bins and binWidth = 24000 / 513 ≈ 46.8 Hz.
    const int numBins = (int) (context.fftSize.load() * 0.5f + 1.0f);
    const float binWidth = context.sampleRate.load() * 0.5f / (float) numBins;
    const int half = stepWidth / 2;

    path.clear();
    path.startNewSubPath(0.0f, height);
    // Starting y comes from bin 0, so a view narrower than one step still closes at a sensible
    // height.
    float y = (float) (int) level(value(0), 0.0f);
    for (int i = 0; i < width / stepWidth; ++i)
    {
        const int x = i * stepWidth;
        const float low = std::max(0.0f, frequencyAt(x - half));
        const float high = frequencyAt(x + half);
        const float centre = frequencyAt(x);
        // The tilt adds 8 dB per decade above 10 Hz: 8 dB at 100 Hz and 16 dB at 1 kHz.
        const float tilt = 8.0f * (std::log10(centre) - 1.0f);

        float h;
        // Example: at 700 px a 5 px step spans about 3.5% of its centre frequency, roughly 3.5 Hz
        // at 100 Hz but about 173 Hz at 5 kHz. Against 46.8 Hz bins, the first case interpolates
        // and the second takes the loudest bin.
        if (2.0f * binWidth > high - low)
        {
            // Less than two bins under this step: interpolate between the nearest two.
            const float position = centre / binWidth;
            const int lo = std::clamp((int) std::floor(position), 0, std::max(last, 0));
            const int hi = std::clamp((int) std::ceil(position), 0, std::max(last, 0));
            const float yLo = level(value(lo), tilt);
            const float yHi = level(value(hi), tilt);
            h = yLo + (position - (float) lo) * (yHi - yLo);
        }
        else
        {
            // Several bins under this step: the loudest of them.
            const int lo = std::clamp((int) std::floor(low / binWidth), 0, std::max(last, 0));
            const int hi = std::clamp((int) std::ceil(high / binWidth), 0, std::max(last, 0));
            float loudest = 0.0f;
            for (int bin = lo; bin <= hi; ++bin)
                loudest = std::max(loudest, value(bin));
            h = level(loudest, tilt);
        }
        y = (float) (int) h;
        path.lineTo((float) x, y);
    }
    // After the last step the outline runs flat to the right edge and then down, so the fill
    // closes along the bottom.
    path.lineTo((float) (width - 1), y);
    path.lineTo((float) (width - 1), height);
}

juce::String SpectrumVisualizer::getFreqString(float frequency)
{
    // Values of 1 kHz and above are rounded to the nearest 100 Hz and shown in kHz; lower values
    // are rounded to whole hertz.
    if (frequency >= 1000.0f)
        return juce::String(std::round((double) frequency / 100.0) / 10.0) + "kHz";
    return juce::String(std::round((double) frequency)) + "Hz";
}

void SpectrumVisualizer::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const bool enabled = isEnabled();

    g.fillAll(juce::Colours::black);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x66));
    g.setFont(10.0f);
    for (const float frequency : { 100.0f, 300.0f, 1000.0f, 3000.0f })
    {
        // Each label's 40 px box is centred on its frequency. 100 Hz is one octave up,
        // log2(100/50) = 1, so on a 700 px view the box starts at 100 − 20 = 80.
        const int x = (int) (std::log2(frequency / minFrequency) / (float) octaves * (float) width - 20.0f);
        g.drawText(getFreqString(frequency), x, 8, 40, 15, juce::Justification::centredTop, true);
    }

    // The gradients run from a third of the way down the middle towards the
    // point whose x is the view's height and whose y is its width.
    const auto from = juce::Point<float>((float) (width / 2), (float) (height / 3));
    const auto to = juce::Point<float>((float) height, (float) width);
    const juce::Colour fills[2][2] = {
        { juce::Colour(0x40FFFFFF), juce::Colour(0x38323232) },
        { enabled ? juce::Colour(0xFF00FFFF) : juce::Colour(0xFF646464),
          enabled ? juce::Colour(0xFF001919) : juce::Colour(0xFF0F0F0F) },
    };
    // Index 0 is filled first and so lies behind index 1; sources past the second are not drawn.
    for (size_t i = 0; i < std::min(spectrumPaths.size(), (size_t) 2); ++i)
    {
        g.setGradientFill(juce::ColourGradient(fills[i][0], from, fills[i][1], to, false));
        g.fillPath(spectrumPaths[i]);
    }

    // The frame is drawn last so it lies over the filled areas.
    PanelControls::drawViewFrame(g, *this);
}
} // namespace NoiseReduction
