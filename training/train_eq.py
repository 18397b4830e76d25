#!/usr/bin/python3
"""Trains the spectral-correction networks (eq_model.EQModel) on coloured speech.

Data (eq_dataset.py): sequences of one speaker's speech frames, coloured by a
random low shelf / peak / high shelf / tilt, fed from a zero recurrent state
with the analyser's fixed conditioning vector. Two losses, both in dB:

  * band loss: mean |15 (y_k - y*_k)| of the 128 band outputs against
    y*_k = 1 - A_k / 15, A_k the cut that the estimator's three bands make
    at band k (detached), so that the make-up gain, read from the band
    outputs, restores what the bands take away (`--band-target data`: A_k
    from the dataset, the cut that undoes the colouring, as the first runs);
  * equaliser loss: the estimator's nine outputs are read out as the plug-in
    reads them and the magnitude of its cascade (low cut and three bands,
    eq_filters.py) is added to the colouring on a log grid of 100 Hz..8 kHz;
    the loss is the mean absolute deviation of that sum from its own mean,
    i.e. how far the corrected speech's balance stays from the clean one's
    (the overall level is the make-up gain's and the loudness stage's).

Frames before the analyser's first estimate (the warm-up) carry no loss.
Every few minutes (and on SIGTERM / Ctrl-C) both losses are measured on fixed
validation sequences (`valid` split) and training/cache/eq_checkpoints/latest.pt
is written; the best model by the validation equaliser loss (the balance left) is kept
as best.pt and as the raw model file best.f32 + best.layout.
Run it again to resume.
"""

import argparse
import math
import pathlib
import sys
import time

import numpy as np
import torch
from torch.utils.data import DataLoader

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import eq_dataset  # noqa: E402
import eq_features  # noqa: E402
import eq_filters  # noqa: E402
import eq_model  # noqa: E402
import export_weights  # noqa: E402
import run_support  # noqa: E402

CACHE = HERE / "cache"
WARM_UP_FRAMES = 2  # the analyser's first estimate comes with the third frame
GRID = torch.from_numpy(eq_dataset.GRID_HZ)


def forward(model, x, decode_every=1, decode_detached=False):
    """EQModel's forward pass from a zero state, with the band outputs decoded only for every
    decode_every-th frame after the warm-up (the decoder is per frame; it costs as much as the
    recurrent layers), from a detached bottleneck if decode_detached (the band loss then trains the
    decoder alone). Returns band outputs (B, T', 128) and band parameters (B, T - warm-up, 9)."""
    net = model.network
    batch, frames, _ = x.shape
    conditioning = x.new_tensor(eq_model.CONDITIONING_VECTOR).expand(batch, frames, eq_model.CONDITIONING)
    encoded = net.encode(x.reshape(batch * frames, eq_model.BANDS)).reshape(batch, frames, eq_model.BANDS)
    h1, _ = net.gru1(torch.cat((encoded, conditioning), dim=2))
    h2, _ = net.gru2(h1)
    h3, _ = net.gru3(h1 + h2)
    h = (h2 + h3)[:, WARM_UP_FRAMES:]
    bottleneck = torch.sigmoid(net.bottleneck_conv(h.reshape(-1, 2 * eq_model.BOTTLENECK, 1))[:, :, 0])
    bottleneck = bottleneck.reshape(batch, -1, eq_model.BOTTLENECK)
    decoded = bottleneck[:, ::decode_every]
    if decode_detached:
        decoded = decoded.detach()
    band_outputs = torch.sigmoid(net.decode(decoded.reshape(-1, eq_model.BOTTLENECK)))
    return band_outputs.reshape(batch, -1, eq_model.BANDS), model.estimator(bottleneck)


def check_forward(model):
    """Largest difference between forward() and the model's own forward pass on random features."""
    x = torch.rand(2, 9, eq_model.BANDS)
    with torch.no_grad():
        band_outputs, _, parameters, _ = model(x)
        mine_bands, mine_parameters = forward(model, x)
    return max(float((band_outputs[:, WARM_UP_FRAMES:] - mine_bands).abs().max()),
               float((parameters[:, WARM_UP_FRAMES:] - mine_parameters).abs().max()))


# Centre frequency of each mel band (its weighted mean bin frequency).
MEL_CENTRES_HZ = torch.from_numpy((eq_features.MEL_TABLE.astype(np.float64) @ eq_dataset.BIN_HZ[:eq_features.LAST_BIN + 1])
                                  / eq_features.MEL_TABLE.astype(np.float64).sum(1))


def estimator_cut(parameters):
    """The cut in dB (..., 128) that the three bands set by parameters (..., 9) make at each mel band's
    centre, without the fixed low cut. The make-up gain (the band outputs' mean cut over bands 0..79)
    then restores the level that the bands actually take away."""
    bands = eq_filters.magnitude_db(eq_filters.band_coefficients(parameters), MEL_CENTRES_HZ.to(parameters.dtype),
                                    float(eq_dataset.RATE))
    return (-bands.sum(-2)).clamp(0.0, eq_dataset.MAX_CUT_DB)


