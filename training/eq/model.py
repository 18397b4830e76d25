"""Spectral-correction networks in PyTorch.

The same two networks as EQGRU and EQParEstimator in the plug-in, written for
whole sequences so that they can be trained, and used as the numerical
reference of the C++ streaming implementation.

EQGRU maps log-mel features of shape (batch, frames, 128) and a conditioning
vector of 4 values to band outputs (batch, frames, 128) in (0, 1) and a
bottleneck (batch, frames, 128). Convolutions run along the mel axis within
each frame; three stacked GRUs run along time from a zero state, exactly like
a freshly reset C++ network fed the same frames one at a time.

EQParEstimator maps a bottleneck to nine band parameters in (0, 1).
"""

import torch
from torch import nn
from torch.nn import functional as F

BANDS = 128
CONDITIONING = 4
HIDDEN = 256
BOTTLENECK = 128
LEAKY_SLOPE = 0.05
# The analyser's fixed conditioning vector.
CONDITIONING_VECTOR = (0.5174794, 0.30501002, 0.775424, 0.54996735)


def leaky(x):
    return F.leaky_relu(x, LEAKY_SLOPE)


def same_conv(conv, x):
    """Same-size convolution along positions: kernel 3 stride 1 pads one zero on
    each side, kernel 3 stride 2 one zero on the right only, kernel 1 none."""
    kernel, stride = conv.kernel_size[0], conv.stride[0]
    if kernel == 3:
        x = F.pad(x, (1, 1) if stride == 1 else (0, 1))
    return conv(x)


def reordered_gates(tensor):
    """PyTorch keeps GRU gate blocks as reset, update, candidate; the plug-in reads update, reset, candidate."""
    reset, update, candidate = tensor.chunk(3, dim=0)
    return torch.cat((update, reset, candidate), dim=0)


class EQGRU(nn.Module):
    def __init__(self):
        super().__init__()
        self.encoder1 = nn.Conv1d(1, 8, 3)
        self.encoder2 = nn.Conv1d(8, 16, 3, stride=2)
        self.encoder3 = nn.Conv1d(16, 24, 3, stride=2)
        self.encoder4 = nn.Conv1d(24, 4, 1)
        self.gru1 = nn.GRU(BANDS + CONDITIONING, HIDDEN, batch_first=True)
        self.gru2 = nn.GRU(HIDDEN, HIDDEN, batch_first=True)
        self.gru3 = nn.GRU(HIDDEN, HIDDEN, batch_first=True)
        self.bottleneck_conv = nn.Conv1d(2 * BOTTLENECK, BOTTLENECK, 1)
        self.decoder1 = nn.Conv1d(8, 64, 3)
        self.decoder2 = nn.Conv1d(64, 32, 3)
        self.decoder3 = nn.Conv1d(32, 24, 3)
        self.decoder4 = nn.Conv1d(24, 16, 3)
        self.final_conv = nn.Conv1d(16, 1, 1)

    def convolutions(self):
        return [self.encoder1, self.encoder2, self.encoder3, self.encoder4, self.bottleneck_conv,
                self.decoder1, self.decoder2, self.decoder3, self.decoder4, self.final_conv]

    def grus(self):
        return [self.gru1, self.gru2, self.gru3]

    def encode(self, features):
        """(N, 128) features to (N, 128) codes, index 4p + c = channel c at position p."""
        x = features[:, None, :]
        for conv in (self.encoder1, self.encoder2, self.encoder3, self.encoder4):
            x = leaky(same_conv(conv, x))
        return x.transpose(1, 2).reshape(x.shape[0], -1)

    def decode(self, bottleneck):
        """(N, 128) bottleneck to (N, 128) logits; channel c of position r is element 8r + c."""
        x = bottleneck.reshape(-1, 16, 8).transpose(1, 2)
        x = leaky(same_conv(self.decoder1, x))
        for conv in (self.decoder2, self.decoder3, self.decoder4):
            x = leaky(same_conv(conv, x.repeat_interleave(2, dim=2)))
        return same_conv(self.final_conv, x)[:, 0, :]

    def forward(self, features, conditioning=None, state=None):
        """features (B, T, 128); conditioning (4,) or (B, T, 4), the fixed vector by default;
        state: the three GRU states from an earlier call, or None for zero.
        Returns band outputs, bottleneck and the new state."""
        batch, frames, _ = features.shape
        if conditioning is None:
            conditioning = features.new_tensor(CONDITIONING_VECTOR)
        conditioning = conditioning.expand(batch, frames, CONDITIONING)
        encoded = self.encode(features.reshape(batch * frames, BANDS)).reshape(batch, frames, BANDS)

        h1_0, h2_0, h3_0 = state if state is not None else (None, None, None)
        h1, s1 = self.gru1(torch.cat((encoded, conditioning), dim=2), h1_0)
        h2, s2 = self.gru2(h1, h2_0)
        h3, s3 = self.gru3(h1 + h2, h3_0)
        bottleneck = torch.sigmoid(self.bottleneck_conv((h2 + h3).reshape(batch * frames, -1, 1))[:, :, 0])
        logits = self.decode(bottleneck)
        return (torch.sigmoid(logits).reshape(batch, frames, BANDS),
                bottleneck.reshape(batch, frames, BOTTLENECK), (s1, s2, s3))

    def export_tensors(self):
        """(name, tensor) pairs, one per weight text, in loading order: weights then
        bias of every convolution, then per GRU input weights, recurrent weights,
        input bias, recurrent bias with the gates as update, reset, candidate."""
        names = {module: name for name, module in self.named_modules()}
        tensors = [(f"{names[conv]}.{kind}", getattr(conv, kind))
                   for conv in self.convolutions() for kind in ("weight", "bias")]
        for gru in self.grus():
            for kind in ("weight_ih_l0", "weight_hh_l0", "bias_ih_l0", "bias_hh_l0"):
                tensors.append((f"{names[gru]}.{kind}", reordered_gates(getattr(gru, kind))))
        return tensors


