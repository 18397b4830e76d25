#pragma once

#include "engine/stft/STFTProcessor.h"
#include "noise_reduction/MMSELookup.h"
#include "noise_reduction/NoiseReductionUIContext.h"
#include "noise_reduction/TCN.h"

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace NoiseReduction
{
// Bins the network sees (0 to 333) and the bands it works in.
constexpr int networkBins = 334;
constexpr int networkBands = 256;

// Band features of one frame from the channel-mean magnitudes of bins 0 to
// 333: per band the mean magnitude of its bins (one bin each for bands 0 to
// 209, two for 210 to 239, four for 240 to 255), log-compressed as
// (ln mean + 14) / 14, and 0 where that logarithm is below -14 or not finite.
void computeBandFeatures(std::span<const float, networkBins> meanMagnitudes,
                         std::span<float, networkBands> features) noexcept;

// The noise-reduction stage over the short-time Fourier framework. Per
// analysis frame it turns the channel-mean spectrum into band features, runs
// the network on them and converts its outputs into per-bin gains through the
// MMSE log-spectral-amplitude rule, shaped by a fixed exponent and floored by
// the amount parameter; every channel's magnitudes are multiplied by the same
// gains. A run of silent frames, an amount of 0 or a disabled module hold the
// network in its reset state instead. The input and output spectra go to the
// editor through the record's spectrum FIFOs.
//
// Always runs at overlap 0.5, so the output is the input delayed by exactly
// fftSize samples, and unchanged while the gains are not applied (bypass on or
// module off).
class FilterProcessor : public STFTProcessor<float>
{
public:
    explicit FilterProcessor(NoiseReductionUIContext& contextToUse);

    // Prepares analysis and resynthesis at overlap 0.5 (the overlap given is
    // ignored) and builds a fresh network, which replaces the previous one only
    // once complete. When building fails (out of memory, or weight texts that do
    // not load) the previous network stays; a stage that has never had one
    // resynthesises its input unchanged and publishes no spectra. Either way the
    // network in place starts cleared. Other allocation failures propagate.
    void prepare(int newFftSize, float overlapIgnored, int newNumChannels, int blockSize) override;

    // Clears the network's time state and the gains; the silence count starts
    // again from 0, so nine more silent frames run the network before it is held.
    void reset() noexcept;

    // As reset, and the stage holds its network until a frame carries signal,
    // as a fresh stage does.
    void restart() noexcept;

    bool hasNetwork() const noexcept { return network != nullptr; }

protected:
    // The network every prepare builds: the one of the compiled-in weights.
    virtual std::unique_ptr<TCN> buildNetwork();

    void modifySpectrum() override;

    const float gainExponentControl = 60.0f;
    const float gainExponent;
    std::atomic<float>* amountValue;
    std::atomic<float>* bypassValue;
    std::atomic<float>* enabledValue;
    std::unique_ptr<TCN> network;
    std::vector<float> meanMagnitudes;
    std::vector<float> bandFeatures;
    std::vector<float> binGains;
    NoiseReductionUIContext& context;
    int silentFrameCount = silentFrameLimit;
    static constexpr int silentFrameLimit = 10;

private:
    const MMSE_Lookup& gainTable;

    void computeNetworkGains();
    void holdNetwork() noexcept;
    void shapeGains(float amount);
    void applyGains();

    JUCE_DECLARE_NON_COPYABLE(FilterProcessor)
};
} // namespace NoiseReduction
