#!/usr/bin/python3
"""Writes the reference that the C++ voice-activity analyser is checked against.

A short mono 48 kHz signal (voiced harmonic bursts, hiss and quiet stretches) is
analysed by the Python reference of the analyser (vad_features.py) and rated by
the PyTorch network (vad_model.py) loaded from the committed test model, run in
double precision from zero history. Writes, as little-endian float32:

  tests/fixtures/vad_reference_input.f32          FRAMES * 512 + 1 samples
  tests/fixtures/vad_reference_features.f32       FRAMES x 48 features
  tests/fixtures/vad_reference_probabilities.f32  FRAMES probabilities

Frame j (from 0) is analysed when sample (j + 1) * 512 is pushed.
"""

import pathlib
import sys

import numpy as np
import torch

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import export_weights  # noqa: E402
import vad_features  # noqa: E402
import vad_model  # noqa: E402

ROOT = here.parent
MODEL = ROOT / "assets" / "models" / "vad_test_model.f32"
FIXTURES = ROOT / "tests" / "fixtures"
RATE = 48000
FRAMES = 64
SEED = 11


def signal(rng):
    n = FRAMES * 512 + 1
    t = np.arange(n) / RATE
    pitch = 140.0 + 25.0 * np.sin(2 * np.pi * 3.0 * t)
    phase = 2 * np.pi * np.cumsum(pitch) / RATE
    voiced = sum(np.sin(h * phase) / h for h in range(1, 25))
    envelope = np.clip(np.sin(2 * np.pi * 2.2 * t), 0.0, None) ** 2
    hiss = rng.standard_normal(n)
    x = 0.2 * envelope * voiced + 0.01 * hiss
    x[int(0.45 * n):int(0.55 * n)] *= 1e-4  # a quiet stretch, far from digital silence
    return x.astype(np.float32)


def main():
    torch.set_num_threads(1)
    x = signal(np.random.default_rng(SEED))
    feats, mean_mags = vad_features.features_of(x[None], RATE)
    feats, mean_mags = feats[:FRAMES], mean_mags[:FRAMES]
    closed, _ = vad_features.frame_silence_gate(mean_mags)
    assert not closed.any()

    model = vad_model.TCN()
    export_weights.read_blob(model, MODEL)
    model = model.double().eval()
    with torch.no_grad():
        probabilities = model(torch.from_numpy(feats).double()[None])[0].numpy()

    x.astype("<f4").tofile(FIXTURES / "vad_reference_input.f32")
    feats.astype("<f4").tofile(FIXTURES / "vad_reference_features.f32")
    probabilities.astype("<f4").tofile(FIXTURES / "vad_reference_probabilities.f32")
    print(f"{FRAMES} frames, features {feats.min():.3f} .. {feats.max():.3f}, "
          f"probabilities {probabilities.min():.4f} .. {probabilities.max():.4f}")


if __name__ == "__main__":
    main()
