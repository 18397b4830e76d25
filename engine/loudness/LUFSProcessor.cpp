#include "engine/loudness/LUFSProcessor.h"

#include <cmath>

void LUFSProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    const auto blockSize = static_cast<int>(spec.maximumBlockSize);
    // Twice per block, so that the loudness is renewed within every block.
    const auto requestRate = static_cast<int>(2.0 * std::ceil(spec.sampleRate / std::max(blockSize, 1)));
    meter.prepareToPlay(spec.sampleRate, static_cast<int>(spec.numChannels), blockSize, requestRate);
}

void LUFSProcessor::process(const juce::dsp::ProcessContextReplacing<float>& context)
{
    meter.processBlock(context);
}

void LUFSProcessor::reset()
{
    meter.reset();
}
