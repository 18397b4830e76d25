#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The dynamics control's record shared with its editor panel. Fields one thread
// writes and another reads are atomic; one-shot request flags are raised by
// the requesting thread and cleared by the performer.
struct CompressorUIContext
{
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> displayResetRequested { false };
    std::atomic<float> speechProbability { 0.0f };
    std::atomic<float> estimatedThreshold { -15.0f };
    std::atomic<float> estimatedRatio { 1.0f };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties* userSettings = nullptr;
    std::atomic<bool> curveChanged { true };
    std::atomic<float> inputLevelDb { -80.0f };
    std::atomic<float> outputLevelDb { -80.0f };
    const float displayMaxLevel = 0.0f;
    const float displayMinLevel = -80.0f;
    std::atomic<bool> isRestoringState { false };
};
