#pragma once

#include "engine/stft/CircularLockFreeSpectrumFIFO.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The noise reduction's record shared with its editor panel. Fields one thread
// writes and another reads are atomic; one-shot request flags are raised by
// the requesting thread and cleared by the performer.
struct NoiseReductionUIContext
{
    static constexpr int spectrumSlots = 2;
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
