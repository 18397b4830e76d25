/*
 * Gives the voice-activity network's layer names as alias templates that forward every template
 * argument unchanged to the NetworkLayers templates. For example, VAD::Conv1D<float, 24, 16, 1, 1>
 * is the very same type as NetworkLayers::Conv1D<float, 24, 16, 1, 1>.
 */
#pragma once

#include "noise_reduction/NetworkLayers.h"

// The layers of the voice-activity network: the shared streaming layers.
namespace VAD
{
using NetworkLayers::Activation;

template <typename T, int InChannels, int OutChannels, int KernelSize, int Dilation>
using Conv1D = NetworkLayers::Conv1D<T, InChannels, OutChannels, KernelSize, Dilation>;

template <typename T, int Size>
using LayerNormalization = NetworkLayers::LayerNormalization<T, Size>;

// Arguments run positions, in channels, out channels, kernel, then stride.
template <typename T, int Positions, int InChannels, int OutChannels, int KernelSize, int Stride>
using FreqConv1DSAME = NetworkLayers::FreqConv1DSAME<T, Positions, InChannels, OutChannels, KernelSize, Stride>;

template <typename T, int Size>
using Expand = NetworkLayers::Expand<T, Size>;

template <typename T, int InChannels, int BranchChannels, int KernelSize, int Dilation>
using TCNBranch = NetworkLayers::TCNBranch<T, InChannels, BranchChannels, KernelSize, Dilation>;

// The branch count comes last.
template <typename T, int Channels, int BranchChannels, int KernelSize, int Dilation, int Branches>
using TCNMultiBranchBlock = NetworkLayers::TCNMultiBranchBlock<T, Channels, BranchChannels, KernelSize, Dilation, Branches>;
} // namespace VAD
