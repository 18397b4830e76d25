#pragma once

// Helpers of the noise-reduction network tests: weight texts made from values,
// the value counts of the network's texts, and the committed test model.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nr_test
{
// Standard base64 with '=' padding of the values' little-endian bytes.
inline std::string encodeBase64(std::span<const float> values)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    for (float v : values)
    {
        std::uint32_t word;
        std::memcpy(&word, &v, sizeof word);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<unsigned char>(word >> (8 * b)));
    }

    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? bytes[i + k] : 0u);
        for (size_t k = 0; k < 4; ++k)
            text += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63u] : '=';
    }
    return text;
}

// Value counts of the 424 texts, in loading order: the six band convolutions,
// projection, output layer, then per block eight branches (inputConv and
// dilatedConv, weights and bias each) and the block's output projection.
inline std::vector<size_t> tcnTextSizes()
{
    std::vector<size_t> sizes { 48, 16, 768, 16, 1536, 32, 3072, 32, 6144, 64, 1024, 16, 131072, 256, 65536, 256 };
    for (int block = 0; block < 12; ++block)
    {
        for (int branch = 0; branch < 8; ++branch)
            sizes.insert(sizes.end(), { 8192, 32, 3072, 32 });
        sizes.insert(sizes.end(), { 65536, 256 });
    }
    return sizes;
}

// Owns a set of weight texts and hands them out as views.
struct WeightTexts
{
    std::vector<std::string> texts;

    explicit WeightTexts(const std::vector<std::vector<float>>& tensors)
    {
        for (const auto& tensor : tensors)
            texts.push_back(encodeBase64(tensor));
    }

    std::vector<std::string_view> views() const { return { texts.begin(), texts.end() }; }
};

// One tensor of each size, each filled with fill(tensor index, element index).
template <typename Fill>
std::vector<std::vector<float>> filledTensors(const std::vector<size_t>& sizes, Fill fill)
{
    std::vector<std::vector<float>> tensors;
    for (size_t n : sizes)
    {
        auto& tensor = tensors.emplace_back(n);
        for (size_t e = 0; e < n; ++e)
            tensor[e] = fill(tensors.size() - 1, e);
    }
    return tensors;
}

// One tensor per text, each filled with fill(text index, element index).
template <typename Fill>
std::vector<std::vector<float>> tcnTensors(Fill fill)
{
    return filledTensors(tcnTextSizes(), fill);
}

inline std::vector<float> readFloats(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (! file)
        throw std::runtime_error("cannot open " + path);
    std::vector<float> values(static_cast<size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

// The seeded, untrained test model committed with the sources, split per tensor by its layout file.
inline std::vector<std::vector<float>> testModelTensors()
{
    const std::string base = std::string(ORVALIS2_SOURCE_DIR) + "/assets/models/nr_test_model";
    const auto values = readFloats(base + ".f32");
    std::ifstream layout(base + ".layout");
    std::vector<std::vector<float>> tensors;
    size_t offset = 0;
    for (std::string line; std::getline(layout, line);)
    {
        const size_t count = std::stoul(line);
        if (offset + count > values.size())
            throw std::runtime_error("test model shorter than its layout");
        tensors.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(offset),
                             values.begin() + static_cast<std::ptrdiff_t>(offset + count));
        offset += count;
    }
    return tensors;
}
} // namespace nr_test
