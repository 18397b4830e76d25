#pragma once

#include "engine/UIContext.h"

#include <juce_dsp/juce_dsp.h>

// Dynamics control. Pass-through until the compressor lands.
class CompressorProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit CompressorProcessor(CompressorUIContext& contextToUse) : context(contextToUse) {}

    void prepare(const juce::dsp::ProcessSpec&) override {}
    void process(const juce::dsp::ProcessContextReplacing<float>&) override
    {
        if (context.resetRequested.load())
        {
            reset();
            context.resetRequested = false;
        }
    }
    void reset() override {}

    // Re-reads every listened parameter; called while a restore is running.
    void reloadParameters() {}

private:
    CompressorUIContext& context;
};
