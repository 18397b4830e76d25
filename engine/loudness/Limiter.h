#pragma once

#include "engine/loudness/LimiterUIContext.h"
#include "engine/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The boost gain of the loudness boost, ramped linearly, followed by a fixed
// soft-knee limiting stage. Listens to loudness_gain and loudness_static.
//
// The boost target is handed over through an atomic: the listener (on the
// thread that changes a parameter) and the loop update (on the audio thread)
// store it, and process picks it up into the ramp, which only the audio
// thread touches.
class Limiter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr float threshold = -4.0f;
    static constexpr float knee = 2.0f;
    static constexpr float ratio = 1000.0f;
    static constexpr float attack = 0.5f;
    static constexpr float release = 30.0f;
    static constexpr double rampSeconds = 0.25;

    static constexpr std::array<const char*, 2> listenedParameters { ParameterIDs::loudnessGain,
                                                                     ParameterIDs::loudnessStatic };

    explicit Limiter(LimiterUIContext& contextToUse);
    ~Limiter() override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // Takes the sample rate: a ramp in progress ends at its target, later
    // target changes ramp over rampSeconds.
    void prepare(double sampleRate);

    // Forgets the audio so far, as a fresh instance: no gain reduction.
    void restart() noexcept { gainReduction = 0.0f; }

    // Boost and limiting stage over the block in place.
    void process(const juce::dsp::AudioBlock<float>& block) noexcept;

    // Target of the boost, linear and in dB (-100 dB for a target of 0).
    float getBoostTarget() const noexcept { return boostTarget.load(); }
    float getBoostTargetDb() const noexcept;
    void setBoostTargetDb(float gainDb) noexcept;
    // Sets the target only if it is still expectedTarget, so that a listener
    // write made meanwhile is not lost.
    bool replaceBoostTarget(float expectedTarget, float gainDb) noexcept;

private:
    void writeBoostIntoParameter();

    LimiterUIContext* context;
    juce::dsp::Gain<float> boostGain;
    std::atomic<float> boostTarget { 0.0f };
    float attackAlpha = 0.0f;
    float releaseAlpha = 0.0f;
    float gainReduction = 0.0f;
    std::atomic<float>* staticValue = nullptr;
    std::atomic<bool> isStatic { false };
};
