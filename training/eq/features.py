"""NumPy reference of the spectral-correction analyser's features.

Per analysis frame, as the plug-in computes it:
  * frames of N samples (4096 at 44.1 and 48 kHz, see fft_size_for_rate) one
    after the other (no overlap, no priming), each sample scaled by
    2 / sum(window), square-root Hann window, unnormalised real FFT;
  * magnitudes averaged over the channels;
  * 128 mel bands from 80 Hz to 8 kHz (HTK mel, triangles linear in mel, each
    band's weights summing to 1) over bins 7..682, always at the bin spacing
    48000 / 4096 whatever the rate and transform size;
  * feature = (ln(band) + 13) / 13, or 0 where ln(band) < -13, -inf or NaN.

Checked by training/tests/test_features.py; the fixture that the C++ mel
mapping is checked against comes from `mel_fixture` (written by
`python3 -m training.fixtures`).
"""

import numpy as np

from training import spectra

NUM_BANDS = 128
BIN_HZ = 48000.0 / 4096.0
FIRST_BIN = 7
LAST_BIN = 682
LOW_HZ = 80.0
HIGH_HZ = 8000.0
LOG_OFFSET = 13.0


def fft_size_for_rate(rate):
    """Transform size the spectral-correction module picks for an exact sample rate."""
    if rate == 24000:
        return 2048
    if rate in (88200, 96000):
        return 8192
    if rate == 192000:
        return 16384
    return 4096


def frequency_scale(rate):
    """Factor from the mel table's assumed bin spacing to true hertz for the band estimates."""
    return 0.91875 if rate in (44100, 88200) else 1.0


def mel(hz):
    return 1127.0 * np.log(1.0 + np.asarray(hz, np.float64) / 700.0)


def band_edges_mel():
    """The 130 mel points: band b runs from point b over point b + 1 to point b + 2."""
    return mel(LOW_HZ) + np.arange(NUM_BANDS + 2) * (mel(HIGH_HZ) - mel(LOW_HZ)) / (NUM_BANDS + 1)


def band_centres_hz():
    """Centre of every band in hertz on the table's bin spacing."""
    return 700.0 * (np.exp(band_edges_mel()[1:-1] / 1127.0) - 1.0)


def mel_table():
    """Band weights [128, 683] (bins 0..682), float32, evaluated in double precision."""
    points = band_edges_mel()
    x = mel(np.arange(LAST_BIN + 1) * BIN_HZ)
    weights = np.zeros((NUM_BANDS, LAST_BIN + 1))
    for b in range(NUM_BANDS):
        low, centre, high = points[b:b + 3]
        raw = np.maximum(0.0, np.minimum((x - low) / (centre - low), (high - x) / (high - centre)))
        raw[0] = 0.0
        weights[b] = raw / raw.sum()
    return weights.astype(np.float32)


MEL_TABLE = mel_table()


def frame_spectra(x, fft_size):
    """Complex spectra [channels, frames, fft_size/2 + 1] of x [channels, samples]: back-to-back frames."""
    x = np.atleast_2d(np.asarray(x, dtype=np.float32))
    window = spectra.analysis_window(fft_size)
    count = x.shape[1] // fft_size
    frames = x[:, :count * fft_size].reshape(x.shape[0], count, fft_size) * spectra.input_gain(window)
    return np.fft.rfft((frames * window).astype(np.float64), axis=-1)


def mean_magnitudes(complex_spectra):
    """Channel mean of |X|, squares summed in single precision: [channels, frames, bins] -> [frames, bins]."""
    return spectra.channel_mean(spectra.magnitudes(complex_spectra))


def mel_bands(mean_mags):
    """[..., bins >= 683] -> [..., 128] band values (each sum in double, rounded once)."""
    return (mean_mags[..., :LAST_BIN + 1].astype(np.float64) @ MEL_TABLE.T.astype(np.float64)).astype(np.float32)


def log_features(bands):
    return spectra.log_features(bands, LOG_OFFSET)


def analyser_features(x, fft_size=4096):
    """Features [frames, 128] and per-frame mean-magnitude sums of x [channels, samples]."""
    mags = mean_magnitudes(frame_spectra(x, fft_size))
    return log_features(mel_bands(mags)), mags.sum(axis=-1)


def mel_fixture(rng):
    """Spectra [4, 2049] with a speech-like slope, a few spikes and zeros, and their 128 band values."""
    bins = np.arange(2049)
    mags = np.exp(-bins / 300.0)[None] * rng.uniform(0.2, 2.0, (4, 2049))
    mags[1, 300:320] = 0.0
    mags[2, rng.integers(0, 2049, 40)] *= 50.0
    mags[3] = 1e-6 * rng.uniform(0.0, 1.0, 2049)
    mags = mags.astype(np.float32)
    return mags, mel_bands(mags)
