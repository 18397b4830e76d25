#pragma once

#include <span>
#include <string_view>

// The spectral-correction weight texts, compiled into the program from the model
// file chosen at configure time (auto_eq/weights.cmake): the recurrent network's
// 32 texts followed by the band-parameter estimator's 6.
std::span<const std::string_view> eqWeightTexts();

// The two networks' shares of eqWeightTexts(). Throw std::invalid_argument when
// the compiled-in model does not hold exactly 32 + 6 texts.
std::span<const std::string_view> eqGruWeightTexts();
std::span<const std::string_view> eqParEstimatorWeightTexts();
