#!/usr/bin/python3
"""Trains the noise-reduction network on mixtures made on the fly.

Loss: binary cross-entropy of the network's band values against the coded
a-priori SNR targets, computed on the output layer's pre-sigmoid values, plus
(with --gain-weight) that weight times the error of the gains the stage makes
of them (gain_rule.gain_error: removed speech plus passed noise, per
band-frame, mixed by --energy-weight with the same error weighted by power).
Training runs on FusedTCN, the same network with each block's eight branches
side by side in grouped convolutions (several times faster on the CPU); its
weights are copied into nr_model.TCN for every checkpoint and export, and a
start-up check refuses to train if the two disagree.

The run is resumable: it checkpoints model, optimiser and progress every few
minutes to the checkpoint folder (`latest.pt`) and picks the latest checkpoint
up on start. Each checkpoint also measures the loss on a fixed set of
validation mixtures; the best model so far is kept as `best.pt` and as a raw
model file `best.f32` (+ `.layout`) in the layout the plug-in embeds.
Training mixtures are numbered: a resumed run continues with the next unseen
one, so no mixture is seen twice.

    /usr/bin/python3 training/train_nr.py                  # train / resume
    /usr/bin/python3 training/train_nr.py --steps 5 ...    # a short smoke run
    /usr/bin/python3 training/train_nr.py --init-weights assets/models/nr_weights.f32
                                     # start from a model file (fresh optimiser)
"""

import argparse
import math
import os
import pathlib
import sys
import time

import torch
from torch import nn
from torch.nn import functional as F
from torch.utils.data import DataLoader

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import dataset  # noqa: E402
import export_weights  # noqa: E402
import gain_rule  # noqa: E402
import nr_model  # noqa: E402
import run_support  # noqa: E402

CACHE = pathlib.Path(os.environ.get("ORVALIS2_DATA_CACHE", HERE / "cache"))


def norm(x, dim):
    """Layer normalisation without parameters over one axis (biased variance)."""
    centred = x - x.mean(dim, keepdim=True)
    return centred * torch.rsqrt(centred.square().mean(dim, keepdim=True) + nr_model.NORM_EPS)


class FusedBlock(nn.Module):
    """A multi-branch block with its branches side by side in grouped convolutions."""

    def __init__(self, dilation):
        super().__init__()
        width = nr_model.BRANCHES * nr_model.BRANCH_CHANNELS
        self.inputConv = nn.Conv1d(nr_model.BLOCK_CHANNELS, width, 1)
        self.dilatedConv = nr_model.CausalConv(width, width, 3, dilation)
        self.dilatedConv.groups = nr_model.BRANCHES
        self.dilatedConv.weight = nn.Parameter(self.dilatedConv.weight[:, :nr_model.BRANCH_CHANNELS].clone())
        self.outputConv = nn.Conv1d(width, nr_model.BLOCK_CHANNELS, 1)

    def forward(self, x):
        n, _, t = x.shape
        grouped = (nr_model.BRANCHES, nr_model.BRANCH_CHANNELS, t)
        branches = self.inputConv(F.relu(norm(x, 1)))
        branches = F.relu(norm(branches.view(n, *grouped), 2)).view(n, -1, t)
        return self.outputConv(F.relu(norm(self.dilatedConv(branches), 1))) + x

    def pairs(self, block):
        """(own tensor, the matching tensors of an nr_model block) for copying either way."""
        def of(kind, conv):
            return [getattr(getattr(b, conv), kind) for b in block.branches]
        return [(self.inputConv.weight, of("weight", "inputConv")), (self.inputConv.bias, of("bias", "inputConv")),
                (self.dilatedConv.weight, of("weight", "dilatedConv")),
                (self.dilatedConv.bias, of("bias", "dilatedConv")),
                (self.outputConv.weight, [block.outputConv.weight]), (self.outputConv.bias, [block.outputConv.bias])]


