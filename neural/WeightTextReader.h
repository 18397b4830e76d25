#pragma once

#include "neural/TiledTraversal.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// Filling network layers from weight texts (see Base64.h for the text format).
namespace Neural
{
// Copies a convolution weight tensor stored in [out][in][kernel] order into the
// layer's per-tap matrices. Kernel index k meets the oldest input of the window,
// so it lands in weights[KernelSize - 1 - k].
template <typename Conv>
void setWeights(Conv& conv, std::span<const float> tensor)
{
    constexpr int in = Conv::inChannels;
    constexpr int kernel = Conv::kernelSize;
    forEachElementByTiles(Conv::outChannels, in, [&](int o, int i) {
        for (int k = 0; k < kernel; ++k)
            conv.weights[static_cast<size_t>(kernel - 1 - k)](i, o)
                = tensor[static_cast<size_t>((o * in + i) * kernel + k)];
    });
}

template <typename Conv>
void setBias(Conv& conv, std::span<const float> values)
{
    for (int o = 0; o < Conv::outChannels; ++o)
        conv.bias(0, o) = values[static_cast<size_t>(o)];
}

// Reads a network's weight texts in order: two per convolution (weights, then
// bias) and four per recurrent layer (input weights, recurrent weights, input
// bias, recurrent bias). Every text must decode to exactly the value count of
// its tensor; otherwise std::invalid_argument is thrown, naming the text, so a
// network is never built from short, long or mismatched texts.
class WeightTextReader
{
public:
    // Throws std::invalid_argument unless there are exactly expectedTexts texts.
    WeightTextReader(std::span<const std::string_view> texts, size_t expectedTexts);

    template <typename Layer>
    void load(Layer& layer)
    {
        if constexpr (requires { Layer::gateUnits; })
        {
            constexpr size_t units = Layer::gateUnits;
            layer.setInputWeights(next(units * Layer::inputSize));
            layer.setRecurrentWeights(next(units * Layer::hiddenSize));
            layer.setInputBias(next(units));
            layer.setRecurrentBias(next(units));
        }
        else
        {
            setWeights(layer, next(Layer::weightCount));
            setBias(layer, next(size_t(Layer::outChannels)));
        }
    }

private:
    // Decodes the next text, valid until the next call.
    std::span<const float> next(size_t expectedValues);

    std::span<const std::string_view> texts;
    size_t nextText = 0;
    std::vector<float> decoded;
};
} // namespace Neural
