#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// One biquad section (a0 = 1), direct form II, in double precision. Built
// from its coefficients for 48 kHz, from which it derives an analogue
// prototype; at any other rate it recomputes the coefficients from that
// prototype with the bilinear transform.
class SecondOrderIIRFilter
{
public:
    // b0, b1, b2, a1, a2.
    using Coefficients = std::array<double, 5>;

    SecondOrderIIRFilter(double b0, double b1, double b2, double a1, double a2);

    // Sets the coefficients for the rate and clears the state of every channel.
    void prepareToPlay(double sampleRate, int numChannels);

    // Filters the first numSamples samples of every prepared channel of the
    // buffer in place. Outputs within 1e-8 of zero become 0. A non-finite
    // input sample is taken as 0, so it cannot latch into the state.
    void filterInPlace(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    const Coefficients& getCoefficients() const noexcept { return coefficients; }

private:
    Coefficients coefficients48k;
    Coefficients coefficients;
    double q = 0.0;
    double highGain = 0.0;
    double bandGain = 0.0;
    double lowGain = 0.0;
    double warpedAngle = 0.0;
    int numberOfChannels = 0;
    std::vector<double> state1;
    std::vector<double> state2;
};
