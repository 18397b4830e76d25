/*
 * Feeds a looped recording into an audio processor in fixed-size blocks, either directly through
 * processBlocks or paced in real time by the thread's run loop. Both paths go through
 * processNextBlock, which fills the block from the recording and processes it under the
 * processor's callback lock, the lock prepare also takes.
 */
#include "LoopPlayer.h"

LoopPlayer::LoopPlayer(juce::AudioProcessor& processorToUse, juce::AudioBuffer<float> recordingToPlay,
                       int blockSizeToUse)
    : juce::Thread("Loop player"),
      processor(processorToUse),
      recording(std::move(recordingToPlay)),
      blockSize(juce::jmax(1, blockSizeToUse))
{
    // One buffer serves as both input and output, so it needs the larger channel count.
    block.setSize(juce::jmax(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
}

LoopPlayer::~LoopPlayer()
{
    stop();
}

void LoopPlayer::prepare(double rate)
{
    const juce::ScopedLock lock(processor.getCallbackLock());
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    sampleRate = rate;
}

void LoopPlayer::processBlocks(int count)
{
    for (int i = 0; i < count; ++i)
        processNextBlock();
}

void LoopPlayer::start()
{
    startThread(juce::Thread::Priority::high);
}

void LoopPlayer::stop()
{
    stopThread(2000);
}

void LoopPlayer::run()
{
    double due = juce::Time::getMillisecondCounterHiRes();
    while (! threadShouldExit())
    {
        processNextBlock();

        // At 256 samples and 48000 Hz each block is due 5.33 ms after the last; adding to due
        // rather than now keeps fractions from drifting.
        due += 1000.0 * blockSize / juce::jmax(1.0, sampleRate.load());
        const double now = juce::Time::getMillisecondCounterHiRes();
        // After a long stall, carry on from now rather than catch up in a burst.
        if (now - due > 250.0)
            due = now;
        if (due > now)
            wait(juce::jmax(1, (int) (due - now)));
    }
}

void LoopPlayer::processNextBlock()
{
    const int length = recording.getNumSamples();
    const int recordingChannels = recording.getNumChannels();
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        if (length == 0 || recordingChannels == 0)
        {
            block.clear(channel, 0, blockSize);
            continue;
        }
        for (int done = 0; done < blockSize;)
        {
            const int start = (position + done) % length;
            // Copies up to the recording's end and wraps: with length 1000, position 900 and
            // 256-sample blocks, 100 samples come from 900 and 156 from 0.
            const int n = juce::jmin(blockSize - done, length - start);
            block.copyFrom(channel, done, recording, channel % recordingChannels, start, n);
            done += n;
        }
    }
    if (length > 0)
        position = (position + blockSize) % length;

    const juce::ScopedLock lock(processor.getCallbackLock());
    processor.processBlock(block, midi);
    ++blocksProcessed;
}
