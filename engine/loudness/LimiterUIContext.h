#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The loudness boost's record shared with its editor panel. Fields one thread
// writes and another reads are atomic; one-shot request flags are raised by
// the requesting thread and cleared by the performer.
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
