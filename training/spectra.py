"""The analysis the three networks' features start from, as the plug-in computes it.

Every analyser windows its frames with the square root of the periodic Hann
window, scales the samples by 2 / sum(window) and takes an unnormalised real
FFT; magnitudes are formed in single precision, averaged over the channels,
mapped to bands and coded as (ln(band) + offset) / offset, or 0 where the
logarithm falls under -offset or is infinite or NaN.
"""

import numpy as np


def analysis_window(fft_size):
    """Square root of the periodic Hann window, rounded as the plug-in rounds it."""
    n = np.arange(fft_size)
    angle = (2 * n).astype(np.float32) * np.float32(np.pi) / np.float32(fft_size)
    hann = (0.5 - 0.5 * np.cos(angle).astype(np.float64)).astype(np.float32)
    return np.sqrt(hann)


def input_gain(window):
    """2 / sum of the window, summed in index order in single precision."""
    total = np.add.accumulate(window, dtype=np.float32)[-1]
    return np.float32(2.0) / total


def stft(x, fft_size):
    """Complex spectra [channels, frames, fft_size/2 + 1] of x [channels, samples].

    Frames follow the streaming analysis of the noise-reduction and
    voice-activity analysers (N/2 priming zeros, hop N/2); every complete
    frame is returned: samples // (N/2) of them.  (The frame that ends with
    sample t is transformed when sample t + 1 arrives.)
    """
    x = np.atleast_2d(np.asarray(x, dtype=np.float32))
    hop = fft_size // 2
    window = analysis_window(fft_size)
    scaled = np.concatenate([np.zeros((x.shape[0], hop), np.float32), x], axis=1)
    scaled *= input_gain(window)
    count = x.shape[1] // hop
    frames = np.lib.stride_tricks.sliding_window_view(scaled, fft_size, axis=1)[:, ::hop][:, :count]
    return np.fft.rfft((frames * window).astype(np.float64), axis=-1)


def magnitudes(spectra):
    """|X| as the plug-in forms it: both squares in single precision, then the root."""
    re = spectra.real.astype(np.float32)
    im = spectra.imag.astype(np.float32)
    return np.sqrt(re * re + im * im)


def channel_mean(mags, bins=None):
    """Mean over channels of the first `bins` bins (all by default), summed in channel order:
    [channels, frames, bins] -> [frames, bins]."""
    bins = mags.shape[-1] if bins is None else bins
    total = np.zeros(mags.shape[1:2] + (bins,), np.float32)
    for channel in mags[:, :, :bins]:
        total += channel
    return total / np.float32(mags.shape[0])


def log_features(bands, offset):
    """(ln(band) + offset) / offset, or 0 below ln = -offset and for zero, infinite or NaN bands."""
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        log = np.log(bands.astype(np.float32))
        feature = (log + np.float32(offset)) / np.float32(offset)
    keep = np.isfinite(log) & (log >= -offset)
    return np.where(keep, feature, np.float32(0.0)).astype(np.float32)
