#pragma once

#include "engine/fades/FadeRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The plug-in's bypass, by its parameter or by a host that bypasses through
// processBlockBypassed: the output crossfades to the input delayed by the
// plug-in's latency, so that the timing stays as while processing, and back.
// Once the fade has ended a bypassed output is exactly the delayed input.
// The input is kept on every block, so the delayed input is there whenever
// the bypass turns on.
class LatencyBypass
{
public:
    // Sizes the delay for the latency and blocks of up to maximumBlockSize
    // samples; the delayed input starts as silence, and the output as the
    // given bypass state makes it, without a fade.
    void prepare(double sampleRate, int numChannels, int latencySamples, int maximumBlockSize, bool bypassed);

    // Before processing: keeps the block's input, a non-finite sample as 0.
    void keepInput(const juce::AudioBuffer<float>& buffer) noexcept;

    // After processing: moves towards the delayed input while bypassed, and
    // back to the processed output while not.
    void apply(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

private:
    juce::AudioBuffer<float> delayLine;
    FadeRamp processedGain;
    int latency = 0;
    int writePosition = 0;
    int keptSamples = 0;
};
