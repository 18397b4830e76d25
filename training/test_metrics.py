"""Checks of the quality measures on signals whose answer is known.

Run: /usr/bin/python3 -m unittest training.test_metrics
"""

import unittest

import numpy as np
from scipy.signal import resample_poly

from training import metrics
from training.metrics import si_sdr, stoi

RATE = 16000


def syllables(seconds, rate, rng):
    """Speech-like test signal: voiced harmonic bursts of 100-300 ms with short gaps, two formant-like peaks."""
    out = np.zeros(int(seconds * rate))
    t = 0
    while t < len(out):
        length = int(rng.uniform(0.1, 0.3) * rate)
        n = np.arange(min(length, len(out) - t))
        pitch = rng.uniform(100, 220)
        burst = sum(np.sin(2 * np.pi * pitch * h * n / rate) / h
                    * (1.0 + 3.0 * np.exp(-((pitch * h - rng.uniform(400, 900)) / 300) ** 2)
                       + 2.0 * np.exp(-((pitch * h - rng.uniform(1200, 2500)) / 500) ** 2))
                    for h in range(1, 25) if pitch * h < rate / 2)
        out[t:t + len(n)] = burst * np.hanning(len(n)) * rng.uniform(0.3, 1.0)
        t += len(n) + int(rng.uniform(0.03, 0.15) * rate)
    return out


def at_snr(clean, noise, snr_db):
    return clean + noise * np.sqrt(np.sum(clean ** 2) / np.sum(noise ** 2) / 10 ** (snr_db / 10))


class SiSdr(unittest.TestCase):
    def test_orthogonal_distortion_gives_its_power_ratio_whatever_the_scale(self):
        rng = np.random.default_rng(1)
        reference = rng.standard_normal(10000)
        reference -= reference.mean()
        noise = rng.standard_normal(10000)
        noise -= noise.mean()
        noise -= np.dot(noise, reference) / np.dot(reference, reference) * reference
        for snr_db in (-5.0, 0.0, 12.0):
            estimate = at_snr(reference, noise, snr_db)
            for scale in (1.0, 0.05, -3.0):
                self.assertAlmostEqual(si_sdr(reference, scale * estimate + 0.1), snr_db, places=6)

    def test_exact_copy_is_far_above_any_distortion(self):
        reference = np.random.default_rng(2).standard_normal(1000)
        self.assertGreater(si_sdr(reference, 0.5 * reference), 100.0)


class Stoi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rng = np.random.default_rng(3)
        cls.clean = syllables(4.0, RATE, rng)
        cls.noise = rng.standard_normal(len(cls.clean))

    def test_identical_or_scaled_signal_scores_one(self):
        for scale in (1.0, 4.0, 0.01):
            self.assertAlmostEqual(stoi(self.clean, scale * self.clean, RATE), 1.0, places=6)

    def test_unrelated_noise_correlates_only_through_the_clipping(self):
        # Unclipped, an unrelated envelope correlates about zero; clipped 15 dB
        # above the clean envelope it follows the clean one's dips a little.
        self.assertTrue(0.15 < stoi(self.clean, self.noise, RATE) < 0.45)
        unclipped = metrics.CLIP_DB
        try:
            metrics.CLIP_DB = -300.0
            self.assertLess(abs(stoi(self.clean, self.noise, RATE)), 0.1)
        finally:
            metrics.CLIP_DB = unclipped

    def test_score_rises_with_the_snr(self):
        scores = [stoi(self.clean, at_snr(self.clean, self.noise, snr), RATE) for snr in (-15, -5, 5, 15)]
        self.assertTrue(all(a < b for a, b in zip(scores, scores[1:])), scores)
        self.assertTrue(0.0 < scores[0] and scores[-1] < 1.0, scores)

    def test_silence_in_both_signals_is_left_out(self):
        noisy = at_snr(self.clean, self.noise, 0.0)
        gap = np.zeros(RATE)
        middle = len(self.clean) // 2
        with_gap = [np.concatenate([s[:middle], gap, s[middle:]]) for s in (self.clean, noisy)]
        self.assertAlmostEqual(stoi(*with_gap, RATE), stoi(self.clean, noisy, RATE), delta=0.01)

    def test_sample_rate_is_converted_to_the_analysis_rate(self):
        noisy = at_snr(self.clean, self.noise, 0.0)
        up = [resample_poly(s, 3, 1) for s in (self.clean, noisy)]
        self.assertAlmostEqual(stoi(*up, 3 * RATE), stoi(self.clean, noisy, RATE), delta=0.005)


if __name__ == "__main__":
    unittest.main()
