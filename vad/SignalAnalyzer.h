#pragma once

#include "engine/stft/CircularSpectralTimestepsBuffer.h"
#include "engine/stft/STFTAnalyzer.h"
#include "vad/TCN.h"
#include "vad/TCNWeightTexts.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace VAD
{
// Rates every analysis frame of a multichannel stream as speech or not.
//
// The owner pushes the input into analyzer (a block with pushBlock, or one
// sample of every channel with pushSingleSample); every completed frame (50 %
// overlap) runs the frame analysis inside that push: channel-mean magnitudes
// of bins 0..170, 48 mel bands, log features, one network step.
// speechProbability then holds the latest frame's probability.
//
// A run of digitally silent frames closes a gate: from the silenceLimit-th
// silent frame in a row (counted on from silentFrames, 10 at construction) the
// network is reset and the probability is 0 until a frame carries signal.
class SignalAnalyzer
{
public:
    // weightTexts: the network's texts, built into a new network at every
    // prepare; they must outlive the analyser.
    explicit SignalAnalyzer(std::span<const std::string_view> weightTexts = tcnWeightTexts());
    virtual ~SignalAnalyzer() = default;

    SignalAnalyzer(const SignalAnalyzer&) = delete;
    SignalAnalyzer& operator=(const SignalAnalyzer&) = delete;

    // Sizes the analysis for fftSize (a power of two, at least 512) and
    // channelCount, and builds a fresh network; keeps speechProbability and
    // silentFrames. Allocates; throws on a failed build, keeping the previous
    // network.
    void prepare(int fftSize, int channelCount);

    // Forgets the audio so far, as a fresh analyser: probability 0, the
    // silence count at its initial value, the network state cleared.
    void restart();

    // The network input of a band value: (ln(v) + 14) / 14, or 0 where the
    // logarithm is below -14 or not finite (v = 0, infinite or NaN).
    static float logFeature(float bandValue) noexcept;

    static constexpr int numBins = 171;
    static constexpr float silenceThreshold = 1e-12f;

    float speechProbability = 0.0f;
    std::unique_ptr<TCN> network;
    std::vector<float> meanMagnitude;
    std::vector<float> melFeatures;
    std::unique_ptr<CircularSpectralTimestepsBuffer<float>> timesteps;
    STFTAnalyzer<float> analyzer;
    static constexpr int initialSilentFrames = 10;
    int silentFrames = initialSilentFrames;
    int silenceLimit = 100;

private:
    void analyseFrame(const STFTAnalyzer<float>::Spectra& spectra) noexcept;

    std::span<const std::string_view> weightTexts;
};
} // namespace VAD
