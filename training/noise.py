"""Generated noises for the training mixtures: the kinds no package records.

Every generator takes a NumPy Generator, a length in samples and a sample rate
and returns float32 samples scaled to an RMS of 1.  Babble needs speech and is
made in mixtures.py, which sends some of it through `reverberant` or
`public_address`.
"""

import numpy as np
from scipy import fft


def _unit_rms(x):
    rms = np.sqrt(np.mean(np.square(x, dtype=np.float64)))
    return (x / rms if rms > 0 else x).astype(np.float32)


def _shaped(rng, n, rate, gain_of_hz):
    """White noise shaped in frequency by gain_of_hz(frequencies) (amplitude)."""
    spectrum = fft.rfft(rng.standard_normal(n, dtype=np.float32))
    hz = np.fft.rfftfreq(n, 1.0 / rate)
    return _unit_rms(fft.irfft(spectrum * gain_of_hz(hz).astype(np.float32), n))


def coloured(rng, n, rate, slope_db_per_octave=None):
    """Noise whose power falls by slope dB per octave: 0 white, -3 pink, -6 brown."""
    if slope_db_per_octave is None:
        slope_db_per_octave = rng.choice([0.0, -3.0, -6.0, rng.uniform(-7.0, 2.0)])
    corner = rng.uniform(15.0, 40.0)  # keeps brown noise from drifting at DC

    def gain(hz):
        octaves = np.log2(np.maximum(hz, corner) / 1000.0)
        highpass = hz / np.sqrt(hz * hz + corner * corner)
        return 10.0 ** (slope_db_per_octave * octaves / 20.0) * highpass
    return _shaped(rng, n, rate, gain)


