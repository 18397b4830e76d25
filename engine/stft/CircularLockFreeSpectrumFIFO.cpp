/*
 * Ring of float slots where push and pop each read both indices, copy one slot, then publish their
 * own index. The producer therefore writes only writeIndex and the consumer writes only readIndex.
 */
#include "engine/stft/CircularLockFreeSpectrumFIFO.h"

#include <algorithm>

void CircularLockFreeSpectrumFIFO::setTotalSize(int numSlots, int slotLength)
{
    writeIndex.exchange(0);
    readIndex.exchange(0);
    slots.resize(static_cast<size_t>(std::max(numSlots, 0)));
    for (auto& slot : slots)
        slot.resize(static_cast<size_t>(std::max(slotLength, 0)), 0.0f);
}

void CircularLockFreeSpectrumFIFO::push(const float* source)
{
    const int size = numSlots();
    if (size == 0)
        return;

    const int r = readIndex.load();
    const int w = writeIndex.load();
    // free counts slots up to the reader, with equal indices meaning all of them; requiring 2
    // keeps one slot empty, so a full ring never looks empty.
    int free = r - w;
    if (free <= 0)
        free += size;
    if (free < 2)
        return;

    auto& slot = slots[static_cast<size_t>(w)];
    std::copy(source, source + slot.size(), slot.begin());
    writeIndex.exchange(w + 1 < size ? w + 1 : 0);
}

bool CircularLockFreeSpectrumFIFO::pop(float* destination)
{
    const int size = numSlots();
    const int r = readIndex.load();
    const int w = writeIndex.load();
    int available = w - r;
    if (w < r)
        available += size;
    if (available <= 0)
        return false;

    const auto& slot = slots[static_cast<size_t>(r)];
    std::copy(slot.begin(), slot.end(), destination);
    readIndex.exchange(r + 1 < size ? r + 1 : 0);
    return true;
}
