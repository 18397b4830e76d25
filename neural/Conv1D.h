#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <cstddef>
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
    std::vector<Matrix<T>> weights = std::vector<Matrix<T>>(KernelSize, Matrix<T>::Zero(InChannels, OutChannels));
    Row<T, OutChannels> output = Row<T, OutChannels>::Zero();
    Row<T, OutChannels> bias = Row<T, OutChannels>::Zero();

    void process(const T* input)
    {
        store(input);
        output = bias;
        for (size_t j = 0; j < weights.size(); ++j)
        {
            const auto tap = history.row(writeIndex + static_cast<int>(j) * Dilation);
            if constexpr (InChannels <= 16)
            {
                // Narrow layers make many tiny products per frame; seen with their
                // compile-time sizes, those are inlined rather than dispatched.
                using Tap = Eigen::Matrix<T, InChannels, OutChannels>;
                output.noalias() += Eigen::Map<const Row<T, InChannels>>(tap.data()) * Eigen::Map<const Tap>(weights[j].data());
            }
            else
            {
                output.noalias() += tap * weights[j];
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
    void store(const T* input)
    {
        std::copy_n(input, InChannels, history.row(writeIndex).data());
        std::copy_n(input, InChannels, history.row(writeIndex + ringLength).data());
    }

    void advance() { writeIndex = writeIndex == 0 ? ringLength - 1 : writeIndex - 1; }
};
} // namespace Neural
