"""Generates stored voice-activity items for training and validation.

    python3 -m training.vad.generate --split train --items 6000 --seed 11 --workers 8 --out cache/vad/train.npz
    python3 -m training.vad.generate --split valid --items 300 --seed 12 --out cache/vad/valid.npz

Stores items of training.vad.dataset.VoiceActivityDataset: features exactly
as the plug-in computes them, and the clean speech's power per frame with the
recording's floor margin, from which `load` makes the labels by the present
rule (speech_labels), so a new rule needs no new mixtures.
"""

import argparse
import os
import time
from multiprocessing import Pool

import numpy as np
import torch

from training.vad import dataset as vad_dataset

ITEM_FRAMES = 600


def _make_item(args):
    split, seed, index, frames, babble_share = args
    key = (split, seed, frames, babble_share)
    ds = _make_item.cache.get(key)
    if ds is None:
        ds = _make_item.cache[key] = vad_dataset.VoiceActivityDataset(
            split=split, frames=frames, seed=seed, babble_share=babble_share)
    x, power, margin, _ = ds.raw_item(index)
    return x, power, margin


_make_item.cache = {}


def labels_of(power, margin):
    return np.stack([vad_dataset.speech_labels(p, m) for p, m in zip(power, margin)])


def load(path):
    """Features and labels of a generated file; labels follow the present labelling rule."""
    data = np.load(path)
    labels = labels_of(data["speech_power"], data["floor_margin"])
    return torch.from_numpy(data["features"]), torch.from_numpy(labels)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--split", default="train")
    parser.add_argument("--items", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--babble-share", type=float, default=0.0,
                        help="share of the other noise takes made babble as well")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    jobs = [(args.split, args.seed, i, ITEM_FRAMES, args.babble_share) for i in range(args.items)]
    start = time.perf_counter()
    with Pool(args.workers) as pool:
        items = pool.map(_make_item, jobs, chunksize=8)
    x = np.stack([item[0] for item in items]).astype(np.float32)
    power = np.stack([item[1] for item in items]).astype(np.float32)
    margin = np.array([item[2] for item in items], np.float32)
    np.savez(args.out, features=x, speech_power=power, floor_margin=margin)
    y = labels_of(power, margin)
    print(f"{args.items} items, speech share {y.mean():.3f}, {time.perf_counter() - start:.0f} s -> {args.out}")


if __name__ == "__main__":
    main()
