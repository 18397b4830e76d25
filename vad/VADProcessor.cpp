/*
 * Sizes the analyser from the processing spec and feeds it each input block.
 */
#include "vad/VADProcessor.h"

#include "engine/stft/TransformSizes.h"

void VADProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    numChannels = static_cast<int>(spec.numChannels);
    // The transform size comes from the sample rate's voiceActivity size.
    signalAnalyzer.prepare(transformSizesForSampleRate(spec.sampleRate).voiceActivity, numChannels);
}

void VADProcessor::process(const juce::dsp::ProcessContextReplacing<float>& context)
{
    signalAnalyzer.analyzer.pushBlock(context.getInputBlock());
}
