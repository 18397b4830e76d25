#!/usr/bin/python3
"""Trains the voice-activity network and exports it for the plug-in.

  train_vad.py generate --split train --items 6000 --seed 11 --workers 3 --out cache/vad2/train.npz
  train_vad.py generate --split valid --items 300 --seed 12 --out cache/vad2/valid.npz
  train_vad.py --threads 1 train --train cache/vad2/train.npz --valid cache/vad2/valid.npz --minutes 55
  train_vad.py offsets --state cache/vad_checkpoints/best.pt --valid cache/vad2/valid.npz
  train_vad.py export --state cache/vad_checkpoints/best.pt --out ../assets/models/vad_weights.f32
  train_vad.py test-model --out ../assets/models/vad_test_model.f32

Quality on the test split: evaluate_vad.py.

`generate` stores items of vad_dataset.VoiceActivityDataset: features exactly
as the plug-in computes them, and the clean speech's power per frame with the
recording's floor margin, from which `load` makes the labels by the present
rule (vad_dataset.speech_labels), so a new rule needs no new mixtures.
Training uses random crops, each shifted to a random level (`shift_level`),
binary cross-entropy on every frame, Adam with warm-up and a cosine decay
over the whole run, gradient norm limited to 1. It is resumable: every few
minutes (and on SIGTERM, before it stops) it validates and writes latest.pt
(model, optimiser, progress and history) into --checkpoints, the state with
the best validation accuracy as best.pt, and a line into train.log; the same
command continues from latest.pt, also with other --train files. `offsets`
shows how an output-bias offset at export trades validation accuracy against
pauses that open the gate. The model files are written with the shared
exporter (export_weights.py).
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
import run_support  # noqa: E402
import vad_dataset  # noqa: E402
import vad_features  # noqa: E402
import vad_model  # noqa: E402

TEST_MODEL_SEED = 5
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


def generate(args):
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


def labels_of(power, margin):
    return np.stack([vad_dataset.speech_labels(p, m) for p, m in zip(power, margin)])


def load(path):
    """Features and labels of a generated file; labels follow the present labelling rule."""
    data = np.load(path)
    labels = labels_of(data["speech_power"], data["floor_margin"])
    return torch.from_numpy(data["features"]), torch.from_numpy(labels)


def long_pauses(labels, min_frames=94, hold=31):
    """1.0 on the non-speech frames of pauses of at least min_frames (about 1 s), from their hold-th frame on."""
    mask = np.zeros(labels.shape, np.float32)
    for row, item in zip(mask, labels):
        for start, stop in vad_dataset._runs(item < 0.5):
            if stop - start >= min_frames:
                row[start + hold:stop] = 1.0
    return mask


def shift_level(x, gain_db):
    """Features of the same item played gain_db louder: (ln(band) + 14) / 14 moves by gain_db * ln(10) / 280.

    Exact for a lower level (bands falling under the floor become 0) and for
    digital silence; for a higher level, bands that were under the floor stay 0.
    """
    shifted = x + gain_db[:, None, None] * (math.log(10.0) / 20.0 / vad_features.LOG_OFFSET)
    return torch.where(x > 0, shifted.clamp(min=0.0), x)


def validation(model, x, y, batch=64):
    """Validation loss (mean BCE) and frame accuracy, missed and passed shares."""
    model.eval()
    with torch.no_grad():
        logits = torch.cat([model.logits(x[i:i + batch]) for i in range(0, len(x), batch)])
    model.train()
    loss = F.binary_cross_entropy_with_logits(logits, y).item()
    decided = logits > 0.0
    speech = y > 0.5
    accuracy = (decided == speech).float().mean().item()
    missed = (~decided & speech).sum().item() / max(1, speech.sum().item())
    passed = (decided & ~speech).sum().item() / max(1, (~speech).sum().item())
    return loss, accuracy, missed, passed


def train(args):
    """Resumable training: everything lives in args.checkpoints (latest.pt, best.pt, train.log)."""
    folder = pathlib.Path(args.checkpoints)
    folder.mkdir(parents=True, exist_ok=True)
    parts = [load(path) for path in args.train]
    train_x = torch.cat([p[0] for p in parts])
    train_y = torch.cat([p[1] for p in parts])
    del parts
    train_pause = torch.from_numpy(long_pauses(train_y.numpy()))
    valid_x, valid_y = load(args.valid)
    model = vad_model.TCN()
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    progress = {"step": 0, "seconds": 0.0, "frames": 0, "best": -1.0, "history": []}
    latest = folder / "latest.pt"
    state = run_support.resume(latest, model, optimiser)
    if state:
        progress = state["progress"]
        print(f"resuming at step {progress['step']}, {progress['seconds'] / 3600:.2f} h", flush=True)
    elif args.init:
        export_weights.read_blob(model, args.init)
    generator = torch.Generator().manual_seed(args.seed + progress["step"])
    log = open(folder / "train.log", "a")
    total_seconds = 60.0 * args.minutes
    session_start = time.monotonic()
    seconds_at_start = progress["seconds"]
    next_check = time.monotonic() + 60.0 * args.check_minutes
    losses = []

    def checkpoint():
        loss, accuracy, missed, passed = validation(model, valid_x, valid_y)
        train_loss = float(np.mean(losses)) if losses else float("nan")
        losses.clear()
        row = dict(step=progress["step"], hours=progress["seconds"] / 3600, frames=progress["frames"],
                   train_loss=train_loss, valid_loss=loss, accuracy=accuracy, missed=missed, passed=passed)
        progress["history"].append(row)
        line = (f"step {row['step']} {row['hours']:.2f} h {row['frames']} frames: train loss {train_loss:.4f}, "
                f"valid loss {loss:.4f} accuracy {accuracy:.4f} missed {missed:.4f} passed {passed:.4f}")
        if accuracy > progress["best"]:
            progress["best"] = accuracy
            run_support.save_atomically({"model": model.state_dict(), "progress": dict(progress)}, folder / "best.pt")
            line += " (best)"
        run_support.save_atomically({"model": model.state_dict(), "optimiser": optimiser.state_dict(),
                                     "progress": progress}, latest)
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    stop = False
    stop_asked = run_support.StopRequest(lambda message: print(message, flush=True))
    while not stop:
        order = torch.randperm(len(train_x), generator=generator)
        for first in range(0, len(order) - args.batch + 1, args.batch):
            progress["seconds"] = seconds_at_start + time.monotonic() - session_start
            fraction = min(1.0, progress["seconds"] / total_seconds)
            warmup = min(1.0, (progress["step"] + 1) / args.warmup)
            for group in optimiser.param_groups:
                group["lr"] = args.lr * warmup * (0.02 + 0.98 * 0.5 * (1.0 + math.cos(math.pi * fraction)))
            rows = order[first:first + args.batch]
            offset = int(torch.randint(0, train_x.shape[1] - args.crop + 1, (1,), generator=generator))
            x = train_x[rows, offset:offset + args.crop]
            y = train_y[rows, offset:offset + args.crop]
            pause = train_pause[rows, offset:offset + args.crop]
            gain = (torch.rand(len(rows), generator=generator) * 2.0 - 1.0) * args.gain_db
            weight = 1.0 + (args.non_speech_weight - 1.0) * (1.0 - y) + (args.long_pause_weight - 1.0) * pause
            loss = F.binary_cross_entropy_with_logits(model.logits(shift_level(x, gain)), y, weight=weight)
            optimiser.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            optimiser.step()
            losses.append(loss.item())
            progress["step"] += 1
            progress["frames"] += x.shape[0] * x.shape[1]
            if fraction >= 1.0 or stop_asked.now or time.monotonic() >= next_check:
                checkpoint()
                next_check = time.monotonic() + 60.0 * args.check_minutes
                if fraction >= 1.0 or stop_asked.now:
                    stop = True
                    break
    print(f"best validation accuracy {progress['best']:.4f} -> {folder / 'best.pt'}")


def export(args):
    model = vad_model.TCN()
    state = torch.load(args.state, map_location="cpu")
    model.load_state_dict(state.get("model", state))
    with torch.no_grad():
        model.outputProjection.bias += args.bias_offset
    arrays = export_weights.exported_arrays(model)
    export_weights.write_blob(arrays, args.out)
    print(f"{len(arrays)} tensors, {sum(a.size for _, a in arrays)} values -> {args.out}")


def offsets(args):
    """Validation figures of a state for several output-bias offsets: how the decision threshold trades
    frame accuracy against pauses over 1 s that open the smoothed gate."""
    import evaluate_vad
    model = vad_model.TCN()
    state = torch.load(args.state, map_location="cpu")
    model.load_state_dict(state.get("model", state))
    model.eval()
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
            s, o = evaluate_vad.false_gating(p, item)
            stretches += s
            opened += o
        print(f"| {offset:+.2f} | {np.mean(decided == speech):.4f} | {np.mean(~decided[speech]):.4f} "
              f"| {np.mean(decided[~speech]):.4f} | {opened} of {stretches} |")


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
    p.add_argument("--babble-share", type=float, default=0.0,
                   help="share of the other noise takes made babble as well")
    p.add_argument("--out", required=True)
    p.set_defaults(run=generate)

    p = commands.add_parser("train")
    p.add_argument("--train", required=True, nargs="+")
    p.add_argument("--valid", required=True)
    p.add_argument("--checkpoints", default=str(here / "cache" / "vad_checkpoints"))
    p.add_argument("--minutes", type=float, default=60.0, help="training time of the whole run, resumes included")
    p.add_argument("--check-minutes", type=float, default=3.0)
    p.add_argument("--batch", type=int, default=16)
    p.add_argument("--crop", type=int, default=400)
    p.add_argument("--lr", type=float, default=3e-3)
    p.add_argument("--warmup", type=int, default=200)
    p.add_argument("--gain-db", type=float, default=12.0, help="random level shift of each crop, +-dB")
    p.add_argument("--non-speech-weight", type=float, default=1.0, help="loss weight of non-speech frames")
    p.add_argument("--long-pause-weight", type=float, default=1.0,
                   help="loss weight of the frames of a pause over 1 s, after its first third of a second")
    p.add_argument("--init", help="model file (.f32) to start from")
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(run=train)

    p = commands.add_parser("export")
    p.add_argument("--state", required=True)
    p.add_argument("--bias-offset", type=float, default=0.0,
                   help="added to the output bias: a decision threshold of sigmoid(-offset) moved into the model")
    p.add_argument("--out", required=True)
    p.set_defaults(run=export)

    p = commands.add_parser("offsets")
    p.add_argument("--state", required=True)
    p.add_argument("--valid", required=True)
    p.add_argument("--offsets", type=float, nargs="+", default=[0.0, -0.5, -1.0, -1.5, -2.0])
    p.set_defaults(run=offsets)

    p = commands.add_parser("test-model")
    p.add_argument("--seed", type=int, default=TEST_MODEL_SEED)
    p.add_argument("--out", required=True)
    p.set_defaults(run=test_model)

    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    args.run(args)


if __name__ == "__main__":
    main()
