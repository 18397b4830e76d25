#pragma once

#include "ui/editor/noise_reduction/SpectralViewComponent.h"

#include <vector>

namespace NoiseReduction
{
// Live magnitude spectra of the noise-reduction stage over a logarithmic axis
// of seven octaves from 50 Hz, tilted up by 8 dB per decade: the spectrum
// before the stage as a faint grey area, the one after it as a cyan area in
// front (grey while the view is disabled). Every tick it takes at most one
// frame from each source and blends it into that source's smoothed spectrum;
// the very first frame is shown unsmoothed. Until a frame arrives, and after a
// display reset, the outlines lie flat on the bottom edge.
class SpectrumVisualizer : public SpectralViewComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 80;
    static constexpr float maxDb = 0.0f;
    static constexpr float minDb = -85.0f;

    explicit SpectrumVisualizer(NoiseReductionUIContext& context);
    ~SpectrumVisualizer() override;

    // Adds a spectrum source; the first is drawn behind, the second in front.
    void addSource(CircularLockFreeSpectrumFIFO* fifo);

    // The outline of a spectrum of linear bin magnitudes, in view pixels: from
    // the bottom-left corner along the spectrum, one point every stepWidth
    // pixels, then across to the right edge and down to the bottom.
    void createPath(const std::vector<float>& values, juce::Path& path) const;

    // "100Hz", "1kHz", "1.5kHz".
    static juce::String getFreqString(float frequency);

    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    const std::vector<juce::Path>& getSpectrumPaths() const noexcept { return spectrumPaths; }
    const std::vector<std::vector<float>>& getSmoothedSpectra() const noexcept { return smoothedSpectra; }

private:
    bool takeFrame(size_t source);
    void rebuildOutline(size_t source);

    std::vector<CircularLockFreeSpectrumFIFO*> sources;
    std::vector<juce::Path> spectrumPaths;
    std::vector<float> frameBuffer;
    std::vector<std::vector<float>> smoothedSpectra;
    bool isFirstFrame = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectrumVisualizer)
};
} // namespace NoiseReduction
