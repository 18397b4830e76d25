#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace Neural
{
// The result of a layer that yields a frame of positions: outputs[p] holds the
// channel values of position p, outputPointers[p] points at them, the form in
// which the next layer reads its input. Sized at construction; not copyable,
// since the pointers point into the object itself.
template <typename T>
struct PositionOutputs
{
    PositionOutputs(size_t positions, size_t channels) : outputs(positions, std::vector<T>(channels, T(0)))
    {
        outputPointers.reserve(outputs.size());
        for (auto& position : outputs)
            outputPointers.push_back(position.data());
    }

    PositionOutputs(const PositionOutputs&) = delete;
    PositionOutputs& operator=(const PositionOutputs&) = delete;

    std::vector<T*> outputPointers;
    std::vector<std::vector<T>> outputs;
};

// Copies the layer's positions one after another into destination, which
// must hold them all: element Channels * p + c is channel c of position p.
template <typename T, size_t Size>
void flattenPositions(const PositionOutputs<T>& layer, std::array<T, Size>& destination)
{
    auto next = destination.begin();
    for (const auto& position : layer.outputs)
        next = std::copy(position.begin(), position.end(), next);
}

// Presents a vector of Size values as Size positions of one channel.
template <typename T, int Size>
struct Expand : PositionOutputs<T>
{
    Expand() : PositionOutputs<T>(Size, 1) {}

    void process(const T* input)
    {
        for (size_t p = 0; p < this->outputs.size(); ++p)
            this->outputs[p][0] = input[p];
    }
};

// Repeats every position Factor times (nearest neighbour).
template <typename T, int Positions, int Channels, int Factor>
struct Upsample1D : PositionOutputs<T>
{
    Upsample1D() : PositionOutputs<T>(size_t(Positions) * Factor, Channels) {}

    // input: Positions pointers to Channels values each.
    void process(const T* const* input)
    {
        for (size_t p = 0; p < size_t(Positions); ++p)
            for (size_t r = 0; r < size_t(Factor); ++r)
                std::copy_n(input[p], Channels, this->outputs[p * Factor + r].begin());
    }
};

// Cuts Size values into Positions consecutive runs of Channels values.
template <typename T, int Size, int Positions, int Channels>
struct ReshapeVectorTo2D : PositionOutputs<T>
{
    static_assert(Size == Positions * Channels);

    ReshapeVectorTo2D() : PositionOutputs<T>(Positions, Channels) {}

    void process(const T* input)
    {
        for (size_t p = 0; p < this->outputs.size(); ++p)
            std::copy_n(input + p * Channels, Channels, this->outputs[p].begin());
    }
};
} // namespace Neural
