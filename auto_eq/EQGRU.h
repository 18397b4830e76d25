#pragma once

#include "neural/Conv1D.h"
#include "neural/FreqConv1DSAME.h"
#include "neural/GRU.h"
#include "neural/PositionLayers.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The spectral-correction networks' layers under the names their code uses.
using Neural::Conv1D;
using Neural::Expand;
using Neural::FreqConv1DSAME;
using Neural::GRU;
using Neural::ReshapeVectorTo2D;
using Neural::Upsample1D;

// The recurrent spectral-correction network. Per analysis frame it takes 128
// log-mel features and four conditioning values and leaves 128 band outputs in
// (0, 1) and a 128-value bottleneck code of the frame. Convolutions along the mel
// axis encode the frame; three stacked recurrent units carry state from frame to
// frame (until reset); a decoder of convolutions and up-samplings returns to 128
// bands. Built whole from its weight texts; processing allocates nothing.
struct EQGRU
{
    static constexpr int bands = 128;
    static constexpr int conditioningSize = 4;
    static constexpr int bottleneckSize = 128;
    static constexpr size_t weightTextCount = 32;

    // Loads the compiled-in weight texts.
    EQGRU();

    // Loads the given texts: weights then bias of encoder1..4, bottleneckConv,
    // decoder1..4 and finalConv, then input weights, recurrent weights, input bias
    // and recurrent bias of gru1..3. Throws std::invalid_argument when there are
    // not exactly 32 texts or a text decodes to another count than its tensor's.
    explicit EQGRU(std::span<const std::string_view> weightTexts);

    EQGRU(const EQGRU&) = delete;
    EQGRU& operator=(const EQGRU&) = delete;

    // melFeatures: 128 values; conditioning: 4 values. Results in bandOutputs and bottleneck.
    void process(const float* melFeatures, const float* conditioning);

    // Clears the recurrent state.
    void reset();

    // Computes ahead the part of the next frame's work that depends on the
    // recurrent state alone (about half of its multiply-adds), so that it can
    // run apart from the frame; the next process gives the same results.
    void prepareNextFrame();

    Expand<float, 128> expand;
    FreqConv1DSAME<float, 128, 1, 8, 3, 1> encoder1;
    FreqConv1DSAME<float, 128, 8, 16, 3, 2> encoder2;
    FreqConv1DSAME<float, 64, 16, 24, 3, 2> encoder3;
    FreqConv1DSAME<float, 32, 24, 4, 1, 1> encoder4;
    std::array<float, 128> encoded;
    std::array<float, 132> gru1Input;
    GRU<float, 132, 256> gru1;
    GRU<float, 256, 256> gru2;
    std::array<float, 256> gru3Input;
    GRU<float, 256, 256> gru3;
    std::array<float, 256> bottleneckInput;
    Conv1D<float, 256, 128, 1, 1> bottleneckConv;
    std::array<float, 128> bottleneck;
    ReshapeVectorTo2D<float, 128, 16, 8> reshape;
    FreqConv1DSAME<float, 16, 8, 64, 3, 1> decoder1;
    Upsample1D<float, 16, 64, 2> upsample1;
    FreqConv1DSAME<float, 32, 64, 32, 3, 1> decoder2;
    Upsample1D<float, 32, 32, 2> upsample2;
    FreqConv1DSAME<float, 64, 32, 24, 3, 1> decoder3;
    Upsample1D<float, 64, 24, 2> upsample3;
    FreqConv1DSAME<float, 128, 24, 16, 3, 1> decoder4;
    FreqConv1DSAME<float, 128, 16, 1, 1, 1> finalConv;
    std::array<float, 128> logits;
    std::array<float, 128> bandOutputs;
};
