/*
 * Implements the four-band equaliser that the header describes. The constructor reads the band and
 * make-up parameters from the tree, designs every band and registers as the listener. The listener
 * drops hand edits in automatic mode and posts the others into atomic slots. installPostedValues
 * moves pending slots into the bands, redesigns each changed band once and publishes it. process
 * runs each active band's biquad in double precision, then the make-up gain. When static mode is
 * switched on, the applied values are written into the parameters and then read back as edits.
 */
#include "auto_eq/ParametricEQ.h"

#include "engine/ParameterIDs.h"

#include <cmath>

namespace
{
constexpr const char* staticParameter = ParameterIDs::eqStatic;

// Parameters of the static-mode write-back, in writing order.
constexpr std::array<const char*, 10> writtenBackParameters {
    ParameterIDs::eqBand1Freq,    ParameterIDs::eqBand1Quality, ParameterIDs::eqBand1Gain, ParameterIDs::eqBand2Freq,
    ParameterIDs::eqBand2Quality, ParameterIDs::eqBand2Gain,    ParameterIDs::eqBand3Freq, ParameterIDs::eqBand3Quality,
    ParameterIDs::eqBand3Gain,    ParameterIDs::eqMakeup
};

// Maps a parameter ID to a band index by substring, checking band1 first. Make-up, static and
// unknown IDs give -1. Index 0, the fixed low cut, is never returned, so no parameter can edit it.
int bandOfParameter(const juce::String& parameterID) noexcept
{
    if (parameterID.contains("band1"))
        return 1;
    if (parameterID.contains("band2"))
        return 2;
    if (parameterID.contains("band3"))
        return 3;
    return -1;
}

// Reads the tree's current value through its atomic. The ID must name one of the tree's
// parameters.
float rawValue(juce::AudioProcessorValueTreeState& tree, const char* id)
{
    return tree.getRawParameterValue(id)->load();
}

// Every band starts active and red. `gain` is the linear factor, not decibels.
FilterBand makeBand(const char* name, int type, float frequency, float quality, float gain)
{
    return { name, juce::Colours::red, type, frequency, quality, gain, true };
}
} // namespace

// The low cut is fixed at 50 Hz with Q 0.707, and its gain of 0 is ignored by the high-pass. Bands
// 1 to 3 take the raw tree values. Frequency and quality are not limited here; the design limits
// them.
ParametricEQ::ParametricEQ(AutoEQUIContext& contextToUse) : uiContext(contextToUse)
{
    auto& tree = *uiContext.valueTreeState;
    // Reads the gains as factors, so a fresh instance's stored 0 becomes 1 (0 dB) rather than a
    // factor of 0.
    const auto gainOf = [&](const char* id) { return bandGainFromStoredValue(rawValue(tree, id)); };
    bands = {
        makeBand("LowCut", FilterBand::highPass, 50.0f, 0.707f, 0.0f),
        makeBand("Low", FilterBand::lowShelf, rawValue(tree, ParameterIDs::eqBand1Freq),
                 rawValue(tree, ParameterIDs::eqBand1Quality), gainOf(ParameterIDs::eqBand1Gain)),
        makeBand("Mid", FilterBand::peak, rawValue(tree, ParameterIDs::eqBand2Freq),
                 rawValue(tree, ParameterIDs::eqBand2Quality), gainOf(ParameterIDs::eqBand2Gain)),
        makeBand("High", FilterBand::highShelf, rawValue(tree, ParameterIDs::eqBand3Freq),
                 rawValue(tree, ParameterIDs::eqBand3Quality), gainOf(ParameterIDs::eqBand3Gain)),
    };
    // Gives the editor its copy of the starting bands before any edit can be posted.
    uiContext.bandDescriptions = bands;

    for (const auto* id : listenedParameters)
        tree.addParameterListener(id, this);
    staticValue = tree.getRawParameterValue(staticParameter);
    // Seeds the remembered mode from the parameter, so the first off-to-on switch is detected
    // against the true previous state.
    staticMode = ParameterIDs::isOn(staticValue->load());

    // The ramp length is set before the first target, so the constructor's target and later
    // changes all use 0.2 s.
    makeupGain.setRampDurationSeconds(makeupRampSeconds);
    setMakeupDecibels(rawValue(tree, ParameterIDs::eqMakeup));

    // Designs at the default rate of 48000, so valid coefficients exist before prepareToPlay
    // redesigns them at the real rate.
    for (int index = 0; index < numBands; ++index)
        recalculateCoefficientsForBand(index);
}

