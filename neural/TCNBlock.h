#pragma once

#include "neural/Conv1D.h"
#include "neural/LayerNormalization.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace Neural
{
// One branch of a residual block: its slice of the block's input projection,
// normalised and rectified, then a causal dilated convolution whose output is
// the branch result.
template <typename T, int BranchChannels, int KernelSize, int Dilation>
struct TCNBranch
{
    Conv1D<T, BranchChannels, BranchChannels, KernelSize, Dilation> dilatedConv;
    LayerNormalization<T, BranchChannels> norm;
    std::array<T, size_t(BranchChannels)> activation;

    // projection: the branch's BranchChannels values of the input projection.
    void process(const T* projection)
    {
        normaliseAndRectify(norm, projection, activation);
        dilatedConv.process(activation.data());
    }

    void reset() { dilatedConv.reset(); }
};

// Residual block of parallel branches over the normalised, rectified input.
// The branches' 1x1 input projections sit side by side in inputConv, so one
// product serves them all; branch b reads columns b * BranchChannels onwards.
// The branch outputs are concatenated, normalised, rectified and projected
// back; the raw block input is added to the projection, which is the block
// result.
template <typename T, int Channels, int BranchChannels, int KernelSize, int Dilation, int Branches>
struct TCNMultiBranchBlock
{
    static constexpr int concatChannels = Branches * BranchChannels;
    using InputConv = Conv1D<T, Channels, concatChannels, 1, 1>;

    InputConv inputConv;
    std::vector<TCNBranch<T, BranchChannels, KernelSize, Dilation>> branches
        = std::vector<TCNBranch<T, BranchChannels, KernelSize, Dilation>>(Branches);
    std::array<T, size_t(concatChannels)> concat {};
    Conv1D<T, concatChannels, Channels, 1, 1> outputConv;
    LayerNormalization<T, Channels> inputNorm;
    std::array<T, size_t(Channels)> inputActivation;
    LayerNormalization<T, concatChannels> concatNorm;
    std::array<T, size_t(concatChannels)> concatActivation;

    // Branch b's input projection, as the weight reader loads it.
    ConvColumns<InputConv, BranchChannels> branchInput(int b) { return { inputConv, b * BranchChannels }; }
    ConvColumns<const InputConv, BranchChannels> branchInput(int b) const { return { inputConv, b * BranchChannels }; }

    // input: Channels values, read and left unchanged. Result in outputConv.output.
    void process(const T* input)
    {
        normaliseAndRectify(inputNorm, input, inputActivation);
        inputConv.process(inputActivation.data());

        auto slice = concat.begin();
        const T* projection = inputConv.output.data();
        for (auto& branch : branches)
        {
            branch.process(projection);
            projection += BranchChannels;
            slice = std::copy_n(branch.dilatedConv.output.data(), BranchChannels, slice);
        }

        normaliseAndRectify(concatNorm, concat.data(), concatActivation);
        outputConv.process(concatActivation.data());

        for (int c = 0; c < Channels; ++c)
            outputConv.output(0, c) += input[c];
    }

    // Clears the branches' time state; the 1x1 convolutions have one tap, so
    // their rings never reach their outputs.
    void reset()
    {
        for (auto& branch : branches)
            branch.reset();
    }
};
} // namespace Neural
