/*
 * Runs the loudness boost and a fixed ceiling on each block behind an on/off crossfade, and in
 * automatic mode steers the boost toward the target loudness. Audio is split at update points that
 * fall every 4096 samples at 48 kHz, scaled with the rate. At each point, if speech probability
 * exceeds 0.8 and static mode is off, updateLoop smooths the measured output loudness and moves
 * the boost a weighted step toward the gap. Reset requests, speech probability and output loudness
 * arrive through the shared context's atomics.
 */
#include "engine/loudness/LimiterProcessor.h"

#include "engine/ParameterIDs.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double speechGate = 0.8;
// Largest step of the desired boost away from the present one, and the
// boost's range, in dB.
constexpr double maximumStepDb = 10.0;
constexpr double maximumBoostDb = 30.0;
} // namespace

LimiterProcessor::LimiterProcessor(LimiterUIContext& contextToUse) : context(&contextToUse), limiter(contextToUse)
{
    auto& tree = *context->valueTreeState;
    bypassValue = tree.getRawParameterValue(ParameterIDs::bypass);
    enabledValue = tree.getRawParameterValue(ParameterIDs::limiterEnabled);
    targetLoudnessValue = tree.getRawParameterValue(ParameterIDs::loudnessLufs);
    staticModeValue = tree.getRawParameterValue(ParameterIDs::loudnessStatic);
}

void LimiterProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    limiter.prepare(spec.sampleRate);
    ceiling.prepare(spec.sampleRate);
    switchFade.prepare(spec.sampleRate, static_cast<int>(spec.numChannels), static_cast<int>(spec.maximumBlockSize),
                       isSwitchedOn());
    // For example, 44.1 kHz gives 3763 samples, about 85 ms, the same duration as at 48 kHz.
    updateInterval = std::max(1, static_cast<int>(spec.sampleRate * 4096.0 / 48000.0));
}

void LimiterProcessor::process(const juce::dsp::ProcessContextReplacing<float>& processContext)
{
    if (context->resetRequested.load())
    {
        reset();
        context->resetRequested = false;
    }

    const auto& block = processContext.getOutputBlock();
    const bool isOn = isSwitchedOn();
    // begin returns false only when the module is off and no fade-out is running, in which case
    // the block passes through unchanged.
    if (! switchFade.begin(block, isOn))
        return;

    // While fading out, the last target loudness is kept.
    if (isOn)
        targetLoudness = targetLoudnessValue->load();
    // An update governs the samples after the one it falls due at, however
    // the host cuts the stream into blocks; a module fading out runs no loop.
    const size_t numSamples = block.getNumSamples();
    for (size_t start = 0; start < numSamples;)
    {
        const auto rest = numSamples - start;
        // Suppose 1000 samples remain until an update and the block has 512 samples. The block
        // runs whole and the counter advances by 512, so the next block splits after 488 samples.
        const auto length = isOn ? std::min(rest, static_cast<size_t>(samplesUntilUpdate())) : rest;
        const auto part = block.getSubBlock(start, length);
        limiter.process(part);
        ceiling.process(part);
        if (isOn)
            advanceLoop(static_cast<int>(length));
        start += length;
    }
    switchFade.end(block);
}

bool LimiterProcessor::isSwitchedOn() const noexcept
{
    return ! ParameterIDs::isOn(bypassValue->load()) && ParameterIDs::isOn(enabledValue->load());
}

int LimiterProcessor::samplesUntilUpdate() const noexcept
{
    // An update falls due when the counter reaches at least the interval: a
    // lower rate after re-preparation may leave the counter past it.
    return std::max(1, updateInterval - updateCounter);
}

void LimiterProcessor::advanceLoop(int numSamples) noexcept
{
    for (int left = numSamples; left > 0;)
    {
        const int untilDue = samplesUntilUpdate();
        if (untilDue > left)
        {
            updateCounter += left;
            return;
        }
        left -= untilDue;
        updateCounter = 0;
        // The counter restarts even when the update is skipped, so update points stay on a fixed
        // grid of the interval.
        if (static_cast<double>(context->speechProbability.load()) > speechGate
            && ! ParameterIDs::isOn(staticModeValue->load()))
            updateLoop();
    }
}

void LimiterProcessor::updateLoop() noexcept
{
    const float measurement = context->outputShortTermLoudness.load();
    // A non-finite reading is skipped, and the previous estimate is held.
    if (std::isfinite(measurement))
        measuredLoudness = static_cast<float>(static_cast<double>(loudnessWeight * measuredLoudness)
                                              + (1.0 - static_cast<double>(loudnessWeight)) * measurement);

    const float currentTarget = limiter.getBoostTarget();
    const double current = juce::Decibels::gainToDecibels(currentTarget, -100.0f);
    // This is the boost that would close the gap if loudness followed gain dB for dB. For example,
    // target -16, measured -22 and a current boost of 3 dB give 9 dB, which lies inside the 10 dB
    // step limit.
    double desired = static_cast<double>(targetLoudness) + current - static_cast<double>(measuredLoudness);
    desired = std::clamp(desired, current - maximumStepDb, current + maximumStepDb);
    desired = std::clamp(desired, -maximumBoostDb, maximumBoostDb);

    // Lowering and raising use separate weights, so the boost can fall and rise at different
    // speeds.
    const double weight = current > desired ? lowerWeight : raiseWeight;
    const auto next = static_cast<float>(weight * current + (1.0 - weight) * desired);
    // The compare-exchange is made against the target read above. If a listener stored a hand edit
    // in between, this update is dropped instead of overwriting that edit.
    if (limiter.replaceBoostTarget(currentTarget, next))
        context->currentGainDb.exchange(next);
}

void LimiterProcessor::reset()
{
    // The smoothed estimate starts at the target, so early updates move the boost only as far as
    // the measurements pull the estimate away from it.
    measuredLoudness = targetLoudnessValue->load();
    // A boost set in static mode is kept.
    if (! ParameterIDs::isOn(staticModeValue->load()))
    {
        limiter.setBoostTargetDb(0.0f);
        context->currentGainDb.exchange(0.0f);
    }
}

void LimiterProcessor::restart() noexcept
{
    // Unlike reset, this returns to the fixed initial estimate and leaves the boost target alone.
    measuredLoudness = initialMeasuredLoudness;
    updateCounter = 0;
    limiter.restart();
    ceiling.reset();
}

void LimiterProcessor::reloadParameters()
{
    auto& tree = *context->valueTreeState;
    // loudness_gain comes first in listenedParameters, so its value is applied before the static
    // switch is processed. While a restore is running, the switch then does not overwrite it.
    for (const auto* id : Limiter::listenedParameters)
        limiter.parameterChanged(id, tree.getRawParameterValue(id)->load());
}
