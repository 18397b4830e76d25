"""How an output-bias offset at export trades validation accuracy against pauses that open the gate.

    python3 -m training.vad.offsets --state cache/vad_checkpoints/best.pt --valid cache/vad/valid.npz

For each offset (added to the output bias, a decision threshold of
sigmoid(-offset)): frame accuracy, the same with the two-frame collar,
speech missed, non-speech passed and the pauses over 1 s that open the
smoothed gate (training.vad.evaluate).
"""

import argparse

import numpy as np
import torch

from training import export
from training.vad import evaluate
from training.vad.generate import load

HEADER = ("| model | bias offset | accuracy | with the collar | speech missed | non-speech passed "
          "| pauses > 1 s opening the gate |\n|---|---:|---:|---:|---:|---:|---:|")


def validation_logits(model, x):
    """Pre-sigmoid outputs of a model on stored items x: [items, frames]."""
    model.eval()
    with torch.no_grad():
        return torch.cat([model.logits(x[i:i + 64]) for i in range(0, len(x), 64)]).numpy()


def offset_figures(logits, labels, offset):
    """{accuracy, collared, missed, passed, opened, stretches} of the decisions at a bias offset."""
    probabilities = 1.0 / (1.0 + np.exp(-(logits + offset)))
    accuracy, collared, missed, passed = evaluate.frame_figures(probabilities > 0.5, labels)
    stretches, opened = np.sum([evaluate.false_gating(p, item) for p, item in zip(probabilities, labels)], axis=0)
    return {"accuracy": accuracy, "collared": collared, "missed": float(missed), "passed": float(passed),
            "opened": int(opened), "stretches": int(stretches)}


def row(name, offset, figures):
    f = figures
    return (f"| {name} | {offset:+.2f} | {f['accuracy']:.4f} | {f['collared']:.4f} | {f['missed']:.4f} "
            f"| {f['passed']:.4f} | {f['opened']} of {f['stretches']} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--state", required=True)
    parser.add_argument("--valid", required=True)
    parser.add_argument("--offsets", type=float, nargs="+", default=[0.0, -0.5, -1.0, -1.5, -2.0])
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    x, y = load(args.valid)
    logits = validation_logits(export.load_model("vad", args.state), x)
    print(HEADER)
    for offset in args.offsets:
        print(row(args.state, offset, offset_figures(logits, y.numpy(), offset)))


if __name__ == "__main__":
    main()
