#!/usr/bin/python3
"""Trains the voice-activity network and exports it for the plug-in.

  train_vad.py generate --split train --items 2000 --out cache/vad_train.npz --workers 3
  train_vad.py generate --split valid --items 200 --out cache/vad_valid.npz
  train_vad.py train --train cache/vad_train.npz --valid cache/vad_valid.npz \
      --minutes 45 --state cache/vad_state.pt
  train_vad.py export --state cache/vad_state.pt --out ../assets/models/vad_weights.f32
  train_vad.py test-model --out ../assets/models/vad_test_model.f32
  train_vad.py evaluate --state cache/vad_state.pt --split test

Items come from vad_dataset.VoiceActivityDataset (features exactly as the
plug-in computes them, labels from the clean speech). Training uses random
crops of whole items, binary cross-entropy on every frame, Adam with a cosine
learning-rate decay, and keeps the state with the best validation accuracy.
The model files are written with the shared exporter (export_weights.py).
"""

import argparse
import math
import pathlib
import sys
import time
from multiprocessing import Pool

import numpy as np
import torch
from torch.nn import functional as F

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import export_weights  # noqa: E402
import vad_dataset  # noqa: E402
import vad_model  # noqa: E402

TEST_MODEL_SEED = 5
ITEM_FRAMES = 600


def _make_item(args):
    split, seed, index, frames = args
    ds = _make_item.cache.get((split, seed, frames))
    if ds is None:
        ds = _make_item.cache[(split, seed, frames)] = vad_dataset.VoiceActivityDataset(
            split=split, frames=frames, seed=seed)
    return ds[index]


_make_item.cache = {}


def generate(args):
    jobs = [(args.split, args.seed, i, ITEM_FRAMES) for i in range(args.items)]
    start = time.perf_counter()
    with Pool(args.workers) as pool:
        items = pool.map(_make_item, jobs, chunksize=8)
    x = np.stack([item[0] for item in items]).astype(np.float32)
    y = np.stack([item[1] for item in items]).astype(np.float32)
    np.savez(args.out, features=x, labels=y)
    print(f"{args.items} items, speech share {y.mean():.3f}, {time.perf_counter() - start:.0f} s -> {args.out}")


def load(path):
    data = np.load(path)
    return torch.from_numpy(data["features"]), torch.from_numpy(data["labels"])


def evaluate_frames(model, x, y, batch=64):
    """Frame accuracy, share of speech frames missed and of other frames passed (threshold 0.5)."""
    model.eval()
    with torch.no_grad():
        p = torch.cat([model(x[i:i + batch]) for i in range(0, len(x), batch)])
    model.train()
    decided = p > 0.5
    speech = y > 0.5
    accuracy = (decided == speech).float().mean().item()
    missed = (~decided & speech).sum().item() / max(1, speech.sum().item())
    passed = (decided & ~speech).sum().item() / max(1, (~speech).sum().item())
    return accuracy, missed, passed


def train(args):
    torch.manual_seed(args.seed)
    train_x, train_y = load(args.train)
    valid_x, valid_y = load(args.valid)
    model = vad_model.TCN()
    if args.init:
        model.load_state_dict(torch.load(args.init, map_location="cpu")["model"])
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    deadline = time.monotonic() + 60.0 * args.minutes
    start = time.monotonic()
    best = -1.0
    step = 0
    generator = torch.Generator().manual_seed(args.seed)
    while time.monotonic() < deadline:
        order = torch.randperm(len(train_x), generator=generator)
        for first in range(0, len(order) - args.batch + 1, args.batch):
            progress = min(1.0, (time.monotonic() - start) / (deadline - start))
            for group in optimiser.param_groups:
                group["lr"] = args.lr * 0.5 * (1.0 + math.cos(math.pi * progress))
            rows = order[first:first + args.batch]
            offset = int(torch.randint(0, ITEM_FRAMES - args.crop + 1, (1,), generator=generator))
            x = train_x[rows, offset:offset + args.crop]
            y = train_y[rows, offset:offset + args.crop]
            loss = F.binary_cross_entropy_with_logits(model.logits(x), y)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            step += 1
            if time.monotonic() >= deadline:
                break
        accuracy, missed, passed = evaluate_frames(model, valid_x, valid_y)
        print(f"{(time.monotonic() - start) / 60:5.1f} min step {step}: loss {loss.item():.4f}, "
              f"valid accuracy {accuracy:.4f} missed {missed:.4f} passed {passed:.4f}", flush=True)
        if accuracy > best:
            best = accuracy
            torch.save({"model": model.state_dict(), "valid_accuracy": accuracy, "step": step}, args.state)
    print(f"best validation accuracy {best:.4f} -> {args.state}")


