#pragma once

#include "auto_eq/AutoEQUIContext.h"
#include "engine/dynamics/CompressorUIContext.h"
#include "engine/loudness/LimiterUIContext.h"
#include "noise_reduction/NoiseReductionUIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Records through which the audio side and the editor exchange values. Every
// field that one thread writes and another reads is atomic; one-shot request
// flags are raised by the requesting thread and cleared by the performer.
//
// Each module keeps its own record in its folder; this one aggregates them
// with the values shared by the whole editor.

struct UIContext
{
    std::atomic<float> speechProbability { 0.0f };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties userSettings;
    AutoEQUIContext autoEQContext;
    NoiseReductionUIContext noiseReductionContext;
    CompressorUIContext compressorContext;
    LimiterUIContext limiterContext;

    // settingsOptions: where the per-user settings are stored (SettingsFile::makeOptions()).
    UIContext(juce::AudioProcessorValueTreeState& tree, const juce::PropertiesFile::Options& settingsOptions)
        : valueTreeState(&tree)
    {
        userSettings.setStorageParameters(settingsOptions);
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
        limiterContext.outputShortTermLoudness = -80.0f;
        limiterContext.newLoudnessAvailable = true;
    }
};
