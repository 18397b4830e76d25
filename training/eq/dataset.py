"""Training sequences for the spectral-correction networks: one speaker's clean
speech, coloured by a random microphone-and-room-like filter.

An item (fixed by its seed and index, as in dataset.py):
  * one speaker's clips of one split, end to end with short pauses, starting
    mid-clip half the time; a third of the items resampled by 147/160 and read
    on the 48 kHz grid (the bands then sit where a 44.1 kHz stream puts them);
  * the analyser's frames (4096 samples, no overlap); only speech frames are
    kept (frame power within SPEECH_RANGE_DB of the loud frames), as the
    plug-in's speech gate feeds only those; active level -40..-12 dBFS;
  * a colouring: a low shelf, a peak, a high shelf and a tilt, each present
    with some probability (none at all in a tenth of the items), applied to
    every frame's spectrum (the filters are smooth next to the 85 ms frame);
  * features of the coloured frames, the cut in dB per mel band that undoes
    the colouring (the colouring above its lowest band value, limited to
    0..15 dB: the equaliser can only cut, and the make-up gain restores the
    level), and the colouring in dB on the log-spaced grid GRID_HZ.
"""

import math
import os
from fractions import Fraction

import numpy as np
import torch

from training import paths
from training.corpus import Corpus, resample
from training.eq import features as eq_features
from training.eq import filters as eq_filters

