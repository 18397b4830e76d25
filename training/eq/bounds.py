"""Bounds on what the spectral-correction equaliser can reach on this corpus.

1. Speaker spread: how far clean held-out recordings (`test` split, 20 s each)
   lie from the mean clean balance, next to how far the random colourings move
   a recording, both as the balance error of eval_eq.py (mean absolute
   difference less its mean, 100 Hz..8 kHz), in sixth, third and whole
   octaves. An estimator that only sees the coloured recording cannot tell a
   colouring from the speaker's own timbre.
2. Best three-band fit: on validation sequences (eq_dataset.py, both
   targets), the nine band parameters fitted directly to each sequence's true
   deviation with the training loss, i.e. the error left by a perfect
   estimator with the equaliser's bands and ranges.

  python3 -m training.eq.bounds [--items 40]
"""

import argparse

import numpy as np
import torch

from training import paths
from training.corpus import Corpus
from training.eq import dataset as eq_dataset
from training.eq import evaluate as eval_eq
from training.eq import filters as eq_filters


def balance(d):
    return float(np.mean(np.abs(d - d.mean(-1, keepdims=True))))


def speaker_spread(items):
    corpus = Corpus(paths.corpus_dir(), "test")
    for fraction in (6, 3, 1):
        eval_eq.OCTAVE_FRACTION = fraction
        eval_eq.BAND_LOW, eval_eq.BAND_HIGH = eval_eq.sixth_octave_bands()
        clean_db, change_db = [], []
        for i in range(items):
            rng = np.random.default_rng([7, i])
            clean = eq_dataset.speaker_speech(corpus, rng, 20.0).astype(np.float64)
            coloured = eval_eq.colour(clean, eq_dataset.random_colouring(rng))
            n = len(clean) // eval_eq.FFT_SIZE
            power = np.sum(clean[:n * eval_eq.FFT_SIZE].reshape(n, -1) ** 2, 1)
            mask = power > np.percentile(power, 90) * 10 ** (-eq_dataset.SPEECH_RANGE_DB / 10)
            clean_db.append(eval_eq.long_term_db(clean, mask))
            change_db.append(eval_eq.long_term_db(coloured, mask) - clean_db[-1])
        clean_db = np.array(clean_db)
        clean_db -= clean_db.mean(-1, keepdims=True)
        print(f"1/{fraction} octave: colourings {balance(np.array(change_db)):.2f} dB, "
              f"clean speakers from their mean {balance(clean_db - clean_db.mean(0)):.2f} dB")


def best_fit(items):
    grid = torch.from_numpy(eq_dataset.GRID_HZ)
    reference = eq_dataset.reference_levels()
    for target in ("clean", "balanced"):
        ds = eq_dataset.EQDataset(split="valid", frames=96, seed=1000, target=target, reference=reference,
                                  resample_probability=0.0 if target == "balanced" else 1 / 3)
        deviation = torch.from_numpy(np.stack([ds[i][2] for i in range(items)])).double()
        logits = torch.zeros(items, 9, dtype=torch.float64, requires_grad=True)
        optimiser = torch.optim.Adam([logits], lr=0.05)

        def loss():
            corrected = eq_filters.cascade_db(torch.sigmoid(logits), grid) + deviation
            return (corrected - corrected.mean(-1, keepdim=True)).abs().mean()

        for _ in range(1500):
            optimiser.zero_grad()
            value = loss()
            value.backward()
            optimiser.step()
        print(f"{target}: uncorrected {balance(deviation.numpy()):.2f} dB, best three-band fit {float(loss()):.2f} dB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--items", type=int, default=40)
    args = parser.parse_args()
    torch.set_num_threads(1)
    speaker_spread(args.items)
    best_fit(min(args.items, 16))


if __name__ == "__main__":
    main()
