#pragma once

#include "engine/dynamics/CompressorUIContext.h"
#include "engine/dynamics/GainComputer.h"
#include "engine/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Gain computer of the dynamics control: soft-knee curve, attack/release
// smoothing of the gain reduction and make-up gain. The make-up gain follows
// a new curve through the reduction's own smoother, so that the two arrive
// together instead of the make-up jumping ahead. Listens to the six
// compressor parameters. Every setting is an atomic, because the listener
// writes it on the thread that changes a parameter while the audio thread
// reads it (and, in automatic mode, writes threshold and ratio).
class Compressor : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr std::array<const char*, 6> listenedParameters {
        ParameterIDs::compressorRatio,  ParameterIDs::compressorThreshold, ParameterIDs::compressorKnee,
        ParameterIDs::compressorAttack, ParameterIDs::compressorRelease,   ParameterIDs::compressorStatic
    };

    explicit Compressor(CompressorUIContext& contextToUse);
    ~Compressor() override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // Recomputes the attack, release and display-level coefficients.
    void update_alphas();

    // Takes the sample rate of the coefficients; raises no curve change.
    void prepare(double newSampleRate);

    // Gain pass over the block in place; publishes the display levels.
    void process(const juce::dsp::AudioBlock<float>& block, float speechProbability) noexcept;

    // Estimates of the automatic mode; ignored once static mode is on.
    void applyEstimates(float newThreshold, float newRatio) noexcept;

    // Returns the automatic curve to its neutral settings (ratio 1).
    void restoreNeutralCurve() noexcept;

    // Forgets the audio so far, as a fresh instance: no gain reduction, the
    // make-up gain in full, the detected levels at the floor. Settings stay.
    void restart() noexcept;

    float getThreshold() const noexcept { return threshold.load(std::memory_order_relaxed); }
    float getRatio() const noexcept { return ratio.load(std::memory_order_relaxed); }
    float getKnee() const noexcept { return knee.load(std::memory_order_relaxed); }
    float getMakeupGainDb() const noexcept { return makeupGainDb.load(std::memory_order_relaxed); }
    bool isStaticMode() const noexcept { return isStatic.load(); }

private:
    void updateMakeupGain() noexcept;
    // Moves the applied make-up gain towards the target with the reduction's
    // coefficient of this sample; returns it as a factor.
    float followMakeupGain(float targetDb, float targetGain, float coefficient) noexcept;
    void writeCurveIntoParameters();

    CompressorUIContext* context;
    std::atomic<float> threshold { 0.0f };
    std::atomic<float> knee { 5.0f };
    std::atomic<float> ratio { 5.0f };
    std::atomic<float> attack { 50.0f };
    std::atomic<float> release { 50.0f };
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<float> attackAlpha { 0.0f };
    std::atomic<float> releaseAlpha { 0.0f };
    float gainReduction = 0.0f;
    // In double precision, so that it settles on the target instead of
    // stalling a little short of it.
    double appliedMakeupDb = 0.0;
    float inputLevel = GainComputer::silentLevelDb;
    float outputLevel = GainComputer::silentLevelDb;
    const float levelTime = 120.0f;
    std::atomic<float> levelAlpha { 0.0f };
    std::atomic<float> makeupGainDb { 0.0f };
    std::atomic<float>* staticValue = nullptr;
    std::atomic<bool> isStatic { false };
};
