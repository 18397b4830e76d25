#!/usr/bin/python3
"""Writes the reference frames that the C++ noise-reduction network is checked against.

Runs the PyTorch network (nr_model.py), loaded from the committed test model
file, in double precision over a few frames of band features, and writes

  tests/fixtures/nr_reference_inputs.f32   frames x 256 band features
  tests/fixtures/nr_reference_outputs.f32  frames x 256 network outputs

as little-endian float32, frame after frame. The network starts from zero
history, like a freshly reset C++ network.
"""

import pathlib
import sys

import numpy as np
import torch

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import export_weights  # noqa: E402
import nr_model  # noqa: E402

ROOT = here.parent
MODEL = ROOT / "assets" / "models" / "nr_test_model.f32"
FIXTURES = ROOT / "tests" / "fixtures"
FRAMES = 20
SEED = 7


def band_features(frames, rng):
    """Features shaped like the stage's: (ln b + 14) / 14, a slowly moving spectrum plus noise, some bands at 0."""
    slope = np.linspace(1.0, 0.35, nr_model.BANDS)
    features = slope + 0.15 * rng.standard_normal((frames, nr_model.BANDS)) + 0.1 * np.sin(np.arange(frames))[:, None]
    features[rng.random((frames, nr_model.BANDS)) < 0.05] = 0.0
    return np.clip(features, 0.0, 1.3).astype(np.float32)


def main():
    torch.set_num_threads(1)
    model = nr_model.TCN()
    export_weights.read_blob(model, MODEL)
    model = model.double().eval()

    inputs = band_features(FRAMES, np.random.default_rng(SEED))
    with torch.no_grad():
        outputs = model(torch.from_numpy(inputs).double()[None])[0].numpy()

    inputs.astype("<f4").tofile(FIXTURES / "nr_reference_inputs.f32")
    outputs.astype("<f4").tofile(FIXTURES / "nr_reference_outputs.f32")
    print(f"{FRAMES} frames, outputs {outputs.min():.4f} .. {outputs.max():.4f}")


if __name__ == "__main__":
    main()
