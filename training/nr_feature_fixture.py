#!/usr/bin/python3
"""Writes the fixture that the C++ noise-reduction stage's band features are checked against.

A short stereo signal at 48 kHz and the features features.py computes from it:

  tests/fixtures/nr_feature_input.f32     channels x samples (left, then right)
  tests/fixtures/nr_feature_features.f32  frames x 256 band features

as little-endian float32. The signal holds what the features must get right:
a sweep and noise at different levels in the two channels (channel mean,
band widths 1, 2 and 4), digital silence long enough for a whole frame of
zeros (features 0), and a very quiet stretch where all but the sweep falls under the
feature floor.
"""

import pathlib
import sys

import numpy as np

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import features  # noqa: E402

FIXTURES = here.parent / "tests" / "fixtures"
RATE = 48000
HOP = features.fft_size_for_rate(RATE) // 2
HOPS = 12
SEED = 11


def signal(rng):
    n = HOPS * HOP
    t = np.arange(n) / RATE
    sweep = 0.3 * np.sin(2 * np.pi * (100 * t + 0.5 * (8000 - 100) / t[-1] * t * t))
    left = sweep + 0.01 * rng.standard_normal(n)
    right = 0.5 * np.roll(sweep, 7) + 0.05 * np.cumsum(rng.standard_normal(n)) / np.sqrt(np.arange(1, n + 1))
    x = np.stack([left, right])
    x[:, 4 * HOP:7 * HOP] = 0.0            # one whole frame of zeros
    x[:, 9 * HOP:] *= 3e-5                 # all but the sweep under the floor
    return x.astype(np.float32)


def main():
    x = signal(np.random.default_rng(SEED))
    f = features.features(x, RATE)
    assert f.shape == (HOPS, features.NUM_BANDS)
    x.astype("<f4").tofile(FIXTURES / "nr_feature_input.f32")
    f.astype("<f4").tofile(FIXTURES / "nr_feature_features.f32")
    print(f"{x.shape[1]} samples x 2 channels, {len(f)} frames; "
          f"{np.mean(f == 0):.0%} of the features at the floor")


if __name__ == "__main__":
    main()
