#pragma once

#include "neural/Activations.h"
#include "neural/Conv1D.h"
#include "neural/PositionLayers.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Neural
{
// Convolution across the positions of one frame with same-size zero padding
// and a stride: output j covers positions Stride * j - leftPad onwards, the
// padding split with its smaller half on the left (with three taps, stride 1
// pads one zero position on each side and stride 2 one on the right only).
// The inner convolution's ring serves as the sliding window along the
// positions; it is cleared at every frame, so nothing carries over between
// frames.
template <typename T, int Positions, int InChannels, int OutChannels, int KernelSize, int Stride>
struct FreqConv1DSAME : PositionOutputs<T>
{
    static_assert(Positions % Stride == 0);

    static constexpr int outPositions = Positions / Stride;
    static constexpr int leftPad = std::max((outPositions - 1) * Stride + KernelSize - Positions, 0) / 2;

    FreqConv1DSAME() : PositionOutputs<T>(outPositions, OutChannels) {}

    // input: Positions pointers to InChannels values each.
    void process(const T* const* input, Activation activation)
    {
        conv.reset();
        size_t next = 0;
        for (int p = 0; next < this->outputs.size(); ++p)
        {
            const T* position = p < Positions ? input[p] : zeroPosition.data();
            // Output j is complete once its window's last position, Stride * j - leftPad + KernelSize - 1, is in.
            const int windowStart = p + leftPad - (KernelSize - 1);
            if (windowStart == Stride * static_cast<int>(next))
            {
                conv.process(position);
                auto& destination = this->outputs[next++];
                for (int o = 0; o < OutChannels; ++o)
                    destination[static_cast<size_t>(o)] = activate(activation, conv.output(0, o));
            }
            else
            {
                conv.push(position);
            }
        }
    }

    Conv1D<T, InChannels, OutChannels, KernelSize, 1> conv;
    std::array<T, size_t(InChannels)> zeroPosition {};
};
} // namespace Neural
