/*
 * Runs the fade around a state restore, shared by the host thread and the audio thread through
 * three atomics. The host sets fadingOut and later fadingIn. The audio thread moves fadingOut to
 * silent once its output gain reaches 0, and fadingIn to playing at the next block's input. Each
 * block's end time and thread let the host judge whether audio is running and whether it is itself
 * that thread.
 */
#include "plugin/RestoreFade.h"

namespace
{
// Beyond the fade, the wait allows this many blocks and this much time for
// the audio thread to be scheduled.
constexpr double waitBlocks = 2.0;
constexpr double waitSlackMs = 50.0;
} // namespace

void RestoreFade::prepare(double sampleRate, int maximumBlockSize) noexcept
{
    // For example, 512 samples at 48000 Hz gives about 10.67 ms, so blocks count as running within
    // 2 × 10.67 + 50 ≈ 71 ms of the last one. Needs a positive rate.
    blockMs = 1000.0 * maximumBlockSize / sampleRate;
    inputGain.prepare(sampleRate);
    outputGain.prepare(sampleRate);
}

bool RestoreFade::isAudioRunning() const noexcept
{
    const double last = lastBlockMs.load();
    // Before any block has ended, lastBlockMs is still 0, which reads as not running.
    return last > 0.0 && juce::Time::getMillisecondCounterHiRes() - last < waitBlocks * blockMs + waitSlackMs;
}

bool RestoreFade::fadeOutAndWait()
{
    if (! isAudioRunning())
        return false;
    // The thread that processes the audio cannot fade it while it waits here.
    if (juce::Thread::getCurrentThreadId() == audioThread.load())
        return true;
    state = fadingOut;
    // The wait is bounded even if the audio thread stops.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * FadeRamp::fadeSeconds
                            + waitBlocks * blockMs + waitSlackMs;
    while (state.load() == fadingOut && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep(1);
    return true;
}

void RestoreFade::fadeIn() noexcept
{
    state = fadingIn;
}

void RestoreFade::processInput(juce::AudioBuffer<float>& buffer) noexcept
{
    auto expected = static_cast<int>(fadingIn);
    // The exchange lets only one block start the fade-in, from a gain of 0.
    if (state.compare_exchange_strong(expected, playing))
    {
        inputGain.jumpTo(0.0f);
        inputGain.setTarget(1.0f);
    }
    applyRamp(buffer, inputGain);
}

void RestoreFade::processOutput(juce::AudioBuffer<float>& buffer) noexcept
{
    const int now = state.load();
    outputGain.setTarget(now == fadingOut || now == silent ? 0.0f : 1.0f);
    applyRamp(buffer, outputGain);
    auto expected = static_cast<int>(fadingOut);
    // If fadeIn was set in the meantime, the exchange leaves it alone.
    if (outputGain.getGain() == 0.0f)
        state.compare_exchange_strong(expected, silent);
    lastBlockMs = juce::Time::getMillisecondCounterHiRes();
    audioThread = juce::Thread::getCurrentThreadId();
}

void RestoreFade::applyRamp(juce::AudioBuffer<float>& buffer, FadeRamp& ramp) noexcept
{
    // At rest at unity the buffer is left untouched.
    if (! ramp.isMoving() && ramp.getGain() == 1.0f)
        return;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float gain = ramp.next();
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.getWritePointer(channel)[i] *= gain;
    }
}
