"""The spectral-correction equaliser in PyTorch: band read-out, filter coefficients
and magnitude responses, differentiable, as the plug-in computes them.

  * read_out: the estimator's nine outputs a0..a8 in (0, 1) to the three bands'
    frequency (Hz), linear gain factor and Q: gains -15..0 dB, low shelf
    100..300 Hz, peak 300..3000 Hz, high shelf 3..8 kHz, each frequency times
    the frequency scale (0.91875 at 44.1 and 88.2 kHz, else 1); shelf Q
    0.5..1, peak Q 0.5..8.
  * The coefficient makers follow the framework's biquad makers: high-pass,
    low shelf, peak and high shelf (shelves and peak raise a frequency below
    2 Hz to 2 Hz; the gain factor's square root is the amplitude).
  * cascade_db: the equaliser's magnitude in dB at given frequencies: the fixed
    50 Hz (Q 0.707) low cut, then the three bands (make-up gain not included).

Everything works on tensors of any leading shape; coefficients are (..., 6) as
b0, b1, b2, a0, a1, a2.
"""

import math

import torch

LOW_CUT_HZ = 50.0
LOW_CUT_Q = 0.707
GAIN_RANGE_DB = 15.0
# (lowest frequency, span, lowest Q, Q span) of the low shelf, the peak and the high shelf.
BAND_RANGES = ((100.0, 200.0, 0.5, 0.5), (300.0, 2700.0, 0.5, 7.5), (3000.0, 5000.0, 0.5, 0.5))
LOW_SHELF, PEAK, HIGH_SHELF = "low_shelf", "peak", "high_shelf"
BAND_KINDS = (LOW_SHELF, PEAK, HIGH_SHELF)


def read_out(a, frequency_scale=1.0):
    """a (..., 9) -> frequency, gain factor, Q, each (..., 3) in band order."""
    a = a.reshape(a.shape[:-1] + (3, 3))
    gain_a, freq_a, q_a = a[..., 0], a[..., 1], a[..., 2]
    low = a.new_tensor([r[0] for r in BAND_RANGES])
    span = a.new_tensor([r[1] for r in BAND_RANGES])
    q_low = a.new_tensor([r[2] for r in BAND_RANGES])
    q_span = a.new_tensor([r[3] for r in BAND_RANGES])
    frequency = (span * freq_a + low) * frequency_scale
    gain = 10.0 ** ((GAIN_RANGE_DB * gain_a - GAIN_RANGE_DB) / 20.0)
    return frequency, gain, q_span * q_a + q_low


def high_pass(rate, frequency, q):
    n = 1.0 / torch.tan(math.pi * frequency / rate)
    n2 = n * n
    c1 = 1.0 / (1.0 + n / q + n2)
    one = torch.ones_like(c1)
    return torch.stack((c1 * n2, -2.0 * c1 * n2, c1 * n2, one, c1 * 2.0 * (1.0 - n2), c1 * (1.0 - n / q + n2)), -1)


def _shelf_terms(rate, frequency, q, gain):
    amp = torch.sqrt(gain.clamp(min=0.0))
    omega = 2.0 * math.pi * frequency.clamp(min=2.0) / rate
    cos = torch.cos(omega)
    beta = torch.sin(omega) * torch.sqrt(amp) / q
    return amp, amp - 1.0, amp + 1.0, cos, beta


def low_shelf(rate, frequency, q, gain):
    amp, am1, ap1, cos, beta = _shelf_terms(rate, frequency, q, gain)
    return torch.stack((amp * (ap1 - am1 * cos + beta), amp * 2.0 * (am1 - ap1 * cos), amp * (ap1 - am1 * cos - beta),
                        ap1 + am1 * cos + beta, -2.0 * (am1 + ap1 * cos), ap1 + am1 * cos - beta), -1)


def high_shelf(rate, frequency, q, gain):
    amp, am1, ap1, cos, beta = _shelf_terms(rate, frequency, q, gain)
    return torch.stack((amp * (ap1 + am1 * cos + beta), -2.0 * amp * (am1 + ap1 * cos), amp * (ap1 + am1 * cos - beta),
                        ap1 - am1 * cos + beta, 2.0 * (am1 - ap1 * cos), ap1 - am1 * cos - beta), -1)


def peak(rate, frequency, q, gain):
    amp = torch.sqrt(gain.clamp(min=0.0))
    omega = 2.0 * math.pi * frequency.clamp(min=2.0) / rate
    alpha = torch.sin(omega) / (2.0 * q)
    c2 = -2.0 * torch.cos(omega)
    return torch.stack((1.0 + alpha * amp, c2, 1.0 - alpha * amp, 1.0 + alpha / amp, c2, 1.0 - alpha / amp), -1)


MAKERS = {LOW_SHELF: low_shelf, PEAK: peak, HIGH_SHELF: high_shelf}


def magnitude_db(coefficients, frequencies, rate):
    """|H| in dB of biquads (..., 6) at frequencies (F,) in Hz -> (..., F)."""
    w = 2.0 * math.pi * frequencies / rate
    cos1, sin1, cos2, sin2 = torch.cos(w), torch.sin(w), torch.cos(2 * w), torch.sin(2 * w)
    c = coefficients[..., None, :]
    num = (c[..., 0] + c[..., 1] * cos1 + c[..., 2] * cos2) ** 2 + (c[..., 1] * sin1 + c[..., 2] * sin2) ** 2
    den = (c[..., 3] + c[..., 4] * cos1 + c[..., 5] * cos2) ** 2 + (c[..., 4] * sin1 + c[..., 5] * sin2) ** 2
    return 10.0 * torch.log10(num.clamp(min=1e-30) / den.clamp(min=1e-30))


def band_coefficients(a, rate=48000.0, frequency_scale=1.0):
    """The three bands' biquads (..., 3, 6) for estimator outputs a (..., 9)."""
    frequency, gain, q = read_out(a, frequency_scale)
    return torch.stack([MAKERS[kind](rate, frequency[..., i], q[..., i], gain[..., i])
                        for i, kind in enumerate(BAND_KINDS)], -2)


def low_cut_coefficients(rate, dtype=torch.float64):
    return high_pass(rate, torch.tensor(LOW_CUT_HZ, dtype=dtype), torch.tensor(LOW_CUT_Q, dtype=dtype))


def cascade_db(a, frequencies, rate=48000.0, frequency_scale=1.0):
    """Magnitude in dB (..., F) of the low cut and the three bands set by a (..., 9)."""
    bands = magnitude_db(band_coefficients(a, rate, frequency_scale), frequencies, rate).sum(-2)
    return bands + magnitude_db(low_cut_coefficients(rate, a.dtype), frequencies, rate)
