#pragma once

#include <juce_dsp/juce_dsp.h>

// Short-term loudness meter of the chain's output. Measures nothing until the
// meter lands.
class LUFSProcessor : public juce::dsp::ProcessorBase
{
public:
    void prepare(const juce::dsp::ProcessSpec&) override {}
    void process(const juce::dsp::ProcessContextReplacing<float>&) override {}
    void reset() override {}

    float getShortTermLufs() const noexcept { return -300.0f; }
};
