#pragma once

#include "auto_eq/AutoEQUIContext.h"
#include "auto_eq/EQGRU.h"
#include "auto_eq/EQParEstimator.h"
#include "auto_eq/EQWeightTexts.h"
#include "engine/stft/CircularSpectralTimestepsBuffer.h"
#include "engine/stft/STFTAnalyzer.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace AutoEQ
{
// Turns the input of the spectral correction into equaliser estimates: per
// band a frequency in Hz, a linear gain factor and a quality, and a make-up
// gain in dB.
//
// The owner pushes the input into analyzer (a block with pushBlock, or one
// sample of every channel with pushSingleSample); every completed frame (no
// overlap) runs the frame analysis inside that push, but only while
// "eq_static" is off and the context's speech probability is above 0.5:
// channel-mean magnitudes, 128 mel bands, log features, one step of the
// recurrent network, the make-up from its band outputs and, once warmUpLimit
// frames with signal have passed since construction or the last reset, the
// band estimates from its bottleneck. A frame that yields an estimate rewrites all ten estimate
// fields and raises newValues, which the owner clears when it applies them.
class SignalAnalyzer
{
public:
    // Builds both networks, once, from their weight texts.
    explicit SignalAnalyzer(AutoEQUIContext& contextToUse,
                            std::span<const std::string_view> networkTexts = eqGruWeightTexts(),
                            std::span<const std::string_view> estimatorTexts = eqParEstimatorWeightTexts());

    SignalAnalyzer(const SignalAnalyzer&) = delete;
    SignalAnalyzer& operator=(const SignalAnalyzer&) = delete;

    // Sizes the analysis for fftSize (a power of two, 2048 or more) and
    // numChannels and takes the frequency scale of the rate. Keeps the
    // networks, the warm-up count and the estimates. Allocates.
    void prepare(int numChannels, int fftSize, float sampleRate);

    // The scale from the frequencies the networks estimate, which take bin k
    // to lie at k * 48000 / 4096 Hz, to true frequencies: the true bin
    // spacing at the rate and fftSize over that one. 1 at 24, 48, 96 and
    // 192 kHz with their transform sizes, 0.91875 at 44.1 and 88.2 kHz.
    static float frequencyScaleFor(float sampleRate, int fftSize) noexcept;

    // The network input of a mel value: (ln(x) + 13) / 13, or 0 where the
    // logarithm is below -13 or not finite.
    static float logFeature(float melValue) noexcept;

    // Mean attenuation, in dB, that the band outputs give the 80 lowest mel
    // bands: the mean of 15 (1 - y).
    static float totalGainOf(const std::array<float, EQGRU::bands>& bandOutputs) noexcept;

    // Network conditioning, the same for every frame.
    static constexpr std::array<float, EQGRU::conditioningSize> conditioning { 0.5174794f, 0.30501002f, 0.775424f,
                                                                               0.54996735f };
    static constexpr int timestepCount = 10;
    static constexpr double silenceThreshold = 1e-12;

    float freq1 = 0.0f, gain1 = 1.0f, q1 = 0.0f;
    float freq2 = 0.0f, gain2 = 1.0f, q2 = 0.0f;
    float freq3 = 0.0f, gain3 = 1.0f, q3 = 0.0f;
    float totalGain = 0.0f;
    std::unique_ptr<EQGRU> network;
    std::unique_ptr<EQParEstimator> bandEstimator;
    STFTAnalyzer<float> analyzer;
    std::unique_ptr<CircularSpectralTimestepsBuffer<float>> timesteps;
    std::vector<float> meanMagnitude;
    std::vector<float> melFeatures;
    AutoEQUIContext& uiContext;
    std::atomic<float>* staticValue = nullptr;
    const int warmUpLimit = 3;
    int warmUpCount = 0;
    float frequencyScale = 1.0f;
    bool newValues = false;

    // The owner calls this once per chunk, before pushing the chunk: after a
    // frame that ran the network it computes the recurrent part of the next
    // frame's step, one chunk later, so that this work does not add to the
    // frame's own chunk.
    void prepareAhead() noexcept;

private:
    bool networkStepTaken = false;

    void analyseFrame(const STFTAnalyzer<float>::Spectra& spectra) noexcept;
    void estimateBands() noexcept;
};
} // namespace AutoEQ
