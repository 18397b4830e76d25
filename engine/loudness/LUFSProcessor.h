#pragma once

#include "engine/loudness/Ebu128LoudnessMeter.h"

#include <juce_dsp/juce_dsp.h>

// Short-term loudness meter of the chain's output.
class LUFSProcessor : public juce::dsp::ProcessorBase
{
public:
    // Prepares the meter to be read after every block of at most the
    // maximum block size.
    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void process(const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    float getShortTermLufs() const noexcept { return meter.getShortTermLufs(); }
    const Ebu128LoudnessMeter& getMeter() const noexcept { return meter; }

private:
    Ebu128LoudnessMeter meter;
};
