#!/usr/bin/python3
"""Writes the reference frames that the C++ spectral-correction networks are checked against.

Runs the PyTorch networks (eq_model.py), loaded from the committed test model
file, in double precision over a run of frames of log-mel features with the
analyser's fixed conditioning vector, and writes, as little-endian float32,
frame after frame:

  tests/fixtures/eq_reference_features.f32         frames x 128 features
  tests/fixtures/eq_reference_band_outputs.f32     frames x 128 band outputs
  tests/fixtures/eq_reference_bottleneck.f32       frames x 128 bottleneck values
  tests/fixtures/eq_reference_band_parameters.f32  frames x 9 band parameters

The recurrent layers start from zero state, like a freshly built C++ network.
"""

import pathlib
import sys

import numpy as np
import torch

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import eq_model  # noqa: E402

ROOT = here.parent
MODEL = ROOT / "assets" / "models" / "eq_test_model.f32"
FIXTURES = ROOT / "tests" / "fixtures"
FRAMES = 24
SEED = 11


def mel_features(frames, rng):
    """Features shaped like the analyser's, (ln x + 13) / 13: a tilted spectrum that drifts, plus noise, a few bands at 0."""
    tilt = np.linspace(0.75, 0.3, eq_model.BANDS)
    drift = 0.1 * np.sin(0.4 * np.arange(frames))[:, None]
    features = tilt + drift + 0.08 * rng.standard_normal((frames, eq_model.BANDS))
    features[rng.random((frames, eq_model.BANDS)) < 0.03] = 0.0
    return np.clip(features, 0.0, 1.2).astype(np.float32)


def main():
    torch.set_num_threads(1)
    model = eq_model.EQModel()
    eq_model.load_exported(model, np.fromfile(MODEL, dtype="<f4"))
    model = model.double().eval()

    features = mel_features(FRAMES, np.random.default_rng(SEED))
    with torch.no_grad():
        band_outputs, bottleneck, parameters, _ = model(torch.from_numpy(features).double()[None])

    outputs = {
        "features": features,
        "band_outputs": band_outputs[0].numpy(),
        "bottleneck": bottleneck[0].numpy(),
        "band_parameters": parameters[0].numpy(),
    }
    for name, values in outputs.items():
        values.astype("<f4").tofile(FIXTURES / f"eq_reference_{name}.f32")
    print(f"{FRAMES} frames, band outputs {outputs['band_outputs'].min():.4f} .. {outputs['band_outputs'].max():.4f}, "
          f"parameters {outputs['band_parameters'].min():.4f} .. {outputs['band_parameters'].max():.4f}")


if __name__ == "__main__":
    main()
