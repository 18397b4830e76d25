#pragma once

#include "neural/Base64.h"

#include <span>
#include <string_view>

namespace NoiseReduction
{
// The decoder of the texts.
using ::base64_to_floats;

// The noise-reduction network's weight texts, compiled into the program from the
// model file chosen at configure time (noise_reduction/weights.cmake).
std::span<const std::string_view> tcnWeightTexts();
} // namespace NoiseReduction
