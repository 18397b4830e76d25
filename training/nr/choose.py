"""The fixed rule that picks the noise-reduction model to ship, on validation mixtures only.

    python3 -m training.nr.choose assets/models/nr_weights.f32 CANDIDATE.f32 [...] [--items 24]

Every model is scored by training.nr.evaluate on the same validation
mixtures (speakers and noise files taking turns) at 0, 5, 10 and 20 dB
input and amounts 12 and 50 dB:

    score = mean SI-SDR improvement (dB) + 100 x mean STOI change,

both means over the eight cells, so 0.01 of STOI weighs as much as 1 dB of
SI-SDR. The first model is the one shipped; the candidate with the highest
score replaces it only if that score is higher than the shipped model's.
The test split is never used for this choice.
"""

import argparse

import numpy as np
import torch

from training import metrics
from training.nr import evaluate

SNRS = (0.0, 5.0, 10.0, 20.0)
AMOUNTS = (12.0, 50.0)
STOI_WEIGHT = 100.0


def scores(results, names):
    """{name: (score, mean SI-SDRi, mean STOI change)} from evaluate.evaluate's results."""
    out = {}
    for name in names:
        gains = [results[(name, amount, "SI-SDRi")][snr] for amount in AMOUNTS for snr in SNRS]
        changes = [results[(name, amount, "STOI")][snr] - results[("input", None, "STOI")][snr]
                   for amount in AMOUNTS for snr in SNRS]
        out[name] = (float(np.mean(gains)) + STOI_WEIGHT * float(np.mean(changes)),
                     float(np.mean(gains)), float(np.mean(changes)))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("shipped", help="the shipped model file (.f32 with .layout)")
    parser.add_argument("candidates", nargs="+", help="candidate model files")
    parser.add_argument("--items", type=int, default=24, help="validation mixtures per input SNR")
    args = parser.parse_args()
    torch.set_num_threads(1)
    names = [args.shipped] + args.candidates
    estimators = {name: evaluate.network_estimator(name) for name in names}
    results = evaluate.evaluate(estimators, SNRS, args.items, AMOUNTS, metrics.stoi)
    table = scores(results, names)
    print(f"{args.items} validation mixtures per input SNR; score = SI-SDRi + {STOI_WEIGHT:g} x STOI change")
    print("| model | score | mean SI-SDRi (dB) | mean STOI change |")
    print("|---|---:|---:|---:|")
    for name in names:
        score, gain, change = table[name]
        print(f"| {name} | {score:.3f} | {gain:+.3f} | {change:+.4f} |")
    best = max(args.candidates, key=lambda name: table[name][0])
    if table[best][0] > table[args.shipped][0]:
        print(f"chosen: {best}")
    else:
        print(f"chosen: {args.shipped} (no candidate scores higher)")


if __name__ == "__main__":
    main()
