"""Layers of the temporal convolutional networks (noise reduction, voice activity) in PyTorch.

The networks map band features (batch, frames, bands) to per-frame outputs:
convolutions along the bands within each frame with same-size zero padding,
a projection of the flattened result, dilated multi-branch blocks causal in
time (zero history before the first frame, exactly like a freshly reset C++
network fed the same frames one at a time) and a 1x1 output convolution.
"""

import torch
from torch import nn
from torch.nn import functional as F

NORM_EPS = 1e-3


def channel_norm(x):
    """Layer normalisation without parameters over the channel axis of (N, C, T)."""
    return F.layer_norm(x.transpose(1, 2), (x.shape[1],), eps=NORM_EPS).transpose(1, 2)


class FreqConvSame(nn.Conv1d):
    """Convolution along the band axis with same-size zero padding, the smaller half on the left."""

    def __init__(self, positions, in_channels, out_channels, kernel, stride):
        super().__init__(in_channels, out_channels, kernel, stride=stride)
        out_positions = positions // stride
        total = max((out_positions - 1) * stride + kernel - positions, 0)
        self.pad = (total // 2, total - total // 2)

    def forward(self, x):
        return super().forward(F.pad(x, self.pad))


class CausalConv(nn.Conv1d):
    """Dilated convolution along time that sees only the current and earlier frames."""

    def __init__(self, in_channels, out_channels, kernel, dilation):
        super().__init__(in_channels, out_channels, kernel, dilation=dilation)
        self.history = (kernel - 1) * dilation

    def forward(self, x):
        return super().forward(F.pad(x, (self.history, 0)))


class TCNBranch(nn.Module):
    def __init__(self, dilation, channels, branch_channels):
        super().__init__()
        self.inputConv = nn.Conv1d(channels, branch_channels, 1)
        self.dilatedConv = CausalConv(branch_channels, branch_channels, 3, dilation)

    def forward(self, x):
        return self.dilatedConv(F.relu(channel_norm(self.inputConv(x))))

    def convolutions(self):
        return [self.inputConv, self.dilatedConv]


class TCNMultiBranchBlock(nn.Module):
    def __init__(self, dilation, channels, branch_channels, branches):
        super().__init__()
        self.branches = nn.ModuleList(TCNBranch(dilation, channels, branch_channels) for _ in range(branches))
        self.outputConv = nn.Conv1d(branches * branch_channels, channels, 1)

    def forward(self, x):
        activation = F.relu(channel_norm(x))
        concat = torch.cat([branch(activation) for branch in self.branches], dim=1)
        return self.outputConv(F.relu(channel_norm(concat))) + x

    def convolutions(self):
        layers = [conv for branch in self.branches for conv in branch.convolutions()]
        return layers + [self.outputConv]


class FrequencyTCN(nn.Module):
    """Frequency convolutions, projection, multi-branch blocks and an output convolution.

    frequency_layers: (positions, in channels, out channels, kernel, stride, ReLU after) per layer;
    the last layer's positions x channels are flattened position-major (element C p + c is
    channel c of position p). The output convolution is registered as `output_name`, the name
    its weight texts carry. Layers are created in the order the seeded test models draw them.
    """

    def __init__(self, frequency_layers, channels, branch_channels, branches, dilations, outputs, output_name):
        super().__init__()
        self.frequency_layers = frequency_layers
        self.freqConvs = nn.ModuleList(
            FreqConvSame(positions, cin, cout, kernel, stride)
            for positions, cin, cout, kernel, stride, _ in frequency_layers)
        positions, _, last_channels, _, stride, _ = frequency_layers[-1]
        self.flattened = positions // stride * last_channels
        self.projection = nn.Conv1d(self.flattened, channels, 1)
        self.blocks = nn.ModuleList(TCNMultiBranchBlock(d, channels, branch_channels, branches) for d in dilations)
        self.output_name = output_name
        setattr(self, output_name, nn.Conv1d(channels, outputs, 1))

    def embed(self, features):
        """features: (batch, frames, bands) -> the blocks' input (batch, channels, frames)."""
        batch, frames, bands = features.shape
        x = features.reshape(batch * frames, 1, bands)
        for conv, (*_, relu) in zip(self.freqConvs, self.frequency_layers):
            x = conv(x)
            if relu:
                x = F.relu(x)
        x = x.transpose(1, 2).reshape(batch, frames, self.flattened).transpose(1, 2)
        return F.relu(channel_norm(self.projection(x)))

    def output_logits(self, features):
        """features: (batch, frames, bands) -> pre-sigmoid outputs (batch, outputs, frames)."""
        x = self.embed(features)
        for block in self.blocks:
            x = block(x)
        return getattr(self, self.output_name)(x)

    def convolutions(self):
        """Every convolution in the order the plug-in loads their weight texts."""
        layers = list(self.freqConvs) + [self.projection, getattr(self, self.output_name)]
        for block in self.blocks:
            layers += block.convolutions()
        return layers

    def export_tensors(self):
        """(name, tensor) pairs, one per weight text, in loading order.

        A weight keeps PyTorch's (out, in, kernel) layout, which is the layout
        of the texts; a bias follows its weight.
        """
        names = {module: name for name, module in self.named_modules()}
        return [(f"{names[conv]}.{kind}", getattr(conv, kind))
                for conv in self.convolutions() for kind in ("weight", "bias")]


def seeded(network_class, seed):
    """A network's default initialisation from a fixed seed, leaving the global generator as it was."""
    generator_state = torch.random.get_rng_state()
    torch.manual_seed(seed)
    try:
        return network_class()
    finally:
        torch.random.set_rng_state(generator_state)
