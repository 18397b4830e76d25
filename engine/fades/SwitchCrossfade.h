#pragma once

#include "engine/fades/FadeRamp.h"

#include <juce_dsp/juce_dsp.h>

// The on/off switch of a module that processes blocks in place. When the
// switch changes, the module's output and its input are crossfaded over a
// few milliseconds instead of swapped, so the waveform never steps; the
// module keeps processing until its fade-out has ended. Once a fade has
// ended the output is exactly the module's (on) or exactly the input (off).
//
//     if (! fade.begin(block, isOn))
//         return;
//     ...process the block in place...
//     fade.end(block);
class SwitchCrossfade
{
public:
    // Sizes the copy of the input for blocks of up to maximumBlockSize
    // samples and jumps to the switch's present state.
    void prepare(double sampleRate, int numChannels, int maximumBlockSize, bool isOn);

    // Whether the module is to process this block. While a fade runs it
    // keeps a copy of the block's input for end.
    bool begin(const juce::dsp::AudioBlock<float>& block, bool isOn) noexcept;

    // Blends the processed block with the input kept by begin along the fade.
    void end(const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    FadeRamp ramp;
    juce::AudioBuffer<float> input;
    bool blending = false;
};
