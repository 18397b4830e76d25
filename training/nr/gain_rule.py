"""The stage's gain rule in torch, differentiable, for training in the gain domain.

A band value y (the network's sigmoid output) is the normal-quantile code of
the a-priori SNR: xi_dB = 22 sqrt(2) erfinv(2y - 1) - 5.  The stage turns it
into the log-spectral-amplitude gain xi / (1 + xi) * exp(E1(xi) / 2) and
raises that to the gain exponent (2.7478018 at the default setting).

The error of a gain G in a band-frame whose speech makes up the share r of
its power (r = xi / (1 + xi) of the true SNR) is (1 - G)^2 r + G^2 (1 - r):
the speech it removes plus the noise it lets through, relative to the
band-frame's power.  Its minimum is the Wiener gain G = r.  Averaged over
band-frames alone, quiet ones count as much as loud ones; weighted by the
band-frames' power it is the error energy over the signal's energy, as a
signal-to-distortion measure counts it.  gain_error mixes the two.
"""

import math

import numpy as np
import torch
from scipy.special import exp1

from training.nr import features

DEFAULT_EXPONENT = 2.7478018

_GRID_LOW_DB, _GRID_HIGH_DB, _GRID_STEP_DB = -100.0, 100.0, 0.05


def _log_lsa_table():
    snr_db = np.arange(_GRID_LOW_DB, _GRID_HIGH_DB + _GRID_STEP_DB / 2, _GRID_STEP_DB)
    xi = 10.0 ** (snr_db / 10.0)
    return torch.tensor(np.log(xi / (1.0 + xi)) + 0.5 * exp1(xi), dtype=torch.float32)


_LOG_LSA = _log_lsa_table()


def snr_db_from_logits(logits):
    """The a-priori SNR in dB that the stage reads from pre-sigmoid band values."""
    code = torch.tanh(logits * 0.5).clamp(-1.0 + 1e-6, 1.0 - 1e-6)  # 2 sigmoid - 1
    return features.SNR_STD_DB * math.sqrt(2.0) * torch.erfinv(code) + features.SNR_MEAN_DB


def gain_from_logits(logits, exponent=DEFAULT_EXPONENT):
    """The stage's band gain (before the amount floor) for pre-sigmoid band values."""
    position = (snr_db_from_logits(logits).clamp(_GRID_LOW_DB, _GRID_HIGH_DB) - _GRID_LOW_DB) / _GRID_STEP_DB
    index = position.detach().floor().clamp(max=len(_LOG_LSA) - 2).long()
    fraction = position - index
    log_gain = _LOG_LSA[index] * (1.0 - fraction) + _LOG_LSA[index + 1] * fraction
    return torch.exp(exponent * log_gain)


def speech_share(targets):
    """r = xi / (1 + xi) of the coded true SNR targets (0 with no speech, 1 with no noise)."""
    snr_db = features.SNR_STD_DB * math.sqrt(2.0) * torch.erfinv(2.0 * targets.double() - 1.0) + features.SNR_MEAN_DB
    return torch.sigmoid(snr_db * (math.log(10.0) / 10.0)).float()


def band_powers(band_features):
    """Relative power of each band-frame of a mixture from its band features [..., 256]."""
    log_magnitude = band_features * features.FEATURE_LOG_OFFSET - features.FEATURE_LOG_OFFSET
    widths = torch.as_tensor(np.diff(np.append(features.BAND_FIRST, features.NUM_BINS)), dtype=torch.float32)
    power = torch.exp(2.0 * log_magnitude) * widths
    return torch.where(band_features > 0, power, torch.zeros_like(power))


def gain_error(logits, targets, band_features=None, energy_weight=0.0, speech_weight=1.0, mask=None):
    """Relative error of the stage's gains: removed speech plus passed noise.

    speech_weight counts removed speech that many times as much as passed
    noise (the optimum gain moves from r to w r / (w r + 1 - r)).

    The mean over band-frames, mixed (energy_weight of 0..1) with the error
    weighted by each band-frame's power within its sequence (needs the band
    features of the mixtures, [sequences, frames, 256]); band-frames where
    mask (broadcast to the error's shape) is 0 do not count.
    """
    gain = gain_from_logits(logits)
    share = speech_share(targets)
    error = speech_weight * (1.0 - gain) ** 2 * share + gain ** 2 * (1.0 - share)
    if mask is None:
        mask = torch.ones_like(error)
    mask = mask.expand_as(error)
    plain = (error * mask).sum() / mask.sum().clamp(min=1.0)
    if not energy_weight:
        return plain
    power = band_powers(band_features).double() * mask
    weight = power / power.sum(dim=(1, 2), keepdim=True).clamp(min=1e-30)
    weighted = (weight * error).sum(dim=(1, 2)).mean().float()
    return (1.0 - energy_weight) * plain + energy_weight * weighted
