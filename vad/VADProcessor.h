#pragma once

#include "vad/SignalAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

// The voice-activity module: feeds every sample of the input to the analyser,
// whose speechProbability the engine reads after each block. The audio passes
// unchanged.
class VADProcessor : public juce::dsp::ProcessorBase
{
public:
    // Transform size for an exact sample rate: 512 at 24 kHz, 2048 at 88.2 and
    // 96 kHz, 4096 at 192 kHz, 1024 at any other rate.
    static int fftSizeForSampleRate(double sampleRate) noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    // The block must hold at least numChannels channels.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    VAD::SignalAnalyzer signalAnalyzer;
    int numChannels = 1;
};
