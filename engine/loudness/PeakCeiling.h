#pragma once

#include <juce_dsp/juce_dsp.h>

// Safety stage after the limiter: keeps every output sample within full
// scale without adding latency. Where a frame would go over, the gain of
// all channels drops at once to what brings it to full scale, then recovers
// with a short release. Audio that never goes over passes untouched (the
// gain stays exactly 1); a sample that is not a finite number becomes 0.
class PeakCeiling
{
public:
    static constexpr float ceiling = 1.0f;
    static constexpr float releaseMs = 50.0f;

    PeakCeiling() noexcept { prepare(48000.0); }

    void prepare(double sampleRate) noexcept;
    void process(const juce::dsp::AudioBlock<float>& block) noexcept;
    void reset() noexcept { reduction = 0.0f; }

    float getGain() const noexcept { return 1.0f - reduction; }

private:
    float releaseAlpha = 0.0f;
    // 1 minus the gain: decays without the rounding that stalls a gain
    // recovering just below 1 in single precision.
    float reduction = 0.0f;
};
