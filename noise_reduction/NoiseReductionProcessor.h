#pragma once

#include "engine/UIContext.h"

#include <juce_dsp/juce_dsp.h>

// Noise-reduction stage. Pass-through until the spectral stage lands.
class NoiseReductionProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit NoiseReductionProcessor(NoiseReductionUIContext& contextToUse) : context(contextToUse) {}

    void prepare(const juce::dsp::ProcessSpec&) override {}
    void process(const juce::dsp::ProcessContextReplacing<float>&) override {}
    void reset() override {}

    void processSamples(float**, int) {}

    int fftSize = 2048;

private:
    [[maybe_unused]] NoiseReductionUIContext& context;
};
