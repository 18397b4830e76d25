#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Plays a recording into an audio processor in blocks, round again from its
// start at its end, as a host's audio thread would: either a number of blocks
// on the calling thread, or in real time on a thread of its own. Each block is
// processed under the processor's callback lock, so prepare may be called
// while the thread runs, as a host does when its rate changes.
class LoopPlayer : private juce::Thread
{
public:
    // The recording's channels feed the processor's channels in turn (a mono
    // recording feeds both channels of a stereo processor).
    LoopPlayer(juce::AudioProcessor& processor, juce::AudioBuffer<float> recording, int blockSize);
    ~LoopPlayer() override;

    // Prepares the processor at the rate, with the player's block size.
    void prepare(double sampleRate);

    // Processes the next blocks on the calling thread.
    void processBlocks(int count);

    // Runs the processor in real time on the player's thread until stop.
    void start();
    void stop();

    int getBlockSize() const noexcept { return blockSize; }
    // Blocks processed since construction.
    juce::int64 getBlocksProcessed() const noexcept { return blocksProcessed.load(); }

private:
    void run() override;
    void processNextBlock();

    juce::AudioProcessor& processor;
    const juce::AudioBuffer<float> recording;
    const int blockSize;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int position = 0;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<juce::int64> blocksProcessed { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopPlayer)
};
