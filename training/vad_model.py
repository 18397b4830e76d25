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

from nr_model import FreqConvSame, TCNMultiBranchBlock, channel_norm

BANDS = 48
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


class TCN(nn.Module):
    def __init__(self):
        super().__init__()
        self.freqConvs = nn.ModuleList(
            FreqConvSame(positions, cin, cout, kernel, stride)
            for positions, cin, cout, kernel, stride, _ in FREQUENCY_LAYERS)
        self.projection = nn.Conv1d(FLATTENED, CHANNELS, 1)
        self.blocks = nn.ModuleList(TCNMultiBranchBlock(d, CHANNELS, CHANNELS, branches=1) for d in DILATIONS)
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
