"""The corpus's clips of one split: speech and noise, memory-mapped.

Built by `python3 -m training.data.build_corpus` (see DATA.md): per split an
int16 array of all speech clips end to end and one of all noise clips, and a
manifest with each clip's place, source, speaker or noise file and level.
"""

import json
import os

import numpy as np
from scipy.signal import resample_poly

CORPUS_RATE = 48000
LEVEL_FRAME = CORPUS_RATE // 50


class Corpus:
    """The clips of one split, with their int16 samples memory-mapped on first use."""

    def __init__(self, corpus_dir, split):
        self.corpus_dir = corpus_dir
        self.split = split
        with open(os.path.join(corpus_dir, "manifest.json")) as f:
            clips = [c for c in json.load(f)["clips"] if c["split"] == split]
        self.speech = [c for c in clips if c["kind"] == "speech"]
        self.noise = [c for c in clips if c["kind"] == "noise"]
        if not self.speech or not self.noise:
            raise ValueError(f"split {split} of {corpus_dir} lacks speech or noise")
        self.speakers = {}
        for i, c in enumerate(self.speech):
            self.speakers.setdefault((c["source"], c["group"]), []).append(i)
        self.speaker_of = [(c["source"], c["group"]) for c in self.speech]
        self.speaker_keys = sorted(self.speakers)
        # The speaker group (narrators, acted, prompts, synthetic) of every speaker.
        self.group_of = {(c["source"], c["group"]): c.get("speaker_group", "") for c in self.speech}
        by_file = {}
        for i, c in enumerate(self.noise):
            by_file.setdefault((c["source"], c["group"]), []).append(i)
        self.noise_files = [by_file[k] for k in sorted(by_file)]  # clip indices of each noise file
        # Sampling by time: every second of the corpus is equally likely.
        self.speech_ends = np.cumsum([c["length"] for c in self.speech])
        self.noise_ends = np.cumsum([c["length"] for c in self.noise])
        self._arrays = {}

    def __getstate__(self):
        state = dict(self.__dict__)
        state["_arrays"] = {}
        return state

    def samples(self, clip):
        """The clip's samples as float32, scaled so that its active level is 0 dBFS."""
        kind = clip["kind"]
        if kind not in self._arrays:
            path = os.path.join(self.corpus_dir, f"{kind}_{self.split}.npy")
            self._arrays[kind] = np.load(path, mmap_mode="r")
        raw = self._arrays[kind][clip["offset"]:clip["offset"] + clip["length"]]
        return raw.astype(np.float32) * np.float32(10.0 ** (-clip["active_dbfs"] / 20.0) / 32768.0)

    def random_speech(self, rng):
        return int(np.searchsorted(self.speech_ends, rng.integers(self.speech_ends[-1]), side="right"))

    def random_noise(self, rng):
        return int(np.searchsorted(self.noise_ends, rng.integers(self.noise_ends[-1]), side="right"))


def active_level_db(x):
    """Mean power of the 20 ms frames within 40 dB of the loudest, in dB (as the corpus)."""
    x = np.atleast_2d(x)
    n = x.shape[1] // LEVEL_FRAME
    power = np.mean(x[:, :n * LEVEL_FRAME].reshape(x.shape[0], n, LEVEL_FRAME) ** 2, axis=(0, 2))
    if n == 0 or power.max() <= 0:
        return -np.inf
    active = power[power > power.max() * 1e-4]
    return float(10.0 * np.log10(np.mean(active)))


def resample(x, ratio):
    """x resampled by the rational ratio (a Fraction: output rate / input rate)."""
    if ratio == 1:
        return x
    return resample_poly(x, ratio.numerator, ratio.denominator, axis=-1).astype(np.float32)
