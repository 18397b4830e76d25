"""The noise-reduction gain rule: the network's output to a gain, and the training error."""

import unittest

import numpy as np
from scipy.special import exp1

from training.nr import features
from training.tests.support import HAVE_TORCH, needs_torch

if HAVE_TORCH:
    import torch

    from training.nr import gain_rule


@needs_torch
class GainRule(unittest.TestCase):
    def test_table_against_the_closed_form_with_its_mid_point_at_minus_5_db(self):
        logits = torch.tensor([0.0, 2.0, -3.0])
        snr = gain_rule.snr_db_from_logits(logits).double().numpy()
        self.assertLess(abs(snr[0] + 5.0), 1e-4)
        xi = 10.0 ** (snr / 10.0)
        exact = (xi / (1 + xi) * np.exp(0.5 * exp1(xi))) ** gain_rule.DEFAULT_EXPONENT
        self.assertTrue(np.allclose(gain_rule.gain_from_logits(logits).double().numpy(), exact, rtol=2e-3))

    def test_error_is_least_where_the_gain_is_the_speech_share(self):
        targets = torch.tensor([features.snr_db_to_target(0.0)], dtype=torch.float32)
        self.assertLess(abs(float(gain_rule.speech_share(targets)) - 0.5), 1e-5)
        self.assertEqual(float(gain_rule.speech_share(torch.tensor([0.0]))), 0.0)
        self.assertEqual(float(gain_rule.speech_share(torch.tensor([1.0]))), 1.0)
        z = torch.linspace(-6, 6, 1201)
        errors = torch.stack([gain_rule.gain_error(v.reshape(1), targets) for v in z])
        best = float(gain_rule.gain_from_logits(z[errors.argmin()].reshape(1)))
        self.assertLess(abs(best - 0.5), 0.01)

    def test_a_loud_band_frames_error_outweighs_a_quiet_ones(self):
        band_features = torch.zeros(1, 2, features.NUM_BANDS)
        band_features[0, 0, 100], band_features[0, 1, 100] = 0.9, 0.5
        wrong = torch.full((1, 2, features.NUM_BANDS), -6.0)
        some_speech = torch.zeros(1, 2, features.NUM_BANDS)
        loud, quiet = some_speech.clone(), some_speech.clone()
        loud[0, 0, 100], quiet[0, 1, 100] = 1.0, 1.0
        self.assertGreater(gain_rule.gain_error(wrong, loud, band_features, 1.0),
                           100 * gain_rule.gain_error(wrong, quiet, band_features, 1.0))
