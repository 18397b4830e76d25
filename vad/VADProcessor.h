#pragma once

#include "vad/SignalAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

// The voice-activity module: feeds every sample of the input to the analyser
// (its transform size follows the sample rate like every spectral stage's),
// whose speech probability the engine reads before each chunk. The audio passes
// unchanged.
class VADProcessor : public juce::dsp::ProcessorBase
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override;
    // The block must hold at least numChannels channels.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    // Forgets the audio so far, as a fresh instance (see SignalAnalyzer::restart).
    void restart() { signalAnalyzer.restart(); }

    // Analyses a frame that the last sample filled, as the next sample would
    // have done first.
    void completePendingFrame()
    {
        if (signalAnalyzer.analyzer.frameComplete())
            signalAnalyzer.analyzer.completeFrame();
    }

    // Feeds numSamples samples of silence to the analyser.
    void pushSilence(int numSamples) { signalAnalyzer.analyzer.pushSilence(numSamples); }

    // The probability that the newest analysed frame is speech.
    float getSpeechProbability() const noexcept { return signalAnalyzer.speechProbability; }

    VAD::SignalAnalyzer signalAnalyzer;
    int numChannels = 1;
};