RATE = 48000
FFT_SIZE = 4096
SPEECH_RANGE_DB = 25.0
MAX_CUT_DB = 15.0
# Log-spaced frequencies from 100 Hz to 8 kHz on which responses are compared.
GRID_HZ = np.geomspace(100.0, 8000.0, 96)
BIN_HZ = np.arange(FFT_SIZE // 2 + 1) * RATE / FFT_SIZE


def signed_gain(rng, boost_probability, low, high):
    """A gain in dB of magnitude low..high, positive with the given probability."""
    magnitude = rng.uniform(low, high)
    return magnitude if rng.random() < boost_probability else -magnitude


def random_colouring(rng):
    """A list of (kind, frequency, Q, gain dB) filters and a tilt in dB/octave, drawn like the
    colouring a microphone and a room give a voice: mostly excess (proximity bass, a boomy or
    boxy resonance, a presence peak, bright or sibilant highs), sometimes a lack (a thin or
    dull microphone)."""
    if rng.random() < 0.1:
        return [], 0.0
    filters = []
    if rng.random() < 0.7:
        filters.append((eq_filters.LOW_SHELF, math.exp(rng.uniform(math.log(80), math.log(300))),
                        rng.uniform(0.5, 1.0), signed_gain(rng, 0.75, 3, 12)))
    if rng.random() < 0.7:
        filters.append((eq_filters.PEAK, math.exp(rng.uniform(math.log(150), math.log(6000))),
                        math.exp(rng.uniform(math.log(0.7), math.log(3.0))), signed_gain(rng, 0.75, 3, 10)))
    if rng.random() < 0.7:
        filters.append((eq_filters.HIGH_SHELF, math.exp(rng.uniform(math.log(2000), math.log(8000))),
                        rng.uniform(0.5, 1.0), signed_gain(rng, 0.65, 3, 10)))
    slope = rng.uniform(-1.5, 1.5) if rng.random() < 0.3 else 0.0
    return filters, slope


def filter_coefficients(filters, rate=RATE):
    """The colouring's biquads as a float64 array (n, 6)."""
    rows = []
    for kind, frequency, q, gain_db in filters:
        t = lambda v: torch.tensor(v, dtype=torch.float64)  # noqa: E731
        rows.append(eq_filters.MAKERS[kind](rate, t(frequency), t(q), t(10 ** (gain_db / 20))).numpy())
    return np.array(rows).reshape(-1, 6)


def tilt_db(slope, hz):
    return np.clip(slope * np.log2(np.maximum(hz, 50.0) / 1000.0), -10.0, 10.0)


def colouring_db(colouring, hz, rate=RATE):
    """The colouring's magnitude in dB at frequencies hz."""
    filters, slope = colouring
    total = tilt_db(slope, np.asarray(hz, np.float64))
    if filters:
        coefficients = torch.from_numpy(filter_coefficients(filters, rate))
        total = total + eq_filters.magnitude_db(coefficients, torch.from_numpy(np.asarray(hz, np.float64)),
                                                rate).sum(0).numpy()
    return total


def band_cut_db(colour_bins_db):
    """Cut per mel band (128) undoing a colouring given in dB on the bins 0..682."""
    band_colour = eq_features.MEL_TABLE.astype(np.float64) @ colour_bins_db[:eq_features.LAST_BIN + 1]
    return np.clip(band_colour - band_colour.min(), 0.0, MAX_CUT_DB)


def speaker_speech(corpus, rng, seconds):
    """About `seconds` of one speaker's clips with pauses, at an active level of 0 dBFS."""
    first = corpus.random_speech(rng)
    own = corpus.speakers[corpus.speaker_of[first]]
    parts, total, clip_index = [], 0, first
    start_inside = rng.random() < 0.5
    while total < seconds * RATE:
        samples = corpus.samples(corpus.speech[clip_index])
        if start_inside:
            samples = samples[int(rng.integers(len(samples))):]
            start_inside = False
        parts.append(samples * np.float32(10 ** (rng.uniform(-2, 2) / 20)))
        parts.append(np.zeros(int(rng.uniform(0.05, 0.5) * RATE), np.float32))
        total += len(parts[-1]) + len(parts[-2])
        clip_index = own[int(rng.integers(len(own)))]
    return np.concatenate(parts)


def speech_frames(mags):
    """Indices of the frames whose power lies within SPEECH_RANGE_DB of the loud ones."""
    power = np.sum(mags.astype(np.float64) ** 2, axis=-1)
    loud = np.percentile(power, 90)
    return np.flatnonzero(power > loud * 10 ** (-SPEECH_RANGE_DB / 10))


def grid_power(power):
    """Mean power of the bins within a twelfth of an octave of each GRID_HZ point (at least the nearest bin)."""
    out = np.empty(len(GRID_HZ))
    for i, hz in enumerate(GRID_HZ):
        near = (BIN_HZ >= hz * 2 ** (-1 / 12)) & (BIN_HZ <= hz * 2 ** (1 / 12))
        out[i] = power[near].mean() if near.any() else power[np.argmin(np.abs(BIN_HZ - hz))]
    return out


def long_term_levels(mags):
    """Long-term levels in dB of frames' magnitudes [T, 2049]: per mel band (128) and on GRID_HZ."""
    power = np.mean(mags.astype(np.float64) ** 2, axis=0)
    mel_db = 10 * np.log10(np.maximum(eq_features.MEL_TABLE.astype(np.float64) @ power[:eq_features.LAST_BIN + 1],
                                      1e-30))
    return mel_db, 10 * np.log10(np.maximum(grid_power(power), 1e-30))


REFERENCE_ITEMS = 400
REFERENCE_SEED = 99


def reference_levels(corpus_dir=None, cache=None):
    """The balanced speech timbre: mean over REFERENCE_ITEMS clean training sequences of their
    long-term levels (mel bands, GRID_HZ) less each level's own mean. Cached in the data cache."""
    cache = cache or os.path.join(os.path.dirname(corpus_dir or paths.corpus_dir()), "eq_reference_levels.npz")
    if os.path.exists(cache):
        stored = np.load(cache)
        return stored["mel"], stored["grid"]
    ds = EQDataset(corpus_dir, "train", frames=192, seed=REFERENCE_SEED, resample_probability=0.0)
    mel_sum, grid_sum = 0.0, 0.0
    for i in range(REFERENCE_ITEMS):
        mel_db, grid_db = long_term_levels(ds.clean_frames(np.random.default_rng([REFERENCE_SEED, i])))
        mel_sum = mel_sum + mel_db - mel_db.mean()
        grid_sum = grid_sum + grid_db - grid_db.mean()
    mel_ref, grid_ref = mel_sum / REFERENCE_ITEMS, grid_sum / REFERENCE_ITEMS
    np.savez(cache, mel=mel_ref, grid=grid_ref)
    return mel_ref, grid_ref


class EQDataset:
    """Map-style dataset: item i -> (features [T, 128], band cut [128] dB, deviation on GRID_HZ [G] dB).

    target "clean": the cut and deviation undo the colouring (towards the speaker's own spectrum);
    target "balanced": they move the coloured sequence's long-term levels towards the reference
    timbre of reference_levels() (set `reference` to its result)."""

    def __init__(self, corpus_dir=None, split="train", frames=256, seed=0, length=10 ** 9,
                 resample_probability=1 / 3, level_dbfs=(-40.0, -12.0), target="clean", reference=None):
        self.corpus = Corpus(corpus_dir or paths.corpus_dir(), split)
        self.frames = frames
        self.seed = seed
        self.length = length
        self.resample_probability = resample_probability
        self.level_dbfs = level_dbfs
        self.target = target
        self.reference = reference

    def __len__(self):
        return self.length

    def clean_frames(self, rng):
        """Mean magnitudes [T, 2049] of T speech frames of one speaker, active level 0 dBFS."""
        resampled = rng.random() < self.resample_probability
        chosen = []
        while sum(len(c) for c in chosen) < self.frames:
            needed = self.frames - sum(len(c) for c in chosen)
            speech = speaker_speech(self.corpus, rng, (needed * 1.3 + 2) * FFT_SIZE / RATE)
            if resampled:
                speech = resample(speech, Fraction(147, 160))
            speech = speech[int(rng.integers(FFT_SIZE)):]
            mags = eq_features.mean_magnitudes(eq_features.frame_spectra(speech[None], FFT_SIZE))
            chosen.append(mags[speech_frames(mags)][:needed])
        return np.concatenate(chosen)

    def __getitem__(self, index):
        rng = np.random.default_rng([self.seed, index])
        mags = self.clean_frames(rng)
        colouring = random_colouring(rng)
        colour_bins = colouring_db(colouring, BIN_HZ)
        level = rng.uniform(*self.level_dbfs)
        # Clean speech at 0 dBFS active level has about this frame power; scale to the level.
        gain = 10 ** (level / 20) * 10 ** (colour_bins / 20)
        coloured = (mags * gain[None]).astype(np.float32)
        x = eq_features.log_features(eq_features.mel_bands(coloured))
        if self.target == "balanced":
            mel_db, grid_db = long_term_levels(coloured)
            deviation = mel_db - self.reference[0]
            # Bands far under the reference (a recording without highs, say) cannot be raised;
            # the cut is measured from the deviation's tenth percentile, not its minimum.
            cut = np.clip(deviation - np.percentile(deviation, 10), 0.0, MAX_CUT_DB)
            return x, cut.astype(np.float32), (grid_db - self.reference[1]).astype(np.float32)
        return (x, band_cut_db(colour_bins).astype(np.float32),
                colouring_db(colouring, GRID_HZ).astype(np.float32))
