/*
 * Measures short-term loudness by copying each block into a scratch buffer, K-weighting it with
 * two cascaded second-order stages, squaring it, and adding the squares per channel into a ring of
 * bins spanning three seconds. Each time a bin fills, completeBin recomputes every channel's mean
 * power from the whole ring, weighs and sums the channels into LUFS, then advances to the next bin
 * and clears it. prepareToPlay sizes the ring and the buffers and must run before processBlock;
 * reset only empties the ring.
 */
#include "engine/loudness/Ebu128LoudnessMeter.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace
{
constexpr int windowSeconds = 3;
constexpr int minimumBinsPerSecond = 10;

// Bins per second: the request rate raised to a multiple of 10, grown by 10
// until it divides the integer sample rate; 10 when none up to half the rate does.
int binsPerSecond(double sampleRate, int requestRate)
{
    constexpr int step = minimumBinsPerSecond;
    // The request rate is rounded up to a multiple of 10. For example, at 48 kHz a request of 188
    // starts at 190, which leaves a remainder of 120, so the loop stops at 200.
    int bins = requestRate < step ? step : (requestRate + step - 1) / step * step;
    const auto integerRate = static_cast<int>(sampleRate);
    while (integerRate % bins != 0)
    {
        bins += step;
        // Giving up past half the rate keeps every bin at least two samples long.
        if (bins > 0.5 * sampleRate)
            return step;
    }
    return bins;
}

// Sum of the ring in eight interleaved partial sums: every bin is added
// afresh each time, as in a plain sum (no running sum, so no error builds
// up), but the additions do not wait on one another.
double sumOfRing(const std::vector<double>& ring) noexcept
{
    std::array<double, 8> lanes {};
    // fullLanes is the largest multiple of eight not above the ring size, and the leftover bins go
    // into lane 0.
    const size_t fullLanes = ring.size() / lanes.size() * lanes.size();
    for (size_t i = 0; i < fullLanes; i += lanes.size())
        for (size_t lane = 0; lane < lanes.size(); ++lane)
            lanes[lane] += ring[i + lane];
    for (size_t i = fullLanes; i < ring.size(); ++i)
        lanes[0] += ring[i];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// Surround channels (indices 3 and 4) weigh 1.41.
double weightOfChannel(int channel)
{
    return channel == 3 || channel == 4 ? 1.41 : 1.0;
}
} // namespace

Ebu128LoudnessMeter::Ebu128LoudnessMeter()
    : shelfStage(shelfCoefficients48k[0], shelfCoefficients48k[1], shelfCoefficients48k[2], shelfCoefficients48k[3],
                 shelfCoefficients48k[4]),
      highPassStage(highPassCoefficients48k[0], highPassCoefficients48k[1], highPassCoefficients48k[2],
                    highPassCoefficients48k[3], highPassCoefficients48k[4])
{
    // Prepared with defaults so the meter can be fed and read before the host prepares it. At 44.1
    // kHz with a request of 20, this gives 20 bins per second of 2205 samples each.
    prepareToPlay(44100.0, 2, 512, 20);
}

void Ebu128LoudnessMeter::prepareToPlay(double sampleRate, int numberOfChannels, int blockSize, int requestRate)
{
    measureBuffer.setSize(numberOfChannels, blockSize, false, false, false);
    shelfStage.prepareToPlay(sampleRate, numberOfChannels);
    highPassStage.prepareToPlay(sampleRate, numberOfChannels);

    const int bins = binsPerSecond(sampleRate, requestRate);
    // For example, 48 kHz at 200 bins per second gives a ring of 600 bins of 240 samples, 144000
    // samples in all.
    ringLength = windowSeconds * bins;
    binLength = std::max(1, static_cast<int>(sampleRate / bins));
    // The mean power is always divided by the full window's sample count, even before three
    // seconds have been gathered. Early readings therefore sit below the true level until the ring
    // has filled.
    ringSampleCount = ringLength * binLength;

    writeBin = 0;
    writeBinFill = 0;
    // One ring per channel with every bin at zero; filling starts at bin 0.
    binEnergy.assign(static_cast<size_t>(numberOfChannels), std::vector<double>(static_cast<size_t>(ringLength), 0.0));
    shortTermPower.assign(static_cast<size_t>(numberOfChannels), 0.0);
    channelGain.resize(static_cast<size_t>(numberOfChannels));
    for (int channel = 0; channel < numberOfChannels; ++channel)
        channelGain[static_cast<size_t>(channel)] = weightOfChannel(channel);
    reset();
}

void Ebu128LoudnessMeter::reset() noexcept
{
    for (auto& ring : binEnergy)
        std::fill(ring.begin(), ring.end(), 0.0);
    std::fill(shortTermPower.begin(), shortTermPower.end(), 0.0);
    shortTermLufs = minimalReturnValue;
}

void Ebu128LoudnessMeter::processBlock(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    // Clamping to the scratch buffer means samples past the prepared block size, and channels past
    // the prepared count, are skipped.
    const int numSamples = std::min(static_cast<int>(block.getNumSamples()), measureBuffer.getNumSamples());
    const int numChannels = std::min(static_cast<int>(block.getNumChannels()), measureBuffer.getNumChannels());
    if (numSamples <= 0)
        return;

    for (int channel = 0; channel < numChannels; ++channel)
        measureBuffer.copyFrom(channel, 0, block.getChannelPointer(static_cast<size_t>(channel)), numSamples);
    // Filtering works on the scratch copy, so the context's audio stays untouched.
    shelfStage.filterInPlace(measureBuffer, numSamples);
    highPassStage.filterInPlace(measureBuffer, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = measureBuffer.getWritePointer(channel);
        // Squares of huge samples are held finite, so a burst cannot leave
        // an infinite bin in the window.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::min(samples[i] * samples[i], FLT_MAX);
    }
    addToBins(numChannels, numSamples);
}

void Ebu128LoudnessMeter::addToBins(int numChannels, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        // Only what fits in the current bin is taken, so one block may complete several bins. For
        // example, 512 samples into 240-sample bins with 100 already filled closes a bin after 140
        // samples and another after 240 more, leaving 132 in the next bin.
        const int count = std::min(numSamples - start, binLength - writeBinFill);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* squares = measureBuffer.getReadPointer(channel, start);
            double& energy = binEnergy[static_cast<size_t>(channel)][static_cast<size_t>(writeBin)];
            for (int i = 0; i < count; ++i)
                energy += static_cast<double>(squares[i]);
        }
        start += count;
        writeBinFill += count;
        if (writeBinFill == binLength)
            completeBin();
    }
}

void Ebu128LoudnessMeter::completeBin() noexcept
{
    double power = 0.0;
    for (size_t channel = 0; channel < binEnergy.size(); ++channel)
    {
        const auto& ring = binEnergy[channel];
        // Summed afresh from the whole ring on every bin, with no running total, so rounding error
        // cannot pile up over time.
        shortTermPower[channel] = sumOfRing(ring) / ringSampleCount;
        power += channelGain[channel] * shortTermPower[channel];
    }
    // Silence gives a power of zero, which is reported as minimalReturnValue instead of taking
    // log10 of zero.
    shortTermLufs = power > 0.0 ? std::max(minimalReturnValue, static_cast<float>(10.0 * std::log10(power) - 0.691))
                                : minimalReturnValue;

    // The next bin is zeroed before it is filled, so the ring sum drops exactly the bin that has
    // just become three seconds old.
    writeBin = (writeBin + 1) % ringLength;
    for (auto& ring : binEnergy)
        ring[static_cast<size_t>(writeBin)] = 0.0;
    writeBinFill = 0;
}
