#pragma once

#include "neural/Activations.h"
#include "neural/Conv1D.h"
#include "neural/TiledTraversal.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstddef>
#include <span>
#include <type_traits>

namespace Neural
{
// Gated recurrent unit, one time step per call. The 3H gate units come in three
// blocks of H: update gate z, reset gate r, candidate n, in both weight matrices
// and both biases:
//   z = sigmoid(Wz x + bz + Uz h + cz),  r = sigmoid(Wr x + br + Ur h + cr)
//   n = tanh(Wn x + bn + r (Un h + cn)), h' = (1 - z) n + z h
// The gates' sigmoid divides in double. All storage is sized at construction;
// a step allocates nothing.
template <typename T, int InputSize, int HiddenSize>
struct GRU
{
    static constexpr int inputSize = InputSize;
    static constexpr int hiddenSize = HiddenSize;
    static constexpr int gateUnits = 3 * HiddenSize;

    WeightMatrix<T> inputWeights = WeightMatrix<T>::Zero(InputSize, gateUnits);
    WeightMatrix<T> recurrentWeights = WeightMatrix<T>::Zero(HiddenSize, gateUnits);
    Row<T, gateUnits> inputBias = Row<T, gateUnits>::Zero();
    Row<T, gateUnits> recurrentBias = Row<T, gateUnits>::Zero();
    Row<T, gateUnits> inputGates = Row<T, gateUnits>::Zero();
    Row<T, gateUnits> recurrentGates = Row<T, gateUnits>::Zero();
    Row<T, HiddenSize> hidden = Row<T, HiddenSize>::Zero();
    Row<T, HiddenSize> updateGate = Row<T, HiddenSize>::Zero();
    Row<T, HiddenSize> resetGate = Row<T, HiddenSize>::Zero();
    Row<T, HiddenSize> candidate = Row<T, HiddenSize>::Zero();

    // data: 3H rows of InputSize values, row j being gate unit j.
    void setInputWeights(std::span<const T> data) { load(inputWeights, data); }
    // data: 3H rows of H values.
    void setRecurrentWeights(std::span<const T> data)
    {
        load(recurrentWeights, data);
        recurrentGatesReady = false;
    }
    void setInputBias(std::span<const T> data) { inputBias = Eigen::Map<const Row<T, gateUnits>>(data.data()); }
    void setRecurrentBias(std::span<const T> data)
    {
        recurrentBias = Eigen::Map<const Row<T, gateUnits>>(data.data());
        recurrentGatesReady = false;
    }

    // True while recurrentGates already holds the next step's recurrent half.
    bool recurrentGatesReady = false;

    // input: InputSize values. The new state is in hidden.
    void process(const T* input)
    {
        inputGates = inputBias;
        if constexpr (std::is_same_v<T, float>)
            accumulateProduct(input, InputSize, inputWeights.data(), inputGates.data(), gateUnits);
        else
            inputGates.noalias() += Eigen::Map<const Row<T, InputSize>>(input) * inputWeights;
        if (! recurrentGatesReady)
            computeRecurrentGates();
        recurrentGatesReady = false;

        constexpr int H = HiddenSize;
        for (int u = 0; u < H; ++u)
        {
            updateGate[u] = sigmoid<T, double>(inputGates[u] + recurrentGates[u]);
            resetGate[u] = sigmoid<T, double>(inputGates[H + u] + recurrentGates[H + u]);
            candidate[u] = std::tanh(inputGates[2 * H + u] + resetGate[u] * recurrentGates[2 * H + u]);
            hidden[u] = (T(1) - updateGate[u]) * candidate[u] + updateGate[u] * hidden[u];
        }
    }

    // The recurrent half of the next step's gates depends on the state alone:
    // this computes it now, apart from the step, which then takes it as it is.
    // The step's result is the same either way.
    void prepareNextStep()
    {
        if (! recurrentGatesReady)
        {
            computeRecurrentGates();
            recurrentGatesReady = true;
        }
    }

    void reset()
    {
        hidden.setZero();
        recurrentGatesReady = false;
    }

private:
    void computeRecurrentGates()
    {
        recurrentGates = recurrentBias;
        if constexpr (std::is_same_v<T, float>)
            accumulateProduct(hidden.data(), HiddenSize, recurrentWeights.data(), recurrentGates.data(), gateUnits);
        else
            recurrentGates.noalias() += hidden * recurrentWeights;
    }

    static void load(WeightMatrix<T>& weights, std::span<const T> data)
    {
        const auto rows = static_cast<int>(weights.rows());
        forEachElementByTiles(static_cast<int>(weights.cols()), rows,
                              [&](int j, int i) { weights(i, j) = data[static_cast<size_t>(j * rows + i)]; });
    }
};
} // namespace Neural
