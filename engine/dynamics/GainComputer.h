#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstddef>

// Level detection and the static curve shared by the compressor and the
// limiting stage of the loudness boost.
namespace GainComputer
{
// The level, in dB, a detector starts from.
constexpr float silentLevelDb = -80.0f;

// Coefficient of a one-pole smoother s <- a*s + (1-a)*x with the time constant
// timeMs at sampleRate.
float onePoleCoefficient(double timeMs, double sampleRate) noexcept;

// Mean magnitude of one sample frame over every channel of the block, in dB,
// floored at -90 dB. Always finite: a frame carrying a non-finite sample
// reads as the floor or the ceiling, so it cannot latch into a smoother.
float frameLevelDb(const juce::dsp::AudioBlock<float>& block, size_t frame) noexcept;

// Output level of the soft-knee curve (threshold and knee width in dB) for
// the input level x.
float staticCurve(float x, float threshold, float knee, float ratio) noexcept;

// Gain that undoes half of the reduction the knee-less curve gives -12 dB.
float makeupGainDb(float threshold, float ratio) noexcept;
} // namespace GainComputer
