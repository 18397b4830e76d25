#pragma once

#include "auto_eq/FilterBand.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// One equaliser band as the audio side last installed it: its values and the
// coefficients its filter runs with.
struct PublishedBand
{
    float frequency = 0.0f;
    float quality = 0.0f;
    float gain = 1.0f;
    BandCoefficients coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
};

// The spectral correction's record shared with its editor panel. Fields one thread
// writes and another reads are atomic; one-shot request flags are raised by
// the requesting thread and cleared by the performer.
struct AutoEQUIContext
{
    static constexpr int maxBands = 4;

    std::atomic<float> speechProbability { 0.0f };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> displayResetRequested { false };
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::ApplicationProperties* userSettings = nullptr;
    std::atomic<float> sampleRate { 48000.0f };
    const float displayMaxGain = 5.0f;
    const float displayMinGain = -15.0f;
    // Names, kinds and colours of the equaliser's bands, written once when the
    // equaliser is built; the live values arrive through readBand.
    std::vector<FilterBand> bandDescriptions;
    int selectedBand = -1;
    std::atomic<bool> bandValuesChanged { true };

    // Per band a double buffer with one writer at a time (the equaliser: its
    // construction, its preparation, then the audio thread) and one reader
    // (the editor). The writer fills the slot writeBufferIndex names, then
    // makes it the read slot; the reader announces the slot it copies in
    // readerSlot, and the writer skips a slot so announced and tries again
    // later. No reader ever copies a slot while it is written.
    std::array<std::atomic<int>, maxBands> readBufferIndex {};
    std::array<std::atomic<int>, maxBands> writeBufferIndex {};
    std::array<std::atomic<int>, maxBands> readerSlot {};
    std::array<std::array<PublishedBand, maxBands>, 2> coefficientBuffers {};
    std::array<std::atomic<bool>, maxBands> bandCoefficientsChanged {};
    std::atomic<bool> isRestoringState { false };

    AutoEQUIContext()
    {
        for (auto& index : writeBufferIndex)
            index = 1;
        for (auto& slot : readerSlot)
            slot = -1;
        for (auto& changed : bandCoefficientsChanged)
            changed = true;
    }

    // Writer side: publishes the band and raises its changed bit. Returns
    // false, publishing nothing, while the reader still copies the slot due
    // to be written; the writer then publishes again later. Never blocks.
    bool publishBand(int band, const PublishedBand& values) noexcept
    {
        const auto b = static_cast<size_t>(band);
        const int slot = writeBufferIndex[b].load();
        if (readerSlot[b].load() == slot)
            return false;
        coefficientBuffers[static_cast<size_t>(slot)][b] = values;
        readBufferIndex[b].store(slot);
        writeBufferIndex[b].store(1 - slot);
        bandCoefficientsChanged[b].store(true);
        return true;
    }

    // Reader side: copies the band's newest complete values and clears its
    // changed bit; returns false, copying nothing, when the bit was clear.
    bool readBand(int band, PublishedBand& values) noexcept
    {
        const auto b = static_cast<size_t>(band);
        if (! bandCoefficientsChanged[b].exchange(false))
            return false;
        int slot = readBufferIndex[b].load();
        for (;;)
        {
            readerSlot[b].store(slot);
            const int newest = readBufferIndex[b].load();
            if (newest == slot)
                break;
            slot = newest;
        }
        values = coefficientBuffers[static_cast<size_t>(slot)][b];
        readerSlot[b].store(-1);
        return true;
    }
};
