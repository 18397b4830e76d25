"""The training loop the three networks share, with per-network hooks.

A network's `train` module defines a Task (below) and calls `main(Task)`.
The loop owns what every run needs: the common arguments, a log (console and
`train.log` in the checkpoint folder), resuming from `latest.pt`, the
learning rate (linear warm-up, optional cosine decay over the whole run),
gradient clipping, skipping non-finite losses, a checkpoint every few
minutes and when the run stops (after --steps or --hours, at the end of the
decay, or on SIGTERM / Ctrl-C), validation at every checkpoint with the best
state kept as `best.pt` and as a model file `best.f32` + `best.layout`.

A checkpoint folder holds one run: the same command resumes it from its
`latest.pt` (model, optimiser, progress, history, arguments); arguments such
as --lr may change between resumes. When a resumed run's settings named in
Task.comparable differ from the checkpoint's, its validation figures no
longer compare and the best state is chosen afresh. --init-weights starts a
new folder from a model file instead of a fresh network.
"""

import argparse
import logging
import math
import os
import pathlib
import signal
import time

import torch
from torch.utils.data import Sampler

from training import export, paths


class Task:
    """Hooks of one network's training. Subclasses set `name` and override what they need.

    Attributes set by __init__: `args`, `model` (the network as exported), `log`.
    """

    name = "network"
    defaults = {}  # argument defaults that differ from the shared ones
    comparable = ()  # arguments whose change makes earlier validation figures incomparable
    lower_is_better = True  # of the validation score

    @staticmethod
    def add_arguments(parser):
        """Adds the network's own arguments."""

    def __init__(self, args, log):
        self.args = args
        self.log = log
        self.model = self.make_model()

    def make_model(self):
        raise NotImplementedError

    def parameters(self):
        """The tensors the optimiser steps (by default the exported network's)."""
        return self.model.parameters()

    def model_changed(self):
        """Called after the exported network's weights were loaded (resume, --init-weights)."""

    def fresh_start(self):
        """Called when a run starts from a fresh network."""

    def load_weights(self, path):
        export.read_blob(self.model, path)

    def before_checkpoint(self):
        """Brings the exported network up to date with the trained tensors."""

    def startup_check(self):
        """Returns a line for the log after a check of the training code, or None."""

    def prepare_validation(self):
        """Builds the fixed validation data; returns a line for the log."""

    def batches(self, progress):
        """Endless training batches, starting after the ones `progress` has seen."""
        raise NotImplementedError

    def batch_size(self, batch):
        """(items, frames) of a batch."""
        x = batch[0]
        return x.shape[0], x.shape[0] * x.shape[1]

    def loss(self, batch):
        """The training loss of a batch, and a dict of parts to log beside it."""
        raise NotImplementedError

    def validate(self):
        """Validation figures: a dict with "score" (chosen on) and others to log."""
        raise NotImplementedError


def shared_arguments(parser, task):
    parser.add_argument("--checkpoints", default=str(paths.CACHE / f"{task.name}_checkpoints"),
                        help="folder of the run: latest.pt, best.pt, best.f32, train.log")
    parser.add_argument("--init-weights", help="model file (.f32 with .layout) to start from when no checkpoint exists")
    parser.add_argument("--lr", type=float, default=5e-4)
    parser.add_argument("--warmup", type=int, default=300, help="steps of linear learning-rate warm-up")
    parser.add_argument("--decay-hours", type=float, default=0.0,
                        help="cosine decay of the learning rate to 2 %% over this many hours of the whole run, "
                             "which then stops (0: constant rate)")
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--clip", type=float, default=1.0, help="gradient norm limit")
    parser.add_argument("--seed", type=int, default=1, help="seed of the training data")
    parser.add_argument("--valid-seed", type=int, default=1000)
    parser.add_argument("--valid-items", type=int, default=64)
    parser.add_argument("--workers", type=int, default=3, help="data worker processes")
    parser.add_argument("--threads", type=int, default=os.cpu_count(), help="torch threads")
    parser.add_argument("--checkpoint-minutes", type=float, default=5.0)
    parser.add_argument("--snapshot-hours", type=float, default=0.0,
                        help="also keep the model file of the checkpoint after every this many hours of training, "
                             "as snapshots/step_<step>.f32, for choosing among them later (0: none)")
    parser.add_argument("--steps", type=int, help="stop after this many steps of this run")
    parser.add_argument("--hours", type=float, help="stop after this many hours of this run")


# --- run support -------------------------------------------------------------

class CountingSampler(Sampler):
    """Item indices start, start + 1, ...: a resumed run sees only new items."""

    def __init__(self, start, end=2 ** 62):
        self.start, self.end = start, end

    def __iter__(self):
        return iter(range(self.start, self.end))

    def __len__(self):
        return self.end - self.start


def worker_init(_):
    """Data workers compute with one thread each, leaving the cores to the training thread pool."""
    torch.set_num_threads(1)


def save_atomically(obj, path):
    """torch.save through a temporary file, so a checkpoint is never half written."""
    tmp = path.with_suffix(".tmp")
    torch.save(obj, tmp)
    os.replace(tmp, path)


def learning_rate(args, step, hours):
    """Linear warm-up over args.warmup steps, then constant or a cosine decay over args.decay_hours."""
    rate = args.lr * min(1.0, (step + 1) / args.warmup)
    if args.decay_hours:
        fraction = min(1.0, hours / args.decay_hours)
        rate *= 0.02 + 0.98 * 0.5 * (1.0 + math.cos(math.pi * fraction))
    return rate


def start_log(path):
    """Logs with time stamps to the file and to the console; returns the logging function."""
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s",
                        handlers=[logging.FileHandler(path), logging.StreamHandler()])
    return logging.info


