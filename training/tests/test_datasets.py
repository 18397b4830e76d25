"""The training sets: speech-plus-noise mixtures and each network's items made from them.

Items are drawn from the corpus, so most of these skip where it has not been built.
"""

import unittest

import numpy as np

from training import paths
from training.corpus import active_level_db
from training.mixtures import MixtureDataset
from training.nr import features as nr_features
from training.nr.dataset import NoiseReductionDataset, band_mask
from training.tests.support import HAVE_TORCH, needs_corpus, needs_torch
from training.vad.dataset import VoiceActivityDataset

if HAVE_TORCH:
    from training.eq import dataset as eq_dataset
    from training.eq import features as eq_features


class BandMask(unittest.TestCase):
    def test_bands_up_to_the_bandwidth(self):
        self.assertTrue(band_mask(24000, 48000).all())
        self.assertEqual(band_mask(4000, 48000).sum(), 171)  # bins 0..170 <= 4 kHz


@needs_corpus
class Mixtures(unittest.TestCase):
    def test_the_seed_decides_the_mixture(self):
        mix = MixtureDataset(paths.corpus_dir(), "valid", frames=200, seed=7).mixture(3)
        again = MixtureDataset(paths.corpus_dir(), "valid", frames=200, seed=7).mixture(3)
        for key in ("mixture", "speech", "noise"):
            self.assertTrue(np.array_equal(mix[key], again[key]), key)
        other = MixtureDataset(paths.corpus_dir(), "valid", frames=200, seed=8).mixture(3)
        self.assertFalse(np.array_equal(mix["mixture"], other["mixture"]))

    def test_the_snr_asked_for_is_the_one_built(self):
        # Speech active level over noise power.
        ds = MixtureDataset(paths.corpus_dir(), "valid", frames=200, seed=7)
        for i in range(20):
            mix = ds.mixture(i)
            if np.isfinite(mix["snr_db"]):
                measured = active_level_db(mix["speech"]) - 10 * np.log10(np.mean(mix["noise"] ** 2))
                self.assertLess(abs(measured - mix["snr_db"]), 1.0, i)


@needs_corpus
class NoiseReductionItems(unittest.TestCase):
    def test_shapes_ranges_and_repeatability(self):
        ds = NoiseReductionDataset(paths.corpus_dir(), "valid", frames=200, seed=7)
        x, y, mask = ds[3]
        self.assertEqual(x.shape, (200, nr_features.NUM_BANDS))
        self.assertEqual(y.shape, x.shape)
        self.assertEqual((x.dtype, y.dtype), (np.float32, np.float32))
        self.assertTrue(np.all((x >= 0) & np.isfinite(x)) and np.all((y >= 0) & (y <= 1)))
        self.assertEqual(mask.shape, (nr_features.NUM_BANDS,))
        again = NoiseReductionDataset(paths.corpus_dir(), "valid", frames=200, seed=7)[3]
        self.assertTrue(np.array_equal(x, again[0]) and np.array_equal(y, again[1]))


@needs_corpus
class VoiceActivityItems(unittest.TestCase):
    def test_shapes_and_repeatability(self):
        ds = VoiceActivityDataset(split="valid", frames=400, seed=3)
        for i in range(12):
            x, y = ds[i]
            self.assertEqual((x.shape, y.shape), ((400, 48), (400,)))
            self.assertTrue(np.all(np.isfinite(x)))
        again = VoiceActivityDataset(split="valid", frames=400, seed=3)[5]
        self.assertTrue(np.array_equal(again[0], ds[5][0]) and np.array_equal(again[1], ds[5][1]))


@needs_torch
class SpectralCorrectionColouring(unittest.TestCase):
    def test_colouring_plus_cut_is_flat_within_the_clip_limit(self):
        filters, slope = eq_dataset.random_colouring(np.random.default_rng(5))
        bins_db = eq_dataset.colouring_db((filters, slope), eq_dataset.BIN_HZ)
        bands_db = eq_features.MEL_TABLE.astype(np.float64) @ bins_db[:683]
        flat = bands_db - eq_dataset.band_cut_db(bins_db)
        if np.ptp(bands_db) <= eq_dataset.MAX_CUT_DB:
            self.assertLess(np.ptp(flat), 1e-9)


@needs_torch
@needs_corpus
class SpectralCorrectionItems(unittest.TestCase):
    def test_shapes_ranges_and_repeatability(self):
        ds = eq_dataset.EQDataset(split="valid", frames=64, seed=3)
        items = [ds[i] for i in range(8)]
        x, cut, colour = items[0]
        self.assertEqual((x.shape, cut.shape, colour.shape), ((64, 128), (128,), eq_dataset.GRID_HZ.shape))
        self.assertTrue(np.all((x >= 0) & np.isfinite(x)))
        self.assertEqual(cut.min(), 0.0)
        self.assertLessEqual(cut.max(), eq_dataset.MAX_CUT_DB)
        again = eq_dataset.EQDataset(split="valid", frames=64, seed=3)[0]
        self.assertTrue(all(np.array_equal(a, b) for a, b in zip(items[0], again)))
