// Built with AVX2 and FMA enabled (see CMakeLists.txt) and called only on
// processors that have them. Everything here is the kernel body and
// intrinsics, so no code built for AVX2 can be shared with the rest of the
// program.
#include "neural/kernels/ProductKernel.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace
{
struct Avx2
{
    using Vector = __m256;
    static constexpr int width = 8;
    static Vector load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void store(float* p, Vector v) noexcept { _mm256_storeu_ps(p, v); }
    static Vector broadcast(float x) noexcept { return _mm256_set1_ps(x); }
    static Vector multiplyAdd(Vector a, Vector b, Vector c) noexcept { return _mm256_fmadd_ps(a, b, c); }
};
} // namespace

namespace Neural::Kernels
{
void accumulateProductAvx2(const float* input, const float* weights, float* output, int outputs,
                           ActiveRows active) noexcept
{
    accumulateProduct<Avx2>(input, weights, output, outputs, active);
}
} // namespace Neural::Kernels
#else
namespace Neural::Kernels
{
// Not an x86-64 build: never called, since processorHasAvx2 is false.
void accumulateProductAvx2(const float* input, const float* weights, float* output, int outputs,
                           ActiveRows active) noexcept
{
    accumulateProductBaseline(input, weights, output, outputs, active);
}
} // namespace Neural::Kernels
#endif
