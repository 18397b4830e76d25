#pragma once

#include "engine/loudness/SecondOrderIIRFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Short-term loudness (mean K-weighted power over the last 3 s) after
// ITU-R BS.1770. The squared weighted signal of every channel is gathered in
// short bins that tile the 3 s window; the loudness is renewed at every
// completed bin, from a fresh sum over the whole ring.
class Ebu128LoudnessMeter
{
public:
    // The loudness of a meter with nothing to measure, and the lower clamp.
    static constexpr float minimalReturnValue = -300.0f;

    // K-weighting for 48 kHz as tabulated in BS.1770: b0, b1, b2, a1, a2.
    static constexpr SecondOrderIIRFilter::Coefficients shelfCoefficients48k { 1.53512485958697, -2.69169618940638,
                                                                               1.19839281085285, -1.69065929318241,
                                                                               0.73248077421585 };
    static constexpr SecondOrderIIRFilter::Coefficients highPassCoefficients48k { 1.0, -2.0, 1.0, -1.99004745483398,
                                                                                  0.99007225036621 };

    Ebu128LoudnessMeter();

    // blockSize: the most samples one call brings; requestRate: how many
    // times per second the loudness is read, which sets the bin length.
    void prepareToPlay(double sampleRate, int numberOfChannels, int blockSize, int requestRate);

    // Measures the context's block; the audio is left as it is. Samples past
    // the prepared block size are not measured.
    void processBlock(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Empties the window; the filter states and a partly filled bin remain.
    void reset() noexcept;

    float getShortTermLufs() const noexcept { return shortTermLufs; }
    int getBinLength() const noexcept { return binLength; }
    int getRingLength() const noexcept { return ringLength; }

private:
    void addToBins(int numChannels, int numSamples) noexcept;
    void completeBin() noexcept;

    juce::AudioBuffer<float> measureBuffer;
    SecondOrderIIRFilter shelfStage;
    SecondOrderIIRFilter highPassStage;
    int ringLength = 0;
    int binLength = 0;
    int ringSampleCount = 0;
    std::vector<std::vector<double>> binEnergy;
    int writeBin = 0;
    int writeBinFill = 0;
    std::vector<double> shortTermPower;
    std::vector<double> channelGain;
    float shortTermLufs = minimalReturnValue;
};
