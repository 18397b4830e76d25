/*
 * Measures a signal as it streams through add(): the sample peak, integrated loudness from
 * K-weighted 100 ms bins, and a noise floor from the quietest 50 ms frames. The running sums for
 * the current bin and frame carry over between calls, so blocks may end anywhere inside them, and
 * the weighting filters keep their state across calls. The results are computed from the stored
 * bin and frame powers when asked for; a bin or frame left unfinished at the end is never counted.
 */
#include "SignalMeasures.h"

#include "engine/loudness/Ebu128LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr int binsPerBlock = 4; // 400 ms loudness blocks of 100 ms bins
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = -10.0;

// -0.691 is the offset BS.1770 adds to the log of the weighted power.
double powerToLufs(double power)
{
    return -0.691 + 10.0 * std::log10(power);
}

double lufsToPower(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

SecondOrderIIRFilter makeFilter(const SecondOrderIIRFilter::Coefficients& c)
{
    return { c[0], c[1], c[2], c[3], c[4] };
}
} // namespace

// The bin and frame lengths are rounded to whole samples and at least 1: at 44100 Hz a bin is 4410
// samples and a frame 2205.
SignalMeasures::SignalMeasures(double sampleRate, int channels, int maximumBlockSize)
    : weighted(channels, maximumBlockSize),
      shelfStage(makeFilter(Ebu128LoudnessMeter::shelfCoefficients48k)),
      highPassStage(makeFilter(Ebu128LoudnessMeter::highPassCoefficients48k)),
      numChannels(channels),
      binLength(std::max(1, juce::roundToInt(sampleRate * 0.1))),
      frameLength(std::max(1, juce::roundToInt(sampleRate * 0.05)))
{
    shelfStage.prepareToPlay(sampleRate, channels);
    highPassStage.prepareToPlay(sampleRate, channels);
}

void SignalMeasures::add(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // The signal is copied into a scratch buffer because the filters work in place, while the peak
    // and noise floor need the unfiltered samples; numSamples must fit the maximum block size
    // given to the constructor.
    for (int channel = 0; channel < numChannels; ++channel)
        weighted.copyFrom(channel, 0, buffer, channel, start, numSamples);
    shelfStage.filterInPlace(weighted, numSamples);
    highPassStage.filterInPlace(weighted, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        double squares = 0.0, weightedSquares = 0.0;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const double sample = buffer.getSample(channel, start + i);
            const double weightedSample = weighted.getSample(channel, i);
            peak = std::max(peak, std::abs(sample));
            squares += sample * sample;
            weightedSquares += weightedSample * weightedSample;
        }

        binEnergy += weightedSquares;
        if (++binFill == binLength)
        {
            // The bin's power is the mean over time of the weighted squares summed over the
            // channels; the frame below also divides by the channel count, giving a power per
            // channel.
            binPowers.push_back(binEnergy / binLength);
            binEnergy = 0.0;
            binFill = 0;
        }
        frameEnergy += squares;
        if (++frameFill == frameLength)
        {
            framePowers.push_back(frameEnergy / (frameLength * numChannels));
            frameEnergy = 0.0;
            frameFill = 0;
        }
    }
}

double SignalMeasures::peakDecibels() const
{
    return peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

std::optional<double> SignalMeasures::integratedLoudness() const
{
    std::vector<double> blocks;
    // Blocks of four bins step one bin at a time, so 400 ms blocks overlap by 300 ms; fewer than
    // four bins give no block and no loudness.
    for (size_t first = 0; first + binsPerBlock <= binPowers.size(); ++first)
        blocks.push_back(std::accumulate(binPowers.begin() + static_cast<std::ptrdiff_t>(first),
                                         binPowers.begin() + static_cast<std::ptrdiff_t>(first + binsPerBlock), 0.0)
                         / binsPerBlock);

    const auto meanAbove = [&blocks](double gatePower) -> std::optional<double> {
        double sum = 0.0;
        int count = 0;
        for (const double power : blocks)
            if (power > gatePower)
            {
                sum += power;
                ++count;
            }
        return count > 0 ? std::optional(sum / count) : std::nullopt;
    };

    // Blocks above -70 LUFS set the relative gate 10 LU below their mean: a mean of -20 LUFS gates
    // at -30 LUFS, and only blocks above that are averaged.
    const auto ungated = meanAbove(lufsToPower(absoluteGateLufs));
    if (! ungated)
        return std::nullopt;
    const auto gated = meanAbove(lufsToPower(powerToLufs(*ungated) + relativeGateLu));
    return gated ? std::optional(powerToLufs(*gated)) : std::nullopt;
}

std::optional<double> SignalMeasures::noiseFloorDecibels() const
{
    if (framePowers.empty())
        return std::nullopt;
    auto sorted = framePowers;
    // The quietest tenth of the frames, and at least one: 25 frames use the 2 quietest.
    const auto count = std::max<size_t>(1, sorted.size() / 10);
    std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count), sorted.end());
    const double power = std::accumulate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count), 0.0)
                         / static_cast<double>(count);
    // Silence in every chosen frame gives minus infinity rather than a log of zero.
    return power > 0.0 ? 10.0 * std::log10(power) : -std::numeric_limits<double>::infinity();
}
