"""Objective quality measures of a denoised signal against its clean reference.

si_sdr: scale-invariant signal-to-distortion ratio (Le Roux et al., 2019).
stoi:   short-time objective intelligibility (Taal et al., 2011): 10 kHz,
        256-sample Hann frames at 50 % overlap zero-padded to 512, frames more
        than 40 dB under the loudest clean frame removed, 15 one-third-octave
        bands from 150 Hz, segments of 30 frames, the degraded envelope
        normalised to the clean one and clipped at a signal-to-distortion ratio
        of -15 dB, correlation averaged over bands and segments.
"""

from fractions import Fraction

import numpy as np
from scipy.signal import resample_poly

STOI_RATE = 10000
FRAME = 256
HOP = FRAME // 2
FFT_SIZE = 512
BANDS = 15
LOWEST_CENTRE_HZ = 150.0
SEGMENT = 30
CLIP_DB = -15.0
DYNAMIC_RANGE_DB = 40.0


def si_sdr(reference, estimate):
    """SI-SDR in dB of estimate against reference (1-D, same length); means removed first."""
    reference = np.asarray(reference, np.float64) - np.mean(reference)
    estimate = np.asarray(estimate, np.float64) - np.mean(estimate)
    scale = np.dot(estimate, reference) / np.dot(reference, reference)
    target = scale * reference
    distortion = estimate - target
    with np.errstate(divide="ignore"):  # an exact copy: infinite
        return float(10.0 * np.log10(np.sum(target ** 2) / np.sum(distortion ** 2)))


def _hann(n):
    """Symmetric Hann window without its zero end points (as MATLAB's hanning)."""
    return np.hanning(n + 2)[1:-1]


def _third_octave_matrix():
    """[BANDS, FFT_SIZE/2 + 1] 0/1 matrix: the bins of each one-third-octave band."""
    bin_hz = np.linspace(0, STOI_RATE, FFT_SIZE + 1)[:FFT_SIZE // 2 + 1]
    k = np.arange(BANDS)
    low = LOWEST_CENTRE_HZ * 2.0 ** ((2 * k - 1) / 6.0)
    high = LOWEST_CENTRE_HZ * 2.0 ** ((2 * k + 1) / 6.0)
    matrix = np.zeros((BANDS, len(bin_hz)))
    for band in range(BANDS):
        first = np.argmin((bin_hz - low[band]) ** 2)
        end = np.argmin((bin_hz - high[band]) ** 2)
        matrix[band, first:end] = 1.0
    return matrix


THIRD_OCTAVES = _third_octave_matrix()


def _frame_starts(length):
    return np.arange(0, length - FRAME, HOP)


def _remove_silent_frames(clean, degraded):
    """Both signals rebuilt by overlap-add from the frames where the clean one is within 40 dB of its loudest."""
    window = _hann(FRAME)
    starts = _frame_starts(len(clean))
    clean_frames = np.stack([clean[s:s + FRAME] * window for s in starts])
    degraded_frames = np.stack([degraded[s:s + FRAME] * window for s in starts])
    with np.errstate(divide="ignore"):
        energy_db = 20.0 * np.log10(np.linalg.norm(clean_frames, axis=1) / np.sqrt(FRAME))
    keep = energy_db - np.max(energy_db) + DYNAMIC_RANGE_DB > 0
    count = int(np.sum(keep))
    out_clean = np.zeros((count - 1) * HOP + FRAME)
    out_degraded = np.zeros_like(out_clean)
    for i, (c, d) in enumerate(zip(clean_frames[keep], degraded_frames[keep])):
        out_clean[i * HOP:i * HOP + FRAME] += c
        out_degraded[i * HOP:i * HOP + FRAME] += d
    return out_clean, out_degraded


def _band_envelopes(x):
    """[BANDS, frames] one-third-octave band magnitudes of the short-time spectrum."""
    window = _hann(FRAME)
    frames = np.stack([x[s:s + FRAME] * window for s in _frame_starts(len(x))])
    power = np.abs(np.fft.rfft(frames, FFT_SIZE, axis=1)) ** 2
    return np.sqrt(THIRD_OCTAVES @ power.T)


def _correlations(clean_segments, degraded_segments):
    """Correlation coefficient of each row pair: [..., SEGMENT] -> [...]."""
    c = clean_segments - clean_segments.mean(axis=-1, keepdims=True)
    d = degraded_segments - degraded_segments.mean(axis=-1, keepdims=True)
    c /= np.linalg.norm(c, axis=-1, keepdims=True) + np.finfo(float).eps
    d /= np.linalg.norm(d, axis=-1, keepdims=True) + np.finfo(float).eps
    return np.sum(c * d, axis=-1)


def stoi(clean, degraded, rate):
    """STOI of degraded against clean (1-D, same length, sampled at rate)."""
    clean = np.asarray(clean, np.float64)
    degraded = np.asarray(degraded, np.float64)
    if clean.shape != degraded.shape:
        raise ValueError("clean and degraded signals differ in length")
    ratio = Fraction(STOI_RATE, int(rate))
    if ratio != 1:
        clean = resample_poly(clean, ratio.numerator, ratio.denominator)
        degraded = resample_poly(degraded, ratio.numerator, ratio.denominator)
    clean, degraded = _remove_silent_frames(clean, degraded)
    x = _band_envelopes(clean)
    y = _band_envelopes(degraded)
    if x.shape[1] < SEGMENT:
        raise ValueError("too little speech for one STOI segment")

    # Every run of SEGMENT consecutive frames: [segments, BANDS, SEGMENT].
    xs = np.lib.stride_tricks.sliding_window_view(x, SEGMENT, axis=1).transpose(1, 0, 2)
    ys = np.lib.stride_tricks.sliding_window_view(y, SEGMENT, axis=1).transpose(1, 0, 2)
    norm_x = np.linalg.norm(xs, axis=-1, keepdims=True)
    norm_y = np.linalg.norm(ys, axis=-1, keepdims=True)
    scaled = ys * norm_x / (norm_y + np.finfo(float).eps)
    clipped = np.minimum(scaled, xs * (1.0 + 10.0 ** (-CLIP_DB / 20.0)))
    return float(np.mean(_correlations(xs, clipped)))
