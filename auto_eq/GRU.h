#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <span>

// Gated recurrent unit, one time step per call. The 3H gate units come in three
// blocks of H: update gate z, reset gate r, candidate n, in both weight matrices
// and both biases:
//   z = sigmoid(Wz x + bz + Uz h + cz),  r = sigmoid(Wr x + br + Ur h + cr)
//   n = tanh(Wn x + bn + r (Un h + cn)), h' = (1 - z) n + z h
// All storage is sized at construction; a step allocates nothing.
template <typename T, int IN, int HIDDEN>
struct GRU
{
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    using Row = Eigen::Matrix<T, 1, Eigen::Dynamic>;
    static constexpr int inputSize = IN;
    static constexpr int hiddenSize = HIDDEN;
    static constexpr int gateUnits = 3 * HIDDEN;

    Matrix inputWeights = Matrix::Zero(IN, gateUnits);
    Matrix recurrentWeights = Matrix::Zero(HIDDEN, gateUnits);
    Row inputBias = Row::Zero(gateUnits);
    Row recurrentBias = Row::Zero(gateUnits);
    Row inputGates = Row::Zero(gateUnits);
    Row recurrentGates = Row::Zero(gateUnits);
    Row hidden = Row::Zero(HIDDEN);
    Row updateGate = Row::Zero(HIDDEN);
    Row resetGate = Row::Zero(HIDDEN);
    Row candidate = Row::Zero(HIDDEN);

    // data: 3H rows of IN values, row j being gate unit j.
    void setInputWeights(std::span<const T> data) { load(inputWeights, data); }
    // data: 3H rows of H values.
    void setRecurrentWeights(std::span<const T> data) { load(recurrentWeights, data); }
    void setInputBias(std::span<const T> data) { inputBias = Eigen::Map<const Row>(data.data(), gateUnits); }
    void setRecurrentBias(std::span<const T> data) { recurrentBias = Eigen::Map<const Row>(data.data(), gateUnits); }

    // input: IN values. The new state is in hidden.
    void process(const T* input)
    {
        inputGates.noalias() = Eigen::Map<const Row>(input, IN) * inputWeights;
        inputGates += inputBias;
        recurrentGates.noalias() = hidden * recurrentWeights;
        recurrentGates += recurrentBias;

        for (int u = 0; u < HIDDEN; ++u)
        {
            updateGate[u] = gate(inputGates[u] + recurrentGates[u]);
            resetGate[u] = gate(inputGates[HIDDEN + u] + recurrentGates[HIDDEN + u]);
            candidate[u] = std::tanh(inputGates[2 * HIDDEN + u] + resetGate[u] * recurrentGates[2 * HIDDEN + u]);
            hidden[u] = (T(1) - updateGate[u]) * candidate[u] + updateGate[u] * hidden[u];
        }
    }

    void reset() { hidden.setZero(); }

private:
    static void load(Matrix& weights, std::span<const T> data)
    {
        const auto rows = weights.rows();
        for (Eigen::Index j = 0; j < weights.cols(); ++j)
            for (Eigen::Index i = 0; i < rows; ++i)
                weights(i, j) = data[static_cast<size_t>(j * rows + i)];
    }

    // exp in T, the division in double.
    static T gate(T v) { return static_cast<T>(1.0 / (1.0 + static_cast<double>(std::exp(-v)))); }
};
