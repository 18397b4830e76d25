#pragma once

#include <vector>

// FIFO ring of multichannel sample frames with a fixed capacity, sized once.
// Writing past unread frames is the owner's to prevent: it keeps numAvailable
// within the capacity.
struct CircularSampleFramesBuffer
{
    // capacity frames of numChannels zeros; nothing available.
    CircularSampleFramesBuffer(int capacity, int numChannelsToUse);

    // Zeroes every frame and empties the FIFO.
    void clear();

    // Stores numChannels values at writeIndex and advances it.
    void write(const float* frame);

    // The oldest unread frame; it counts as read from then on.
    const std::vector<float>& readOldest();

    int writeIndex = 0;
    int numChannels = 0;
    std::vector<std::vector<float>> frames;
    int numAvailable = 0;
};
