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

namespace VAD
{
// The network is built from the shared layers, which it names as its own
// (VAD::Conv1D, VAD::FreqConv1DSAME and the rest).
using Neural::Activation;
using Neural::Conv1D;
using Neural::Expand;
using Neural::FreqConv1DSAME;
using Neural::LayerNormalization;
using Neural::TCNMultiBranchBlock;

// The voice-activity network. Once per analysis frame it turns 48 log-mel band
// features into the probability that the frame is speech. Within a frame a
// small encoder convolves across the bands; across frames six residual blocks
// with dilations 1 to 32 remember the 126 frames before the current one, until
// reset.
//
// Built whole from its weight texts; processing allocates nothing.
struct TCN
{
    static constexpr int bands = 48;
    static constexpr size_t weightTextCount = 50;

    // Loads the compiled-in weight texts.
    TCN();

    // Loads the given texts: the five band convolutions, projection and output
    // projection, then per block the branch's input projection and dilatedConv and the
    // block's outputConv, weights then bias for each. Throws
    // std::invalid_argument when there are not exactly 50 texts or a text
    // decodes to a value count other than its layer's.
    explicit TCN(std::span<const std::string_view> weightTexts);

    TCN(const TCN&) = delete;
    TCN& operator=(const TCN&) = delete;

    // features: 48 finite values. Result in probability.
    void process(const float* features);

    // Clears the time state: afterwards the network behaves as if freshly built.
    void reset();

    Expand<float, bands> inputExpand;
    FreqConv1DSAME<float, 48, 1, 4, 3, 1> freqConv1;
    FreqConv1DSAME<float, 48, 4, 8, 3, 2> freqConv2;
    FreqConv1DSAME<float, 24, 8, 16, 3, 2> freqConv3;
    FreqConv1DSAME<float, 12, 16, 32, 3, 2> freqConv4;
    FreqConv1DSAME<float, 6, 32, 4, 1, 1> freqConv5;
    std::array<float, 24> flattened {};
    Conv1D<float, 24, 16, 1, 1> projection;
    TCNMultiBranchBlock<float, 16, 16, 3, 1, 1> block1;
    TCNMultiBranchBlock<float, 16, 16, 3, 2, 1> block2;
    TCNMultiBranchBlock<float, 16, 16, 3, 4, 1> block3;
    TCNMultiBranchBlock<float, 16, 16, 3, 8, 1> block4;
    TCNMultiBranchBlock<float, 16, 16, 3, 16, 1> block5;
    TCNMultiBranchBlock<float, 16, 16, 3, 32, 1> block6;
    Conv1D<float, 16, 1, 1, 1> outputProjection;
    std::array<float, 16> projectionActivation {};
    LayerNormalization<float, 16> projectionNorm;
    float probability = 0.0f;

private:
    template <typename Visit>
    void forEachBlock(Visit&& visit)
    {
        visit(block1);
        visit(block2);
        visit(block3);
        visit(block4);
        visit(block5);
        visit(block6);
    }
};
} // namespace VAD