def hum(rng, n, rate):
    """Mains hum: 50 or 60 Hz with harmonics, slight drift and a little hiss."""
    f0 = rng.choice([50.0, 60.0]) * (1.0 + rng.uniform(-0.004, 0.004))
    t = np.arange(n) / rate
    drift = 1.0 + 0.002 * np.sin(2 * np.pi * rng.uniform(0.05, 0.5) * t + rng.uniform(0, 2 * np.pi))
    phase = 2 * np.pi * f0 * np.cumsum(drift) / rate
    odd_boost = rng.uniform(0.0, 1.0)  # rectifier buzz favours odd harmonics
    count = int(min(rng.integers(3, 40), (rate / 2 - 100) // f0))
    x = np.zeros(n)
    for h in range(1, count + 1):
        amplitude = h ** -rng.uniform(0.5, 1.5) * (1.0 + odd_boost * (h % 2))
        x += amplitude * np.sin(h * phase + rng.uniform(0, 2 * np.pi))
    x = _unit_rms(x) + 10.0 ** (rng.uniform(-50, -25) / 20.0) * rng.standard_normal(n)
    return _unit_rms(x)


def fan(rng, n, rate):
    """Fan or air-conditioning: broadband rumble with resonances, a blade tone, slow swell."""
    slope = rng.uniform(-6.0, -2.0)
    bumps = [(rng.uniform(80.0, 3000.0), rng.uniform(0.1, 0.6), rng.uniform(3.0, 15.0))
             for _ in range(rng.integers(1, 5))]
    cutoff = rng.uniform(1500.0, 8000.0)

    def gain(hz):
        octaves = np.log2(np.maximum(hz, 30.0) / 1000.0)
        g = 10.0 ** (slope * octaves / 20.0) / np.sqrt(1.0 + (hz / cutoff) ** 4)
        for centre, width_octaves, boost_db in bumps:
            distance = np.log2(np.maximum(hz, 1.0) / centre) / width_octaves
            g *= 10.0 ** (boost_db * np.exp(-0.5 * distance ** 2) / 20.0)
        return g * hz / np.sqrt(hz * hz + 400.0)
    x = _shaped(rng, n, rate, gain)
    t = np.arange(n) / rate
    blade = rng.uniform(20.0, 250.0)
    tone = sum(h ** -1.0 * np.sin(2 * np.pi * blade * h * t + rng.uniform(0, 2 * np.pi)) for h in range(1, 6))
    x = x + 10.0 ** (rng.uniform(-30, -6) / 20.0) * _unit_rms(tone)
    swell = 1.0 + rng.uniform(0.0, 0.3) * np.sin(2 * np.pi * rng.uniform(0.05, 1.0) * t)
    return _unit_rms(x * swell)


def clicks(rng, n, rate):
    """Keyboard-like click trains: bursts of short filtered clicks with pauses."""
    x = np.zeros(n)
    rate_per_s = rng.uniform(3.0, 12.0)
    t = rng.exponential(1.0 / rate_per_s)
    while t < n / rate:
        length = int(rate * rng.uniform(0.003, 0.015))
        start = int(t * rate)
        if start + length > n:
            break
        click = rng.standard_normal(length) * np.exp(-np.arange(length) / (length / rng.uniform(3.0, 8.0)))
        x[start:start + length] += rng.uniform(0.3, 1.0) * click
        t += rng.exponential(1.0 / rate_per_s)
        if rng.random() < 0.08:  # pause between typed words or thoughts
            t += rng.uniform(0.3, 2.0)
    centre = rng.uniform(800.0, 5000.0)

    def gain(hz):
        return np.exp(-0.5 * (np.log2(np.maximum(hz, 1.0) / centre) / rng.uniform(0.8, 2.0)) ** 2)
    spectrum = fft.rfft(x) * gain(np.fft.rfftfreq(n, 1.0 / rate))
    x = fft.irfft(spectrum, n) + 10.0 ** (rng.uniform(-60, -35) / 20.0) * rng.standard_normal(n)
    return _unit_rms(x)


def music_bed(rng, n, rate):
    """Tonal music-like bed: chords of harmonic notes changing every second or so."""
    root = 220.0 * 2.0 ** (rng.integers(-12, 7) / 12.0)
    scale = np.array([0, 2, 4, 5, 7, 9, 11]) if rng.random() < 0.5 else np.array([0, 2, 3, 5, 7, 8, 10])
    harmonics = rng.integers(2, 10)
    brightness = rng.uniform(0.8, 2.5)
    x = np.zeros(n)
    start = 0
    while start < n:
        length = min(n - start, int(rate * rng.uniform(0.4, 2.0)))
        t = np.arange(length) / rate
        envelope = np.minimum(1.0, t / 0.02) * np.exp(-t * rng.uniform(0.0, 3.0))
        degrees = rng.choice(len(scale), size=rng.integers(2, 5), replace=False)
        for degree in degrees:
            f = root * 2.0 ** ((scale[degree] + 12 * rng.integers(-1, 2)) / 12.0)
            for h in range(1, harmonics + 1):
                if f * h < rate / 2 - 200:
                    x[start:start + length] += h ** -brightness * envelope * np.sin(2 * np.pi * f * h * t)
        bass = root / 2 * 2.0 ** (scale[degrees[0]] / 12.0)
        x[start:start + length] += 0.7 * envelope * np.sin(2 * np.pi * bass * t)
        start += length
    return _unit_rms(x)


GENERATORS = {
    "coloured": coloured,
    "hum": hum,
    "fan": fan,
    "clicks": clicks,
    "music": music_bed,
}


def machine(rng, n, rate):
    """Mechanical, rhythmic noise: a running engine or machine (a firing or clattering cycle of
    resonant knocks at 2-40 per second over a rumble that swells with it), or wheels on rail
    joints (pairs of knocks every second or so)."""
    t = np.arange(n) / rate
    x = np.zeros(n)
    if rng.random() < 0.7:
        period = 1.0 / rng.uniform(2.0, 40.0)
        times = np.arange(rng.uniform(0, period), n / rate, period)
        times = times + rng.normal(0.0, 0.03 * period, len(times))
    else:
        period = rng.uniform(0.6, 1.6)
        starts = np.arange(rng.uniform(0, period), n / rate, period)
        times = np.sort(np.concatenate([starts, starts + rng.uniform(0.08, 0.25)]))
    resonances = [(rng.uniform(80.0, 4000.0), rng.uniform(0.002, 0.03)) for _ in range(rng.integers(1, 4))]
    knock_length = int(0.1 * rate)
    k = np.arange(knock_length) / rate
    knock = sum(np.sin(2 * np.pi * f * k) * np.exp(-k / decay) for f, decay in resonances)
    for start, level in zip((times * rate).astype(int), rng.uniform(0.5, 1.0, len(times))):
        if 0 <= start < n:
            end = min(n, start + knock_length)
            x[start:end] += level * knock[:end - start]
    rumble = coloured(rng, n, rate, rng.uniform(-7.0, -3.0))
    swell = 1.0 + 0.5 * np.sin(2 * np.pi * t / period)
    x = _unit_rms(x) + 10.0 ** (rng.uniform(-20, 0) / 20.0) * rumble * swell
    return _unit_rms(x)


GENERATORS["machine"] = machine


def room_response(rng, rate, rt60):
    """A synthetic room impulse response: a direct path, then exponentially decaying noise
    (a 60 dB decay over rt60 seconds) that darkens as it decays."""
    length = int(rt60 * rate)
    t = np.arange(length) / rate
    tail = rng.standard_normal(length) * np.exp(-6.91 * t / rt60)
    spectrum = fft.rfft(tail)
    hz = np.fft.rfftfreq(length, 1.0 / rate)
    spectrum /= np.sqrt(1.0 + (hz / rng.uniform(2000.0, 8000.0)) ** 2)
    response = fft.irfft(spectrum, length)
    response[0] += rng.uniform(0.5, 2.0) * np.sqrt(np.sum(response ** 2))
    return response


def reverberant(x, rng, rate):
    """x heard in a room with a reverberation time of 0.3-1.5 s."""
    return _unit_rms(fft.irfft(fft.rfft(x, len(x) * 2) * fft.rfft(room_response(rng, rate, rng.uniform(0.3, 1.5)),
                                                                    len(x) * 2))[:len(x)])


def public_address(x, rng, rate):
    """x through a public-address system: a horn loudspeaker's narrow band (300-500 Hz to
    3-5 kHz), some overdrive, and a large hall."""
    n = len(x)
    hz = np.maximum(np.fft.rfftfreq(n, 1.0 / rate), 1.0)
    low, high = rng.uniform(300.0, 500.0), rng.uniform(3000.0, 5000.0)
    gain = 1.0 / np.sqrt((1.0 + (low / hz) ** 8) * (1.0 + (hz / high) ** 8))
    y = _unit_rms(fft.irfft(fft.rfft(x) * gain, n))
    drive = rng.uniform(1.0, 4.0)
    y = np.tanh(drive * y) / drive
    return _unit_rms(fft.irfft(fft.rfft(y, 2 * n) * fft.rfft(room_response(rng, rate, rng.uniform(1.0, 2.5)),
                                                               2 * n))[:n])
