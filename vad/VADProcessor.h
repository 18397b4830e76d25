#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace VAD
{
// Rates every analysis frame as speech or not. Stand-in: never speech.
class SignalAnalyzer
{
public:
    virtual ~SignalAnalyzer() = default;

    void prepare(int, int channelCount, double) { numChannels = channelCount; }
    void pushSingleSample(const std::array<float, 2>&) {}

    std::array<float, 2> sampleFrame {};
    int numChannels = 1;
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
    VAD::SignalAnalyzer analyzer;
};
