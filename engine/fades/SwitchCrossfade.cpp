/*
 * Keeps a copy of the dry input while a switch fade runs, lets the module process the block in
 * place, then blends that copy back sample by sample along the ramp. begin and end must bracket
 * the processing of the same block, because end reads the copy that begin stored.
 */
#include "engine/fades/SwitchCrossfade.h"

void SwitchCrossfade::prepare(double sampleRate, int numChannels, int maximumBlockSize, bool isOn)
{
    input.setSize(numChannels, maximumBlockSize, false, false, true);
    ramp.prepare(sampleRate);
    ramp.jumpTo(isOn ? 1.0f : 0.0f);
    blending = false;
}

bool SwitchCrossfade::begin(const juce::dsp::AudioBlock<float>& block, bool isOn) noexcept
{
    ramp.setTarget(isOn ? 1.0f : 0.0f);
    // Channels beyond the prepared copy are processed but never blended.
    const auto numChannels = std::min(block.getNumChannels(), static_cast<size_t>(input.getNumChannels()));
    const auto numSamples = static_cast<int>(block.getNumSamples());
    // A block larger than prepared for switches at once.
    if (ramp.isMoving() && numSamples > input.getNumSamples())
        ramp.jumpTo(ramp.getTarget());

    blending = ramp.isMoving();
    if (blending)
        for (size_t channel = 0; channel < numChannels; ++channel)
            input.copyFrom(static_cast<int>(channel), 0, block.getChannelPointer(channel), numSamples);
    // While fading out, isOn is false but the module must still run, so that the blend has a
    // processed signal to fade away from.
    return blending || isOn;
}

void SwitchCrossfade::end(const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! blending)
        return;
    const auto numChannels = std::min(block.getNumChannels(), static_cast<size_t>(input.getNumChannels()));
    // The ramp advances once per frame, and every channel of that frame uses the same gain.
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const float gain = ramp.next();
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            const float dry = input.getSample(static_cast<int>(channel), static_cast<int>(i));
            float& sample = block.getChannelPointer(channel)[i];
            sample = FadeRamp::blend(dry, sample, gain);
        }
    }
    blending = false;
}
