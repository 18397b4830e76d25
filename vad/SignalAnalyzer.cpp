/*
 * Turns each analysis frame into a speech probability. The frame's spectra go into a ten-step
 * buffer, and the newest mean magnitudes are summed to count silent frames. Unless silence has
 * lasted long enough, those magnitudes are mel-filtered, log-scaled and fed to the network.
 * prepare must run before frames arrive, because it makes the buffer and the network.
 */
#include "vad/SignalAnalyzer.h"

#include "vad/MelFilterbank.h"

#include <algorithm>
#include <cmath>

namespace VAD
{
namespace
{
constexpr int timestepCount = 10;
constexpr float logFloor = -14.0f;
constexpr float logScale = 14.0f;
} // namespace

float SignalAnalyzer::logFeature(float bandValue) noexcept
{
    const float logValue = std::log(bandValue);
    // Zero input gives minus infinity and negative input gives NaN; both, and any log below -14,
    // map to 0. A band value of 1 maps to 1.
    if (! std::isfinite(logValue) || logValue < logFloor)
        return 0.0f;
    return (logValue - logFloor) / logScale;
}

SignalAnalyzer::SignalAnalyzer(std::span<const std::string_view> texts) : weightTexts(texts)
{
    analyzer.onFrame = [this](STFTAnalyzer<float>::Spectra* spectra) { analyseFrame(*spectra); };
}

void SignalAnalyzer::prepare(int fftSize, int channelCount)
{
    analyzer.prepare(fftSize, 0.5f, channelCount);

    timesteps = std::make_unique<CircularSpectralTimestepsBuffer<float>>(timestepCount, channelCount,
                                                                         SpectrumForm::magnitudes);
    timesteps->setNumBins(fftSize / 2 + 1);

    meanMagnitude.assign(numBins, 0.0f);
    melFeatures.assign(MelFilterbank::numBands, 0.0f);

    auto built = std::make_unique<TCN>(weightTexts);
    network = std::move(built);
    network->reset();
}

void SignalAnalyzer::restart()
{
    speechProbability = 0.0f;
    silentFrames = initialSilentFrames;
    if (network != nullptr)
        network->reset();
}

void SignalAnalyzer::analyseFrame(const STFTAnalyzer<float>::Spectra& spectra) noexcept
{
    timesteps->pushSpectra(spectra);
    timesteps->newestMeanMagnitudes(meanMagnitude);

    float total = 0.0f;
    for (float magnitude : meanMagnitude)
        total += magnitude;
    silentFrames = total < silenceThreshold ? silentFrames + 1 : 0;

    // Once silence reaches the limit, the count is held there and the network stays reset.
    // Features are skipped until a louder frame sets the count back to 0.
    if (silentFrames >= silenceLimit)
    {
        silentFrames = silenceLimit;
        network->reset();
        speechProbability = 0.0f;
        return;
    }

    melFilterbank().apply(meanMagnitude.data(), melFeatures.data());
    std::transform(melFeatures.begin(), melFeatures.end(), melFeatures.begin(), logFeature);

    network->process(melFeatures.data());
    speechProbability = network->probability;
}
} // namespace VAD
