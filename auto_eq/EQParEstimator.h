#pragma once

#include "neural/Conv1D.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

using Neural::Conv1D;

// Dense network from the recurrent network's 128-value bottleneck to nine values
// in [0, 1]: gain, frequency and Q of the low shelf, the peak and the high shelf,
// in that order. Holds no state between calls; processing allocates nothing.
struct EQParEstimator
{
    static constexpr int inputSize = 128;
    static constexpr int parameterCount = 9;
    static constexpr size_t weightTextCount = 6;

    // Loads the compiled-in weight texts.
    EQParEstimator();

    // Loads weights then bias of dense1, dense2, dense3. Throws
    // std::invalid_argument when there are not exactly 6 texts or a text decodes
    // to another count than its tensor's.
    explicit EQParEstimator(std::span<const std::string_view> weightTexts);

    EQParEstimator(const EQParEstimator&) = delete;
    EQParEstimator& operator=(const EQParEstimator&) = delete;

    // bottleneck: 128 values. Result in bandParameters.
    void process(const float* bottleneck);

    Conv1D<float, 128, 256, 1, 1> dense1;
    std::array<float, 256> hidden1;
    float leakySlope = 0.05f;
    Conv1D<float, 256, 256, 1, 1> dense2;
    std::array<float, 256> hidden2;
    Conv1D<float, 256, 9, 1, 1> dense3;
    std::array<float, 9> bandParameters;
};