def losses(model, x, cut, colour, decode_every=1, band_target="estimator"):
    """Band loss and equaliser loss (dB), both means over items and frames after the warm-up. The band
    outputs learn the estimator's own cut ("estimator") or the dataset's cut ("data"). The estimator's
    cut is a read-out: its loss trains the decoder only, or the whole network could settle on cutting
    nothing, where both outputs agree at no cost."""
    band_outputs, parameters = forward(model, x, decode_every, decode_detached=band_target == "estimator")
    if band_target == "estimator":
        target = 1.0 - estimator_cut(parameters[:, ::decode_every].detach()) / eq_dataset.MAX_CUT_DB
    else:
        target = 1.0 - cut[:, None, :] / eq_dataset.MAX_CUT_DB
    band_loss = (eq_dataset.MAX_CUT_DB * (band_outputs - target)).abs().mean()
    corrected = eq_filters.cascade_db(parameters, GRID.to(parameters.dtype)) + colour[:, None, :]
    eq_loss = (corrected - corrected.mean(-1, keepdim=True)).abs().mean()
    return band_loss, eq_loss


def uncorrected_error(colour):
    return float((colour - colour.mean(-1, keepdim=True)).abs().mean())


# A fresh network forgets within a frame or two; the correction is a matter of
# seconds of speech, so by default training starts from slowly updating
# recurrent layers (a bias of 3: update gate near 0.95, a time constant of
# about 20 frames).
def slow_update_gates(model, bias):
    with torch.no_grad():
        for gru in model.network.grus():
            gru.bias_ih_l0[eq_model.HIDDEN:2 * eq_model.HIDDEN] += bias  # PyTorch order: r, z, n


def make_dataset(args, split, seed):
    if args.target == "balanced":
        return eq_dataset.EQDataset(args.corpus, split, frames=args.frames, seed=seed, resample_probability=0.0,
                                    target="balanced", reference=eq_dataset.reference_levels(args.corpus))
    return eq_dataset.EQDataset(args.corpus, split, frames=args.frames, seed=seed)


def validation_set(args):
    ds = make_dataset(args, "valid", args.valid_seed)
    loader = DataLoader(ds, batch_size=8, sampler=range(args.valid_items),
                        num_workers=args.workers, worker_init_fn=run_support.worker_init)
    return [torch.cat(parts) for parts in zip(*loader)]


