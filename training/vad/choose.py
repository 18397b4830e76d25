"""The fixed rule that picks the voice-activity model to ship and its bias offset, on validation items only.

    python3 -m training.vad.choose assets/models/vad_weights.f32 CANDIDATE.f32 [...] --valid VALID.npz

Every model runs on the same stored validation items (training.vad.generate).
The shipped model is taken as it is (its offset is in its output bias). For
each candidate, every bias offset from 0 down to -2 in steps of 0.25 is
tried; the offsets at which no more pauses over 1 s open the smoothed gate
than with the shipped model are allowed, and the candidate's figure is its
best frame accuracy with the two-frame collar among them. The candidate
with the highest figure replaces the shipped model, exported with that
offset, only if the figure is higher than the shipped model's collared
accuracy. The test split is never used for this choice.
"""

import argparse

import torch

from training import export
from training.vad import model as vad_model
from training.vad.generate import load
from training.vad.offsets import HEADER, offset_figures, row, validation_logits

OFFSETS = tuple(-k / 4 for k in range(9))


def model_file(path):
    model = vad_model.TCN()
    export.read_blob(model, path)
    return model


def best_offset(logits, labels, most_opened):
    """(offset, figures) with the highest collared accuracy among the offsets that open the gate in
    at most most_opened long pauses, or (None, None); every offset's figures are printed."""
    best = (None, None)
    for offset in OFFSETS:
        figures = offset_figures(logits, labels, offset)
        allowed = figures["opened"] <= most_opened
        print(row("", offset, figures) + ("" if allowed else " (more pauses open the gate)"))
        if allowed and (best[1] is None or figures["collared"] > best[1]["collared"]):
            best = (offset, figures)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("shipped", help="the shipped model file (.f32 with .layout)")
    parser.add_argument("candidates", nargs="+", help="candidate model files, without a bias offset")
    parser.add_argument("--valid", required=True, help="stored validation items (.npz)")
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    x, y = load(args.valid)
    labels = y.numpy()

    print(f"{len(labels)} validation items of {labels.shape[1]} frames\n")
    print(HEADER)
    shipped = offset_figures(validation_logits(model_file(args.shipped), x), labels, 0.0)
    print(row(f"{args.shipped} (shipped)", 0.0, shipped))
    chosen = (args.shipped, None, shipped["collared"])
    for name in args.candidates:
        print(f"| {name} | | | | | | |")
        offset, figures = best_offset(validation_logits(model_file(name), x), labels, shipped["opened"])
        if offset is not None and figures["collared"] > chosen[2]:
            chosen = (name, offset, figures["collared"])
    if chosen[1] is None:
        print(f"\nchosen: {args.shipped} (no candidate scores higher)")
    else:
        print(f"\nchosen: {chosen[0]} with bias offset {chosen[1]:+.2f} (collared accuracy {chosen[2]:.4f}, "
              f"shipped {shipped['collared']:.4f})")


if __name__ == "__main__":
    main()
