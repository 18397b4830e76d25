#pragma once

#include "neural/MatrixProduct.h"

#include <vector>

namespace kernel_test
{
// Restricts the network kernels to one instruction set while it lives.
class KernelsOf
{
public:
    explicit KernelsOf(Neural::InstructionSet set)
    {
        Neural::restrictToBaseline(set == Neural::InstructionSet::baseline);
    }
    ~KernelsOf() { Neural::restrictToBaseline(false); }

    KernelsOf(const KernelsOf&) = delete;
    KernelsOf& operator=(const KernelsOf&) = delete;
};

// The baseline, and AVX2 where this processor has it.
inline std::vector<Neural::InstructionSet> instructionSetsOfThisProcessor()
{
    if (Neural::processorHasAvx2())
        return { Neural::InstructionSet::baseline, Neural::InstructionSet::avx2 };
    return { Neural::InstructionSet::baseline };
}
} // namespace kernel_test
