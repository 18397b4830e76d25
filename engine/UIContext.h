/*
 * Shared records through which the audio thread and the editor pass levels, estimates,
 * coefficients and one-shot requests. UIContext owns one record per module plus the user settings,
 * and hands each record the same parameter tree and a pointer to those settings. A request is a
 * flag that one side stores as true and the other side stores back as false once it has acted on
 * it.
 */
#pragma once

#include "auto_eq/FilterBand.h"
#include "engine/CircularLockFreeSpectrumFIFO.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// Records through which the audio side and the editor exchange values. Every
// field that one thread writes and another reads is atomic; one-shot request
// flags are raised by the requesting thread and cleared by the performer.

struct AutoEQUIContext
{
    // Bounds the per-band index and change-flag arrays; the band descriptions vector is not
    // limited by it.
    static constexpr int maxBands = 4;

    std::atomic<float> speechProbability { 0.0f };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> displayResetRequested { false };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties* userSettings = nullptr;
    // Holds 48000 until the audio side stores the rate it was prepared with.
    std::atomic<float> sampleRate { 48000.0f };
    const float displayMaxGain = 5.0f;
    const float displayMinGain = -15.0f;
    std::vector<FilterBand> bandDescriptions;
    int selectedBand = -1;
    std::atomic<bool> bandValuesChanged { true };
    // Each band has two coefficient slots, read from one and written to the other; readBufferIndex
    // and writeBufferIndex pick which of coefficientBuffers each side uses.
    std::array<std::atomic<int>, maxBands> readBufferIndex {};
    std::array<std::atomic<int>, maxBands> writeBufferIndex {};
    std::array<std::vector<juce::dsp::IIR::Coefficients<float>>, 2> coefficientBuffers;
    std::array<std::atomic<bool>, maxBands> bandCoefficientsChanged {};
    std::atomic<bool> isRestoringState { false };

    // The writer starts on slot 1 while the reader stays on slot 0, so the two begin on different
    // slots.
    AutoEQUIContext()
    {
        for (auto& index : writeBufferIndex)
            index = 1;
        // Raised at construction so that the first pass installs coefficients for every band.
        for (auto& changed : bandCoefficientsChanged)
            changed = true;
    }
};

struct NoiseReductionUIContext
{
    static constexpr int spectrumSlots = 2;
    // Every spectrum pushed to or popped from the two rings has this many values.
    static constexpr int spectrumLength = 334;

    // Sized once here, so that no preparation can resize a ring while the
    // editor pops from it.
    CircularLockFreeSpectrumFIFO inputSpectrumFifo { spectrumSlots, spectrumLength };
    CircularLockFreeSpectrumFIFO outputSpectrumFifo { spectrumSlots, spectrumLength };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> displayResetRequested { false };
    const float displaySmoothing = 0.12f;
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<float> fftSize { 2048.0f };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties* userSettings = nullptr;
};

struct CompressorUIContext
{
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> displayResetRequested { false };
    std::atomic<float> speechProbability { 0.0f };
    // The defaults equal the compressor's neutral curve (threshold -15 dB, ratio 1), so the
    // display starts on the curve a reset returns to.
    std::atomic<float> estimatedThreshold { -15.0f };
    std::atomic<float> estimatedRatio { 1.0f };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties* userSettings = nullptr;
    std::atomic<bool> curveChanged { true };
    // -80 dB is the display floor, and the compressor also publishes it whenever speech
    // probability is 0.75 or lower.
    std::atomic<float> inputLevelDb { -80.0f };
    std::atomic<float> outputLevelDb { -80.0f };
    const float displayMaxLevel = 0.0f;
    const float displayMinLevel = -80.0f;
    std::atomic<bool> isRestoringState { false };
};

struct LimiterUIContext
{
    std::atomic<bool> newLoudnessAvailable { false };
    std::atomic<float> speechProbability { 0.0f };
    std::atomic<float> outputShortTermLoudness { 0.0f };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties* userSettings = nullptr;
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> displayResetRequested { false };
    std::atomic<float> currentGainDb { 0.0f };
    std::atomic<bool> isRestoringState { false };
};

struct UIContext
{
    std::atomic<float> speechProbability { 0.0f };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    // Owned here; each module record gets a pointer to this single object, so this record must
    // outlive them.
    juce::ApplicationProperties userSettings;
    AutoEQUIContext autoEQContext;
    NoiseReductionUIContext noiseReductionContext;
    CompressorUIContext compressorContext;
    LimiterUIContext limiterContext;

    // Only the tree's address is kept, so the tree must outlive this record and every module that
    // reads it.
    explicit UIContext(juce::AudioProcessorValueTreeState& tree)
    {
        autoEQContext.valueTreeState = &tree;
        noiseReductionContext.valueTreeState = &tree;
        compressorContext.valueTreeState = &tree;
        limiterContext.valueTreeState = &tree;
        autoEQContext.userSettings = &userSettings;
        noiseReductionContext.userSettings = &userSettings;
        compressorContext.userSettings = &userSettings;
        limiterContext.userSettings = &userSettings;
    }

    // The editor's Reset button: every module resets on the audio side and
    // clears its display; the loudness history restarts at the floor.
    void requestReset()
    {
        for (auto* flag : { &autoEQContext.resetRequested, &noiseReductionContext.resetRequested,
                            &compressorContext.resetRequested, &limiterContext.resetRequested })
            flag->store(true);
        for (auto* flag : { &autoEQContext.displayResetRequested, &noiseReductionContext.displayResetRequested,
                            &compressorContext.displayResetRequested, &limiterContext.displayResetRequested })
            flag->store(true);
        // The floor is stored before the flag is raised, so a reader that sees the flag also reads
        // the floor.
        limiterContext.outputShortTermLoudness = -80.0f;
        limiterContext.newLoudnessAvailable = true;
    }
};
