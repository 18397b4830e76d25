/*
 * Tests the matrix-vector kernel on each instruction set this processor supports. KernelsOf
 * restricts the dispatch for as long as it lives, and accumulateProduct is checked against a
 * double-precision reference over many shapes.
 */
#include "neural/MatrixProduct.h"

#include "test_kernel_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using kernel_test::instructionSetsOfThisProcessor;
using kernel_test::KernelsOf;
using Neural::InstructionSet;

TEST(MatrixProduct, RestrictingToTheBaselineSwitchesTheKernels)
{
    {
        // The restriction lasts only for this scope. Afterwards the active set returns to AVX2 if
        // the processor has it, and to baseline otherwise.
        const KernelsOf baseline(InstructionSet::baseline);
        EXPECT_EQ(Neural::activeInstructionSet(), InstructionSet::baseline);
    }
    EXPECT_EQ(Neural::activeInstructionSet(),
              Neural::processorHasAvx2() ? InstructionSet::avx2 : InstructionSet::baseline);
}

// Every shape class of the kernel: full panels, the half, quarter and single
// vector panels, leftover columns, one column, more inputs than one block of
// rows; inputs with zeros (skipped rows), negative values and a zero row.
TEST(MatrixProduct, AddsTheProductToTheOutputOnEveryInstructionSet)
{
    struct Shape
    {
        int inputs, outputs;
    };
    const std::vector<Shape> shapes { { 256, 256 }, { 512, 256 }, { 256, 32 }, { 32, 32 },
                                      { 256, 9 },   { 17, 1 },    { 100, 61 }, { 1200, 24 } };

    std::mt19937 rng(5);
    std::normal_distribution<float> value;
    for (const auto set : instructionSetsOfThisProcessor())
    {
        const KernelsOf kernels(set);
        for (const auto [inputs, outputs] : shapes)
        {
            std::vector<float> input(static_cast<size_t>(inputs)), weights(static_cast<size_t>(inputs * outputs)),
                output(static_cast<size_t>(outputs));
            for (auto& x : input)
                x = std::max(0.0f, value(rng));
            input[0] = -1.5f;
            for (auto& w : weights)
                w = value(rng);
            // The output starts random because the kernel adds to it rather than overwriting it.
            for (auto& y : output)
                y = value(rng);

            std::vector<double> expected(output.begin(), output.end());
            for (int i = 0; i < inputs; ++i)
                for (int o = 0; o < outputs; ++o)
                    expected[size_t(o)] += double(input[size_t(i)]) * weights[size_t(i * outputs + o)];

            Neural::accumulateProduct(input.data(), inputs, weights.data(), output.data(), outputs);
            for (int o = 0; o < outputs; ++o)
                ASSERT_NEAR(output[size_t(o)], expected[size_t(o)], 2e-5 * std::sqrt(double(inputs)) * 4.0)
                    << inputs << " x " << outputs << ", column " << o << ", "
                    << (set == InstructionSet::avx2 ? "AVX2" : "baseline");
        }
    }
}
} // namespace
