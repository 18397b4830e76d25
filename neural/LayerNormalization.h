#pragma once

#include "neural/Activations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace Neural
{
// Normalises a vector to zero mean and unit variance, without gain or offset:
// (x - mean) / sqrt(variance + 0.001). Sums run in index order in T; the square
// root is taken in double.
template <typename T, int Size>
struct LayerNormalization
{
    std::array<T, size_t(Size)> output;

    void process(const T* input)
    {
        T sum = 0;
        for (int i = 0; i < Size; ++i)
            sum += input[i];
        const T mean = sum * (T(1) / T(Size));

        T squares = 0;
        for (int i = 0; i < Size; ++i)
        {
            const T deviation = input[i] - mean;
            squares += deviation * deviation;
        }
        const T variance = squares * (T(1) / T(Size));
        const T divisor = static_cast<T>(std::sqrt(static_cast<double>(variance) + 0.001));

        for (size_t i = 0; i < output.size(); ++i)
            output[i] = (input[i] - mean) / divisor;
    }
};

// activation = relu(normalised input), through the given normalisation.
template <typename T, int Size>
void normaliseAndRectify(LayerNormalization<T, Size>& norm, const T* input, std::array<T, size_t(Size)>& activation)
{
    norm.process(input);
    std::transform(norm.output.begin(), norm.output.end(), activation.begin(), relu<T>);
}
} // namespace Neural
