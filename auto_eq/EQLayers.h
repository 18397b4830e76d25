#pragma once

#include "noise_reduction/NetworkLayers.h"
#include "noise_reduction/WeightLoading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Layers of the spectral-correction networks, sized at compile time. Construction
// allocates and zeroes all storage; process and reset never allocate.

// Causal convolution along its steps; with one tap it is a dense layer. Weights
// come in through NetworkLayers::setWeights / setBias ([out][in][kernel] order).
template <typename T, int IN, int OUT, int KERNEL, int DILATION>
using Conv1D = NetworkLayers::Conv1D<T, IN, OUT, KERNEL, DILATION>;

// Presents SIZE values as SIZE positions of one channel.
template <typename T, int SIZE>
using Expand = NetworkLayers::Expand<T, SIZE>;

namespace EQMath
{
// x if x > 0, else slope * x; NaN stays NaN.
template <typename T>
T leakyRelu(T x, T slope = T(0.05))
{
    return x > T(0) ? x : x * slope;
}

// 1 / (1 + exp(-x)), single precision throughout.
inline float sigmoid(float x)
{
    return 1.0f / (std::exp(-x) + 1.0f);
}
} // namespace EQMath

// Convolution across the POSITIONS positions of one frame with same-size zero
// padding: output j is centred on input position STRIDE * j + STRIDE - 1, so with
// three taps stride 1 pads one zero position on each side and stride 2 pads one
// on the right only. The inner convolution's ring is the sliding window and is
// cleared at every frame.
template <typename T, int POSITIONS, int IN, int OUT, int KERNEL, int STRIDE>
struct FreqConv1DSAME
{
    static_assert((KERNEL == 3 || KERNEL == 1) && (STRIDE == 1 || STRIDE == 2) && POSITIONS % STRIDE == 0);
    static_assert(KERNEL == 3 || STRIDE == 1);

    static constexpr int outPositions = POSITIONS / STRIDE;

    Conv1D<T, IN, OUT, KERNEL, 1> conv;
    std::vector<T*> outputPointers;
    std::vector<std::vector<T>> outputs;
    std::vector<T> zeroInput;

    FreqConv1DSAME()
        : outputs(outPositions, std::vector<T>(OUT, T(0)))
        , zeroInput(IN, T(0))
    {
        outputPointers.reserve(outputs.size());
        for (auto& position : outputs)
            outputPointers.push_back(position.data());
    }

    FreqConv1DSAME(const FreqConv1DSAME&) = delete;
    FreqConv1DSAME& operator=(const FreqConv1DSAME&) = delete;

    // input: POSITIONS pointers to IN values each.
    void process(const T* const* input, bool applyLeakyRelu)
    {
        conv.reset();
        if constexpr (KERNEL == 1)
        {
            for (int p = 0; p < POSITIONS; ++p)
                step(input[p], p, applyLeakyRelu);
            return;
        }

        // Output j is complete once position STRIDE * (j + 1), right of its centre, is in;
        // the last output's window ends on zeroInput.
        conv.push(input[0]);
        for (int p = 1; p < POSITIONS; ++p)
        {
            if (p % STRIDE == 0)
                step(input[p], p / STRIDE - 1, applyLeakyRelu);
            else
                conv.push(input[p]);
        }
        step(zeroInput.data(), outPositions - 1, applyLeakyRelu);
    }

private:
    void step(const T* position, int outputIndex, bool applyLeakyRelu)
    {
        conv.process(position);
        auto& destination = outputs[static_cast<size_t>(outputIndex)];
        for (int o = 0; o < OUT; ++o)
        {
            const T value = conv.output(0, o);
            destination[static_cast<size_t>(o)] = applyLeakyRelu ? EQMath::leakyRelu(value) : value;
        }
    }
};

// Repeats every position FACTOR times (nearest neighbour).
template <typename T, int POSITIONS, int CHANNELS, int FACTOR>
struct Upsample1D
{
    std::vector<T*> outputPointers;
    std::vector<std::vector<T>> outputs;

    Upsample1D()
        : outputs(size_t(POSITIONS) * FACTOR, std::vector<T>(CHANNELS, T(0)))
    {
        outputPointers.reserve(outputs.size());
        for (auto& position : outputs)
            outputPointers.push_back(position.data());
    }

    Upsample1D(const Upsample1D&) = delete;
    Upsample1D& operator=(const Upsample1D&) = delete;

    // input: POSITIONS pointers to CHANNELS values each.
    void process(const T* const* input)
    {
        for (size_t p = 0; p < size_t(POSITIONS); ++p)
            for (size_t r = 0; r < size_t(FACTOR); ++r)
                std::copy_n(input[p], CHANNELS, outputs[p * FACTOR + r].begin());
    }
};

// Cuts SIZE values into POSITIONS consecutive runs of CHANNELS values.
template <typename T, int SIZE, int POSITIONS, int CHANNELS>
struct ReshapeVectorTo2D
{
    static_assert(SIZE == POSITIONS * CHANNELS);

    std::vector<T*> outputPointers;
    std::vector<std::vector<T>> outputs;

    ReshapeVectorTo2D()
        : outputs(POSITIONS, std::vector<T>(CHANNELS, T(0)))
    {
        outputPointers.reserve(outputs.size());
        for (auto& position : outputs)
            outputPointers.push_back(position.data());
    }

    ReshapeVectorTo2D(const ReshapeVectorTo2D&) = delete;
    ReshapeVectorTo2D& operator=(const ReshapeVectorTo2D&) = delete;

    void process(const T* input)
    {
        for (size_t p = 0; p < outputs.size(); ++p)
            std::copy_n(input + p * CHANNELS, CHANNELS, outputs[p].begin());
    }
};
