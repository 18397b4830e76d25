#include "vad/VADProcessor.h"

#include "engine/stft/TransformSizes.h"

void VADProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    numChannels = static_cast<int>(spec.numChannels);
    signalAnalyzer.prepare(transformSizesForSampleRate(spec.sampleRate).voiceActivity, numChannels);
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
