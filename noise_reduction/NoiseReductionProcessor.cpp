#include "noise_reduction/NoiseReductionProcessor.h"

#include "engine/stft/TransformSizes.h"

#include <array>

NoiseReductionProcessor::NoiseReductionProcessor(NoiseReductionUIContext& contextToUse)
    : context(contextToUse),
      filter(contextToUse)
{
}

void NoiseReductionProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    const int transformSize = transformSizesForSampleRate(spec.sampleRate).noiseReduction;
    filter.prepare(transformSize, 0.5f, static_cast<int>(spec.numChannels), static_cast<int>(spec.maximumBlockSize));
    const auto sampleRate = static_cast<float>(spec.sampleRate);
    fftSize = transformSize;
    context.sampleRate = sampleRate;
    context.fftSize = static_cast<float>(transformSize);
}

void NoiseReductionProcessor::process(const juce::dsp::ProcessContextReplacing<float>& processContext)
{
    if (context.resetRequested.load())
    {
        reset();
        context.resetRequested = false;
    }

    auto& block = processContext.getOutputBlock();
    std::array<float*, 2> channelData {};
    const auto channels = std::min(block.getNumChannels(), channelData.size());
    for (size_t channel = 0; channel < channels; ++channel)
        channelData[channel] = block.getChannelPointer(channel);
    filter.processSamples(channelData.data(), static_cast<int>(block.getNumSamples()));
    // A frame that the chunk's last sample completes is processed now, not
    // at the next chunk's first sample: the output is the same, and at
    // 64-sample chunks this keeps it out of the chunks that start a
    // spectral-correction frame (both frame grids meet at chunk starts).
    filter.completePendingFrame();
}

void NoiseReductionProcessor::reset()
{
    filter.reset();
}
