/*
 * Stores frames at writeIndex and finds the oldest by counting numAvailable back from it, wrapping
 * around the capacity.
 */
#include "engine/stft/CircularSampleFramesBuffer.h"

#include <algorithm>

CircularSampleFramesBuffer::CircularSampleFramesBuffer(int capacity, int numChannelsToUse)
    : numChannels(numChannelsToUse),
      frames((size_t) capacity, std::vector<float>((size_t) numChannelsToUse, 0.0f))
{
}

void CircularSampleFramesBuffer::clear()
{
    for (auto& frame : frames)
        std::fill(frame.begin(), frame.end(), 0.0f);

    writeIndex = 0;
    numAvailable = 0;
}

void CircularSampleFramesBuffer::write(const float* frame)
{
    std::copy(frame, frame + numChannels, frames[(size_t) writeIndex].begin());

    if (++writeIndex == (int) frames.size())
        writeIndex = 0;

    ++numAvailable;
}

const std::vector<float>& CircularSampleFramesBuffer::readOldest()
{
    const int capacity = (int) frames.size();
    // With capacity 4, writeIndex 1 and 3 frames available, index starts at -2 and wraps to 2.
    int index = writeIndex - numAvailable;

    while (index < 0)
        index += capacity;

    --numAvailable;
    // The reference stays valid until a later write reaches that slot.
    return frames[(size_t) (index % capacity)];
}
