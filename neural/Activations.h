#pragma once

#include <cmath>

namespace Neural
{
// max(v, 0), with NaN and -0 giving +0.
template <typename T>
T relu(T v)
{
    return v > T(0) ? v : T(0);
}

// v if v > 0, else slope * v; 0 stays 0 and NaN stays NaN.
template <typename T>
T leakyRelu(T v, T slope = T(0.05))
{
    return v > T(0) ? v : v * slope;
}

// 1 / (1 + exp(-v)): the exponential in T, the sum and the quotient in
// Precision.
template <typename T, typename Precision = T>
T sigmoid(T v)
{
    return static_cast<T>(Precision(1) / (Precision(1) + static_cast<Precision>(std::exp(-v))));
}

// The activation a layer applies to its outputs.
enum class Activation
{
    none,
    relu,
    leakyRelu
};

template <typename T>
T activate(Activation activation, T v)
{
    switch (activation)
    {
        case Activation::relu: return relu(v);
        case Activation::leakyRelu: return leakyRelu(v);
        case Activation::none: break;
    }
    return v;
}
} // namespace Neural
