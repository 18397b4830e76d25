/*
 * Computes output += input × weights for float rows and picks an instruction-set kernel on each
 * call. AVX2 with FMA is detected once per process. restrictToBaseline can force the baseline
 * kernel through a relaxed atomic flag. Inputs are handled in blocks of 512. Each block passes the
 * kernel the indices of its nonzero inputs only.
 */
#include "neural/MatrixProduct.h"

#include "neural/kernels/ProductKernel.h"

#include <algorithm>
#include <atomic>

namespace Neural
{
namespace
{
std::atomic<bool> baselineOnly { false };

bool detectAvx2() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}
} // namespace

bool processorHasAvx2() noexcept
{
    // A function-local static runs the detection once, even with concurrent first calls.
    static const bool hasAvx2 = detectAvx2();
    return hasAvx2;
}

InstructionSet activeInstructionSet() noexcept
{
    return processorHasAvx2() && ! baselineOnly.load(std::memory_order_relaxed) ? InstructionSet::avx2
                                                                                : InstructionSet::baseline;
}

void restrictToBaseline(bool restrict) noexcept
{
    baselineOnly.store(restrict, std::memory_order_relaxed);
}

void accumulateProduct(const float* input, int inputs, const float* weights, float* output, int outputs) noexcept
{
    // The kernel is chosen per call, so restrictToBaseline takes effect on the next product.
    const auto kernel = activeInstructionSet() == InstructionSet::avx2 ? Kernels::accumulateProductAvx2
                                                                       : Kernels::accumulateProductBaseline;

    // The nonzero inputs' rows, a block of rows at a time.
    constexpr int blockRows = 512;
    int rows[blockRows];
    for (int first = 0; first < inputs; first += blockRows)
    {
        const int end = std::min(inputs, first + blockRows);
        int count = 0;
        for (int i = first; i < end; ++i)
        {
            rows[count] = i;
            // Every index is written, but count grows only for nonzero inputs, so zero rows are
            // overwritten. Example: inputs {0, 3, 0, 5} give rows {1, 3} and count 2.
            count += input[i] != 0.0f ? 1 : 0;
        }
        kernel(input, weights, output, outputs, { rows, count });
    }
}
} // namespace Neural