ParametricEQ::~ParametricEQ()
{
    for (const auto* id : listenedParameters)
        uiContext.valueTreeState->removeParameterListener(id, this);
}

// Posted values are installed first, so the redesign loop below already includes them at the new
// rate.
void ParametricEQ::prepareToPlay(double newSampleRate, int maximumBlockSize, int numChannels)
{
    installPostedValues();
    sampleRate = static_cast<float>(newSampleRate);
    for (int index = 0; index < numBands; ++index)
        recalculateCoefficientsForBand(index);

    // Clears each filter's history to zero for every channel. filterBlock processes only as many
    // channels as this vector holds. A negative count gives an empty vector.
    for (auto& filter : filters)
        filter.state.assign(static_cast<size_t>(std::max(numChannels, 0)), { 0.0, 0.0 });

    // Preparing the gain stage resets its ramp, which is why the make-up jumps to its target here.
    makeupGain.prepare({ newSampleRate, static_cast<juce::uint32>(std::max(maximumBlockSize, 0)),
                         static_cast<juce::uint32>(std::max(numChannels, 0)) });
}

void ParametricEQ::installPostedValues() noexcept
{
    // Starts at band 1 because the low cut has no posted slots.
    for (int index = 1; index < numBands; ++index)
    {
        auto& band = bands[static_cast<size_t>(index)];
        auto& posted = postedBands[static_cast<size_t>(index)];
        bool changed = false;
        for (int field = 0; field < numFields; ++field)
        {
            auto& slot = posted[static_cast<size_t>(field)];
            // The acquire half pairs with the release store in post, so the relaxed load below
            // sees the value written before that flag. Several posts to one slot before a block
            // leave only the last value.
            if (! slot.pending.exchange(false, std::memory_order_acq_rel))
                continue;
            const float value = slot.value.load(std::memory_order_relaxed);
            (field == frequencyField ? band.frequency : field == qualityField ? band.quality : band.gain) = value;
            changed = true;
        }
        if (changed)
            recalculateCoefficientsForBand(index);
    }

    if (postedMakeup.pending.exchange(false, std::memory_order_acq_rel))
        setMakeupDecibels(postedMakeup.value.load(std::memory_order_relaxed));

    // Retries publishes that failed earlier because the editor was still reading.
    for (int index = 0; index < numBands; ++index)
        if (unpublished[static_cast<size_t>(index)])
            publish(index);
}

void ParametricEQ::setBand(int index, float frequency, float gain, float quality) noexcept
{
    auto& band = bands[static_cast<size_t>(index)];
    band.frequency = frequency;
    // The gain is limited to -15..+5 dB. Frequency and quality are limited only when the band is
    // designed.
    band.gain = bandGainFactorForCoefficients(gain);
    band.quality = quality;
    recalculateCoefficientsForBand(index);
}

void ParametricEQ::setMakeupDecibels(float decibels) noexcept
{
    makeupGain.setGainDecibels(decibels);
    // getGainLinear returns the target, not the ramping gain. For example, -6 dB stores about
    // 0.501 for the write-back.
    applied.makeupFactor.store(makeupGain.getGainLinear());
}

void ParametricEQ::recalculateCoefficientsForBand(int index) noexcept
{
    // Fails for 0, negative or NaN rates. The band's coefficients and applied values then stay as
    // they were, and nothing is published.
    if (! (sampleRate > 0.0f))
        return;
    filters[static_cast<size_t>(index)].coefficients
        = designBandCoefficients(bands[static_cast<size_t>(index)], static_cast<double>(sampleRate));

    const auto& band = bands[static_cast<size_t>(index)];
    auto& values = applied.bands[static_cast<size_t>(index)];
    // The atomic copies let the listener's thread read what is playing without touching `bands`.
    values[frequencyField].store(band.frequency);
    values[qualityField].store(band.quality);
    values[gainField].store(band.gain);
    publish(index);
    uiContext.bandValuesChanged = true;
}

void ParametricEQ::publish(int index) noexcept
{
    const auto& band = bands[static_cast<size_t>(index)];
    const PublishedBand values { band.frequency, band.quality, band.gain,
                                 filters[static_cast<size_t>(index)].coefficients };
    // publishBand returns false when the editor holds the buffer. The flag makes
    // installPostedValues try again next block.
    unpublished[static_cast<size_t>(index)] = ! uiContext.publishBand(index, values);
}

void ParametricEQ::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    // Runs low cut, low shelf, peak and high shelf in that order. Inactive bands pass the block
    // through untouched.
    for (size_t index = 0; index < filters.size(); ++index)
        if (bands[index].active)
            filterBlock(filters[index], block);
    makeupGain.process(context);
}

