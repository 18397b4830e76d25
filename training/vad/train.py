"""Trains the voice-activity network on stored items (training.vad.generate).

    python3 -m training.vad.train --train cache/vad/train.npz --valid cache/vad/valid.npz --decay-hours 1

Random crops of the stored items, each shifted to a random level
(`shift_level`), binary cross-entropy on every frame (non-speech frames and
long pauses optionally weighted up), Adam with warm-up and a cosine decay
over the whole run (--decay-hours, after which it stops), gradient norm
limited to 1. Validation: loss, frame accuracy and the shares of speech
missed and non-speech passed on the stored validation items; the state with
the best accuracy is kept (training.trainer). Export with
`python3 -m training.export vad --state .../best.pt --bias-offset X`
(training.vad.offsets shows what an offset trades).
"""

import math

import numpy as np
import torch
from torch.nn import functional as F

from training import trainer
from training.vad import dataset as vad_dataset
from training.vad import features as vad_features
from training.vad import model as vad_model
from training.vad.evaluate import frame_figures
from training.vad.generate import load


def long_pauses(labels, min_frames=94, hold=31):
    """1.0 on the non-speech frames of pauses of at least min_frames (about 1 s), from their hold-th frame on."""
    mask = np.zeros(labels.shape, np.float32)
    for row, item in zip(mask, labels):
        for start, stop in vad_dataset.runs(item < 0.5):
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


class VoiceActivityTask(trainer.Task):
    __doc__ = __doc__
    name = "vad"
    defaults = {"lr": 3e-3, "warmup": 200, "batch": 16, "decay_hours": 1.0, "checkpoint_minutes": 3.0, "threads": 2}
    comparable = ("valid",)
    lower_is_better = False

    @staticmethod
    def add_arguments(parser):
        parser.add_argument("--train", required=True, nargs="+", help="stored training items (.npz)")
        parser.add_argument("--valid", required=True, help="stored validation items (.npz)")
        parser.add_argument("--crop", type=int, default=400)
        parser.add_argument("--gain-db", type=float, default=12.0, help="random level shift of each crop, +-dB")
        parser.add_argument("--non-speech-weight", type=float, default=1.0, help="loss weight of non-speech frames")
        parser.add_argument("--long-pause-weight", type=float, default=1.0,
                            help="loss weight of the frames of a pause over 1 s, after its first third of a second")

    def make_model(self):
        return vad_model.TCN()

    def prepare_validation(self):
        parts = [load(path) for path in self.args.train]
        self.train_x = torch.cat([p[0] for p in parts])
        self.train_y = torch.cat([p[1] for p in parts])
        self.train_pause = torch.from_numpy(long_pauses(self.train_y.numpy()))
        self.valid_x, self.valid_y = load(self.args.valid)
        return (f"{len(self.train_x)} training items, {len(self.valid_x)} validation items, "
                f"speech share {float(self.train_y.mean()):.3f}")

    def batches(self, progress):
        a = self.args
        generator = torch.Generator().manual_seed(a.seed + progress["step"])
        while True:
            order = torch.randperm(len(self.train_x), generator=generator)
            for first in range(0, len(order) - a.batch + 1, a.batch):
                rows = order[first:first + a.batch]
                offset = int(torch.randint(0, self.train_x.shape[1] - a.crop + 1, (1,), generator=generator))
                crop = slice(offset, offset + a.crop)
                gain = (torch.rand(len(rows), generator=generator) * 2.0 - 1.0) * a.gain_db
                yield (shift_level(self.train_x[rows, crop], gain), self.train_y[rows, crop],
                       self.train_pause[rows, crop])

    def loss(self, batch):
        x, y, pause = batch
        a = self.args
        weight = 1.0 + (a.non_speech_weight - 1.0) * (1.0 - y) + (a.long_pause_weight - 1.0) * pause
        return F.binary_cross_entropy_with_logits(self.model.logits(x), y, weight=weight), {}

    def validate(self):
        with torch.no_grad():
            logits = torch.cat([self.model.logits(self.valid_x[i:i + 64]) for i in range(0, len(self.valid_x), 64)])
        loss = float(F.binary_cross_entropy_with_logits(logits, self.valid_y))
        accuracy, collared, missed, passed = frame_figures((logits > 0).numpy(), self.valid_y.numpy())
        return {"score": accuracy, "collared": collared, "loss": loss, "missed": missed, "passed": passed}


if __name__ == "__main__":
    trainer.main(VoiceActivityTask)
