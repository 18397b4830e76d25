/*
 * Soft-knee compression run sample by sample, with settings the parameter listener and the
 * automatic estimator write while the audio thread reads them. The constructor reads the current
 * parameters, then derives the smoothing coefficients and the make-up gain; prepare redoes both
 * for a new rate. process reduces gain on each frame, glides the make-up gain with the same
 * coefficient, and publishes the display levels. Hand edits only reach the settings in static mode
 * or while a restore runs; estimates only reach them in automatic mode.
 */
#include "engine/dynamics/Compressor.h"

#include "engine/ParameterIDs.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr float neutralThreshold = -15.0f;
constexpr float neutralRatio = 1.0f;
// An applied make-up gain this close to its target takes the target.
constexpr double settledMakeupDb = 1.0e-5;

// Sets the parameter to its normalised value and notifies its listeners, this object's
// parameterChanged among them.
void writeParameter(juce::RangedAudioParameter& parameter, float value)
{
    const float normalised = parameter.convertTo0to1(value);
    parameter.setValue(normalised);
    parameter.sendValueChangedMessageToListeners(normalised);
}
} // namespace

Compressor::Compressor(CompressorUIContext& contextToUse) : context(&contextToUse)
{
    // Listeners are registered before the settings are read, so a change made in between still
    // reaches them.
    auto& tree = *context->valueTreeState;
    for (const auto* id : listenedParameters)
        tree.addParameterListener(id, this);
    staticValue = tree.getRawParameterValue(ParameterIDs::compressorStatic);
    isStatic = ParameterIDs::isOn(staticValue->load());

    threshold = tree.getRawParameterValue(ParameterIDs::compressorThreshold)->load();
    knee = tree.getRawParameterValue(ParameterIDs::compressorKnee)->load();
    ratio = tree.getRawParameterValue(ParameterIDs::compressorRatio)->load();
    attack = tree.getRawParameterValue(ParameterIDs::compressorAttack)->load();
    release = tree.getRawParameterValue(ParameterIDs::compressorRelease)->load();

    // Alphas and make-up gain are derived before restart, because restart copies the make-up
    // target into the applied value, so the first block uses it in full with no glide.
    update_alphas();
    updateMakeupGain();
    restart();
    context->curveChanged = true;
}

Compressor::~Compressor()
{
    // Removes every listener so the tree never calls into a destroyed object.
    for (const auto* id : listenedParameters)
        context->valueTreeState->removeParameterListener(id, this);
}

void Compressor::update_alphas()
{
    // Uses the last prepared rate, so a change to attack or release made before prepare gives
    // coefficients at 48 kHz.
    const double fs = sampleRate.load(relaxed);
    attackAlpha.store(GainComputer::onePoleCoefficient(attack.load(relaxed), fs), relaxed);
    releaseAlpha.store(GainComputer::onePoleCoefficient(release.load(relaxed), fs), relaxed);
    levelAlpha.store(GainComputer::onePoleCoefficient(levelTime, fs), relaxed);
}

void Compressor::updateMakeupGain() noexcept
{
    const float gainDb = GainComputer::makeupGainDb(threshold.load(relaxed), ratio.load(relaxed));
    makeupGainDb.store(gainDb, relaxed);
}

float Compressor::followMakeupGain(float targetDb, float targetGain, float coefficient) noexcept
{
    // When the value has settled exactly on the target, the precomputed factor is returned and the
    // per-sample pow is skipped.
    if (appliedMakeupDb == static_cast<double>(targetDb))
        return targetGain;
    // One-pole step: going from 0 to a 6 dB target with a coefficient of 0.9 gives 0.6 dB, a
    // factor of about 1.072.
    appliedMakeupDb = coefficient * appliedMakeupDb + (1.0 - coefficient) * targetDb;
    if (std::abs(appliedMakeupDb - targetDb) < settledMakeupDb)
        appliedMakeupDb = targetDb;
    return std::pow(10.0f, static_cast<float>(appliedMakeupDb) / 20.0f);
}

void Compressor::prepare(double newSampleRate)
{
    sampleRate.store(static_cast<float>(newSampleRate), relaxed);
    update_alphas();
    updateMakeupGain();
}

void Compressor::applyEstimates(float newThreshold, float newRatio) noexcept
{
    // Static mode ignores estimates; restoreNeutralCurve passes through here, so a static curve
    // survives a reset as well.
    if (isStatic.load())
        return;
    threshold.store(newThreshold, relaxed);
    ratio.store(newRatio, relaxed);
    updateMakeupGain();
    context->curveChanged = true;
}

void Compressor::restoreNeutralCurve() noexcept
{
    applyEstimates(neutralThreshold, neutralRatio);
}

void Compressor::restart() noexcept
{
    gainReduction = 0.0f;
    appliedMakeupDb = makeupGainDb.load(relaxed);
    inputLevel = GainComputer::silentLevelDb;
    outputLevel = GainComputer::silentLevelDb;
}

