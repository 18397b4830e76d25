"""On-the-fly training mixtures: clean speech, noise and their sum.

Each item is made from one seed and its index alone, so it is the same in any
process and any order: use it as a map-style dataset with as many worker
processes as wanted (the corpus arrays are memory-mapped, opened lazily in each
process).

An item: clean speech of one speaker with pauses (or, now and then, none at all)
at an active level of -45..-10 dBFS, mixed with one to three noises (recorded,
generated or babble of other speakers of the same split) at an SNR of -5..25 dB,
each with its own EQ tilt; 44.1 or 48 kHz, mono or stereo.  Lengths are
counted in frames of 1024 samples (the noise-reduction stage's hop at these
rates).  Each network's dataset turns the audio into its features and targets.

    ds = MixtureDataset(paths.corpus_dir(), "train", frames=300, seed=1)
    mix = ds.mixture(0)
"""

from fractions import Fraction

import numpy as np
from scipy import fft

from training import noise, paths
from training.augment import SpeakerChange
from training.corpus import CORPUS_RATE, Corpus, active_level_db, resample

FRAME_HOP = {44100: 1024, 48000: 1024}  # samples per frame at the mixture rates


def tilt(x, rng, max_db_per_octave, rate=CORPUS_RATE):
    """Random spectral tilt around 1 kHz, limited to +-15 dB."""
    slope = rng.uniform(-max_db_per_octave, max_db_per_octave)
    n = x.shape[-1]
    hz = np.fft.rfftfreq(n, 1.0 / rate)
    gain = 10.0 ** (np.clip(slope * np.log2(np.maximum(hz, 50.0) / 1000.0), -15.0, 15.0) / 20.0)
    return fft.irfft(fft.rfft(x, axis=-1) * gain.astype(np.float32), n, axis=-1)


def loop(samples, n, rng):
    """n samples of a clip played in a loop from a random offset."""
    start = int(rng.integers(len(samples)))
    reps = (start + n) // len(samples) + 1
    return np.tile(samples, reps)[start:start + n]


def scatter(samples, n, rng):
    """A short sound repeated at random moments (rain of impacts, steps, calls)."""
    out = np.zeros(n, np.float32)
    per_second = rng.uniform(0.3, 3.0)
    t = int(rng.exponential(CORPUS_RATE / per_second)) - len(samples) // 2
    while t < n:
        a, b = max(t, 0), min(t + len(samples), n)
        out[a:b] += rng.uniform(0.3, 1.0) * samples[a - t:b - t]
        t += len(samples) // 4 + int(rng.exponential(CORPUS_RATE / per_second))
    return out


def spread(mono, other, rng, correlation):
    """Two channels: mono, and a mix of mono and an independent take of the same kind."""
    c = correlation
    return np.stack([mono, c * mono + np.sqrt(1.0 - c * c) * other]).astype(np.float32)


