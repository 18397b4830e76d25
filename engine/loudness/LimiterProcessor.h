#pragma once

#include "engine/fades/SwitchCrossfade.h"
#include "engine/loudness/Limiter.h"
#include "engine/loudness/LimiterUIContext.h"
#include "engine/loudness/PeakCeiling.h"

#include <juce_dsp/juce_dsp.h>

// Loudness boost: in automatic mode a slow loop steers the boost so that the
// measured output loudness approaches the target during speech; in static
// mode the boost follows loudness_gain. The limiting stage follows, and a
// ceiling that keeps every sample within full scale.
class LimiterProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit LimiterProcessor(LimiterUIContext& contextToUse);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void process(const juce::dsp::ProcessContextReplacing<float>& processContext) override;
    void reset() override;

    // Forgets the audio so far, as a fresh instance: the measured loudness at
    // its initial value, the update count at 0, no gain reduction. The boost
    // stays as the listener set it (a restore pushes "loudness_gain").
    void restart() noexcept;

    // Pushes the present value of every listened parameter through the
    // listener; called while a restore is running, because the tree does not
    // notify values equal to the present ones.
    void reloadParameters();

    const Limiter& getLimiter() const noexcept { return limiter; }

private:
    int samplesUntilUpdate() const noexcept;
    void advanceLoop(int numSamples) noexcept;
    void updateLoop() noexcept;
    // Neither bypassed nor disabled.
    bool isSwitchedOn() const noexcept;

    static constexpr float initialMeasuredLoudness = -18.0f;

    LimiterUIContext* context;
    Limiter limiter;
    PeakCeiling ceiling;
    SwitchCrossfade switchFade;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* enabledValue = nullptr;
    std::atomic<float>* targetLoudnessValue = nullptr;
    std::atomic<float>* staticModeValue = nullptr;
    int updateCounter = 0;
    int updateInterval = 4096;
    float targetLoudness = -18.0f;
    const float raiseWeight = 0.98f;
    const float lowerWeight = 0.98f;
    const float loudnessWeight = 0.5f;
    float measuredLoudness = initialMeasuredLoudness;
};
