/*
 * Turns each analysis frame's channel-mean spectrum into per-bin gains and scales every channel
 * with them. modifySpectrum counts silent frames, then either runs the network on band features
 * and spreads its outputs, mapped through the shared MMSE table, over each band's bins, or holds
 * it reset with zero gains. It then shapes the gains, publishes the spectra and applies the gains
 * unless bypassed. prepare must run first, since it sizes the buffers and builds the network.
 */
#include "noise_reduction/FilterProcessor.h"

#include "engine/ParameterIDs.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace NoiseReduction
{
namespace
{
// Consecutive bins per band: 210 bands of one bin, 30 of two, 16 of four.
constexpr int bandWidth(int band) noexcept
{
    // The widths cover 210 + 60 + 64 = 334 bins, so the bands tile exactly the bins the network
    // sees; band 210, for instance, spans bins 210 and 211.
    return band < 210 ? 1 : (band < 240 ? 2 : 4);
}

// Gains above the network's bins follow its top 15 bins.
constexpr int highGainFirstBin = 319;

// Summed channel-mean magnitudes below this mark a silent frame.
constexpr double silenceThreshold = 1.0e-12;

float gainExponentFor(float control)
{
    // Equals 0.5 + 11.5 * ((control + 50) / 150)^(1 / 0.19): a control of -50 gives 0.5, 100 gives
    // 12, and the fixed 60 gives about 2.75.
    return 0.5f + 11.5f * std::exp(std::log((control + 50.0f) / 150.0f) / 0.19f);
}

std::atomic<float>* rawParameter(NoiseReductionUIContext& context, const char* id)
{
    auto* value = context.valueTreeState->getRawParameterValue(id);
    jassert(value != nullptr);
    return value;
}
} // namespace

void computeBandFeatures(std::span<const float, networkBins> meanMagnitudes,
                         std::span<float, networkBands> features) noexcept
{
    int bin = 0;
    for (int band = 0; band < networkBands; ++band)
    {
        const int width = bandWidth(band);
        float sum = 0.0f;
        for (int i = 0; i < width; ++i)
            sum += meanMagnitudes[static_cast<size_t>(bin + i)];
        const float logMean = std::log(sum / static_cast<float>(width));
        // A mean magnitude of 1 maps to 1 and one of e^-14 maps to 0. A silent band gives
        // -infinity and a NaN fails both tests, and either case yields 0.
        features[static_cast<size_t>(band)]
            = logMean >= -14.0f && std::isfinite(logMean) ? (logMean + 14.0f) / 14.0f : 0.0f;
        bin += width;
    }
}

FilterProcessor::FilterProcessor(NoiseReductionUIContext& contextToUse)
    : STFTProcessor<float>(1, 0, SpectrumForm::withComplex),
      gainExponent(gainExponentFor(gainExponentControl)),
      amountValue(rawParameter(contextToUse, ParameterIDs::noiseReduction)),
      bypassValue(rawParameter(contextToUse, ParameterIDs::bypass)),
      enabledValue(rawParameter(contextToUse, ParameterIDs::noiseReductionEnabled)),
      context(contextToUse),
      gainTable(MMSE_Lookup::shared_instance())
{
}

void FilterProcessor::prepare(int newFftSize, float, int newNumChannels, int blockSize)
{
    // At least 334 bins need an FFT size of 666 or more; 1024, for example, gives 513 bins.
    jassert(newFftSize / 2 + 1 >= networkBins);
    STFTProcessor<float>::prepare(newFftSize, 0.5f, newNumChannels, blockSize);

    bandFeatures.resize(networkBands);
    binGains.resize(networkBins);
    meanMagnitudes.resize(networkBins);

    // A host must not see an exception from preparation: without a new network
    // the stage carries on with the one it has.
    try
    {
        // The assignment happens only after buildNetwork returns, so a throw leaves the previous
        // network in place.
        network = buildNetwork();
    }
    catch (const std::exception&)
    {
    }

    if (network != nullptr)
        network->reset();
}

std::unique_ptr<TCN> FilterProcessor::buildNetwork()
{
    return std::make_unique<TCN>();
}

void FilterProcessor::reset() noexcept
{
    if (network != nullptr)
        network->reset();
    std::fill(binGains.begin(), binGains.end(), 0.0f);
    silentFrameCount = 0;
}

void FilterProcessor::restart() noexcept
{
    reset();
    // At the limit, modifySpectrum holds the network on every frame until a frame with signal
    // drops the count back to 0.
    silentFrameCount = silentFrameLimit;
}

void FilterProcessor::modifySpectrum()
{
    if (network == nullptr)
        return;

    timesteps->newestMeanMagnitudes(meanMagnitudes);
    float sum = 0.0f;
    for (float magnitude : meanMagnitudes)
        sum += magnitude;
    // The count runs over consecutive silent frames. holdNetwork pins it at the limit, so it stops
    // growing there.
    silentFrameCount = static_cast<double>(sum) < silenceThreshold ? silentFrameCount + 1 : 0;

    if (silentFrameCount >= silentFrameLimit || amountValue->load() == 0.0f
        || ! ParameterIDs::isOn(enabledValue->load()))
        holdNetwork();
    else
        computeNetworkGains();

    // The lowest three bins get gain 0 before shaping. They end at the amount floor, or at 0 when
    // the amount is 60 or more.
    std::fill_n(binGains.begin(), 3, 0.0f);
    shapeGains(amountValue->load());

    // The input spectrum is published before the gains touch the frame.
    if (ParameterIDs::isOn(enabledValue->load()))
        context.inputSpectrumFifo.push(meanMagnitudes.data());

    if (! ParameterIDs::isOn(bypassValue->load()) && ParameterIDs::isOn(enabledValue->load()))
        applyGains();

    // Reads the magnitudes again after the gains, for the output FIFO.
    timesteps->newestMeanMagnitudes(meanMagnitudes);
    if (ParameterIDs::isOn(enabledValue->load()))
        context.outputSpectrumFifo.push(meanMagnitudes.data());
}

void FilterProcessor::computeNetworkGains()
{
    computeBandFeatures(std::span<const float, networkBins>(meanMagnitudes.data(), networkBins),
                        std::span<float, networkBands>(bandFeatures.data(), networkBands));
    network->process(bandFeatures.data());

    auto gain = binGains.begin();
    for (int band = 0; band < networkBands; ++band)
        gain = std::fill_n(gain, bandWidth(band),
                           gainTable.gainForNetworkOutput(network->sigmoidOutput[static_cast<size_t>(band)], band));
}

void FilterProcessor::holdNetwork() noexcept
{
    silentFrameCount = silentFrameLimit;
    // The network is never null here, since modifySpectrum returns early without one.
    network->reset();
    std::fill(binGains.begin(), binGains.end(), 0.0f);
}

void FilterProcessor::shapeGains(float amount)
{
    for (auto& gain : binGains)
        gain = std::pow(gain, gainExponent);

    // An amount of 0 gives a floor of 1, so a held network's zero gains all become 1 and the frame
    // passes unchanged; an amount of 20 gives a floor of 0.1.
    if (amount < 60.0f)
    {
        const float floor = std::pow(10.0f, amount / -20.0f);
        for (auto& gain : binGains)
            gain = gain >= floor ? gain : floor; // a NaN gain takes the floor too
    }
}

void FilterProcessor::applyGains()
{
    float topSum = 0.0f;
    for (int k = networkBins - 1; k >= highGainFirstBin; --k)
        topSum += binGains[static_cast<size_t>(k)];
    // Bins 319 to 333 hold 15 gains. With all of them at 1 this gives 15 * 0.0625 = 0.9375,
    // squared to a high gain of about 0.879.
    const float highScaled = topSum * 0.0625f;
    const float highGain = highScaled * highScaled;

    for (auto& channel : timesteps->timesteps[static_cast<size_t>(timesteps->writeIndex)])
    {
        for (size_t k = 0; k < binGains.size(); ++k)
            channel.scale(k, binGains[k]);
        // Every bin above the network's 334 takes that single high gain.
        for (size_t k = binGains.size(); k < channel.magnitudes.size(); ++k)
            channel.scale(k, highGain);
    }
}
} // namespace NoiseReduction
