#pragma once

// The product at the heart of every network layer: a row of inputs times a
// weight matrix stored row by row (one row of `outputs` values per input),
// added to the output row:
//   output[o] += sum over i of input[i] * weights[i * outputs + o].
// Rows whose input is zero are skipped, since their terms are zero; after a
// rectifier that is about half of them. Runs the widest kernel the processor
// supports, chosen at run time (AVX2 with FMA where present, else the
// baseline), so one binary runs everywhere. Allocates nothing.
namespace Neural
{
void accumulateProduct(const float* input, int inputs, const float* weights, float* output, int outputs) noexcept;

enum class InstructionSet
{
    baseline,
    avx2
};

// The kernels in use.
InstructionSet activeInstructionSet() noexcept;

// Whether the processor can run the AVX2 kernels.
bool processorHasAvx2() noexcept;

// Restricts the kernels to the baseline (true) or lifts that (false), so tests
// and benchmarks can run both paths on one machine. Not for the audio thread.
void restrictToBaseline(bool restrict) noexcept;
} // namespace Neural
