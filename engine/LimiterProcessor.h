#pragma once

#include "engine/UIContext.h"

#include <juce_dsp/juce_dsp.h>

// Loudness boost and limiting stage. Pass-through until it lands.
class LimiterProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit LimiterProcessor(LimiterUIContext& contextToUse) : context(contextToUse) {}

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
    LimiterUIContext& context;
};
