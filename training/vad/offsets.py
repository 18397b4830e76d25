"""How an output-bias offset at export trades validation accuracy against pauses that open the gate.

    python3 -m training.vad.offsets --state cache/vad_checkpoints/best.pt --valid cache/vad/valid.npz

For each offset (added to the output bias, a decision threshold of
sigmoid(-offset)): frame accuracy, speech missed, non-speech passed and the
pauses over 1 s that open the smoothed gate (training.vad.evaluate).
"""

import argparse

import numpy as np
import torch

from training import export
from training.vad import evaluate
from training.vad.generate import load


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--state", required=True)
    parser.add_argument("--valid", required=True)
    parser.add_argument("--offsets", type=float, nargs="+", default=[0.0, -0.5, -1.0, -1.5, -2.0])
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    model = export.load_model("vad", args.state).eval()
    x, y = load(args.valid)
    with torch.no_grad():
        logits = torch.cat([model.logits(x[i:i + 64]) for i in range(0, len(x), 64)]).numpy()
    labels = y.numpy()
    speech = labels > 0.5
    print("| bias offset | accuracy | speech missed | non-speech passed | pauses > 1 s opening the gate |")
    print("|---:|---:|---:|---:|---:|")
    for offset in args.offsets:
        probabilities = 1.0 / (1.0 + np.exp(-(logits + offset)))
        decided = probabilities > 0.5
        stretches = opened = 0
        for p, item in zip(probabilities, labels):
            s, o = evaluate.false_gating(p, item)
            stretches += s
            opened += o
        print(f"| {offset:+.2f} | {np.mean(decided == speech):.4f} | {np.mean(~decided[speech]):.4f} "
              f"| {np.mean(decided[~speech]):.4f} | {opened} of {stretches} |")


if __name__ == "__main__":
    main()
