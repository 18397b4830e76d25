/*
 * Runs the spectral-correction module block by block. The constructor caches the raw atomics of
 * the bypass, enable and static parameters. prepare sizes the equaliser, the analyser and the
 * switch crossfade for the spec. process serves a pending reset, feeds the unfiltered block to the
 * analyser, then filters through the equaliser under the crossfade. An estimate reaches the
 * equaliser only when the analyser raises newValues; applyEstimate then copies its three bands and
 * a limited make-up.
 */
#include "auto_eq/AutoEQProcessor.h"

#include "engine/ParameterIDs.h"
#include "engine/stft/TransformSizes.h"

#include <algorithm>
#include <cmath>

AutoEQProcessor::AutoEQProcessor(AutoEQUIContext& contextToUse, std::span<const std::string_view> networkTexts,
                                 std::span<const std::string_view> estimatorTexts)
    : uiContext(&contextToUse),
      parametricEQ(contextToUse),
      signalAnalyzer(contextToUse, networkTexts, estimatorTexts)
{
    // The context's valueTreeState must already be set, since it is dereferenced here; the cached
    // atomics are then read on every block without a lookup.
    auto& tree = *uiContext->valueTreeState;
    bypassValue = tree.getRawParameterValue(ParameterIDs::bypass);
    enabledValue = tree.getRawParameterValue(ParameterIDs::eqEnabled);
    staticValue = tree.getRawParameterValue(ParameterIDs::eqStatic);
}

int AutoEQProcessor::fftSizeFor(double sampleRate) noexcept
{
    return transformSizesForSampleRate(sampleRate).spectralCorrection;
}

void AutoEQProcessor::prepare(const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = static_cast<int>(spec.numChannels);
    uiContext->sampleRate = static_cast<float>(spec.sampleRate);
    parametricEQ.prepareToPlay(spec.sampleRate, static_cast<int>(spec.maximumBlockSize), numChannels);
    signalAnalyzer.prepare(numChannels, fftSizeFor(spec.sampleRate), static_cast<float>(spec.sampleRate));
    latencySamples = 0;
    // The crossfade is given the current switch state at preparation.
    switchFade.prepare(spec.sampleRate, numChannels, static_cast<int>(spec.maximumBlockSize), isSwitchedOn());
}

void AutoEQProcessor::process(const juce::dsp::ProcessContextReplacing<float>& context)
{
    // The reset runs on the processing thread before this block is analysed; the flag is lowered
    // only after reset returns.
    if (uiContext->resetRequested.load())
    {
        reset();
        uiContext->resetRequested = false;
    }
    // Posted values are installed before any estimate of this block is applied, so the estimate's
    // setBand calls come after them.
    parametricEQ.installPostedValues();

    const auto& block = context.getOutputBlock();
    // The analyser can take samples from its first preparation on.
    if (ParameterIDs::isOn(enabledValue->load()) && ! ParameterIDs::isOn(staticValue->load())
        && signalAnalyzer.timesteps != nullptr)
    {
        // Analysis reads the block before parametricEQ.process touches it, and it does not depend
        // on the bypass switch.
        signalAnalyzer.prepareAhead();
        signalAnalyzer.analyzer.pushBlock(block);
        if (signalAnalyzer.newValues)
        {
            // Lowered before applying, so each estimate is applied once.
            signalAnalyzer.newValues = false;
            applyEstimate();
        }
    }

    // The equaliser runs only when begin returns true; end then follows on the same block.
    if (switchFade.begin(block, isSwitchedOn()))
    {
        parametricEQ.process(context);
        switchFade.end(block);
    }
}

bool AutoEQProcessor::isSwitchedOn() const noexcept
{
    return ! ParameterIDs::isOn(bypassValue->load()) && ParameterIDs::isOn(enabledValue->load());
}

void AutoEQProcessor::applyEstimate() noexcept
{
    const auto& estimate = signalAnalyzer;
    parametricEQ.setBand(1, estimate.freq1, estimate.gain1, estimate.q1);
    parametricEQ.setBand(2, estimate.freq2, estimate.gain2, estimate.q2);
    parametricEQ.setBand(3, estimate.freq3, estimate.gain3, estimate.q3);

    // A non-finite estimate gives 0 dB. Otherwise the value is clamped: 15 dB becomes 12 dB, and
    // -3 dB becomes 0 dB, so make-up never cuts.
    const float makeup
        = std::isfinite(estimate.totalGain) ? std::clamp(estimate.totalGain, 0.0f, maximumMakeupDb) : 0.0f;
    parametricEQ.setMakeupDecibels(makeup);
}

void AutoEQProcessor::reset()
{
    // Only the analyser's learnt state is cleared; the equaliser's installed bands are left alone.
    signalAnalyzer.network->reset();
    signalAnalyzer.warmUpCount = 0;
    // Neutral values for the record; never applied, since newValues stays
    // down and the next estimate rewrites every field.
    if (! ParameterIDs::isOn(staticValue->load()))
    {
        // Skipped in static mode, so that mode's stored estimate fields stay as they are.
        signalAnalyzer.gain1 = signalAnalyzer.gain2 = signalAnalyzer.gain3 = 1.0f;
        signalAnalyzer.totalGain = 0.0f;
    }
}
