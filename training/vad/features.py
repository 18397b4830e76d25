"""NumPy reference of the voice-activity analyser's features.

Per analysis frame, as the plug-in computes it:
  * frames of N samples (1024 at 44.1 and 48 kHz, see fft_size_for_rate) every
    N/2 samples, primed with N/2 zeros, square-root Hann window, input gain
    2 / sum(window), unnormalised real FFT (training.spectra.stft);
  * magnitudes of bins 0..170 averaged over the channels;
  * 48 mel bands from a fixed table (the same at every rate and FFT size),
    each sum formed in double precision and rounded to single after every bin;
  * feature = (ln(band) + 14) / 14, or 0 where ln(band) < -14, -inf or NaN.

The streaming analyser also counts digitally silent frames (sum of the 171
mean magnitudes below 1e-12); from the 100th in a row (the 90th from the
start of a stream) it reports 0 and resets the network instead of running it.
`frame_silence_gate` reproduces that count.

Checked by training/tests/test_features.py.
"""

import numpy as np

from training import spectra

NUM_BINS = 171
NUM_BANDS = 48
BIN_HZ = 46.875
LOW_HZ = 40.0
HIGH_HZ = 8000.0
LOG_OFFSET = 14.0
SILENCE_THRESHOLD = 1e-12
SILENCE_LIMIT = 100
SILENT_FRAMES_AT_START = 10


def fft_size_for_rate(rate):
    """Transform size the analyser picks for an exact sample rate."""
    if rate == 24000:
        return 512
    if rate in (88200, 96000):
        return 2048
    if rate == 192000:
        return 4096
    return 1024


def hz_to_mel(hz):
    return 2595.0 * np.log10(1.0 + np.asarray(hz, np.float64) / 700.0)


def mel_table():
    """Band weights [48, 171], float32: triangles on the mel scale, each row normalised to sum 1."""
    corners = np.linspace(hz_to_mel(LOW_HZ), hz_to_mel(HIGH_HZ), NUM_BANDS + 2)
    x = hz_to_mel(np.arange(NUM_BINS) * BIN_HZ)
    weights = np.zeros((NUM_BANDS, NUM_BINS))
    for m in range(NUM_BANDS):
        low, centre, high = corners[m:m + 3]
        rising = (x - low) / (centre - low)
        falling = (high - x) / (high - centre)
        weights[m] = np.maximum(0.0, np.minimum(rising, falling))
        weights[m] /= weights[m].sum()
    return weights.astype(np.float32)


MEL_TABLE = mel_table()
MEL_BINS = [np.nonzero(row)[0] for row in MEL_TABLE]


def channel_mean(mags):
    """[channels, frames, bins] -> [frames, 171]: sum in channel order, then divided by the count."""
    return spectra.channel_mean(mags, NUM_BINS)


def mel_bands(mean_mags):
    """[frames, 171] -> [frames, 48]; products and sums in double, rounded to single per bin."""
    out = np.empty(mean_mags.shape[:-1] + (NUM_BANDS,), np.float32)
    for m, bins in enumerate(MEL_BINS):
        total = np.zeros(mean_mags.shape[:-1], np.float32)
        for k in bins:
            total = (total.astype(np.float64)
                     + np.float64(MEL_TABLE[m, k]) * mean_mags[..., k].astype(np.float64)).astype(np.float32)
        out[..., m] = total
    return out


def log_features(bands):
    """(ln(band) + 14) / 14, or 0 below ln = -14 and for zero, infinite or NaN bands."""
    return spectra.log_features(bands, LOG_OFFSET)


def mean_magnitudes(x, rate):
    """Channel-mean magnitudes [frames, 171] of x [channels, samples]."""
    return channel_mean(spectra.magnitudes(spectra.stft(x, fft_size_for_rate(rate))))


def features_of(x, rate):
    """Features [frames, 48] of x [channels, samples] and the mean magnitudes they came from."""
    mean_mags = mean_magnitudes(x, rate)
    return log_features(mel_bands(mean_mags)), mean_mags


def frame_silence_gate(mean_mags, silent_frames=SILENT_FRAMES_AT_START):
    """Per frame: True where the analyser's silence gate is closed (network reset, probability 0).

    Returns the gate flags and the counter after the last frame.
    """
    sums = np.add.accumulate(mean_mags.astype(np.float32), axis=-1, dtype=np.float32)[:, -1]
    closed = np.zeros(len(sums), bool)
    for j, total in enumerate(sums):
        silent_frames = silent_frames + 1 if total < SILENCE_THRESHOLD else 0
        if silent_frames >= SILENCE_LIMIT:
            silent_frames = SILENCE_LIMIT
            closed[j] = True
    return closed, silent_frames