class FusedTCN(nn.Module):
    """nr_model.TCN computed with fewer, larger operations; returns pre-sigmoid values."""

    def __init__(self):
        super().__init__()
        reference = nr_model.TCN()
        self.freqConvs = reference.freqConvs
        self.projection = reference.projection
        self.outputLayer = reference.outputLayer
        self.blocks = nn.ModuleList(FusedBlock(d) for d in nr_model.BLOCK_DILATIONS)
        self.load_from(reference)

    def forward(self, features):
        batch, frames, bands = features.shape
        x = features.reshape(batch * frames, 1, bands)
        for conv, (*_, relu) in zip(self.freqConvs, nr_model.FREQUENCY_LAYERS):
            x = conv(x)
            if relu:
                x = F.relu(x)
        x = x.transpose(1, 2).reshape(batch, frames, nr_model.FLATTENED).transpose(1, 2)
        x = F.relu(norm(self.projection(x), 1))
        for block in self.blocks:
            x = block(x)
        return self.outputLayer(x).transpose(1, 2)

    def _shared(self, model):
        return [(getattr(self, name), getattr(model, name)) for name in ("freqConvs", "projection", "outputLayer")]

    def load_from(self, model):
        """Takes the weights of an nr_model.TCN."""
        with torch.no_grad():
            for own, theirs in self._shared(model):
                own.load_state_dict(theirs.state_dict())
            for block, theirs in zip(self.blocks, model.blocks):
                for tensor, parts in block.pairs(theirs):
                    tensor.copy_(torch.cat(parts))

    def store_into(self, model):
        """Writes the weights into an nr_model.TCN."""
        with torch.no_grad():
            for own, theirs in self._shared(model):
                theirs.load_state_dict(own.state_dict())
            for block, theirs in zip(self.blocks, model.blocks):
                for tensor, parts in block.pairs(theirs):
                    for part, chunk in zip(parts, tensor.split(len(tensor) // len(parts))):
                        part.copy_(chunk)


def check_fused(fused):
    """Refuses to train if the fused network and nr_model.TCN disagree on the same weights."""
    reference = nr_model.TCN()
    fused.store_into(reference)
    x = torch.rand(2, 40, nr_model.BANDS, generator=torch.Generator().manual_seed(0)) * 1.3
    with torch.no_grad():
        difference = float((torch.sigmoid(fused(x)) - reference(x)).abs().max())
    if difference > 1e-4:
        raise RuntimeError(f"fused network differs from nr_model.TCN by {difference}")
    return difference


def bce(logits, targets):
    return F.binary_cross_entropy_with_logits(logits, targets)


def training_loss(x, logits, targets, args):
    loss = bce(logits, targets)
    if args.gain_weight:
        error = gain_rule.gain_error(logits, targets, x, args.energy_weight, args.speech_weight)
        loss = loss + args.gain_weight * error
    return loss


def target_entropy(targets):
    """The least achievable cross-entropy: the targets' own mean binary entropy."""
    t = targets.clamp(1e-7, 1 - 1e-7)
    return float(-(t * t.log() + (1 - t) * (1 - t).log()).mean())


def validation_set(args):
    """Fixed validation mixtures, built once: (features, targets) tensors [items, frames, 256]."""
    ds = dataset.MixtureDataset(args.corpus, "valid", frames=args.frames, seed=args.valid_seed)
    loader = DataLoader(ds, batch_size=args.batch, sampler=range(args.valid_items),
                        num_workers=args.workers, worker_init_fn=run_support.worker_init)
    xs, ys = zip(*loader)
    return torch.cat(xs), torch.cat(ys)


def validate(net, valid, args):
    x, y = valid
    total = 0.0
    with torch.no_grad():
        for i in range(0, len(x), 8):
            total += float(training_loss(x[i:i + 8], net(x[i:i + 8]), y[i:i + 8], args)) * len(x[i:i + 8])
    return total / len(x)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default=str(CACHE / "corpus"))
    parser.add_argument("--checkpoints", default=str(CACHE / "checkpoints"))
    parser.add_argument("--log", default=str(CACHE / "train_nr.log"))
    parser.add_argument("--init-weights", help="model file (.f32 with .layout) to start from when no checkpoint exists")
    parser.add_argument("--frames", type=int, default=300, help="frames per training sequence")
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--lr", type=float, default=5e-4)
    parser.add_argument("--warmup", type=int, default=300, help="steps of linear learning-rate warm-up")
    parser.add_argument("--gain-weight", type=float, default=0.0,
                        help="weight of the stage's gain error beside the cross-entropy")
    parser.add_argument("--energy-weight", type=float, default=0.0,
                        help="share (0..1) of the gain error that is weighted by band-frame power")
    parser.add_argument("--speech-weight", type=float, default=1.0,
                        help="weight of removed speech against passed noise in the gain error")
    parser.add_argument("--clip", type=float, default=1.0, help="gradient norm limit")
    parser.add_argument("--seed", type=int, default=1, help="seed of the training mixtures")
    parser.add_argument("--valid-seed", type=int, default=1000)
    parser.add_argument("--valid-items", type=int, default=64)
    parser.add_argument("--workers", type=int, default=3)
    parser.add_argument("--threads", type=int, default=5)
    parser.add_argument("--checkpoint-minutes", type=float, default=5.0)
    parser.add_argument("--steps", type=int, help="stop after this many steps of this run")
    parser.add_argument("--hours", type=float, help="stop after this many hours of this run")
    args = parser.parse_args()

    ckpt_dir = pathlib.Path(args.checkpoints)
    ckpt_dir.mkdir(parents=True, exist_ok=True)
    log = run_support.start_log(args.log)
    torch.set_num_threads(args.threads)

    torch.manual_seed(args.seed)
    model = nr_model.TCN()  # the network as exported; trained through its fused twin
    net = FusedTCN()
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    progress = {"step": 0, "items": 0, "frames": 0, "seconds": 0.0, "history": [], "best_valid": math.inf}
    latest = ckpt_dir / "latest.pt"
    state = run_support.resume(latest, model, optimiser)  # the optimiser steps the fused twin's weights
    if state:
        net.load_from(model)
        progress = state["progress"]
        log(f"resumed from {latest}: step {progress['step']}, {progress['frames']} frames, "
            f"{progress['seconds'] / 3600:.2f} h")
        loss_settings = {"gain_weight": 0.0, "energy_weight": 0.0, "speech_weight": 1.0}
        saved = state.get("args", {})
        if any(saved.get(k, default) != getattr(args, k) for k, default in loss_settings.items()):
            progress["best_valid"] = math.inf  # a different loss: earlier validation losses do not compare
            log("loss settings changed: the best model is chosen afresh")
    elif args.init_weights:
        export_weights.read_blob(model, args.init_weights)
        net.load_from(model)
        log(f"started from the weights in {args.init_weights}")
    else:
        log("started from a fresh initialisation")
    log(f"arguments: {vars(args)}")
    log(f"fused network matches nr_model.TCN to {check_fused(net):.2e}")

    valid = validation_set(args)
    log(f"validation: {len(valid[0])} mixtures of {args.frames} frames, "
        f"target entropy {target_entropy(valid[1]):.4f}")

    def checkpoint(train_loss):
        valid_loss = validate(net, valid, args)
        net.store_into(model)
        entry = {"step": progress["step"], "frames": progress["frames"],
                 "hours": progress["seconds"] / 3600, "train_loss": train_loss, "valid_loss": valid_loss}
        progress["history"].append(entry)
        improved = valid_loss < progress["best_valid"]
        if improved:
            progress["best_valid"] = valid_loss
            run_support.save_atomically({"model": model.state_dict(), "progress": entry}, ckpt_dir / "best.pt")
            export_weights.write_blob(export_weights.exported_arrays(model), ckpt_dir / "best.f32")
        run_support.save_atomically({"model": model.state_dict(), "optimiser": optimiser.state_dict(),
                                     "progress": progress, "args": vars(args)}, latest)
        log(f"checkpoint step {entry['step']} frames {entry['frames']} hours {entry['hours']:.3f} "
            f"train {train_loss:.5f} valid {valid_loss:.5f}{' (best)' if improved else ''}")

    stop = run_support.StopRequest(log)

    train = dataset.MixtureDataset(args.corpus, "train", frames=args.frames, seed=args.seed, length=2 ** 62)
    loader = DataLoader(train, batch_size=args.batch, num_workers=args.workers,
                        worker_init_fn=run_support.worker_init,
                        sampler=run_support.CountingSampler(progress["items"], 2 ** 62), prefetch_factor=4,
                        persistent_workers=False)
    run_start = time.monotonic()
    last_checkpoint = run_start
    tick, window_loss, window_steps, window_frames = time.monotonic(), 0.0, 0, 0
    run_steps = 0
    for x, y in loader:
        for group in optimiser.param_groups:
            group["lr"] = run_support.warmed_up_rate(args.lr, args.warmup, progress["step"])
        loss = training_loss(x, net(x), y, args)
        optimiser.zero_grad(set_to_none=True)
        if torch.isfinite(loss):
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), args.clip)
            optimiser.step()
            window_loss += float(loss)
            window_steps += 1
        else:
            log(f"step {progress['step']}: non-finite loss, batch skipped")
        now = time.monotonic()
        progress["step"] += 1
        progress["items"] += len(x)
        progress["frames"] += x.shape[0] * x.shape[1]
        progress["seconds"] += now - tick
        window_frames += x.shape[0] * x.shape[1]
        run_steps += 1
        tick = now

        if progress["step"] % 20 == 0 and window_steps:
            log(f"step {progress['step']} loss {window_loss / window_steps:.5f} "
                f"{window_frames / (now - last_checkpoint + 1e-9):.0f} frames/s since the last checkpoint")
        done = (stop.now or (args.steps and run_steps >= args.steps)
                or (args.hours and now - run_start >= args.hours * 3600))
        if done or now - last_checkpoint >= args.checkpoint_minutes * 60:
            checkpoint(window_loss / max(window_steps, 1))
            window_loss, window_steps, window_frames = 0.0, 0, 0
            last_checkpoint = time.monotonic()
            tick = last_checkpoint
        if done:
            break
    log("stopped")


if __name__ == "__main__":
    main()
