#pragma once

#include <cstddef>

// The product kernel's body, compiled once per instruction set: Isa supplies
// the vector type, its width in floats and load, store, broadcast and
// multiply-add. Each translation unit that instantiates it gives its Isa
// internal linkage, so the instruction sets never mix in one function.
namespace Neural::Kernels
{
// Indices of the rows to add and their count.
struct ActiveRows
{
    const int* rows;
    int count;
};

// Rows ahead of the one being added whose columns are fetched into the cache
// early: skipped rows leave gaps that the processor's own prefetching does not
// follow.
constexpr int prefetchDistance = 12;

// Adds the active rows of Vectors vectors of columns, starting at the given
// column, keeping the sums in registers.
template <typename Isa, int Vectors>
inline void accumulateColumns(const float* input, const float* weights, float* output, ptrdiff_t stride,
                              ActiveRows active) noexcept
{
    typename Isa::Vector sums[static_cast<size_t>(Vectors)];
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v)
        sums[v] = Isa::load(output + v * Isa::width);

    for (int k = 0; k < active.count; ++k)
    {
        if (k + prefetchDistance < active.count)
        {
            const float* ahead = weights + active.rows[k + prefetchDistance] * stride;
            for (int column = 0; column < Vectors * Isa::width; column += 16)
                __builtin_prefetch(ahead + column);
        }
        const int i = active.rows[k];
        const auto x = Isa::broadcast(input[i]);
        const float* row = weights + i * stride;
#pragma GCC unroll 8
        for (int v = 0; v < Vectors; ++v)
            sums[v] = Isa::multiplyAdd(x, Isa::load(row + v * Isa::width), sums[v]);
    }

#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v)
        Isa::store(output + v * Isa::width, sums[v]);
}

// Columns in panels of eight vectors, then four, two and one, then one float
// at a time.
template <typename Isa>
inline void accumulateProduct(const float* input, const float* weights, float* output, int outputs,
                              ActiveRows active) noexcept
{
    constexpr int width = Isa::width;
    int column = 0;
    for (; column + 8 * width <= outputs; column += 8 * width)
        accumulateColumns<Isa, 8>(input, weights + column, output + column, outputs, active);
    if (column + 4 * width <= outputs)
    {
        accumulateColumns<Isa, 4>(input, weights + column, output + column, outputs, active);
        column += 4 * width;
    }
    if (column + 2 * width <= outputs)
    {
        accumulateColumns<Isa, 2>(input, weights + column, output + column, outputs, active);
        column += 2 * width;
    }
    if (column + width <= outputs)
    {
        accumulateColumns<Isa, 1>(input, weights + column, output + column, outputs, active);
        column += width;
    }
    for (; column < outputs; ++column)
    {
        float sum = output[column];
        for (int k = 0; k < active.count; ++k)
            sum += input[active.rows[k]] * weights[static_cast<ptrdiff_t>(active.rows[k]) * outputs + column];
        output[column] = sum;
    }
}

void accumulateProductBaseline(const float* input, const float* weights, float* output, int outputs,
                               ActiveRows active) noexcept;
void accumulateProductAvx2(const float* input, const float* weights, float* output, int outputs,
                           ActiveRows active) noexcept;
} // namespace Neural::Kernels
