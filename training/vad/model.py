"""Voice-activity network in PyTorch.

The same network as VAD::TCN in the plug-in, written for whole sequences so
that it can be trained, and used as the numerical reference of the C++
streaming implementation.

Shapes: features (batch, frames, 48) -> speech probability (batch, frames).
Layers in training.tcn.
"""

import torch

from training.tcn import FrequencyTCN, seeded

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


class TCN(FrequencyTCN):
    """50 weight texts: frequency layers, projection, output, then the blocks' single branches."""

    def __init__(self):
        super().__init__(FREQUENCY_LAYERS, CHANNELS, CHANNELS, 1, DILATIONS, outputs=1,
                         output_name="outputProjection")

    def logits(self, features):
        """features: (batch, frames, 48) -> pre-sigmoid values (batch, frames)."""
        return self.output_logits(features)[:, 0, :]

    def forward(self, features):
        return torch.sigmoid(self.logits(features))


def test_model(seed):
    """The deterministic stand-in for a trained model: default initialisation from a fixed seed."""
    return seeded(TCN, seed)