class MixtureDataset:
    """Map-style dataset of training mixtures; item i depends on (seed, i) only."""

    def __init__(self, corpus_dir=None, split="train", frames=300, seed=0, length=100000,
                 rates=(44100, 48000), stereo_probability=0.5, snr_db=(-5.0, 25.0),
                 speech_dbfs=(-45.0, -10.0), speech_absent_probability=0.1, augment=False, balanced=False):
        """augment: change the speaker (training.augment) of every item;
        balanced: item i's speaker and first recorded noise file go round the split's speakers and
        noise files in a seeded order (every speaker and file as often as the others) instead of
        being drawn by time."""
        self.corpus = Corpus(corpus_dir or paths.corpus_dir(), split)
        self.frames = frames
        self.seed = seed
        self.length = length
        self.rates = rates
        self.stereo_probability = stereo_probability
        self.snr_db = snr_db
        self.speech_dbfs = speech_dbfs
        self.speech_absent_probability = speech_absent_probability
        self.augment = augment
        self.balanced = balanced
        order = np.random.default_rng([seed, 99])
        self._speaker_order = [self.corpus.speaker_keys[i] for i in order.permutation(len(self.corpus.speaker_keys))]
        self._noise_order = order.permutation(len(self.corpus.noise_files))
        self._index = 0

    def __len__(self):
        return self.length

    # --- the mixture -------------------------------------------------------

    def mixture(self, index):
        """Audio of item index: dict of mixture, speech, noise [channels, samples], rate, snr_db,
        speaker (None without speech), bandwidth_hz of the speech and floor_margin_db (how far
        the quietest part of its recordings lies under their active level)."""
        rng = np.random.default_rng([self.seed, index])
        self._index = index
        rate = int(rng.choice(self.rates))
        channels = 2 if rng.random() < self.stereo_probability else 1
        n_out = self.frames * FRAME_HOP[rate]
        ratio = Fraction(rate, CORPUS_RATE)
        # At 48 kHz, with room for the resampler, and a length the FFT filters handle fast.
        n = fft.next_fast_len(int(np.ceil(n_out / ratio)) + 64, real=True)

        with_speech = rng.random() >= self.speech_absent_probability
        if with_speech:
            speech, speaker, floor_margin, bandwidth = self._speech(rng, n)
            speech = self._spatialise(speech, channels, rng)
        else:
            speech, speaker, floor_margin = np.zeros((channels, n), np.float32), None, np.inf
            bandwidth = CORPUS_RATE / 2
        noise = self._noise(rng, n, channels, speaker)

        if with_speech:
            level = rng.uniform(*self.speech_dbfs)
            # Keep the added noise 10 dB above the recording's own background.
            snr = rng.uniform(self.snr_db[0], max(self.snr_db[0], min(self.snr_db[1], floor_margin - 10.0)))
            speech *= np.float32(10.0 ** ((level - active_level_db(speech)) / 20.0))
            noise_level = level - snr
        else:
            snr = -np.inf
            noise_level = rng.uniform(self.speech_dbfs[0] - 15.0, self.speech_dbfs[1] - 5.0)
        noise_power = np.mean(np.square(noise, dtype=np.float64))
        if noise_power > 0:
            noise *= np.float32(10.0 ** (noise_level / 20.0) / np.sqrt(noise_power))

        speech = resample(speech, ratio)[:, :n_out]
        noise = resample(noise, ratio)[:, :n_out]
        mixture = speech + noise
        peak = float(np.max(np.abs(mixture)))
        if peak > 0.99:  # the host would hand over nothing louder
            scale = np.float32(0.99 / peak)
            speech, noise, mixture = speech * scale, noise * scale, mixture * scale
        return {"mixture": mixture, "speech": speech, "noise": noise, "rate": rate, "snr_db": snr,
                "speaker": speaker, "bandwidth_hz": min(bandwidth, rate / 2), "floor_margin_db": floor_margin}

    def _first_clip(self, rng):
        """The item's first speech clip: drawn by time, or of the item's turn in the speaker order."""
        corpus = self.corpus
        if not self.balanced:
            return corpus.random_speech(rng)
        own = corpus.speakers[self._speaker_order[self._index % len(self._speaker_order)]]
        return own[int(rng.integers(len(own)))]

    def _speech(self, rng, n):
        """One speaker's clips with pauses; returns samples, speaker, the least floor margin and
        the bandwidth of the speech in Hz."""
        corpus = self.corpus
        first = self._first_clip(rng)
        speaker = corpus.speaker_of[first]
        own = corpus.speakers[speaker]
        change = SpeakerChange(rng) if self.augment else None
        length = change.source_length(n) if change else n
        out = np.zeros(length, np.float32)
        margin = bandwidth = np.inf
        clip_index = first
        pos = int(rng.uniform(0.0, 1.0) * CORPUS_RATE) if rng.random() < 0.5 else 0
        start_inside = pos == 0
        while pos < length:
            clip = corpus.speech[clip_index]
            samples = corpus.samples(clip)
            if start_inside:  # the sequence begins mid-sentence
                samples = samples[int(rng.integers(len(samples))):]
                start_inside = False
            take = min(len(samples), length - pos)
            out[pos:pos + take] = samples[:take] * np.float32(10.0 ** (rng.uniform(-3, 3) / 20.0))
            margin = min(margin, clip.get("floor_margin_db", np.inf))
            bandwidth = min(bandwidth, clip.get("bandwidth_hz", CORPUS_RATE / 2))
            pause = rng.uniform(1.0, 3.0) if rng.random() < 0.2 else rng.uniform(0.05, 0.6)
            pos += take + int(pause * CORPUS_RATE)
            clip_index = own[int(rng.integers(len(own)))]
        if change:
            out, bandwidth = change(out, n, bandwidth)
        return tilt(out, rng, 3.0), speaker, margin, bandwidth

    def _spatialise(self, mono, channels, rng):
        if channels == 1:
            return mono[None]
        right = mono * np.float32(10.0 ** (rng.uniform(-3, 3) / 20.0))
        delay = int(rng.integers(0, 17)) if rng.random() < 0.5 else 0
        right = np.concatenate([np.zeros(delay, np.float32), right[:len(right) - delay]])
        return np.stack([mono, right])

    def _noise(self, rng, n, channels, speaker):
        """Sum of one to three noises at random relative levels, [channels, n], arbitrary scale."""
        count = int(rng.choice([1, 2, 3], p=[0.6, 0.3, 0.1]))
        total = np.zeros((channels, n), np.float32)
        for k in range(count):
            kind = rng.choice(["recorded", "generated", "babble"], p=[0.45, 0.3, 0.25])
            takes = [self._noise_take(kind, rng, n, speaker) for _ in range(channels)]
            if channels == 2:
                part = spread(takes[0], takes[1], rng, rng.uniform(0.0, 1.0))
            else:
                part = takes[0][None]
            part = tilt(part, rng, 2.0)
            power = np.mean(np.square(part, dtype=np.float64))
            if power > 0:
                relative_db = 0.0 if k == 0 else rng.uniform(-12.0, 0.0)
                total += part * np.float32(10.0 ** (relative_db / 20.0) / np.sqrt(power))
        return total

    def _noise_take(self, kind, rng, n, speaker):
        corpus = self.corpus
        if kind == "generated":
            name = rng.choice(sorted(noise.GENERATORS))
            return noise.GENERATORS[name](rng, n, CORPUS_RATE)
        if kind == "babble":
            return self._babble(rng, n, speaker)
        clip = corpus.noise[self._noise_clip(rng)]
        samples = corpus.samples(clip)
        if rng.random() < 0.5:  # pitch and speed shift
            factor = Fraction(rng.uniform(0.8, 1.25)).limit_denominator(40)
            samples = resample(samples, factor)
        if len(samples) < 2 * CORPUS_RATE:
            return scatter(samples, n, rng) if rng.random() < 0.6 else loop(samples, n, rng)
        return loop(samples, n, rng)

    def _noise_clip(self, rng):
        """A recorded noise clip: drawn by time, or a random clip of the item's turn in the file order."""
        corpus = self.corpus
        if not self.balanced:
            return corpus.random_noise(rng)
        clips = corpus.noise_files[self._noise_order[self._index % len(self._noise_order)]]
        return clips[int(rng.integers(len(clips)))]

    def _babble(self, rng, n, speaker):
        """3-20 other speakers of the split talking at once, without pauses; a quarter of the time
        in a reverberant room, a quarter through a public-address system."""
        corpus = self.corpus
        others = [s for s in corpus.speaker_keys if s != speaker]
        out = np.zeros(n, np.float32)
        for _ in range(int(rng.integers(3, 21))):
            clips = corpus.speakers[others[int(rng.integers(len(others)))]]
            talker = np.concatenate([corpus.samples(corpus.speech[clips[int(rng.integers(len(clips)))]])
                                     for _ in range(4)])
            out += loop(talker, n, rng) * np.float32(10.0 ** (rng.uniform(-4, 4) / 20.0))
        setting = rng.random()
        if setting < 0.25:
            out = noise.reverberant(out, rng, CORPUS_RATE)
        elif setting < 0.5:
            out = noise.public_address(out, rng, CORPUS_RATE)
        return out
