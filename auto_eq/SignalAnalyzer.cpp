/*
 * Turns each analysed frame into equaliser estimates. The constructor routes the analyser's frame
 * callback to analyseFrame, and prepare sizes the history and feature buffers. A frame that passes
 * the mode and speech checks enters the history, becomes log-mel features and steps the network.
 * After warm-up it also yields band estimates and a make-up value. prepareAhead does the network's
 * deferred work one chunk after a step.
 */
#include "auto_eq/SignalAnalyzer.h"

#include "auto_eq/DataProcessor.h"
#include "engine/ParameterIDs.h"

#include <cmath>

namespace AutoEQ
{
namespace
{
// A natural log of -13 maps to 0 and a log of 0 maps to 1. For example, ln x = -6.5 gives 0.5.
constexpr float logFloor = -13.0f;
constexpr float logScale = 13.0f;
constexpr float maximumAttenuationDb = 15.0f;
constexpr int makeupBands = 80;
// The bin spacing the networks were trained on.
constexpr double assumedBinHertz = 48000.0 / 4096.0;

// 10^((15 a - 15) / 20), the exponent's numerator rounded to single precision.
float gainFactorOf(float a) noexcept
{
    // a = 1 gives 0 dB (factor 1), a = 0 gives -15 dB (about 0.178), and a = 0.6 gives -6 dB
    // (about 0.501).
    const auto decibels = static_cast<float>(15.0 * static_cast<double>(a) - 15.0);
    return std::pow(10.0f, decibels / 20.0f);
}
} // namespace

SignalAnalyzer::SignalAnalyzer(AutoEQUIContext& contextToUse, std::span<const std::string_view> networkTexts,
                               std::span<const std::string_view> estimatorTexts)
    : uiContext(contextToUse)
{
    // Runs inside the owner's push call, on the same thread.
    analyzer.onFrame = [this](STFTAnalyzer<float>::Spectra* spectra) { analyseFrame(*spectra); };
    network = std::make_unique<EQGRU>(networkTexts);
    bandEstimator = std::make_unique<EQParEstimator>(estimatorTexts);
    staticValue = uiContext.valueTreeState->getRawParameterValue(ParameterIDs::eqStatic);
}

void SignalAnalyzer::prepare(int numChannels, int fftSize, float sampleRate)
{
    analyzer.prepare(fftSize, 0.0f, numChannels);

    timesteps = std::make_unique<CircularSpectralTimestepsBuffer<float>>(timestepCount, numChannels,
                                                                         SpectrumForm::magnitudes);
    // For example, an fftSize of 4096 gives 2049 bins.
    timesteps->setNumBins(fftSize / 2 + 1);

    melFeatures.resize(DataProcessor::melBands, 0.0f);
    meanMagnitude.resize(static_cast<size_t>(fftSize / 2 + 1), 0.0f);
    frequencyScale = frequencyScaleFor(sampleRate, fftSize);
}

float SignalAnalyzer::frequencyScaleFor(float sampleRate, int fftSize) noexcept
{
    // Invalid input gives 1, leaving estimates unscaled. For example, 48 kHz with a transform of
    // 2048 gives 2.
    if (! (std::isfinite(sampleRate) && sampleRate > 0.0f && fftSize > 0))
        return 1.0f;
    return static_cast<float>(static_cast<double>(sampleRate) / fftSize / assumedBinHertz);
}

float SignalAnalyzer::logFeature(float melValue) noexcept
{
    const float logValue = std::log(melValue);
    if (! std::isfinite(logValue) || logValue < logFloor)
        return 0.0f;
    return (logValue - logFloor) / logScale;
}

float SignalAnalyzer::totalGainOf(const std::array<float, EQGRU::bands>& bandOutputs) noexcept
{
    float total = 0.0f;
    // Sums in double at each step. For example, outputs of 0.8 in all 80 bands give 3 dB each, and
    // a mean of 3.
    for (int k = 0; k < makeupBands; ++k)
        total = static_cast<float>(static_cast<double>(total)
                                   + static_cast<double>(maximumAttenuationDb)
                                         * (1.0 - static_cast<double>(bandOutputs[static_cast<size_t>(k)])));
    return total / static_cast<float>(makeupBands);
}

void SignalAnalyzer::analyseFrame(const STFTAnalyzer<float>::Spectra& spectra) noexcept
{
    // Returns before the frame enters the history, so frames in static mode or without speech
    // neither advance the network nor count toward warm-up.
    if (ParameterIDs::isOn(staticValue->load()) || ! (uiContext.speechProbability.load() > 0.5f))
        return;

    timesteps->pushSpectra(spectra);
    timesteps->newestMeanMagnitudes(meanMagnitude);
    float sum = 0.0f;
    for (float magnitude : meanMagnitude)
        sum += magnitude;
    // Only frames whose magnitudes sum above 1e-12 count, and counting stops at the limit.
    if (static_cast<double>(sum) > silenceThreshold && warmUpCount < warmUpLimit)
        ++warmUpCount;

    DataProcessor::mapMel(meanMagnitude.data(), melFeatures.data());
    for (auto& value : melFeatures)
        value = logFeature(value);

    // The network steps during warm-up too, so its recurrent state is built up before the first
    // estimate.
    network->process(melFeatures.data(), conditioning.data());
    networkStepTaken = true;
    const float total = totalGainOf(network->bandOutputs);
    // totalGain and the band estimates therefore change together, only after warm-up.
    if (warmUpCount < warmUpLimit)
        return;

    estimateBands();
    totalGain = total;
}

void SignalAnalyzer::prepareAhead() noexcept
{
    if (networkStepTaken)
    {
        network->prepareNextFrame();
        networkStepTaken = false;
    }
}

void SignalAnalyzer::estimateBands() noexcept
{
    bandEstimator->process(network->bottleneck.data());
    const auto& a = bandEstimator->bandParameters;
    const float s = frequencyScale;

    // For example, a[1] = 0.5 gives 200 Hz, or 183.75 Hz at a scale of 0.91875.
    freq1 = (200.0f * a[1] + 100.0f) * s;
    gain1 = gainFactorOf(a[0]);
    q1 = 0.5f * a[2] + 0.5f;
    freq2 = (2700.0f * a[4] + 300.0f) * s;
    gain2 = gainFactorOf(a[3]);
    // The peak's quality spans 0.5 at a[5] = 0 to 8 at a[5] = 1.
    q2 = 7.5f * a[5] + 0.5f;
    freq3 = (5000.0f * a[7] + 3000.0f) * s;
    gain3 = gainFactorOf(a[6]);
    q3 = 0.5f * a[8] + 0.5f;
    newValues = true;
}
} // namespace AutoEQ
