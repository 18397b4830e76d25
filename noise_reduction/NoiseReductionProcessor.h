#pragma once

#include "engine/STFTProcessor.h"
#include "engine/UIContext.h"

#include <juce_dsp/juce_dsp.h>

// Noise-reduction stage. Until its spectral gains land it analyses and
// resynthesises every frame unchanged, so the chain already has its latency.
class NoiseReductionProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit NoiseReductionProcessor(NoiseReductionUIContext& contextToUse) : context(contextToUse) {}

    // fftSize: the transform size chosen for the sample rate.
    void prepare(int newFftSize, const juce::dsp::ProcessSpec& spec)
    {
        fftSize = newFftSize;
        filter.prepare(fftSize, 0.5f, static_cast<int>(spec.numChannels), static_cast<int>(spec.maximumBlockSize));
    }
    void prepare(const juce::dsp::ProcessSpec& spec) override { prepare(fftSize, spec); }
    void process(const juce::dsp::ProcessContextReplacing<float>&) override {}
    void reset() override {}

    void processSamples(float* const* channelData, int numSamples) { filter.processSamples(channelData, numSamples); }

    int fftSize = 2048;

private:
    [[maybe_unused]] NoiseReductionUIContext& context;
    STFTProcessor<float> filter;
};
