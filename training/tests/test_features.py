"""The three networks' input features: band layouts, analysis, log coding and targets."""

import unittest

import numpy as np

from training import spectra
from training.eq import features as eq
from training.nr import features as nr
from training.vad import features as vad


class NoiseReductionFeatures(unittest.TestCase):
    def test_bands_are_contiguous_with_widths_1_2_and_4(self):
        self.assertEqual(len(nr.BAND_FIRST), nr.NUM_BANDS)
        self.assertEqual(nr.BAND_FIRST[0], 0)
        self.assertEqual(nr.BAND_FIRST[-1] + nr.BAND_WIDTH[-1], nr.NUM_BINS)
        self.assertTrue(np.all(nr.BAND_FIRST[1:] == nr.BAND_FIRST[:-1] + nr.BAND_WIDTH[:-1]))
        for band, first, width in ((0, 0, 1), (209, 209, 1), (210, 210, 2), (239, 268, 2),
                                   (240, 270, 4), (255, 330, 4)):
            with self.subTest(band=band):
                self.assertEqual((nr.BAND_FIRST[band], nr.BAND_WIDTH[band]), (first, width))

    def test_transform_size_follows_the_rate(self):
        for rate, size in ((44100, 2048), (48000, 2048), (24000, 1024), (88200, 4096), (96000, 4096),
                           (192000, 8192), (32000, 2048)):
            with self.subTest(rate=rate):
                self.assertEqual(nr.fft_size_for_rate(rate), size)

    def test_window_and_input_gain(self):
        window = nr.analysis_window(2048)
        self.assertEqual((window[0], window[1024]), (0.0, 1.0))
        self.assertAlmostEqual(nr.input_gain(window), 0.0015340, delta=1e-7)
        self.assertAlmostEqual(np.sum(window, dtype=np.float64), 1.0 / np.tan(np.pi / 4096), delta=1e-2)

    def test_a_sinusoid_on_a_bin_reads_its_amplitude_after_the_priming_frame(self):
        # Frame 0 holds N/2 zeros and the first N/2 samples.
        n, amplitude, k = 2048, 0.3, 100
        tone = amplitude * np.cos(2 * np.pi * k * np.arange(8 * n) / n)
        mags = nr.magnitudes(nr.stft(tone, n))
        self.assertEqual(mags.shape, (1, 8 * n // (n // 2), n // 2 + 1))
        self.assertTrue(np.allclose(mags[0, 1:, k], amplitude, rtol=1e-4))
        ones = nr.magnitudes(nr.stft(np.ones(4 * n), n))[0, :, 0]
        self.assertLess(abs(ones[0] - 1.0), 1e-3)
        self.assertTrue(np.allclose(ones[1:], 2.0, rtol=1e-5))

    def test_stereo_uses_the_channel_mean(self):
        # A signal in one channel counts half.
        rate, n, k = 48000, 2048, 100
        tone = 0.3 * np.cos(2 * np.pi * k * np.arange(8 * n) / n)
        mags = nr.magnitudes(nr.stft(tone, n))
        mono = nr.features(tone[None], rate)
        half = nr.features(np.stack([tone, 0 * tone]), rate)
        expected = nr.log_features(nr.band_means(nr.channel_mean(mags)) / 2)
        self.assertTrue(np.allclose(half, expected, atol=1e-6))
        self.assertFalse(np.allclose(half, mono))

    def test_log_coding_floors_zero_nan_and_small_values(self):
        bands = np.array([[0.0, np.nan, np.exp(-14.5), 1.0, np.exp(14.0)]], np.float32)
        self.assertTrue(np.allclose(nr.log_features(bands), [[0, 0, 0, 1, 2]], atol=1e-6))

    def test_target_coding_is_the_inverse_of_the_gain_rules_mapping(self):
        self.assertAlmostEqual(nr.snr_db_to_target(-5.0), 0.5, delta=1e-12)
        for y, snr in ((0.5, -5.0), (0.75, 9.8388), (0.9, 23.194), (0.1, -33.194)):
            with self.subTest(target=y):
                self.assertAlmostEqual(nr.target_to_snr_db(y), snr, delta=1e-3)
        snrs = np.linspace(-60, 40, 11)
        self.assertTrue(np.allclose(nr.target_to_snr_db(nr.snr_db_to_target(snrs)), snrs, atol=1e-6))

    def test_targets_from_separate_spectra(self):
        # Speech alone -> 1, noise alone -> 0, equal power in a band -> 0 dB, silence in both -> 0.
        rate, n, k = 48000, 2048, 100
        t = np.arange(8 * n)
        tone = 0.3 * np.cos(2 * np.pi * k * t / n)
        other = 0.3 * np.cos(2 * np.pi * 300 * t / n)
        y = nr.targets(tone[None], other[None], rate)[2:]
        self.assertTrue(np.all(y[:, k] > 0.999) and np.all(y[:, 247] < 1e-3))
        y = nr.targets(tone[None], tone[None], rate)[2:]
        self.assertTrue(np.allclose(y[:, k], nr.snr_db_to_target(0.0)))
        self.assertTrue(np.all(nr.targets(0 * tone[None], 0 * tone[None], rate) == 0.0))


class VoiceActivityFeatures(unittest.TestCase):
    def test_mel_table(self):
        table = vad.MEL_TABLE
        self.assertEqual(table.shape, (48, 171))
        self.assertTrue(np.allclose(table.sum(axis=1), 1.0, atol=1e-6))
        self.assertEqual(np.count_nonzero(table), 330)
        self.assertEqual(list(vad.MEL_BINS[0]), [1, 2])
        self.assertTrue(np.allclose(table[0, 1:3], [0.23283, 0.76717], atol=2e-5))
        self.assertEqual(list(vad.MEL_BINS[1]), [2, 3])
        self.assertEqual(list(vad.MEL_BINS[47]), list(range(153, 171)))
        self.assertTrue(np.all(table[:, 0] == 0))

    def test_log_coding(self):
        coded = vad.log_features(np.array([0.0, 1.0, np.exp(14.0), np.exp(-14.5), np.nan], np.float32))
        self.assertTrue(np.array_equal(coded, np.array([0.0, 1.0, 2.0, 0.0, 0.0], np.float32)))

    def test_stereo_of_two_equal_channels_is_the_mono(self):
        rate = 48000
        mono = (0.1 * np.random.default_rng(1).standard_normal(rate)).astype(np.float32)
        f_mono, _ = vad.features_of(mono[None], rate)
        f_stereo, _ = vad.features_of(np.stack([mono, mono]), rate)
        self.assertEqual(f_mono.shape, (rate // 512, 48))
        self.assertTrue(np.array_equal(f_mono, f_stereo))

    def test_silence_gate_closes_after_its_limit(self):
        closed, counter = vad.frame_silence_gate(np.zeros((120, vad.NUM_BINS), np.float32))
        self.assertFalse(closed[:89].any())
        self.assertTrue(closed[89:].all())
        self.assertEqual(counter, vad.SILENCE_LIMIT)


class SpectralCorrectionFeatures(unittest.TestCase):
    def test_mel_table_and_band_edges(self):
        table = eq.MEL_TABLE
        nonzero = np.argwhere(table > 0)
        self.assertEqual(len(nonzero), 1336)
        self.assertEqual((nonzero[:, 1].min(), nonzero[:, 1].max()), (eq.FIRST_BIN, eq.LAST_BIN))
        self.assertTrue(np.allclose(table[0, 7:10], [0.1026, 0.6897, 0.2077], atol=1e-4))
        self.assertTrue(np.allclose(table[1, 9:11], [0.5854, 0.4146], atol=1e-4))
        self.assertTrue(np.allclose(table[2, 10:12], [0.3966, 0.6034], atol=1e-4))
        self.assertGreater(table[93, 319], 0)
        self.assertTrue(np.allclose(table.sum(axis=1), 1.0, atol=2e-7))
        edges_hz = 700.0 * (np.exp(eq.band_edges_mel() / 1127.0) - 1.0)
        self.assertTrue(np.allclose(edges_hz[[0, 1, 2, 129]], [80.0, 94.72, 109.72, 8000.0], atol=0.01))

    def test_a_steady_tone_reads_its_amplitude_and_the_same_features_in_every_frame(self):
        n = np.arange(4096 * 5)
        tone = 0.1 * np.sin(2 * np.pi * 100 * eq.BIN_HZ * n / 48000.0)
        complex_spectra = eq.frame_spectra(tone[None], 4096)
        self.assertEqual(complex_spectra.shape, (1, 5, 2049))
        self.assertLess(abs(spectra.magnitudes(complex_spectra)[0, 2, 100] - 0.1), 1e-4)
        f, sums = eq.analyser_features(np.stack([tone, tone]))
        self.assertEqual(f.shape, (5, 128))
        self.assertTrue(np.allclose(f, f[0]) and np.all(sums > 0))

    def test_log_coding(self):
        self.assertTrue(np.all(eq.log_features(np.array([0.0, np.nan, np.exp(-14.0), 1.0])) == [0, 0, 0, 1]))
