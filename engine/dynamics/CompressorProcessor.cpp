/*
 * Automatic compression settings derived from level statistics taken during speech, plus the
 * processor that runs the Compressor on each block. While the compressor is switched on, automatic
 * and speech probability is above 0.8, the processor detects a smoothed level and pushes it into
 * LevelStatistics on a fixed time grid. Each push derives a threshold from the mean level and a
 * ratio from the histogram's spread, then hands both to the Compressor. Gain is applied in
 * sub-blocks cut at each push, so new estimates take effect from the exact sample they fall due
 * at.
 */
#include "engine/dynamics/CompressorProcessor.h"

#include "engine/ParameterIDs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr float thresholdBelowMeanDb = 7.0f;
constexpr float minimumRatio = 1.0f;
constexpr float maximumRatio = 3.0f;
constexpr double speechGate = 0.8;
} // namespace

LevelStatistics::LevelStatistics()
    : levelHistory(historyLength, 0.0f),
      histogram(numBins, 0),
      binHistory(binRingLength, 0)
{
}

void LevelStatistics::push(float levelDb) noexcept
{
    levelHistory[static_cast<size_t>(levelWrite)] = levelDb;
    levelCount = std::min(levelCount + 1, historyLength);
    levelWrite = (levelWrite + 1) % historyLength;

    // The bin is the level's distance below 0 dB in whole dB: -23.4 dB goes to bin 23, and
    // anything above 0 dB goes to bin 0.
    const int bin = std::clamp(static_cast<int>(std::lround(-levelDb)), 0, numBins - 1);
    ++histogram[static_cast<size_t>(bin)];

    binWrite = (binWrite + 1) % binRingLength;
    binHistory[static_cast<size_t>(binWrite)] = bin;
    // The next slot holds the bin pushed binRingLength - 1 pushes ago, or
    // bin 0 until the ring has been filled once.
    const int oldest = binHistory[static_cast<size_t>((binWrite + 1) % binRingLength)];
    auto& oldestCount = histogram[static_cast<size_t>(oldest)];
    // The clamp at zero absorbs the decrements of bin 0 from zeroed slots before the ring has
    // filled once.
    oldestCount = std::max(oldestCount - 1, 0);
}

void LevelStatistics::clear() noexcept
{
    std::fill(levelHistory.begin(), levelHistory.end(), 0.0f);
    levelWrite = 0;
    levelCount = 0;
    std::fill(binHistory.begin(), binHistory.end(), 0);
    binWrite = 0;
    std::fill(histogram.begin(), histogram.end(), 0);
}

int LevelStatistics::modeBin() const noexcept
{
    // On a tie max_element returns the first, so the lowest bin, which is the loudest level, wins.
    return static_cast<int>(std::distance(histogram.begin(), std::max_element(histogram.begin(), histogram.end())));
}

int LevelStatistics::topBin() const noexcept
{
    // When no bin passes the minimum the result is numBins.
    const auto top
        = std::find_if(histogram.begin(), histogram.end(), [](int count) { return count > topBinMinimumCount; });
    return static_cast<int>(std::distance(histogram.begin(), top));
}

float LevelStatistics::meanLevel() const noexcept
{
    // The average covers only the filled part of the history, so it is correct before the ring has
    // wrapped.
    const auto filled = levelHistory.begin() + levelCount;
    return static_cast<float>(std::accumulate(levelHistory.begin(), filled, 0.0) / levelCount);
}

CompressorProcessor::CompressorProcessor(CompressorUIContext& contextToUse)
    : context(&contextToUse),
      compressor(contextToUse)
{
    auto& tree = *context->valueTreeState;
    bypassValue = tree.getRawParameterValue(ParameterIDs::bypass);
    enabledValue = tree.getRawParameterValue(ParameterIDs::compressionEnabled);
    staticModeValue = tree.getRawParameterValue(ParameterIDs::compressorStatic);
}

void CompressorProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    compressor.prepare(spec.sampleRate);
    switchFade.prepare(spec.sampleRate, static_cast<int>(spec.numChannels), static_cast<int>(spec.maximumBlockSize),
                       isSwitchedOn());
    detectorAlpha = GainComputer::onePoleCoefficient(detectorTime, spec.sampleRate);
    // Keeps pushes evenly spaced in time: 128 samples at 48 kHz and 256 at 96 kHz.
    pushInterval = std::max(1, static_cast<int>(spec.sampleRate * 128.0 / 48000.0));
}

