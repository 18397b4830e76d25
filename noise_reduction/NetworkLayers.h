#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

// Streaming layers of the convolutional speech networks, sized at compile time.
//
// Every vector is a row of channel values and every product is a row of inputs
// times a weight matrix with one row per input channel and one column per output
// channel. Construction allocates and zeroes all storage; process, push and reset
// never allocate. Weights are filled from outside (see WeightLoading.h).
namespace NetworkLayers
{
template <typename T>
using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

template <typename T>
using RowMajorMatrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// max(v, 0), with NaN and -0 giving +0.
template <typename T>
T relu(T v)
{
    return v > T(0) ? v : T(0);
}

enum class Activation
{
    none,
    relu
};

// Causal convolution along time: KernelSize taps spaced Dilation steps apart, one
// step per call. The ring keeps the last KernelSize * Dilation inputs, each stored
// twice (rows r and r + ringLength) so that row writeIndex + s holds the input of
// s steps ago and every tap reads one contiguous row.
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
    RowMajorMatrix<T> history = RowMajorMatrix<T>::Zero(2 * ringLength, InChannels);
    // weights[j](i, o) weighs channel i of the input of j * Dilation steps ago for output o.
    std::vector<Matrix<T>> weights = std::vector<Matrix<T>>(KernelSize, Matrix<T>::Zero(InChannels, OutChannels));
    Matrix<T> output = Matrix<T>::Zero(1, OutChannels);
    Matrix<T> bias = Matrix<T>::Zero(1, OutChannels);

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
                using Row = Eigen::Matrix<T, 1, InChannels>;
                using Tap = Eigen::Matrix<T, InChannels, OutChannels>;
                Eigen::Map<Eigen::Matrix<T, 1, OutChannels>>(output.data()).noalias() +=
                    Eigen::Map<const Row>(tap.data()) * Eigen::Map<const Tap>(weights[j].data());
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

// Normalises a vector to zero mean and unit variance, without gain or offset:
// (x - mean) / sqrt(variance + 0.001). Sums run in index order in T; the square
// root is taken in double.
template <typename T, int Size>
struct LayerNormalization
{
    std::array<T, size_t(Size)> output;

    void process(const T* input)
    {
        T sum = 0;
        for (int i = 0; i < Size; ++i)
            sum += input[i];
        const T mean = sum * (T(1) / T(Size));

        T squares = 0;
        for (int i = 0; i < Size; ++i)
        {
            const T deviation = input[i] - mean;
            squares += deviation * deviation;
        }
        const T variance = squares * (T(1) / T(Size));
        const T divisor = static_cast<T>(std::sqrt(static_cast<double>(variance) + 0.001));

        for (size_t i = 0; i < output.size(); ++i)
            output[i] = (input[i] - mean) / divisor;
    }
};

// Convolution across the positions of one frame with same-size zero padding (the
// smaller half of the padding on the left) and a stride. The inner convolution's
// ring serves as the sliding window along the positions; it is cleared at every
// frame, so nothing carries over between frames.
template <typename T, int Positions, int InChannels, int OutChannels, int KernelSize, int Stride>
struct FreqConv1DSAME
{
    static_assert(Positions % Stride == 0);

    static constexpr int outPositions = Positions / Stride;
    static constexpr int leftPad = std::max((outPositions - 1) * Stride + KernelSize - Positions, 0) / 2;

    Conv1D<T, InChannels, OutChannels, KernelSize, 1> conv;
    std::vector<T*> outputPointers;
    std::vector<std::vector<T>> outputs;
    std::vector<T> zeroPosition;

    FreqConv1DSAME()
        : outputs(outPositions, std::vector<T>(OutChannels, T(0)))
        , zeroPosition(InChannels, T(0))
    {
        outputPointers.reserve(outputs.size());
        for (auto& position : outputs)
            outputPointers.push_back(position.data());
    }

    FreqConv1DSAME(const FreqConv1DSAME&) = delete;
    FreqConv1DSAME& operator=(const FreqConv1DSAME&) = delete;

