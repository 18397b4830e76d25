#pragma once

#include "neural/Conv1D.h"
#include "neural/LayerNormalization.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace Neural
{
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
        normaliseAndRectify(norm, inputConv.output.data(), activation);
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
    std::array<T, size_t(concatChannels)> concat {};
    Conv1D<T, concatChannels, Channels, 1, 1> outputConv;
    LayerNormalization<T, Channels> inputNorm;
    std::array<T, size_t(Channels)> inputActivation;
    LayerNormalization<T, concatChannels> concatNorm;
    std::array<T, size_t(concatChannels)> concatActivation;

    // input: Channels values, read and left unchanged. Result in outputConv.output.
    void process(const T* input)
    {
        normaliseAndRectify(inputNorm, input, inputActivation);

        auto slice = concat.begin();
        for (auto& branch : branches)
        {
            branch.process(inputActivation.data());
            slice = std::copy_n(branch.dilatedConv.output.data(), BranchChannels, slice);
        }

        normaliseAndRectify(concatNorm, concat.data(), concatActivation);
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
} // namespace Neural
