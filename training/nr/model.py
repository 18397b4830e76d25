"""Noise-reduction network in PyTorch.

The same network as NoiseReduction::TCN in the plug-in, written for whole
sequences so that it can be trained, and used as the numerical reference of
the C++ streaming implementation (layers in training.tcn).

Shapes: the network maps band features of shape (batch, frames, 256) to band
values in (0, 1) of the same shape.
"""

import torch

from training.tcn import FrequencyTCN, seeded

BANDS = 256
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


class TCN(FrequencyTCN):
    def __init__(self):
        super().__init__(FREQUENCY_LAYERS, BLOCK_CHANNELS, BRANCH_CHANNELS, BRANCHES, BLOCK_DILATIONS,
                         outputs=BANDS, output_name="outputLayer")

    def forward(self, features):
        """features: (batch, frames, 256) -> band values in (0, 1), same shape."""
        return torch.sigmoid(self.output_logits(features)).transpose(1, 2)


def test_model(seed):
    """The deterministic stand-in for a trained model: default initialisation from a fixed seed."""
    return seeded(TCN, seed)
