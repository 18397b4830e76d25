#pragma once

#include "engine/fades/FadeRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

// The fades around a state restore that resets the chain while audio runs:
// the output fades out before the reset and stays silent until it is done;
// after it the input fades in, so the reset chain's output rises from its
// silence without a step. The host thread waits for the fade-out, briefly
// and never longer than a bound; the audio thread never waits.
class RestoreFade
{
public:
    // Takes the rate and the longest block for the fades and the wait.
    void prepare(double sampleRate, int maximumBlockSize) noexcept;

    // Host thread, before the reset: while blocks come on another thread,
    // starts the fade-out and waits until the output is silent. Returns
    // whether blocks are coming (on any thread), so the reset needs fadeIn.
    bool fadeOutAndWait();
    // Host thread, after the reset: the next block starts the fade-in.
    void fadeIn() noexcept;

    // Audio thread, on the block's input before processing.
    void processInput(juce::AudioBuffer<float>& buffer) noexcept;
    // Audio thread, on the block's output after processing.
    void processOutput(juce::AudioBuffer<float>& buffer) noexcept;

private:
    enum State
    {
        playing,
        fadingOut,
        silent,
        fadingIn
    };

    static void applyRamp(juce::AudioBuffer<float>& buffer, FadeRamp& ramp) noexcept;
    // Blocks are coming.
    bool isAudioRunning() const noexcept;

    std::atomic<int> state { playing };
    // Time of the last block's end (milliseconds of the high-resolution counter).
    std::atomic<double> lastBlockMs { 0.0 };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    double blockMs = 0.0;
    FadeRamp inputGain;
    FadeRamp outputGain;
};
