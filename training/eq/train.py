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
validation sequences (`valid` split); the best model by the validation
equaliser loss (the balance left) is kept (training.trainer).

    python3 -m training.eq.train --target balanced    # train / resume
"""

import numpy as np
import torch
from torch.utils.data import DataLoader

from training import paths, trainer
from training.eq import dataset as eq_dataset
from training.eq import features as eq_features
from training.eq import filters as eq_filters
from training.eq import model as eq_model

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


class SpectralCorrectionTask(trainer.Task):
    __doc__ = __doc__
    name = "eq"
    defaults = {"lr": 1e-3, "warmup": 100, "batch": 16, "valid_items": 48, "workers": 2, "threads": 2}
    comparable = ("target", "frames", "valid_items", "valid_seed", "band_target")

    @staticmethod
    def add_arguments(parser):
        parser.add_argument("--corpus", default=str(paths.corpus_dir()))
        parser.add_argument("--frames", type=int, default=192, help="speech frames per training sequence")
        parser.add_argument("--target", choices=("clean", "balanced"), default="clean",
                            help="undo the colouring (clean) or move towards the reference speech timbre (balanced)")
        parser.add_argument("--band-target", choices=("estimator", "data"), default="estimator",
                            help="the band outputs learn the estimator's own cut (so that the make-up gain matches "
                                 "what the bands take away) or the dataset's cut (the earlier runs)")
        parser.add_argument("--update-gate-bias", type=float, default=3.0,
                            help="added to the recurrent layers' update-gate biases of a fresh network")
        parser.add_argument("--decode-every", type=int, default=4,
                            help="band outputs (and their loss) of every n-th frame only, to save time")

    def make_model(self):
        return eq_model.EQModel()

    def fresh_start(self):
        slow_update_gates(self.model, self.args.update_gate_bias)
        self.log(f"update-gate biases raised by {self.args.update_gate_bias}")

    def startup_check(self):
        return f"training forward pass matches EQModel to {check_forward(self.model):.1e}"

    def _dataset(self, split, seed, length=10 ** 9):
        a = self.args
        if a.target == "balanced":
            return eq_dataset.EQDataset(a.corpus, split, frames=a.frames, seed=seed, length=length,
                                        resample_probability=0.0, target="balanced",
                                        reference=eq_dataset.reference_levels(a.corpus))
        return eq_dataset.EQDataset(a.corpus, split, frames=a.frames, seed=seed, length=length)

    def prepare_validation(self):
        a = self.args
        loader = DataLoader(self._dataset("valid", a.valid_seed), batch_size=8, sampler=range(a.valid_items),
                            num_workers=a.workers, worker_init_fn=trainer.worker_init)
        self.valid = [torch.cat(parts) for parts in zip(*loader)]
        return (f"validation: {len(self.valid[0])} sequences of {a.frames} frames; without correction the "
                f"balance error is {uncorrected_error(self.valid[2]):.3f} dB, "
                f"the band cuts average {float(self.valid[1].mean()):.3f} dB")

    def batches(self, progress):
        a = self.args
        return iter(DataLoader(self._dataset("train", a.seed), batch_size=a.batch, num_workers=a.workers,
                               worker_init_fn=trainer.worker_init,
                               sampler=trainer.CountingSampler(progress["items"]), prefetch_factor=4))

    def loss(self, batch):
        x, cut, colour = batch
        band_loss, eq_loss = losses(self.model, x, cut, colour, self.args.decode_every, self.args.band_target)
        return band_loss + eq_loss, {"band": band_loss, "eq": eq_loss}

    def validate(self):
        """Both losses, and the spread of the last frame's nine outputs between sequences (a network
        that has collapsed to a constant output shows a spread near 0); chosen on the equaliser loss."""
        x, cut, colour = self.valid
        band, eq, last = 0.0, 0.0, []
        with torch.no_grad():
            for i in range(0, len(x), 8):
                b, e = losses(self.model, x[i:i + 8], cut[i:i + 8], colour[i:i + 8],
                              band_target=self.args.band_target)
                band += float(b) * len(x[i:i + 8])
                eq += float(e) * len(x[i:i + 8])
                last.append(forward(self.model, x[i:i + 8])[1][:, -1])
        return {"score": eq / len(x), "band": band / len(x), "output spread": float(torch.cat(last).std(0).mean())}


if __name__ == "__main__":
    trainer.main(SpectralCorrectionTask)