class EQParEstimator(nn.Module):
    def __init__(self):
        super().__init__()
        self.dense1 = nn.Linear(BOTTLENECK, 256)
        self.dense2 = nn.Linear(256, 256)
        self.dense3 = nn.Linear(256, 9)

    def forward(self, bottleneck):
        hidden = leaky(self.dense1(bottleneck))
        hidden = torch.sigmoid(self.dense2(hidden))
        return torch.sigmoid(self.dense3(hidden))

    def export_tensors(self):
        return [(f"{name}.{kind}", getattr(layer, kind))
                for name, layer in (("dense1", self.dense1), ("dense2", self.dense2), ("dense3", self.dense3))
                for kind in ("weight", "bias")]


class EQModel(nn.Module):
    """Both spectral-correction networks; exported as the network's 32 texts then the estimator's 6."""

    def __init__(self):
        super().__init__()
        self.network = EQGRU()
        self.estimator = EQParEstimator()

    def forward(self, features, conditioning=None, state=None):
        band_outputs, bottleneck, state = self.network(features, conditioning, state)
        return band_outputs, bottleneck, self.estimator(bottleneck), state

    def export_tensors(self):
        return self.network.export_tensors() + self.estimator.export_tensors()

    def load_values(self, values):
        """Loads a flat float array in export order (see load_exported)."""
        load_exported(self, values)


def load_exported(model, values):
    """Inverse of EQModel.export_tensors for a flat float array in export order (GRU gates back to PyTorch's order)."""
    offset = 0
    with torch.no_grad():
        for part in (model.network, model.estimator):
            for name, exported in part.export_tensors():
                count = exported.numel()
                chunk = torch.from_numpy(values[offset:offset + count].copy()).view_as(exported)
                offset += count
                module_name, kind = name.rsplit(".", 1)
                if kind.endswith("_l0"):
                    update, reset, candidate = chunk.chunk(3, dim=0)
                    chunk = torch.cat((reset, update, candidate), dim=0)
                getattr(part.get_submodule(module_name), kind).copy_(chunk)
    if offset != values.size:
        raise ValueError(f"{values.size} values, the model has {offset}")


# Default initialisation leaves every band output within 0.003 of 0.53 and the
# recurrent state near zero; scaled up, the test model's outputs spread over much
# of (0, 1) and its state matters, so a misplaced weight or gate shows.
TEST_MODEL_SCALE = 3.0


def test_model(seed):
    """The deterministic stand-in for a trained model: default initialisation from a
    fixed seed, with every weight and bias scaled by TEST_MODEL_SCALE."""
    generator_state = torch.random.get_rng_state()
    torch.manual_seed(seed)
    try:
        model = EQModel()
    finally:
        torch.random.set_rng_state(generator_state)
    with torch.no_grad():
        for parameter in model.parameters():
            parameter.mul_(TEST_MODEL_SCALE)
    return model