class StopRequest:
    """Set by SIGTERM or Ctrl-C; the loop checks it after each step and checkpoints before it stops."""

    def __init__(self, log):
        self.now = False
        self._log = log
        signal.signal(signal.SIGTERM, self._request)
        signal.signal(signal.SIGINT, self._request)

    def _request(self, signum, _frame):
        self._log(f"signal {signum}: stopping after this step")
        self.now = True


def _figures(values):
    return " ".join(f"{key} {value:.5f}" if isinstance(value, float) else f"{key} {value}"
                    for key, value in values.items())


# --- the loop ------------------------------------------------------------------

def main(task_class, argv=None):
    parser = argparse.ArgumentParser(description=task_class.__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    shared_arguments(parser, task_class)
    task_class.add_arguments(parser)
    parser.set_defaults(**task_class.defaults)
    args = parser.parse_args(argv)

    folder = pathlib.Path(args.checkpoints)
    folder.mkdir(parents=True, exist_ok=True)
    log = start_log(folder / "train.log")
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    task = task_class(args, log)
    optimiser = torch.optim.Adam(task.parameters(), lr=args.lr)
    sign = 1.0 if task.lower_is_better else -1.0
    progress = {"step": 0, "items": 0, "frames": 0, "seconds": 0.0, "history": [], "best": math.inf}

    latest = folder / "latest.pt"
    if latest.exists():
        state = torch.load(latest, map_location="cpu")
        task.model.load_state_dict(state["model"])
        task.model_changed()
        optimiser.load_state_dict(state["optimiser"])
        progress = state["progress"]
        log(f"resumed from {latest}: step {progress['step']}, {progress['frames']} frames, "
            f"{progress['seconds'] / 3600:.2f} h")
        saved = state.get("args", {})
        if any(saved.get(k) != getattr(args, k) for k in task.comparable):
            progress["best"] = math.inf  # other validation data or loss: earlier figures do not compare
            log("validation settings changed: the best state is chosen afresh")
    elif args.init_weights:
        task.load_weights(args.init_weights)
        task.model_changed()
        log(f"started from the weights in {args.init_weights}")
    else:
        task.fresh_start()
        log("started from a fresh initialisation")
    log(f"arguments: {vars(args)}")
    for line in (task.startup_check(), task.prepare_validation()):
        if line:
            log(line)

    def checkpoint(train_figures):
        task.model.eval()
        figures = task.validate()
        task.model.train()
        task.before_checkpoint()
        entry = {"step": progress["step"], "frames": progress["frames"], "hours": progress["seconds"] / 3600,
                 **{f"train {k}": v for k, v in train_figures.items()}, **figures}
        progress["history"].append(entry)
        improved = sign * figures["score"] < progress["best"]
        if improved:
            progress["best"] = sign * figures["score"]
            save_atomically({"model": task.model.state_dict(), "progress": entry}, folder / "best.pt")
            export.write_model(task.model, folder / "best.f32")
        snapshot_at = progress.setdefault("next_snapshot_hours", args.snapshot_hours)
        if args.snapshot_hours and entry["hours"] >= snapshot_at:
            (folder / "snapshots").mkdir(exist_ok=True)
            export.write_model(task.model, folder / "snapshots" / f"step_{progress['step']}.f32")
            progress["next_snapshot_hours"] = entry["hours"] + args.snapshot_hours
        save_atomically({"model": task.model.state_dict(), "optimiser": optimiser.state_dict(),
                         "progress": progress, "args": vars(args)}, latest)
        log(f"checkpoint step {entry['step']} frames {entry['frames']} hours {entry['hours']:.3f} "
            f"{_figures(train_figures)} valid {_figures(figures)}{' (best)' if improved else ''}")

    stop = StopRequest(log)
    run_start = last_checkpoint = tick = time.monotonic()
    window, window_steps, window_frames, run_steps = {}, 0, 0, 0
    task.model.train()
    for batch in task.batches(progress):
        hours = progress["seconds"] / 3600
        for group in optimiser.param_groups:
            group["lr"] = learning_rate(args, progress["step"], hours)
        loss, parts = task.loss(batch)
        optimiser.zero_grad(set_to_none=True)
        if torch.isfinite(loss):
            loss.backward()
            torch.nn.utils.clip_grad_norm_(task.parameters(), args.clip)
            optimiser.step()
            for key, value in {"loss": float(loss), **parts}.items():
                window[key] = window.get(key, 0.0) + float(value)
            window_steps += 1
        else:
            log(f"step {progress['step']}: non-finite loss, batch skipped")
        items, frames = task.batch_size(batch)
        now = time.monotonic()
        progress["step"] += 1
        progress["items"] += items
        progress["frames"] += frames
        progress["seconds"] += now - tick
        window_frames += frames
        run_steps += 1
        tick = now

        if progress["step"] % 20 == 0 and window_steps:
            log(f"step {progress['step']} {_figures({k: v / window_steps for k, v in window.items()})} "
                f"{window_frames / (now - last_checkpoint + 1e-9):.0f} frames/s since the last checkpoint")
        done = (stop.now or (args.steps and run_steps >= args.steps)
                or (args.hours and now - run_start >= args.hours * 3600)
                or (args.decay_hours and progress["seconds"] >= args.decay_hours * 3600))
        if done or now - last_checkpoint >= args.checkpoint_minutes * 60:
            checkpoint({k: v / max(window_steps, 1) for k, v in window.items()})
            window, window_steps, window_frames = {}, 0, 0
            last_checkpoint = tick = time.monotonic()
        if done:
            break
    log("stopped")