void ParametricEQ::filterBlock(Filter& filter, const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Copies the coefficients into locals. With the identity {1,0,0,0,0}, y = x + s1 and both
    // states stay 0, so the samples pass unchanged.
    const auto [b0, b1, b2, a1, a2] = filter.coefficients;
    // Channels beyond the prepared state count are left unfiltered.
    const size_t channels = std::min(block.getNumChannels(), filter.state.size());
    for (size_t channel = 0; channel < channels; ++channel)
    {
        auto* samples = block.getChannelPointer(channel);
        auto& [s1, s2] = filter.state[channel];
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            // Works in double to match the coefficients, and rounds back to float only on output.
            const auto x = static_cast<double>(samples[i]);
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            samples[i] = static_cast<float>(y);
        }
    }
}

void ParametricEQ::reloadParameters()
{
    auto& tree = *uiContext.valueTreeState;
    // Also pushes eq_static, whose write-back is skipped during a restore.
    for (const auto* id : listenedParameters)
        parameterChanged(id, rawValue(tree, id));
}

void ParametricEQ::parameterChanged(const juce::String& parameterID, float newValue)
{
    // Read once, so both branches below see the same restore state.
    const bool restoring = uiContext.isRestoringState.load();
    if (parameterID == staticParameter)
    {
        const bool turnsOn = ParameterIDs::isOn(newValue);
        // Writes back only on an off-to-on change that is not part of a restore. Re-asserting "on"
        // or restoring a project leaves the parameters as they are.
        if (! staticMode.load() && turnsOn && ! restoring)
            writeAppliedValuesIntoParameters();
        staticMode = turnsOn;
        return;
    }

    // Automatic mode drives the bands; hand edits count only in static mode
    // or while a saved state is restored.
    if (! ParameterIDs::isOn(staticValue->load()) && ! restoring)
        return;
    accept(parameterID, newValue);
}

void ParametricEQ::accept(const juce::String& parameterID, float value) noexcept
{
    const int index = bandOfParameter(parameterID);
    // Any index above 0 is a band. A value of -1 falls through to the make-up test.
    if (index > 0)
    {
        auto& posted = postedBands[static_cast<size_t>(index)];
        if (parameterID.contains("freq"))
            post(posted[frequencyField], value);
        else if (parameterID.contains("quality"))
            post(posted[qualityField], value);
        else if (parameterID.contains("gain"))
            post(posted[gainField], bandGainFromStoredValue(value));
    }
    else if (parameterID.contains(ParameterIDs::eqMakeup))
    {
        post(postedMakeup, value);
    }
}

void ParametricEQ::post(Posted& slot, float value) noexcept
{
    // The value is stored before the flag is raised, so a reader that sees the flag also sees the
    // value.
    slot.value.store(value, std::memory_order_relaxed);
    slot.pending.store(true, std::memory_order_release);
}

void ParametricEQ::writeAppliedValuesIntoParameters()
{
    auto& tree = *uiContext.valueTreeState;
    std::array<float, writtenBackParameters.size()> values {};
    // Fills the slots in writtenBackParameters order. Band k starts at 3(k-1); band 2, for
    // example, uses slots 3, 4 and 5.
    for (int index = 1; index < numBands; ++index)
    {
        const auto& band = applied.bands[static_cast<size_t>(index)];
        const auto first = static_cast<size_t>(3 * (index - 1));
        values[first] = band[frequencyField].load();
        values[first + 1] = band[qualityField].load();
        values[first + 2] = band[gainField].load();
    }
    // The make-up parameter holds decibels, so a factor of 0.5 is written as about -6.02.
    values.back() = juce::Decibels::gainToDecibels(applied.makeupFactor.load());

    std::array<juce::RangedAudioParameter*, writtenBackParameters.size()> parameters {};
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i] = tree.getParameter(writtenBackParameters[i]);

    // All gestures begin before any value is set and end after the last one, so the host sees one
    // grouped edit of ten parameters.
    for (auto* parameter : parameters)
        parameter->beginChangeGesture();
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost(parameters[i]->convertTo0to1(values[i]));
    for (auto* parameter : parameters)
        parameter->endChangeGesture();

    // The parameters now hold the written values clamped to their ranges and
    // snapped to their steps; the bands take exactly those, including the
    // values the host was not notified of because they did not change.
    for (const auto* id : writtenBackParameters)
        accept(id, rawValue(tree, id));
}
