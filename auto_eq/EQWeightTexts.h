#pragma once

#include "noise_reduction/WeightLoading.h"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The spectral-correction weight texts, compiled into the program from the model
// file chosen at configure time (auto_eq/weights.cmake): the recurrent network's
// 32 texts followed by the band-parameter estimator's 6.
std::span<const std::string_view> eqWeightTexts();

// The two networks' shares of eqWeightTexts(). Throw std::invalid_argument when
// the compiled-in model does not hold exactly 32 + 6 texts.
std::span<const std::string_view> eqGruWeightTexts();
std::span<const std::string_view> eqParEstimatorWeightTexts();

// Hands out a network's weight texts in order, each decoded and checked against
// the value count of its destination. Throws std::invalid_argument when the
// number of texts or a text's value count differs, so no network is built from
// short, long or misplaced texts.
class EQWeightTextReader
{
public:
    EQWeightTextReader(std::span<const std::string_view> texts, size_t expectedTexts);

    // Decodes the next text; the values stay valid until the next call.
    std::span<const float> next(size_t expectedValues);

    template <typename Conv>
    void loadConv(Conv& conv);

    template <typename Recurrent>
    void loadGRU(Recurrent& gru);

private:
    std::span<const std::string_view> texts;
    size_t nextText = 0;
    std::vector<float> decoded;
};

// Weights, then bias.
template <typename Conv>
void EQWeightTextReader::loadConv(Conv& conv)
{
    NetworkLayers::setWeights(conv, next(Conv::weightCount));
    NetworkLayers::setBias(conv, next(size_t(Conv::outChannels)));
}

// Input weights, recurrent weights, input bias, recurrent bias.
template <typename Recurrent>
void EQWeightTextReader::loadGRU(Recurrent& gru)
{
    constexpr size_t units = Recurrent::gateUnits;
    gru.setInputWeights(next(units * Recurrent::inputSize));
    gru.setRecurrentWeights(next(units * Recurrent::hiddenSize));
    gru.setInputBias(next(units));
    gru.setRecurrentBias(next(units));
}
