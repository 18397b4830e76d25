#pragma once

#include "engine/STFTAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

namespace VAD
{
// Rates every analysis frame as speech or not. Until the network lands it
// analyses the input and rates nothing as speech.
class SignalAnalyzer
{
public:
    virtual ~SignalAnalyzer() = default;

    void prepare(int fftSize, int channelCount, double)
    {
        analyzer.prepare(fftSize, 0.5f, channelCount);
    }

    STFTAnalyzer<float> analyzer;
    float speechProbability = 0.0f;
};
} // namespace VAD

class VADProcessor : public juce::dsp::ProcessorBase
{
public:
    void prepare(const juce::dsp::ProcessSpec&) override {}
    void process(const juce::dsp::ProcessContextReplacing<float>&) override {}
    void reset() override {}

    int numChannels = 1;
    VAD::SignalAnalyzer signalAnalyzer;
};
