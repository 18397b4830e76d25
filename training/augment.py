"""Speaker augmentation: one speaker's speech made to sound like another's, recorded elsewhere.

Applied to the clean speech of a training mixture before the noise is added,
so the target follows it. Each step is drawn independently:

  * speed: resampled by 0.85..1.15 (tempo, pitch and formants move together);
  * vocal-tract length: the spectral envelope (cepstrally smoothed) warped
    along frequency by 0.88..1.14 while the harmonics stay in place, i.e. the
    formants move without the pitch;
  * microphone colouring: a low shelf, a presence peak and a high shelf of
    up to +-6 dB, as different microphones and placements colour a voice;
  * band limit: a low-pass at 3.4..7.5 kHz (telephone, old codecs, small
    loudspeakers), now and then with a high-pass at 150..350 Hz.

A SpeakerChange returns the new speech and its bandwidth: the training
loss leaves out the bands above it.
"""

from fractions import Fraction

import numpy as np
from scipy import fft

from training.corpus import CORPUS_RATE, resample

SPEED = (0.85, 1.15)
WARP = (0.88, 1.14)
COLOUR_DB = 6.0
CUTOFF_HZ = (3400.0, 7500.0)

ENVELOPE_FFT = 1024
ENVELOPE_HOP = 256
ENVELOPE_LIFTER = 30  # cepstral coefficients kept: the envelope, not the harmonics


def speed(x, factor):
    """x played factor times faster (by resampling)."""
    ratio = Fraction(1.0 / factor).limit_denominator(50)
    return resample(x, ratio)


def _stft(x):
    window = np.sqrt(np.hanning(ENVELOPE_FFT + 1)[:-1]).astype(np.float32)
    padded = np.concatenate([np.zeros(ENVELOPE_FFT, np.float32), x, np.zeros(ENVELOPE_FFT, np.float32)])
    starts = np.arange(0, len(padded) - ENVELOPE_FFT + 1, ENVELOPE_HOP)
    frames = np.lib.stride_tricks.sliding_window_view(padded, ENVELOPE_FFT)[starts] * window
    return fft.rfft(frames, axis=-1), window, len(padded)


def _istft(spectra, window, length, n):
    frames = fft.irfft(spectra, ENVELOPE_FFT, axis=-1) * window
    out = np.zeros(length, np.float32)
    for i, frame in enumerate(frames):  # square-root Hann at hop N/4 sums to 2
        out[i * ENVELOPE_HOP:i * ENVELOPE_HOP + ENVELOPE_FFT] += frame
    return out[ENVELOPE_FFT:ENVELOPE_FFT + n] / np.float32(2.0)


def warp_envelope(x, alpha):
    """Moves x's formants by the factor alpha (its spectral envelope E(f) becomes E(f / alpha))
    with the fine structure, and so the pitch, left where it is."""
    spectra, window, length = _stft(x)
    log_mag = np.log(np.abs(spectra) + 1e-9)
    cepstrum = fft.irfft(log_mag, ENVELOPE_FFT, axis=-1)
    cepstrum[:, ENVELOPE_LIFTER:ENVELOPE_FFT - ENVELOPE_LIFTER] = 0.0
    envelope = fft.rfft(cepstrum, axis=-1).real  # log envelope per bin
    bins = np.arange(envelope.shape[1])
    source = np.clip(bins / alpha, 0, bins[-1])
    low = np.floor(source).astype(int)
    high = np.minimum(low + 1, bins[-1])
    t = source - low
    warped = envelope[:, low] * (1 - t) + envelope[:, high] * t
    gain = np.exp(np.clip(warped - envelope, -1.4, 1.4))  # at most about 12 dB either way
    return _istft(spectra * gain, window, length, len(x))


def colour(x, rng):
    """A random microphone colouring: low shelf, presence peak and high shelf, +-COLOUR_DB each."""
    n = len(x)
    hz = np.maximum(np.fft.rfftfreq(n, 1.0 / CORPUS_RATE), 1.0)
    octaves = np.log2(hz)
    low_corner, high_corner = rng.uniform(np.log2(100), np.log2(400)), rng.uniform(np.log2(2500), np.log2(8000))
    peak, width = rng.uniform(np.log2(800), np.log2(5000)), rng.uniform(0.3, 1.2)
    db = (rng.uniform(-COLOUR_DB, COLOUR_DB) / (1.0 + np.exp(4.0 * (octaves - low_corner)))
          + rng.uniform(-COLOUR_DB, COLOUR_DB) / (1.0 + np.exp(-4.0 * (octaves - high_corner)))
          + rng.uniform(-COLOUR_DB, COLOUR_DB) * np.exp(-0.5 * ((octaves - peak) / width) ** 2))
    return fft.irfft(fft.rfft(x) * (10.0 ** (db / 20.0)).astype(np.float32), n).astype(np.float32)


def band_limit(x, cutoff_hz, highpass_hz=None):
    """x low-passed at cutoff_hz (and high-passed at highpass_hz) with 1/6-octave skirts."""
    n = len(x)
    hz = np.fft.rfftfreq(n, 1.0 / CORPUS_RATE)
    gain = 1.0 / np.sqrt(1.0 + (hz / cutoff_hz) ** 48)  # about 48 dB per sixth of an octave above
    if highpass_hz:
        gain = gain / np.sqrt(1.0 + (highpass_hz / np.maximum(hz, 1.0)) ** 8)
    return fft.irfft(fft.rfft(x) * gain.astype(np.float32), n).astype(np.float32)


class SpeakerChange:
    """One draw of the augmentation, applied to a whole item of one speaker."""

    def __init__(self, rng, speed_probability=0.5, warp_probability=0.5, colour_probability=0.5,
                 band_limit_probability=0.2):
        self.speed = rng.uniform(*SPEED) if rng.random() < speed_probability else 1.0
        self.warp = rng.uniform(*WARP) if rng.random() < warp_probability else 1.0
        self.colour_seed = int(rng.integers(2 ** 31)) if rng.random() < colour_probability else None
        self.cutoff_hz = self.highpass_hz = None
        if rng.random() < band_limit_probability:
            self.cutoff_hz = float(np.exp(rng.uniform(np.log(CUTOFF_HZ[0]), np.log(CUTOFF_HZ[1]))))
            self.highpass_hz = rng.uniform(150.0, 350.0) if rng.random() < 0.5 else None

    def source_length(self, n):
        """Samples of original speech that make n samples after the speed change."""
        return int(np.ceil(n * self.speed)) + 64

    def __call__(self, x, n, bandwidth_hz):
        """The changed speech, n samples, and its bandwidth in Hz."""
        if self.speed != 1.0:
            x = speed(x, self.speed)
            bandwidth_hz *= self.speed
        x = np.pad(x, (0, max(0, n - len(x))))[:n].astype(np.float32)
        if self.warp != 1.0:
            x = warp_envelope(x, self.warp)
        if self.colour_seed is not None:
            x = colour(x, np.random.default_rng(self.colour_seed))
        if self.cutoff_hz:
            x = band_limit(x, self.cutoff_hz, self.highpass_hz)
            bandwidth_hz = min(bandwidth_hz, self.cutoff_hz)
        return x.astype(np.float32), min(bandwidth_hz, CORPUS_RATE / 2)