def smoothed_gate(probabilities, chunks_per_frame=8):
    """The engine's smoothing, once per 64-sample chunk, of a probability held for a 512-sample hop."""
    out = np.empty(len(probabilities))
    value = 0.0
    for j, p in enumerate(probabilities):
        for _ in range(chunks_per_frame):
            value = 0.6 * value + 0.4 * p if p > value else 0.8 * value + 0.2 * p
        out[j] = value
    return out


def pauses(labels, min_frames):
    """(start, stop) of the runs of non-speech frames at least min_frames long."""
    runs, start = [], None
    for j, speech in enumerate(np.append(labels, 1.0)):
        if speech < 0.5 and start is None:
            start = j
        elif speech >= 0.5 and start is not None:
            if j - start >= min_frames:
                runs.append((start, j))
            start = None
    return runs


def evaluate(args):
    """Held-out figures: frame accuracy per SNR, noise-only and silent input, and the smoothed gate in pauses."""
    model = vad_model.TCN()
    state = torch.load(args.state, map_location="cpu")
    model.load_state_dict(state.get("model", state))
    model.eval()
    conditions = [(f"{snr} dB SNR", dict(snr_db=(snr, snr), speech_absent_probability=0.0)) for snr in (0, 5, 10, 20)]
    conditions.append(("noise only", dict(speech_absent_probability=1.0)))
    second = 94  # frames of 512 samples in one second at 48 kHz
    for name, options in conditions:
        ds = vad_dataset.VoiceActivityDataset(split=args.split, frames=ITEM_FRAMES, seed=args.seed,
                                              silence_probability=0.0, **options)
        items = [ds[i] for i in range(args.items)]
        x = torch.from_numpy(np.stack([item[0] for item in items]))
        y = torch.from_numpy(np.stack([item[1] for item in items]))
        accuracy, missed, passed = evaluate_frames(model, x, y)
        with torch.no_grad():
            p = model(x).numpy()
        stretches = falsely_gated = 0
        for probabilities, labels in zip(p, y.numpy()):
            gate = smoothed_gate(probabilities)
            for start, stop in pauses(labels, second):
                stretches += 1
                falsely_gated += bool(np.any(gate[start + second // 3:stop] > 0.5))
        print(f"{name:>12}: accuracy {accuracy:.4f}, speech missed {missed:.4f}, non-speech passed {passed:.4f}, "
              f"pauses over 1 s gated above 0.5 after 1/3 s: {falsely_gated}/{stretches}", flush=True)
    with torch.no_grad():
        silent = model(torch.zeros(1, 89, vad_model.BANDS))[0].numpy()
    print(f"digital silence: probability of the 89 frames before the gate closes {silent.min():.4f} .. {silent.max():.4f}")


def export(args):
    model = vad_model.TCN()
    state = torch.load(args.state, map_location="cpu")
    model.load_state_dict(state.get("model", state))
    arrays = export_weights.exported_arrays(model)
    export_weights.write_blob(arrays, args.out)
    print(f"{len(arrays)} tensors, {sum(a.size for _, a in arrays)} values -> {args.out}")


def test_model(args):
    arrays = export_weights.exported_arrays(vad_model.test_model(args.seed))
    export_weights.write_blob(arrays, args.out)
    print(f"{len(arrays)} tensors, {sum(a.size for _, a in arrays)} values -> {args.out}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--threads", type=int, default=2)
    commands = parser.add_subparsers(dest="command", required=True)

    p = commands.add_parser("generate")
    p.add_argument("--split", default="train")
    p.add_argument("--items", type=int, default=2000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--out", required=True)
    p.set_defaults(run=generate)

    p = commands.add_parser("train")
    p.add_argument("--train", required=True)
    p.add_argument("--valid", required=True)
    p.add_argument("--state", required=True)
    p.add_argument("--minutes", type=float, default=45.0)
    p.add_argument("--batch", type=int, default=32)
    p.add_argument("--crop", type=int, default=300)
    p.add_argument("--lr", type=float, default=3e-3)
    p.add_argument("--init", help="state to continue from")
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(run=train)

    p = commands.add_parser("export")
    p.add_argument("--state", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(run=export)

    p = commands.add_parser("evaluate")
    p.add_argument("--state", required=True)
    p.add_argument("--split", default="test")
    p.add_argument("--items", type=int, default=60)
    p.add_argument("--seed", type=int, default=1000)
    p.set_defaults(run=evaluate)

    p = commands.add_parser("test-model")
    p.add_argument("--seed", type=int, default=TEST_MODEL_SEED)
    p.add_argument("--out", required=True)
    p.set_defaults(run=test_model)

    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    args.run(args)


if __name__ == "__main__":
    main()
