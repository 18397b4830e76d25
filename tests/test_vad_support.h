#pragma once

// Helpers of the voice-activity tests: the generated seeded test model as
// weight texts, and weight texts of chosen values.

#include "test_nr_support.h"

#include <string>
#include <vector>

namespace vad_test
{
// Value counts of the 50 texts, in loading order: five band convolutions,
// projection, output projection, then per block the branch's input projection and
// dilatedConv and the block's outputConv (weights, then bias, each).
inline std::vector<size_t> tcnTextSizes()
{
    std::vector<size_t> sizes { 12, 4, 96, 8, 384, 16, 1536, 32, 128, 4, 384, 16, 16, 1 };
    for (int block = 0; block < 6; ++block)
        sizes.insert(sizes.end(), { 256, 16, 768, 16, 256, 16 });
    return sizes;
}

// One tensor per text, each filled with fill(text index, element index).
template <typename Fill>
std::vector<std::vector<float>> tcnTensors(Fill fill)
{
    return nr_test::filledTensors(tcnTextSizes(), fill);
}

inline std::vector<float> readFixture(const std::string& name)
{
    return nr_test::readFloats(std::string(ORVALIS2_FIXTURE_DIR) + "/" + name);
}

// The seeded, untrained test model, one tensor per text.
inline std::vector<std::vector<float>> testModelTensors()
{
    return nr_test::seededModelTensors("vad");
}

// Views of the test model's texts, valid for the whole test run.
inline std::span<const std::string_view> testModelTexts()
{
    static const nr_test::WeightTexts texts(testModelTensors());
    static const std::vector<std::string_view> views = texts.views();
    return views;
}
} // namespace vad_test
