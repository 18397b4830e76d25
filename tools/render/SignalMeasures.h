#pragma once

#include "engine/loudness/SecondOrderIIRFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

// Level figures of a whole mono or stereo signal, fed block by block: the
// peak sample, the integrated loudness after ITU-R BS.1770 (400 ms blocks
// every 100 ms, absolute gate -70 LUFS, relative gate -10 LU) and the noise
// floor, the mean power of the quietest tenth of its 50 ms frames.
class SignalMeasures
{
public:
    SignalMeasures(double sampleRate, int numChannels, int maximumBlockSize);

    // Measures numSamples (at most the maximum block size) samples of the
    // buffer from start.
    void add(const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    // Largest sample magnitude, in dBFS; -inf for silence.
    double peakDecibels() const;
    // In LUFS; none when the signal is shorter than one 400 ms block or
    // stays below the absolute gate.
    std::optional<double> integratedLoudness() const;
    // In dBFS (a full-scale square reads 0); none before the first complete
    // frame, -inf when the quietest frames are silent.
    std::optional<double> noiseFloorDecibels() const;

private:
    juce::AudioBuffer<float> weighted;
    SecondOrderIIRFilter shelfStage;
    SecondOrderIIRFilter highPassStage;
    int numChannels;
    double peak = 0.0;

    int binLength;
    int binFill = 0;
    double binEnergy = 0.0;
    std::vector<double> binPowers; // K-weighted, summed over channels

    int frameLength;
    int frameFill = 0;
    double frameEnergy = 0.0;
    std::vector<double> framePowers; // mean over channels
};
