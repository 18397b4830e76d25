"""The spectral-correction filters: band makers, low cut and the read-out of the estimator's outputs."""

import unittest

from training.tests.support import HAVE_TORCH, needs_torch

if HAVE_TORCH:
    import torch

    from training.eq import filters

RATE = 48000.0


def tensor(values):
    return torch.tensor(values, dtype=torch.float64)


@needs_torch
class SpectralCorrectionFilters(unittest.TestCase):
    def setUp(self):
        torch.set_num_threads(1)
        self.f = tensor([20.0, 100.0, 1000.0, 10000.0, 20000.0])
        self.one = tensor(1.0)

    def test_unity_gain_bands_are_flat(self):
        for kind in filters.BAND_KINDS:
            with self.subTest(kind=kind):
                flat = filters.magnitude_db(filters.MAKERS[kind](RATE, tensor(700.0), self.one, self.one), self.f, RATE)
                self.assertTrue(torch.allclose(flat, torch.zeros_like(flat), atol=1e-9))

    def test_low_cut_is_3_db_down_at_50_hz(self):
        lc = filters.magnitude_db(filters.low_cut_coefficients(RATE), tensor([50.0, 5000.0]), RATE)
        self.assertLess(abs(float(lc[0]) + 3.0), 0.02)
        self.assertLess(abs(float(lc[1])), 1e-3)

    def test_shelves_reach_their_gain_far_from_the_corner_and_the_peak_at_its_centre(self):
        g = tensor(10 ** (-12 / 20))
        ls = filters.magnitude_db(filters.low_shelf(RATE, tensor(200.0), self.one, g), self.f, RATE)
        hs = filters.magnitude_db(filters.high_shelf(RATE, tensor(3000.0), self.one, g), self.f, RATE)
        pk = filters.magnitude_db(filters.peak(RATE, tensor(1000.0), self.one, g), self.f, RATE)
        self.assertLess(abs(float(ls[0]) + 12), 0.1)
        self.assertLess(abs(float(ls[-1])), 0.01)
        self.assertLess(abs(float(hs[-1]) + 12), 0.1)
        self.assertLess(abs(float(hs[0])), 0.01)
        self.assertLess(abs(float(pk[2]) + 12), 1e-6)

    def test_read_out_ends(self):
        # a = 0 gives the lowest frequency and -15 dB; a = 1 the highest and 0 dB.
        freq, gain, q = filters.read_out(tensor([0.0] * 9))
        self.assertTrue(torch.allclose(freq, tensor([100.0, 300.0, 3000.0])))
        self.assertTrue(torch.allclose(gain, torch.full((3,), 10 ** -0.75, dtype=torch.float64)))
        freq, gain, q = filters.read_out(tensor([1.0] * 9), 0.91875)
        self.assertTrue(torch.allclose(freq, 0.91875 * tensor([300.0, 3000.0, 8000.0])))
        self.assertTrue(torch.allclose(q, tensor([1.0, 8.0, 1.0])))
        self.assertTrue(torch.allclose(gain, self.one))
