#pragma once

#include "noise_reduction/FilterProcessor.h"
#include "noise_reduction/NoiseReductionUIContext.h"

#include <juce_dsp/juce_dsp.h>

// The noise-reduction module of the chain: the spectral stage behind the
// framework's processor interface. Mono or stereo. Its latency is fftSize.
class NoiseReductionProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit NoiseReductionProcessor(NoiseReductionUIContext& contextToUse);

    // Prepares at the transform size that suits the sample rate and publishes
    // the sample rate and transform size to the record.
    void prepare(const juce::dsp::ProcessSpec& spec) override;

    // Performs a pending reset request, then processes the block in place.
    void process(const juce::dsp::ProcessContextReplacing<float>& processContext) override;

    // Clears the network state and the gains and restarts the silence count.
    void reset() override;

    // Forgets the audio so far, as a fresh instance: the network state, the
    // gains and the silence count.
    void restart() noexcept { filter.restart(); }

    // Transform size of the last prepare, the latency in samples; 0 before.
    int fftSize = 0;

private:
    NoiseReductionUIContext& context;
    NoiseReduction::FilterProcessor filter;
};
