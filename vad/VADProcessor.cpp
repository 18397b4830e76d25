#include "vad/VADProcessor.h"

int VADProcessor::fftSizeForSampleRate(double sampleRate) noexcept
{
    if (sampleRate == 24000.0)
        return 512;
    if (sampleRate == 88200.0 || sampleRate == 96000.0)
        return 2048;
    if (sampleRate == 192000.0)
        return 4096;
    return 1024;
}

void VADProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    numChannels = static_cast<int>(spec.numChannels);
    signalAnalyzer.prepare(fftSizeForSampleRate(spec.sampleRate), numChannels);
}

void VADProcessor::process(const juce::dsp::ProcessContextReplacing<float>& context)
{
    const auto& block = context.getInputBlock();
    auto& frame = signalAnalyzer.analyzer.sampleFrame;
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            frame[static_cast<size_t>(c)] = block.getSample(c, static_cast<int>(i));
        signalAnalyzer.analyzer.pushSingleSample(frame.data());
    }
}
