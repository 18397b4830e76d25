"""Where the voice-activity network's frame errors lie, and how exact the labels themselves are.

On `valid` mixtures at one SNR (no silence, no noise-only items):

* the labelled speech frames by kind — the first five frames of a run
  (onsets), hangover frames (held after the voice falls under the threshold),
  and voiced frames by their own SNR (clean speech power over noise power in
  that frame) — with the share of each that the model misses;
* how far the labels are from other reasonable labelling rules: the
  agreement of the shipped rule (THRESHOLD_DB, HANGOVER_FRAMES) with rules a
  few dB or frames away, and with itself shifted by one to three frames.

A frame accuracy far above the rules' agreement with each other measures the
rule, not the speech; the shift figures say what a timing error of a few
frames at each run's edges costs.

    python3 -m training.vad.bounds [--model f.f32] [--snr 10] [--items 60]
"""

import argparse

import numpy as np
import torch

from training import export, paths
from training.vad import dataset as vad_dataset
from training.vad import evaluate as evaluate_vad
from training.vad import model as vad_model

ONSET_FRAMES = 5


def frame_kinds(speech_power, noise_power, floor_margin_db, labels):
    """A kind name for every labelled speech frame (None elsewhere)."""
    voiced = vad_dataset.voiced_frames(speech_power, floor_margin_db)
    local_snr = 10.0 * np.log10((speech_power + 1e-20) / (noise_power + 1e-20))
    kinds, run = [], 0
    for j, speech in enumerate(labels > 0.5):
        run = run + 1 if speech else 0
        if not speech:
            kinds.append(None)
        elif not voiced[j]:
            kinds.append("hangover")
        elif run <= ONSET_FRAMES:
            kinds.append(f"onset (first {ONSET_FRAMES} frames)")
        else:
            kinds.append("voiced, own SNR < 0 dB" if local_snr[j] < 0 else
                         "voiced, own SNR 0..10 dB" if local_snr[j] < 10 else "voiced, own SNR >= 10 dB")
    return kinds


def labels_by_rule(items, threshold_db, hangover):
    return [vad_dataset.speech_labels(power, margin, threshold_db, hangover) for _, power, _, margin in items]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--model", default=str(paths.MODELS / "vad_weights.f32"))
    parser.add_argument("--snr", type=float, default=10.0)
    parser.add_argument("--items", type=int, default=60)
    parser.add_argument("--seed", type=int, default=2000)
    args = parser.parse_args()
    torch.set_num_threads(1)
    model = vad_model.TCN()
    export.read_blob(model, args.model)
    model.eval()

    ds = vad_dataset.VoiceActivityDataset(split="valid", frames=evaluate_vad.FRAMES, seed=args.seed,
                                          silence_probability=0.0, snr_db=(args.snr, args.snr),
                                          speech_absent_probability=0.0)
    items, counts = [], {}
    errors = frames = 0
    for i in range(args.items):
        x, power, margin, mix = ds.raw_item(i)
        labels = vad_dataset.speech_labels(power, margin)
        noise_power = vad_dataset.frame_power(mix["noise"], mix["rate"])[:len(labels)]
        items.append((x, power, noise_power, margin))
        decided = evaluate_vad.rate(model, x) > 0.5
        errors += np.sum(decided != (labels > 0.5))
        frames += len(labels)
        for kind, hit in zip(frame_kinds(power, noise_power, margin, labels), decided):
            if kind:
                count = counts.setdefault(kind, [0, 0])
                count[0] += 1
                count[1] += not hit

    speech_frames = sum(n for n, _ in counts.values())
    print(f"{args.items} valid mixtures at {args.snr:g} dB SNR, model {args.model}: "
          f"frame accuracy {1 - errors / frames:.3f}\n")
    print(evaluate_vad.table(("speech frames", "share of speech", "missed", "share of all frame errors"),
                             [(kind, f"{n / speech_frames:.3f}", f"{missed / n:.3f}", f"{missed / errors:.3f}")
                              for kind, (n, missed) in sorted(counts.items())]))
    shipped = labels_by_rule(items, vad_dataset.THRESHOLD_DB, vad_dataset.HANGOVER_FRAMES)
    rows = []
    for threshold_db, hangover in ((17, 12), (23, 12), (20, 9), (20, 15), (17, 9), (23, 15)):
        other = labels_by_rule(items, threshold_db, hangover)
        rows.append((f"{threshold_db} dB, hangover {hangover}",
                     f"{np.mean(np.concatenate([a == b for a, b in zip(shipped, other)])):.3f}"))
    for shift in (1, 2, 3):
        rows.append((f"itself, {shift} frame{'s' if shift > 1 else ''} later",
                     f"{np.mean(np.concatenate([y[shift:] == y[:-shift] for y in shipped])):.3f}"))
    print()
    print(evaluate_vad.table((f"labels by ({vad_dataset.THRESHOLD_DB:g} dB, hangover "
                              f"{vad_dataset.HANGOVER_FRAMES}) against", "agreement"), rows))


if __name__ == "__main__":
    main()
