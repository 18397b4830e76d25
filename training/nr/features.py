"""NumPy reference of the noise-reduction stage's analysis and its training target.

Analysis, as the plug-in computes it per frame:
  * frames of N samples (N by sample rate, 2048 at 44.1 and 48 kHz) every N/2
    samples, the stream primed with N/2 zeros, so frame j holds samples
    (j - 1) N/2 .. (j + 1) N/2 - 1 (negative indices are zeros);
  * samples scaled by 2 / sum(window) and windowed by the square root of the
    periodic Hann window, then an unnormalised real FFT;
  * magnitudes of bins 0..333 averaged over the channels;
  * 256 bands (bins 0..209 one each, 210..269 in pairs, 270..333 in fours),
    band value = mean magnitude of its bins, feature = (ln(value) + 14) / 14,
    or 0 where the logarithm is below -14, infinite or NaN.

Target, per band and frame: the a-priori SNR of the clean speech against the
noise in that band (power of their separate spectra summed over the band's bins
and the channels), coded as y = Phi((xi_dB + 5) / 22): the network output that
the gain rule xi_dB = 22 sqrt(2) erfinv(2y - 1) - 5 turns back into xi_dB.

Single precision is kept where the plug-in works in single precision, so that
features match the C++ stage to rounding.  Checked by training/tests/test_features.py.
"""

import numpy as np
from scipy.special import erf, erfinv

from training.spectra import channel_mean as _channel_mean
from training.spectra import log_features as _log_features
from training.spectra import analysis_window, input_gain, magnitudes, stft

NUM_BINS = 334
NUM_BANDS = 256
FEATURE_LOG_OFFSET = 14.0
SNR_MEAN_DB = -5.0
SNR_STD_DB = 22.0

# (first band, band count, bins per band); bins run on without gaps.
BAND_GROUPS = ((0, 210, 1), (210, 30, 2), (240, 16, 4))


def fft_size_for_rate(rate):
    """Transform size the stage picks for an exact sample rate."""
    if rate in (96000, 88200):
        return 4096
    if rate == 192000:
        return 8192
    if rate == 24000:
        return 1024
    return 2048


def band_layout():
    """First bin and width of each of the 256 bands."""
    first, width = [], []
    next_bin = 0
    for _, count, w in BAND_GROUPS:
        for _ in range(count):
            first.append(next_bin)
            width.append(w)
            next_bin += w
    return np.array(first), np.array(width)


BAND_FIRST, BAND_WIDTH = band_layout()


def band_means(mean_mags):
    """Mean magnitude of each band's bins: [frames, 334] -> [frames, 256]."""
    out = np.empty(mean_mags.shape[:-1] + (NUM_BANDS,), np.float32)
    for first_band, count, w in BAND_GROUPS:
        first_bin = BAND_FIRST[first_band]
        group = mean_mags[..., first_bin:first_bin + count * w].reshape(mean_mags.shape[:-1] + (count, w))
        total = np.zeros(group.shape[:-1], np.float32)
        for i in range(w):  # in bin order, as the stage adds them
            total += group[..., i]
        out[..., first_band:first_band + count] = total / np.float32(w)
    return out


def channel_mean(mags):
    """Mean over channels of bins 0..333: [channels, frames, bins] -> [frames, 334]."""
    return _channel_mean(mags, NUM_BINS)


def log_features(bands):
    """(ln(band) + 14) / 14, or 0 below ln = -14 and for zero or NaN bands."""
    return _log_features(bands, FEATURE_LOG_OFFSET)


def features_from_spectra(spectra):
    """Band features [frames, 256] from spectra [channels, frames, bins]."""
    return log_features(band_means(channel_mean(magnitudes(spectra))))


def features(x, rate):
    """Band features [frames, 256] of x [channels, samples] at the given rate."""
    return features_from_spectra(stft(x, fft_size_for_rate(rate)))


def band_powers(spectra):
    """|X|^2 summed over channels and each band's bins: -> [frames, 256], float64."""
    power = np.sum(np.abs(spectra[:, :, :NUM_BINS]) ** 2, axis=0)
    return np.add.reduceat(power, BAND_FIRST, axis=-1)


def snr_db_to_target(snr_db):
    """Normal CDF code of an a-priori SNR in dB: the gain rule's inverse."""
    return 0.5 * (1.0 + erf((np.asarray(snr_db, np.float64) - SNR_MEAN_DB) / (SNR_STD_DB * np.sqrt(2.0))))


def target_to_snr_db(y):
    """The gain rule's quantile mapping: network output -> a-priori SNR in dB."""
    return SNR_STD_DB * np.sqrt(2.0) * erfinv(2.0 * np.asarray(y, np.float64) - 1.0) + SNR_MEAN_DB


def targets_from_spectra(speech_spectra, noise_spectra):
    """Training targets [frames, 256] in 0..1 from the separate spectra.

    No speech gives 0, no noise with some speech gives 1.
    """
    with np.errstate(divide="ignore", invalid="ignore"):
        snr_db = 10.0 * np.log10(band_powers(speech_spectra) / band_powers(noise_spectra))
    snr_db = np.nan_to_num(snr_db, nan=-np.inf)  # 0 / 0: nothing to keep
    return snr_db_to_target(snr_db).astype(np.float32)


def targets(speech, noise, rate):
    """Targets [frames, 256] of clean speech and noise [channels, samples]."""
    size = fft_size_for_rate(rate)
    return targets_from_spectra(stft(speech, size), stft(noise, size))
