#pragma once

#include "neural/Activations.h"
#include "neural/Conv1D.h"
#include "neural/FreqConv1DSAME.h"
#include "neural/LayerNormalization.h"
#include "neural/PositionLayers.h"
#include "neural/TCNBlock.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace NoiseReduction
{
// The network is built from the shared layers, which it names as its own
// (NoiseReduction::Conv1D, NoiseReduction::FreqConv1DSAME and the rest).
using Neural::Activation;
using Neural::Conv1D;
using Neural::Expand;
using Neural::FreqConv1DSAME;
using Neural::LayerNormalization;
using Neural::TCNMultiBranchBlock;

// The noise-reduction network. Once per analysis frame it turns 256 band features
// into 256 values in (0, 1). Within a frame it convolves across the bands with
// zero padding at both ends; across frames it remembers up to 56 earlier frames in
// the dilated convolutions of its twelve residual blocks, until reset.
//
// Built whole from its weight texts; processing allocates nothing.
struct TCN
{
    static constexpr int bands = 256;
    static constexpr size_t weightTextCount = 424;

    // Loads the compiled-in weight texts.
    TCN();

    // Loads the given texts (weight then bias of every convolution, in loading
    // order). Throws std::invalid_argument, before anything is handed out, when
    // there are not exactly 424 texts or a text decodes to a value count other
    // than its layer's.
    explicit TCN(std::span<const std::string_view> weightTexts);

    TCN(const TCN&) = delete;
    TCN& operator=(const TCN&) = delete;

    // bandFeatures: 256 values. Result in sigmoidOutput.
    void process(const float* bandFeatures);

    // Clears the time state: afterwards the network behaves as if every earlier frame had been zero.
    void reset();

    Expand<float, 256> expand;
    FreqConv1DSAME<float, 256, 1, 16, 3, 1> freqConv1;
    FreqConv1DSAME<float, 256, 16, 16, 3, 2> freqConv2;
    FreqConv1DSAME<float, 128, 16, 32, 3, 1> freqConv3;
    FreqConv1DSAME<float, 128, 32, 32, 3, 2> freqConv4;
    FreqConv1DSAME<float, 64, 32, 64, 3, 2> freqConv5;
    FreqConv1DSAME<float, 32, 64, 16, 1, 1> freqConv6;
    std::array<float, 512> flattened;
    Conv1D<float, 512, 256, 1, 1> projection;
    TCNMultiBranchBlock<float, 256, 32, 3, 1, 8> block1;
    TCNMultiBranchBlock<float, 256, 32, 3, 2, 8> block2;
    TCNMultiBranchBlock<float, 256, 32, 3, 4, 8> block3;
    TCNMultiBranchBlock<float, 256, 32, 3, 1, 8> block4;
    TCNMultiBranchBlock<float, 256, 32, 3, 2, 8> block5;
    TCNMultiBranchBlock<float, 256, 32, 3, 4, 8> block6;
    TCNMultiBranchBlock<float, 256, 32, 3, 1, 8> block7;
    TCNMultiBranchBlock<float, 256, 32, 3, 2, 8> block8;
    TCNMultiBranchBlock<float, 256, 32, 3, 4, 8> block9;
    TCNMultiBranchBlock<float, 256, 32, 3, 1, 8> block10;
    TCNMultiBranchBlock<float, 256, 32, 3, 2, 8> block11;
    TCNMultiBranchBlock<float, 256, 32, 3, 4, 8> block12;
    Conv1D<float, 256, 256, 1, 1> outputLayer;
    std::array<float, 256> projectionActivation;
    LayerNormalization<float, 256> projectionNorm;
    std::array<float, 256> sigmoidOutput;

    // Calls visit(block) for block1 ... block12 in order.
    template <typename Visitor>
    void forEachBlock(Visitor&& visit)
    {
        visit(block1);
        visit(block2);
        visit(block3);
        visit(block4);
        visit(block5);
        visit(block6);
        visit(block7);
        visit(block8);
        visit(block9);
        visit(block10);
        visit(block11);
        visit(block12);
    }

    // Calls visit(conv) for every convolution in the order of the weight texts:
    // the six band convolutions, projection, outputLayer, then per block the
    // input projection (its columns of the block's inputConv) and dilatedConv
    // of each branch, followed by the block's outputConv.
    template <typename Visitor>
    void forEachConvolution(Visitor&& visit)
    {
        visit(freqConv1.conv);
        visit(freqConv2.conv);
        visit(freqConv3.conv);
        visit(freqConv4.conv);
        visit(freqConv5.conv);
        visit(freqConv6.conv);
        visit(projection);
        visit(outputLayer);
        forEachBlock([&](auto& block) {
            for (int b = 0; b < static_cast<int>(block.branches.size()); ++b)
            {
                auto branchInput = block.branchInput(b);
                visit(branchInput);
                visit(block.branches[static_cast<size_t>(b)].dilatedConv);
            }
            visit(block.outputConv);
        });
    }
};
} // namespace NoiseReduction
