"""Voice-activity network in PyTorch.

The same network as VAD::TCN in the plug-in, written for whole sequences so
that it can be trained, and used as the numerical reference of the C++
streaming implementation.

Shapes: features (batch, frames, 48) -> speech probability (batch, frames).
Along the bands it convolves within each frame with same-size zero padding;
along time it is causal, with zero history before the first frame, exactly
like a freshly reset C++ network fed the same frames one at a time.
"""

import torch
from torch import nn
from torch.nn import functional as F

BANDS = 48
NORM_EPS = 1e-3
CHANNELS = 16
DILATIONS = (1, 2, 4, 8, 16, 32)

# (positions, in channels, out channels, kernel, stride, ReLU after the layer)
FREQUENCY_LAYERS = (
    (48, 1, 4, 3, 1, False),
    (48, 4, 8, 3, 2, True),
    (24, 8, 16, 3, 2, True),
    (12, 16, 32, 3, 2, True),
    (6, 32, 4, 1, 1, True),
)
FLATTENED = 6 * 4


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
    def __init__(self, dilation):
        super().__init__()
        self.inputConv = nn.Conv1d(CHANNELS, CHANNELS, 1)
        self.dilatedConv = CausalConv(CHANNELS, CHANNELS, 3, dilation)

    def forward(self, x):
        return self.dilatedConv(F.relu(channel_norm(self.inputConv(x))))


class TCNMultiBranchBlock(nn.Module):
    def __init__(self, dilation):
        super().__init__()
        self.branches = nn.ModuleList([TCNBranch(dilation)])
        self.outputConv = nn.Conv1d(CHANNELS, CHANNELS, 1)

    def forward(self, x):
        activation = F.relu(channel_norm(x))
        concat = torch.cat([branch(activation) for branch in self.branches], dim=1)
        return self.outputConv(F.relu(channel_norm(concat))) + x

    def convolutions(self):
        branch = self.branches[0]
        return [branch.inputConv, branch.dilatedConv, self.outputConv]


class TCN(nn.Module):
    def __init__(self):
        super().__init__()
        self.freqConvs = nn.ModuleList(
            FreqConvSame(positions, cin, cout, kernel, stride)
            for positions, cin, cout, kernel, stride, _ in FREQUENCY_LAYERS)
        self.projection = nn.Conv1d(FLATTENED, CHANNELS, 1)
        self.blocks = nn.ModuleList(TCNMultiBranchBlock(d) for d in DILATIONS)
        self.outputProjection = nn.Conv1d(CHANNELS, 1, 1)

    def logits(self, features):
        """features: (batch, frames, 48) -> pre-sigmoid values (batch, frames)."""
        batch, frames, bands = features.shape
        x = features.reshape(batch * frames, 1, bands)
        for conv, (*_, relu) in zip(self.freqConvs, FREQUENCY_LAYERS):
            x = conv(x)
            if relu:
                x = F.relu(x)
        # Position-major flattening: element 4p + c is channel c of position p.
        x = x.transpose(1, 2).reshape(batch, frames, FLATTENED).transpose(1, 2)
        x = F.relu(channel_norm(self.projection(x)))
        for block in self.blocks:
            x = block(x)
        return self.outputProjection(x)[:, 0, :]

    def forward(self, features):
        return torch.sigmoid(self.logits(features))

    def convolutions(self):
        """Every convolution in the order the plug-in loads their weight texts."""
        layers = list(self.freqConvs) + [self.projection, self.outputProjection]
        for block in self.blocks:
            layers += block.convolutions()
        return layers

    def export_tensors(self):
        """(name, tensor) pairs, one per weight text, in loading order (50 texts).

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