def validate(model, valid, band_target):
    """Both losses, and the spread of the last frame's nine outputs between sequences (a network
    that has collapsed to a constant output shows a spread near 0)."""
    x, cut, colour = valid
    band, eq, last = 0.0, 0.0, []
    with torch.no_grad():
        for i in range(0, len(x), 8):
            b, e = losses(model, x[i:i + 8], cut[i:i + 8], colour[i:i + 8], band_target=band_target)
            band += float(b) * len(x[i:i + 8])
            eq += float(e) * len(x[i:i + 8])
            last.append(forward(model, x[i:i + 8])[1][:, -1])
    return band / len(x), eq / len(x), float(torch.cat(last).std(0).mean())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default=str(CACHE / "corpus"))
    parser.add_argument("--checkpoints", default=str(CACHE / "eq_checkpoints"))
    parser.add_argument("--log", default=str(CACHE / "train_eq.log"))
    parser.add_argument("--init-weights", help="model file (.f32 with .layout) to start from when no checkpoint exists")
    parser.add_argument("--frames", type=int, default=192, help="speech frames per training sequence")
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--warmup", type=int, default=100, help="steps of linear learning-rate warm-up")
    parser.add_argument("--target", choices=("clean", "balanced"), default="clean",
                        help="undo the colouring (clean) or move towards the reference speech timbre (balanced)")
    parser.add_argument("--band-target", choices=("estimator", "data"), default="estimator",
                        help="the band outputs learn the estimator's own cut (so that the make-up gain matches what "
                             "the bands take away) or the dataset's cut (the earlier runs)")
    parser.add_argument("--update-gate-bias", type=float, default=3.0,
                        help="added to the recurrent layers' update-gate biases of a fresh network")
    parser.add_argument("--decode-every", type=int, default=4,
                        help="band outputs (and their loss) of every n-th frame only, to save time")
    parser.add_argument("--clip", type=float, default=1.0, help="gradient norm limit")
    parser.add_argument("--seed", type=int, default=1, help="seed of the training sequences")
    parser.add_argument("--valid-seed", type=int, default=1000)
    parser.add_argument("--valid-items", type=int, default=48)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--checkpoint-minutes", type=float, default=5.0)
    parser.add_argument("--steps", type=int, help="stop after this many steps of this run")
    parser.add_argument("--hours", type=float, help="stop after this many hours of this run")
    args = parser.parse_args()

    ckpt_dir = pathlib.Path(args.checkpoints)
    ckpt_dir.mkdir(parents=True, exist_ok=True)
    log = run_support.start_log(args.log)
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)

    model = eq_model.EQModel()
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    progress = {"step": 0, "items": 0, "frames": 0, "seconds": 0.0, "history": [], "best_valid": math.inf}
    latest = ckpt_dir / "latest.pt"
    state = run_support.resume(latest, model, optimiser)
    if state:
        progress = state["progress"]
        log(f"resumed from {latest}: step {progress['step']}, {progress['frames']} frames, "
            f"{progress['seconds'] / 3600:.2f} h")
        validation_settings = ("target", "frames", "valid_items", "valid_seed", "band_target")
        saved = state.get("args", {})
        if any(saved.get(k) != getattr(args, k) for k in validation_settings):
            progress["best_valid"] = math.inf  # another validation set: earlier losses do not compare
            log("validation settings changed: the best model is chosen afresh")
    elif args.init_weights:
        eq_model.load_exported(model, np.fromfile(args.init_weights, dtype="<f4"))
        log(f"started from the weights in {args.init_weights}")
    else:
        slow_update_gates(model, args.update_gate_bias)
        log(f"started from a fresh initialisation, update-gate biases raised by {args.update_gate_bias}")
    log(f"arguments: {vars(args)}")
    log(f"training forward pass matches eq_model.EQModel to {check_forward(model):.1e}")

    valid = validation_set(args)
    log(f"validation: {len(valid[0])} sequences of {args.frames} frames; without correction the "
        f"balance error is {uncorrected_error(valid[2]):.3f} dB, the band cuts average {float(valid[1].mean()):.3f} dB")

    def checkpoint(train_loss):
        model.eval()
        band, eq, spread = validate(model, valid, args.band_target)
        model.train()
        entry = {"step": progress["step"], "frames": progress["frames"], "hours": progress["seconds"] / 3600,
                 "train_loss": train_loss, "valid_band": band, "valid_eq": eq, "valid_loss": band + eq,
                 "output_spread": spread}
        progress["history"].append(entry)
        improved = eq < progress["best_valid"]
        if improved:
            progress["best_valid"] = eq
            run_support.save_atomically({"model": model.state_dict(), "progress": entry}, ckpt_dir / "best.pt")
            export_weights.write_blob(export_weights.exported_arrays(model), ckpt_dir / "best.f32")
        run_support.save_atomically({"model": model.state_dict(), "optimiser": optimiser.state_dict(),
                                     "progress": progress, "args": vars(args)}, latest)
        log(f"checkpoint step {entry['step']} frames {entry['frames']} hours {entry['hours']:.3f} "
            f"train {train_loss:.4f} valid band {band:.4f} eq {eq:.4f} output spread {spread:.2e}"
            f"{' (best)' if improved else ''}")

    stop = run_support.StopRequest(log)

    train = make_dataset(args, "train", args.seed)
    loader = DataLoader(train, batch_size=args.batch, num_workers=args.workers,
                        worker_init_fn=run_support.worker_init,
                        sampler=run_support.CountingSampler(progress["items"], 2 ** 62), prefetch_factor=4)
    run_start = last_checkpoint = tick = time.monotonic()
    window = {"loss": 0.0, "band": 0.0, "eq": 0.0, "steps": 0, "frames": 0}
    run_steps = 0
    model.train()
    for x, cut, colour in loader:
        for group in optimiser.param_groups:
            group["lr"] = run_support.warmed_up_rate(args.lr, args.warmup, progress["step"])
        band_loss, eq_loss = losses(model, x, cut, colour, args.decode_every, args.band_target)
        loss = band_loss + eq_loss
        optimiser.zero_grad(set_to_none=True)
        if torch.isfinite(loss):
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), args.clip)
            optimiser.step()
            window["loss"] += float(loss)
            window["band"] += float(band_loss)
            window["eq"] += float(eq_loss)
            window["steps"] += 1
        else:
            log(f"step {progress['step']}: non-finite loss, batch skipped")
        now = time.monotonic()
        progress["step"] += 1
        progress["items"] += len(x)
        progress["frames"] += x.shape[0] * x.shape[1]
        progress["seconds"] += now - tick
        window["frames"] += x.shape[0] * x.shape[1]
        run_steps += 1
        tick = now

        if progress["step"] % 10 == 0 and window["steps"]:
            n = window["steps"]
            log(f"step {progress['step']} loss {window['loss'] / n:.4f} (band {window['band'] / n:.4f} "
                f"eq {window['eq'] / n:.4f}) {window['frames'] / (now - last_checkpoint + 1e-9):.0f} frames/s")
        done = (stop.now or (args.steps and run_steps >= args.steps)
                or (args.hours and now - run_start >= args.hours * 3600))
        if done or now - last_checkpoint >= args.checkpoint_minutes * 60:
            checkpoint(window["loss"] / max(window["steps"], 1))
            window = {"loss": 0.0, "band": 0.0, "eq": 0.0, "steps": 0, "frames": 0}
            last_checkpoint = tick = time.monotonic()
        if done:
            break
    log("stopped")


if __name__ == "__main__":
    main()
