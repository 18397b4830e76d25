/*
 * Applies the loudness boost and then a fast, high-ratio soft-knee gain reduction per sample
 * frame. It mirrors loudness_gain and loudness_static from the parameter tree into an atomic boost
 * target and a static flag. Parameter callbacks only store the target; process, on the audio
 * thread, hands it to the gain ramp. Switching into static mode writes the present automatic boost
 * back into the parameter, so hand edits start from where the automation left off.
 */
#include "engine/loudness/Limiter.h"

#include "engine/dynamics/GainComputer.h"
#include "engine/ParameterIDs.h"

#include <cmath>

namespace
{
constexpr double defaultSampleRate = 48000.0;

float decibelsToGain(float gainDb) noexcept
{
    // Gains at or below -100 dB map to a linear gain of 0.
    return juce::Decibels::decibelsToGain(gainDb, -100.0f);
}
} // namespace

Limiter::Limiter(LimiterUIContext& contextToUse) : context(&contextToUse)
{
    auto& tree = *context->valueTreeState;
    for (const auto* id : listenedParameters)
        tree.addParameterListener(id, this);
    staticValue = tree.getRawParameterValue(ParameterIDs::loudnessStatic);
    isStatic = ParameterIDs::isOn(staticValue->load());

    setBoostTargetDb(tree.getRawParameterValue(ParameterIDs::loudnessGain)->load());
    // No ramp before preparation: the boost takes its target at once.
    boostGain.setGainLinear(boostTarget.load());

    // These coefficients serve the default rate until prepare supplies the real one.
    attackAlpha = GainComputer::onePoleCoefficient(attack, defaultSampleRate);
    releaseAlpha = GainComputer::onePoleCoefficient(release, defaultSampleRate);
}

Limiter::~Limiter()
{
    for (const auto* id : listenedParameters)
        context->valueTreeState->removeParameterListener(id, this);
}

float Limiter::getBoostTargetDb() const noexcept
{
    return juce::Decibels::gainToDecibels(boostTarget.load(), -100.0f);
}

void Limiter::setBoostTargetDb(float gainDb) noexcept
{
    boostTarget.store(decibelsToGain(gainDb));
}

bool Limiter::replaceBoostTarget(float expectedTarget, float gainDb) noexcept
{
    return boostTarget.compare_exchange_strong(expectedTarget, decibelsToGain(gainDb));
}

void Limiter::prepare(double sampleRate)
{
    boostGain.setGainLinear(boostTarget.load());
    // Preparing resets the ramp, so the gain lands on the target just set without ramping.
    boostGain.prepare({ sampleRate, 0, 0 });
    boostGain.setRampDurationSeconds(rampSeconds);
    attackAlpha = GainComputer::onePoleCoefficient(attack, sampleRate);
    releaseAlpha = GainComputer::onePoleCoefficient(release, sampleRate);
}

void Limiter::process(const juce::dsp::AudioBlock<float>& block) noexcept
{
    // The same target again leaves a ramp in progress alone.
    boostGain.setGainLinear(boostTarget.load());
    auto boostBlock = block;
    boostGain.process(juce::dsp::ProcessContextReplacing<float>(boostBlock));

    const size_t numChannels = block.getNumChannels();
    for (size_t frame = 0; frame < block.getNumSamples(); ++frame)
    {
        const float x = GainComputer::frameLevelDb(block, frame);
        // reduction is how far the curve pulls the frame below its level. With threshold -4, knee
        // 2 and ratio 1000, a frame at 0 dB maps to -3.996 dB, a reduction of about 4 dB.
        const float reduction = x - GainComputer::staticCurve(x, threshold, knee, ratio);
        // The smoothed reduction uses release (30 ms) while it is falling toward a smaller target,
        // and attack (0.5 ms) while it is rising.
        const float a = gainReduction > reduction ? releaseAlpha : attackAlpha;
        gainReduction = a * gainReduction + (1.0f - a) * reduction;

        // One gain per frame is applied to all channels, so the reduction is linked across them.
        const float gain = std::pow(10.0f, -gainReduction / 20.0f);
        for (size_t channel = 0; channel < numChannels; ++channel)
            block.getChannelPointer(channel)[frame] *= gain;
    }
}

void Limiter::writeBoostIntoParameter()
{
    auto* parameter = context->valueTreeState->getParameter(ParameterIDs::loudnessGain);
    const float normalised = parameter->convertTo0to1(getBoostTargetDb());
    // setValue stores the normalised boost, and the message then tells the parameter's listeners
    // of the change.
    parameter->setValue(normalised);
    parameter->sendValueChangedMessageToListeners(normalised);
}

void Limiter::parameterChanged(const juce::String& parameterID, float newValue)
{
    if (parameterID == ParameterIDs::loudnessStatic)
    {
        const bool turnsOn = ParameterIDs::isOn(newValue);
        // exchange reads the old state and stores the new one in a single step, so only a real
        // change from off to on copies the boost.
        const bool wasStatic = isStatic.exchange(turnsOn);
        // During a restore, the restored loudness_gain value is left in place instead of being
        // overwritten by the automatic boost.
        if (! wasStatic && turnsOn && ! context->isRestoringState.load())
            writeBoostIntoParameter();
        return;
    }

    // Automatic mode ignores hand edits, except while a saved state is restored.
    if (! ParameterIDs::isOn(staticValue->load()) && ! context->isRestoringState.load())
        return;

    if (parameterID == ParameterIDs::loudnessGain)
    {
        setBoostTargetDb(newValue);
        // The value is also published to the context alongside the target.
        context->currentGainDb.exchange(newValue);
    }
}
