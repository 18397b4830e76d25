"""Noise-reduction network in PyTorch.

The same network as NoiseReduction::TCN in the plug-in, written for whole
sequences so that it can be trained, and used as the numerical reference of
the C++ streaming implementation.

Shapes: the network maps band features of shape (batch, frames, 256) to band
values in (0, 1) of the same shape. Along frequency it convolves within each
frame with same-size zero padding; along time it is causal, with zero history
before the first frame, exactly like a freshly reset C++ network fed the same
frames one at a time.
"""

import torch
from torch import nn
from torch.nn import functional as F

BANDS = 256
NORM_EPS = 1e-3
BLOCK_CHANNELS = 256
BRANCH_CHANNELS = 32
BRANCHES = 8
BLOCK_DILATIONS = (1, 2, 4) * 4

# (positions, in channels, out channels, kernel, stride, ReLU after the layer)
FREQUENCY_LAYERS = (
    (256, 1, 16, 3, 1, False),
    (256, 16, 16, 3, 2, True),
    (128, 16, 32, 3, 1, False),
    (128, 32, 32, 3, 2, True),
    (64, 32, 64, 3, 2, True),
    (32, 64, 16, 1, 1, False),
)
FLATTENED = 32 * 16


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
    def __init__(self, dilation, channels=BLOCK_CHANNELS, branch_channels=BRANCH_CHANNELS):
        super().__init__()
        self.inputConv = nn.Conv1d(channels, branch_channels, 1)
        self.dilatedConv = CausalConv(branch_channels, branch_channels, 3, dilation)

    def forward(self, x):
        return self.dilatedConv(F.relu(channel_norm(self.inputConv(x))))

    def convolutions(self):
        return [self.inputConv, self.dilatedConv]


class TCNMultiBranchBlock(nn.Module):
    def __init__(self, dilation, channels=BLOCK_CHANNELS, branch_channels=BRANCH_CHANNELS, branches=BRANCHES):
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


class TCN(nn.Module):
    def __init__(self):
        super().__init__()
        self.freqConvs = nn.ModuleList(
            FreqConvSame(positions, cin, cout, kernel, stride)
            for positions, cin, cout, kernel, stride, _ in FREQUENCY_LAYERS)
        self.projection = nn.Conv1d(FLATTENED, BLOCK_CHANNELS, 1)
        self.blocks = nn.ModuleList(TCNMultiBranchBlock(d) for d in BLOCK_DILATIONS)
        self.outputLayer = nn.Conv1d(BLOCK_CHANNELS, BANDS, 1)

    def forward(self, features):
        """features: (batch, frames, 256) -> band values in (0, 1), same shape."""
        batch, frames, bands = features.shape
        x = features.reshape(batch * frames, 1, bands)
        for conv, (*_, relu) in zip(self.freqConvs, FREQUENCY_LAYERS):
            x = conv(x)
            if relu:
                x = F.relu(x)
        # Position-major flattening: element 16p + c is channel c of position p.
        x = x.transpose(1, 2).reshape(batch, frames, FLATTENED).transpose(1, 2)
        x = F.relu(channel_norm(self.projection(x)))
        for block in self.blocks:
            x = block(x)
        return torch.sigmoid(self.outputLayer(x)).transpose(1, 2)

    def convolutions(self):
        """Every convolution in the order the plug-in loads their weight texts."""
        layers = list(self.freqConvs) + [self.projection, self.outputLayer]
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


def test_model(seed):
    """The deterministic stand-in for a trained model: default initialisation from a fixed seed."""
    generator_state = torch.random.get_rng_state()
    torch.manual_seed(seed)
    try:
        return TCN()
    finally:
        torch.random.set_rng_state(generator_state)
