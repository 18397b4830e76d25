#pragma once

#include "engine/UIContext.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Spectral correction. Until the equaliser lands it passes audio through,
// but already listens to its eleven parameters and keeps the values it
// would apply.
class AutoEQProcessor : public juce::dsp::ProcessorBase,
                        private juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr std::array<const char*, 11> listenedParameters {
        "eq_band1_gain", "eq_band2_gain", "eq_band3_gain",
        "eq_band1_freq", "eq_band2_freq", "eq_band3_freq",
        "eq_band1_quality", "eq_band2_quality", "eq_band3_quality",
        "eq_makeup", "eq_static"
    };

    explicit AutoEQProcessor(AutoEQUIContext& contextToUse);
    ~AutoEQProcessor() override;

    void prepare(const juce::dsp::ProcessSpec&) override {}
    void process(const juce::dsp::ProcessContextReplacing<float>&) override;
    void reset() override {}

    // Re-reads every listened parameter; called while a restore is running.
    void reloadParameters();

    float getAppliedValue(int parameterIndex) const noexcept { return applied[static_cast<size_t>(parameterIndex)].load(); }
    bool isStaticMode() const noexcept { return staticMode.load(); }

private:
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    AutoEQUIContext& context;
    std::array<std::atomic<float>, listenedParameters.size()> applied {};
    std::atomic<bool> staticMode { false };
};
