#pragma once

#include <span>
#include <string_view>

namespace VAD
{
// The voice-activity network's weight texts, compiled into the program from the
// model file chosen at configure time (vad/weights.cmake).
std::span<const std::string_view> tcnWeightTexts();
} // namespace VAD