void Compressor::process(const juce::dsp::AudioBlock<float>& block, float speechProbability) noexcept
{
    const float curveThreshold = threshold.load(relaxed);
    const float curveKnee = knee.load(relaxed);
    const float curveRatio = ratio.load(relaxed);
    const float attackCoefficient = attackAlpha.load(relaxed);
    const float releaseCoefficient = releaseAlpha.load(relaxed);
    const float levelCoefficient = levelAlpha.load(relaxed);
    const float makeupDb = makeupGainDb.load(relaxed);
    // The make-up factor is computed once per block, for the fast path in followMakeupGain.
    const float makeup = std::pow(10.0f, makeupDb / 20.0f);
    const size_t numChannels = block.getNumChannels();
    const size_t numSamples = block.getNumSamples();
    // Display levels are published at most once per 128 frames; the count starts again at each
    // block, so frame 0 of every block publishes.
    constexpr size_t publishInterval = 128;

    for (size_t frame = 0; frame < numSamples; ++frame)
    {
        const float x = GainComputer::frameLevelDb(block, frame);
        inputLevel = levelCoefficient * inputLevel + (1.0f - levelCoefficient) * x;

        // Reduction is how far the static curve lowers this frame's level, in dB.
        const float reduction = x - GainComputer::staticCurve(x, curveThreshold, curveKnee, curveRatio);
        // Release is used while the smoothed reduction is above its new target (the reduction
        // falling), attack otherwise.
        const float a = gainReduction > reduction ? releaseCoefficient : attackCoefficient;
        gainReduction = a * gainReduction + (1.0f - a) * reduction;

        // For example, a 6 dB reduction gives a gain of about 0.501.
        const float gain = std::pow(10.0f, -gainReduction / 20.0f);
        for (size_t channel = 0; channel < numChannels; ++channel)
            block.getChannelPointer(channel)[frame] *= gain;

        // The output level is measured after gain reduction and before make-up, so the display
        // shows only what the curve removed.
        const float reducedLevel = GainComputer::frameLevelDb(block, frame);
        outputLevel = levelCoefficient * outputLevel + (1.0f - levelCoefficient) * reducedLevel;

        const float makeupNow = followMakeupGain(makeupDb, makeup, a);
        for (size_t channel = 0; channel < numChannels; ++channel)
            block.getChannelPointer(channel)[frame] *= makeupNow;

        if (frame % publishInterval == 0)
        {
            // Outside speech both displays take the -80 dB floor rather than the tracked levels.
            const bool speech = speechProbability > 0.75f;
            context->inputLevelDb.exchange(speech ? inputLevel : -80.0f);
            context->outputLevelDb.exchange(speech ? outputLevel : -80.0f);
        }
    }
}

void Compressor::writeCurveIntoParameters()
{
    auto& tree = *context->valueTreeState;
    auto* thresholdParameter = tree.getParameter(ParameterIDs::compressorThreshold);
    auto* ratioParameter = tree.getParameter(ParameterIDs::compressorRatio);
    const float currentThreshold = threshold.load(relaxed);
    const float currentRatio = ratio.load(relaxed);

    // Both writes are bracketed by gestures, so the host records threshold and ratio as a single
    // edit.
    thresholdParameter->beginChangeGesture();
    ratioParameter->beginChangeGesture();
    writeParameter(*thresholdParameter, currentThreshold);
    writeParameter(*ratioParameter, currentRatio);
    thresholdParameter->endChangeGesture();
    ratioParameter->endChangeGesture();
    // The written values reach parameterChanged through the listener call; the flag is raised here
    // as well so the display redraws even when a value did not change.
    context->curveChanged = true;
}

void Compressor::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID == ParameterIDs::compressorStatic)
    {
        const bool turnsOn = ParameterIDs::isOn(newValue);
        // Static mode is taken before the write-back, so that an estimate
        // arriving meanwhile cannot overwrite the values being written.
        const bool wasStatic = isStatic.exchange(turnsOn);
        // The write-back runs only on an off-to-on switch, and not during a restore, when the
        // saved values are already on their way in.
        if (! wasStatic && turnsOn && ! context->isRestoringState.load())
            writeCurveIntoParameters();
        return;
    }

    // Automatic mode ignores hand edits, except while a saved state is restored.
    if (! ParameterIDs::isOn(staticValue->load()) && ! context->isRestoringState.load())
        return;

    if (parameterID == ParameterIDs::compressorRatio)
    {
        ratio.store(newValue, relaxed);
        updateMakeupGain();
    }
    else if (parameterID == ParameterIDs::compressorThreshold)
    {
        threshold.store(newValue, relaxed);
        updateMakeupGain();
    }
    else if (parameterID == ParameterIDs::compressorKnee)
    {
        knee.store(newValue, relaxed);
    }
    else if (parameterID == ParameterIDs::compressorAttack)
    {
        attack.store(newValue, relaxed);
        update_alphas();
    }
    else if (parameterID == ParameterIDs::compressorRelease)
    {
        release.store(newValue, relaxed);
        update_alphas();
    }
    else
    {
        // Unknown IDs leave the curve-changed flag alone.
        return;
    }
    context->curveChanged = true;
}