    // input: Positions pointers to InChannels values each.
    void process(const T* const* input, Activation activation)
    {
        conv.reset();
        size_t next = 0;
        for (int p = 0; next < outputs.size(); ++p)
        {
            const T* position = p < Positions ? input[p] : zeroPosition.data();
            // Output j is complete once its window's last position, Stride * j - leftPad + KernelSize - 1, is in.
            const int windowStart = p + leftPad - (KernelSize - 1);
            if (windowStart == Stride * static_cast<int>(next))
            {
                conv.process(position);
                store(outputs[next++], activation);
            }
            else
            {
                conv.push(position);
            }
        }
    }

private:
    void store(std::vector<T>& destination, Activation activation) const
    {
        for (int o = 0; o < OutChannels; ++o)
        {
            const T value = conv.output(0, o);
            destination[static_cast<size_t>(o)] = activation == Activation::relu ? relu(value) : value;
        }
    }
};

// Presents a vector of Size values as Size positions of one channel.
template <typename T, int Size>
struct Expand
{
    std::vector<T*> outputPointers;
    std::vector<std::vector<T>> outputs;

    Expand()
        : outputs(Size, std::vector<T>(1, T(0)))
    {
        outputPointers.reserve(outputs.size());
        for (auto& position : outputs)
            outputPointers.push_back(position.data());
    }

    Expand(const Expand&) = delete;
    Expand& operator=(const Expand&) = delete;

    void process(const T* input)
    {
        for (size_t p = 0; p < outputs.size(); ++p)
            outputs[p][0] = input[p];
    }
};

// One branch of a residual block: 1x1 projection, normalisation, ReLU, then a
// causal dilated convolution whose output is the branch result.
template <typename T, int InChannels, int BranchChannels, int KernelSize, int Dilation>
struct TCNBranch
{
    Conv1D<T, InChannels, BranchChannels, 1, 1> inputConv;
    Conv1D<T, BranchChannels, BranchChannels, KernelSize, Dilation> dilatedConv;
    LayerNormalization<T, BranchChannels> norm;
    std::array<T, size_t(BranchChannels)> activation;

    void process(const T* input)
    {
        inputConv.process(input);
        norm.process(inputConv.output.data());
        std::transform(norm.output.begin(), norm.output.end(), activation.begin(), relu<T>);
        dilatedConv.process(activation.data());
    }

    void reset()
    {
        inputConv.reset();
        dilatedConv.reset();
    }
};

// Residual block of parallel branches over the normalised, rectified input. The
// branch outputs are concatenated, normalised, rectified and projected back; the
// raw block input is added to the projection, which is the block result.
template <typename T, int Channels, int BranchChannels, int KernelSize, int Dilation, int Branches>
struct TCNMultiBranchBlock
{
    static constexpr int concatChannels = Branches * BranchChannels;

    std::vector<TCNBranch<T, Channels, BranchChannels, KernelSize, Dilation>> branches =
        std::vector<TCNBranch<T, Channels, BranchChannels, KernelSize, Dilation>>(Branches);
    std::vector<T> concat = std::vector<T>(concatChannels, T(0));
    Conv1D<T, concatChannels, Channels, 1, 1> outputConv;
    LayerNormalization<T, Channels> inputNorm;
    std::array<T, size_t(Channels)> inputActivation;
    LayerNormalization<T, concatChannels> concatNorm;
    std::array<T, size_t(concatChannels)> concatActivation;

    // input: Channels values, read and left unchanged. Result in outputConv.output.
    void process(const T* input)
    {
        inputNorm.process(input);
        std::transform(inputNorm.output.begin(), inputNorm.output.end(), inputActivation.begin(), relu<T>);

        auto slice = concat.begin();
        for (auto& branch : branches)
        {
            branch.process(inputActivation.data());
            slice = std::copy_n(branch.dilatedConv.output.data(), BranchChannels, slice);
        }

        concatNorm.process(concat.data());
        std::transform(concatNorm.output.begin(), concatNorm.output.end(), concatActivation.begin(), relu<T>);
        outputConv.process(concatActivation.data());

        for (int c = 0; c < Channels; ++c)
            outputConv.output(0, c) += input[c];
    }

    // Clears the branches' time state; outputConv has one tap, so its ring never reaches its output.
    void reset()
    {
        for (auto& branch : branches)
            branch.reset();
    }
};
} // namespace NetworkLayers
