#pragma once

#include <atomic>
#include <vector>

// Single-producer single-consumer ring of fixed-length float vectors. The
// producer (audio thread) pushes one spectrum per frame; the consumer (an
// editor timer) pops. A ring of n slots holds at most n - 1 unread vectors;
// a vector that would overrun the consumer is dropped.
class CircularLockFreeSpectrumFIFO
{
public:
    CircularLockFreeSpectrumFIFO() = default;
    CircularLockFreeSpectrumFIFO(int numSlots, int slotLength) { setTotalSize(numSlots, slotLength); }

    // Not safe against a concurrent push or pop.
    void setTotalSize(int numSlots, int slotLength);

    // Copies slotLength() floats from source into the ring, or drops them when full.
    void push(const float* source);

    // Copies the oldest unread vector into destination; false when empty.
    bool pop(float* destination);

    int numSlots() const noexcept { return static_cast<int>(slots.size()); }
    int slotLength() const noexcept { return slots.empty() ? 0 : static_cast<int>(slots.front().size()); }
    int getReadIndex() const noexcept { return readIndex.load(); }
    int getWriteIndex() const noexcept { return writeIndex.load(); }

private:
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<std::vector<float>> slots;
};