void CompressorProcessor::process(const juce::dsp::ProcessContextReplacing<float>& processContext)
{
    // Requests are handled on the audio thread, at the start of a block, before any sample is
    // touched.
    if (context->resetRequested.load())
    {
        reset();
        context->resetRequested = false;
    }

    const auto& block = processContext.getOutputBlock();
    const bool isOn = isSwitchedOn();
    // When begin reports nothing to do, the block is returned as it came.
    if (! switchFade.begin(block, isOn))
        return;

    const size_t numSamples = block.getNumSamples();
    const float speechProbability = context->speechProbability.load();
    const bool estimating
        = isOn && ! ParameterIDs::isOn(staticModeValue->load()) && static_cast<double>(speechProbability) > speechGate;

    // A push governs the sample it falls due at and the later ones, however
    // the host cuts the stream into blocks.
    size_t gained = 0;
    // Next frame to run through the detector; it runs one ahead of gained after a push, because
    // the frame that triggered the push was already measured.
    size_t detected = 0;
    while (gained < numSamples)
    {
        // Without estimation a single pass covers the whole block; with it, each pass stops at the
        // next push.
        const size_t due = estimating ? detectUntilPushDue(block, detected) : numSamples;
        compressor.process(block.getSubBlock(gained, due - gained), speechProbability);
        gained = due;
        if (due < numSamples)
        {
            pushDetectorLevel();
            // The sample at due was measured and is gained on the next pass with the new
            // estimates.
            detected = due + 1;
        }
    }
    switchFade.end(block);
}

bool CompressorProcessor::isSwitchedOn() const noexcept
{
    return ! ParameterIDs::isOn(bypassValue->load()) && ParameterIDs::isOn(enabledValue->load());
}

size_t CompressorProcessor::detectUntilPushDue(const juce::dsp::AudioBlock<float>& block, size_t start) noexcept
{
    // pushCounter and detectorLevel carry over between blocks, so the push grid ignores block
    // boundaries.
    for (size_t frame = start; frame < block.getNumSamples(); ++frame)
    {
        const float x = GainComputer::frameLevelDb(block, frame);
        detectorLevel = detectorAlpha * detectorLevel + (1.0f - detectorAlpha) * x;
        // At least, not equal: a lower rate after re-preparation may leave
        // the counter past the new interval.
        if (++pushCounter >= pushInterval)
        {
            pushCounter = 0;
            return frame;
        }
    }
    return block.getNumSamples();
}

void CompressorProcessor::pushDetectorLevel() noexcept
{
    statistics.push(detectorLevel);

    // For example, a mean level of -30 dB gives a -37 dB threshold.
    const float estimatedThreshold = statistics.meanLevel() - thresholdBelowMeanDb;
    // Spread from the most common level up to the loudest level that occurs often enough; a mode
    // of 30 and a top of 22 give 8, a ratio target of 2.0.
    const auto spread = static_cast<float>(statistics.modeBin() - statistics.topBin());
    const float ratioTarget = std::clamp(0.25f * spread, minimumRatio, maximumRatio);
    // Each push moves the ratio 0.1 % of the way toward its target, so it drifts over many
    // seconds.
    smoothedRatio
        = static_cast<float>(0.999 * static_cast<double>(smoothedRatio) + static_cast<double>(0.001f * ratioTarget));

    compressor.applyEstimates(estimatedThreshold, smoothedRatio);
    context->estimatedThreshold = estimatedThreshold;
    context->estimatedRatio = smoothedRatio;
    context->curveChanged = true;
}

void CompressorProcessor::reset()
{
    statistics.clear();
    // Only automatic mode falls back to the neutral curve; a static curve is kept.
    if (! ParameterIDs::isOn(staticModeValue->load()))
        compressor.restoreNeutralCurve();
}

// Unlike reset, also clears the detector, the push counter, the smoothed ratio and the
// compressor's running state.
void CompressorProcessor::restart() noexcept
{
    statistics.clear();
    smoothedRatio = initialRatio;
    detectorLevel = GainComputer::silentLevelDb;
    pushCounter = 0;
    compressor.restart();
}

void CompressorProcessor::reloadParameters()
{
    auto& tree = *context->valueTreeState;
    // Feeds each current raw value through parameterChanged as if it had just changed; hand values
    // only pass in automatic mode while the context flags a restore.
    for (const auto* id : Compressor::listenedParameters)
        compressor.parameterChanged(id, tree.getRawParameterValue(id)->load());
}
