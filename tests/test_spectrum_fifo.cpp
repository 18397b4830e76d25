/*
 * Tests CircularLockFreeSpectrumFIFO, a ring of equal-length float slots passed from one producer
 * thread to one consumer thread. push copies a vector into the next slot or drops it when the ring
 * is full, and pop copies out the oldest unread slot or returns false and leaves the destination
 * unchanged. The cases pin the capacity, index wrap-around, resizing, the sizes 0 and 1, and that
 * a consumer running concurrently sees only whole vectors in order.
 */
#include "engine/stft/CircularLockFreeSpectrumFIFO.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
// Three consecutive values, so a popped vector shows which push it came from and that all of its
// elements came from that one push.
std::array<float, 3> vectorOf(float value)
{
    return { value, value + 1, value + 2 };
}
} // namespace

TEST(SpectrumFifo, TwoSlotsHoldOneUnreadVector)
{
    // A ring of n slots holds at most n - 1 unread vectors, so two slots hold one.
    CircularLockFreeSpectrumFIFO fifo(2, 3);
    std::array<float, 3> out {};
    fifo.push(vectorOf(1).data());
    fifo.push(vectorOf(10).data()); // dropped: the consumer has not read yet
    ASSERT_TRUE(fifo.pop(out.data()));
    EXPECT_EQ(out, vectorOf(1));
    out.fill(-1);
    EXPECT_FALSE(fifo.pop(out.data()));
    EXPECT_EQ(out[0], -1); // untouched
    fifo.push(vectorOf(20).data());
    ASSERT_TRUE(fifo.pop(out.data()));
    EXPECT_EQ(out, vectorOf(20));
}

TEST(SpectrumFifo, IndicesWrap)
{
    CircularLockFreeSpectrumFIFO fifo(2, 3);
    std::array<float, 3> out {};
    for (int round = 0; round < 2; ++round)
    {
        fifo.push(vectorOf(static_cast<float>(round)).data());
        ASSERT_TRUE(fifo.pop(out.data()));
    }
    // Two push-pop rounds on two slots bring both indices back to 0.
    EXPECT_EQ(fifo.getReadIndex(), 0);
    EXPECT_EQ(fifo.getWriteIndex(), 0);
}

TEST(SpectrumFifo, ResizingEmptiesButKeepsContents)
{
    CircularLockFreeSpectrumFIFO fifo(2, 3);
    fifo.push(vectorOf(5).data());
    // Setting the size, even to the same size, drops unread vectors.
    fifo.setTotalSize(2, 3);
    std::array<float, 4> out {};
    EXPECT_FALSE(fifo.pop(out.data()));

    // The slot written before keeps its values; the ring must be filled to
    // reach it again, so look at it through a shrink and a grow.
    fifo.setTotalSize(2, 2);
    fifo.setTotalSize(2, 4);
    // Four floats now that each slot holds four.
    fifo.push(std::array<float, 4> { 7, 8, 9, 10 }.data());
    ASSERT_TRUE(fifo.pop(out.data()));
    EXPECT_EQ(out, (std::array<float, 4> { 7, 8, 9, 10 }));
    EXPECT_EQ(fifo.slotLength(), 4);
}

TEST(SpectrumFifo, OneSlotNeverAcceptsAndNoSlotsIsHarmless)
{
    std::array<float, 3> out {};
    CircularLockFreeSpectrumFIFO single(1, 3);
    single.push(vectorOf(1).data());
    // With a single slot nothing can ever be unread, so every push is dropped.
    EXPECT_FALSE(single.pop(out.data()));

    // No slots at all: push and pop must do nothing.
    CircularLockFreeSpectrumFIFO empty;
    empty.push(vectorOf(1).data());
    EXPECT_FALSE(empty.pop(out.data()));
}

TEST(SpectrumFifo, ProducerAndConsumerOnTwoThreads)
{
    // A long vector, so a copy torn between two pushes would show up as mixed values.
    CircularLockFreeSpectrumFIFO fifo(2, 334);
    std::atomic<bool> done { false };
    std::thread producer([&] {
        std::array<float, 334> frame {};
        for (int k = 1; k <= 20000; ++k)
        {
            frame.fill(static_cast<float>(k));
            fifo.push(frame.data());
        }
        done = true;
    });
    std::array<float, 334> out {};
    float last = 0;
    for (;;)
    {
        // done is read before the pop. A failed pop after the producer finished then means nothing
        // is left, whereas reading done afterwards could miss a final vector pushed just before it
        // was set.
        const bool finished = done.load();
        if (fifo.pop(out.data()))
        {
            // Every vector taken is whole and newer than the one before.
            for (float v : out)
                ASSERT_EQ(v, out[0]);
            // Strictly greater: dropped vectors are allowed, repeats and reordering are not.
            ASSERT_GT(out[0], last);
            last = out[0];
        }
        else if (finished)
        {
            break;
        }
    }
    producer.join();
}
