/*
 * Crossfades between the processed audio and the dry input delayed by the processing latency,
 * which keeps bypassing aligned in time. keepInput must see each block before processing replaces
 * it. apply then advances the write position and blends the processed block with the delayed
 * input, using a smoothed gain where 1 is fully processed and 0 is dry.
 */
#include "plugin/LatencyBypass.h"

#include <cmath>

void LatencyBypass::prepare(double sampleRate, int numChannels, int latencySamples, int maximumBlockSize, bool bypassed)
{
    latency = latencySamples;
    // Room for the latency plus one whole block, so that reading latency samples behind never
    // lands on samples this block has already overwritten.
    delayLine.setSize(numChannels, latencySamples + maximumBlockSize, false, false, true);
    delayLine.clear();
    processedGain.prepare(sampleRate);
    processedGain.jumpTo(bypassed ? 0.0f : 1.0f);
    writePosition = 0;
    keptSamples = 0;
}

void LatencyBypass::keepInput(const juce::AudioBuffer<float>& buffer) noexcept
{
    const int size = delayLine.getNumSamples();
    // The size is recorded even when the block is too large, so that apply can tell the block was
    // not kept.
    keptSamples = buffer.getNumSamples();
    if (size == 0 || keptSamples > size - latency)
        return;
    const int channels = std::min(buffer.getNumChannels(), delayLine.getNumChannels());
    // Example: size 600, writePosition 550 and 100 samples put the first 50 samples at 550 to 599
    // and the rest at 0 to 49.
    const int untilWrap = std::min(keptSamples, size - writePosition);
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* input = buffer.getReadPointer(channel);
        auto* line = delayLine.getWritePointer(channel);
        for (int i = 0; i < keptSamples; ++i)
            line[i < untilWrap ? writePosition + i : i - untilWrap] = std::isfinite(input[i]) ? input[i] : 0.0f;
    }
}

void LatencyBypass::apply(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const int size = delayLine.getNumSamples();
    const int numSamples = buffer.getNumSamples();
    // The block must match the size keepInput saw; otherwise the line holds other samples.
    if (size == 0 || numSamples != keptSamples || numSamples > size - latency)
    {
        // A block the delay was not sized for passes processed.
        processedGain.jumpTo(1.0f);
        return;
    }

    processedGain.setTarget(bypassed ? 0.0f : 1.0f);
    // Example: size 600, latency 512 and writePosition 100 give a read start of 188.
    const int readStart = (writePosition - latency + size) % size;
    writePosition = (writePosition + numSamples) % size;
    // Fully processed and settled: the buffer already holds the result.
    if (! processedGain.isMoving() && processedGain.getGain() == 1.0f)
        return;

    const int channels = std::min(buffer.getNumChannels(), delayLine.getNumChannels());
    for (int i = 0, position = readStart; i < numSamples; ++i, position = (position + 1) % size)
    {
        const float gain = processedGain.next();
        for (int channel = 0; channel < channels; ++channel)
        {
            const float delayed = delayLine.getSample(channel, position);
            auto* sample = buffer.getWritePointer(channel, i);
            *sample = FadeRamp::blend(delayed, *sample, gain);
        }
    }
}
