/*
 * Instantiates the shared product kernel for the baseline instruction set: four-float SSE2 vectors
 * where the compiler targets SSE2, else one float per vector, so the same panel loops compile to
 * scalar code.
 */
#include "neural/kernels/ProductKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
#if defined(__SSE2__)
// SSE2, which every x86-64 processor has.
struct Baseline
{
    using Vector = __m128;
    // With four floats per vector, 334 outputs run as ten panels of 32, then one of 8 and one of
    // 4, leaving 2 columns for the scalar tail loop.
    static constexpr int width = 4;
    static Vector load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static void store(float* p, Vector v) noexcept { _mm_storeu_ps(p, v); }
    static Vector broadcast(float x) noexcept { return _mm_set1_ps(x); }
    // SSE2 has no fused multiply-add, so the product is rounded before the add, and sums can
    // differ slightly from the AVX2 kernel's.
    static Vector multiplyAdd(Vector a, Vector b, Vector c) noexcept { return _mm_add_ps(_mm_mul_ps(a, b), c); }
};
#else
// Elsewhere plain floats, which the compiler may vectorise for the target.
struct Baseline
{
    using Vector = float;
    // With width 1 the panels of 8, 4, 2 and 1 cover any output count, so the kernel's scalar tail
    // loop never runs.
    static constexpr int width = 1;
    static Vector load(const float* p) noexcept { return *p; }
    static void store(float* p, Vector v) noexcept { *p = v; }
    static Vector broadcast(float x) noexcept { return x; }
    static Vector multiplyAdd(Vector a, Vector b, Vector c) noexcept { return a * b + c; }
};
#endif
} // namespace

namespace Neural::Kernels
{
void accumulateProductBaseline(const float* input, const float* weights, float* output, int outputs,
                               ActiveRows active) noexcept
{
    accumulateProduct<Baseline>(input, weights, output, outputs, active);
}
} // namespace Neural::Kernels
