#pragma once

#include "neural/MatrixProduct.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

// Streaming layers of the speech networks, sized at compile time.
//
// Every vector is a row of channel values and every product is a row of inputs
// times a weight matrix with one row per input channel and one column per output
// channel. Construction allocates and zeroes all storage; process, push and reset
// never allocate. Weights are filled from outside (see WeightTextReader.h).
namespace Neural
{
template <typename T>
using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

// A row of Size values.
template <typename T, int Size>
using Row = Eigen::Matrix<T, 1, Size>;

// A layer's weights: one row per input channel, stored row by row, so a product
// reads them from start to end.
template <typename T>
using WeightMatrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Rows x Columns stored row by row (a single column is stored as a column,
// which is the same layout).
template <typename T, int Rows, int Columns>
using RowMajorMatrix = Eigen::Matrix<T, Rows, Columns, Columns == 1 ? Eigen::ColMajor : Eigen::RowMajor>;

// Causal convolution along time: KernelSize taps spaced Dilation steps apart, one
// step per call. The ring keeps the last KernelSize * Dilation inputs, each stored
// twice (rows r and r + ringLength) so that row writeIndex + s holds the input of
// s steps ago and every tap reads one contiguous row. With one tap it is a dense
// layer.
template <typename T, int InChannels, int OutChannels, int KernelSize, int Dilation>
struct Conv1D
{
    static_assert(InChannels > 0 && OutChannels > 0 && KernelSize > 0 && Dilation > 0);

    static constexpr int inChannels = InChannels;
    static constexpr int outChannels = OutChannels;
    static constexpr int kernelSize = KernelSize;
    static constexpr int dilation = Dilation;
    static constexpr int ringLength = KernelSize * Dilation;
    static constexpr size_t weightCount = size_t(KernelSize) * InChannels * OutChannels;

    int writeIndex = 0;
    RowMajorMatrix<T, 2 * ringLength, InChannels> history = RowMajorMatrix<T, 2 * ringLength, InChannels>::Zero();
    // weights[j](i, o) weighs channel i of the input of j * Dilation steps ago for output o.
    std::vector<WeightMatrix<T>> weights = zeroTaps();
    Row<T, OutChannels> output = Row<T, OutChannels>::Zero();
    Row<T, OutChannels> bias = Row<T, OutChannels>::Zero();

    void process(const T* input)
    {
        store(input);
        output = bias;
        for (size_t j = 0; j < weights.size(); ++j)
        {
            const auto tap = history.row(writeIndex + static_cast<int>(j) * Dilation);
            if constexpr (InChannels <= 16 || ! std::is_same_v<T, float>)
            {
                // Narrow layers make many tiny products per frame; seen with their
                // compile-time sizes, those are inlined rather than dispatched.
                using Tap = RowMajorMatrix<T, InChannels, OutChannels>;
                output.noalias()
                    += Eigen::Map<const Row<T, InChannels>>(tap.data()) * Eigen::Map<const Tap>(weights[j].data());
            }
            else
            {
                accumulateProduct(tap.data(), InChannels, weights[j].data(), output.data(), OutChannels);
            }
        }
        advance();
    }

    // Enters the input into the ring without computing; output keeps its values.
    void push(const T* input)
    {
        store(input);
        advance();
    }

    void reset()
    {
        writeIndex = 0;
        history.setZero();
    }

private:
    // Each tap's matrix made zero in place, without a zero matrix to copy from.
    static std::vector<WeightMatrix<T>> zeroTaps()
    {
        std::vector<WeightMatrix<T>> taps;
        taps.reserve(KernelSize);
        for (int j = 0; j < KernelSize; ++j)
            taps.emplace_back(WeightMatrix<T>::Zero(InChannels, OutChannels));
        return taps;
    }

    void store(const T* input)
    {
        std::copy_n(input, InChannels, history.row(writeIndex).data());
        std::copy_n(input, InChannels, history.row(writeIndex + ringLength).data());
    }

    void advance() { writeIndex = writeIndex == 0 ? ringLength - 1 : writeIndex - 1; }
};

// Columns First .. First + Columns - 1 of a one-tap convolution, presented as
// a convolution of Columns outputs of its own: the weight reader fills it as
// such, so convolutions of one input can share one product and still load
// their weights as separate layers. Conv may be const for reading.
template <typename Conv, int Columns>
struct ConvColumns
{
    static_assert(std::remove_const_t<Conv>::kernelSize == 1);

    static constexpr int inChannels = std::remove_const_t<Conv>::inChannels;
    static constexpr int outChannels = Columns;
    static constexpr int kernelSize = 1;
    static constexpr size_t weightCount = size_t(inChannels) * Columns;

    ConvColumns(Conv& conv, int first)
        : weights { conv.weights[0].middleCols(first, Columns) },
          bias(conv.bias.middleCols(first, Columns))
    {
    }

    std::array<decltype(std::declval<Conv&>().weights[0].middleCols(0, Columns)), 1> weights;
    decltype(std::declval<Conv&>().bias.middleCols(0, Columns)) bias;
};
} // namespace Neural
