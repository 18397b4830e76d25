#!/usr/bin/python3
"""Writes the fixture of the trained voice-activity model's gate test.

A test-split gate file (evaluate_vad.gate_file): noise only, an utterance,
noise only, an utterance, noise only, at 10 dB SNR, mono 48 kHz. Writes its
analyser features and frame labels as little-endian float32:

  tests/fixtures/vad_gate_features.f32  FRAMES x 48
  tests/fixtures/vad_gate_labels.f32    FRAMES labels (1 speech, 0 not)

The C++ test runs the embedded network on the features and checks the
smoothed gate against the labels.
"""

import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import evaluate_vad  # noqa: E402

FIXTURES = here.parent / "tests" / "fixtures"
SEED = 1201
LAYOUT = (1.5, 1, 1.5, 1, 1.5)


def main():
    _, x, labels = evaluate_vad.gate_file(SEED, 10.0, layout=LAYOUT)
    x.astype("<f4").tofile(FIXTURES / "vad_gate_features.f32")
    labels.astype("<f4").tofile(FIXTURES / "vad_gate_labels.f32")
    print(f"{len(labels)} frames, speech share {labels.mean():.2f}, "
          f"non-speech stretches over 1 s: {evaluate_vad.pauses(labels, evaluate_vad.SECOND)}")


if __name__ == "__main__":
    main()
