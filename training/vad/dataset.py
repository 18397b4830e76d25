"""On-the-fly voice-activity training items: (features [T, 48], labels [T]).

Built on the noise-reduction mixtures (dataset.py), which give the mixture and
its clean speech separately: speech of one speaker with pauses, one to three
noises (recorded, generated coloured noise, hum, fan, clicks, music-like chord
beds, babble), 44.1 or 48 kHz, mono or stereo. For voice activity the speech
level spans -60 to -6 dBFS, SNRs run from -5 to 35 dB, a quarter of the items
have no speech, and some carry a stretch of digital silence (or are silent
throughout), so that the analyser's zero features are seen too.

Label of a frame: 1 when the clean speech's power in the analysed frame (bins
0..170, all channels) is within THRESHOLD_DB of the speech's active frame
level (the mean power of the frames within 40 dB of the loudest), tightened
for speech recordings whose own background lies close under the voice; then
smoothed: blips dropped and a hangover of about 0.13 s (speech_labels).
Features are those of the mixture, as the plug-in computes them
(vad_features.py). Item i depends on (seed, i) only.
"""

import numpy as np

from training import spectra
from training.mixtures import MixtureDataset
from training.vad import features as vad_features

THRESHOLD_DB = 20.0
MIN_SPEECH_FRAMES = 3
HANGOVER_FRAMES = 12  # about 0.13 s
HOP_AT_44_48 = 512


class VoiceActivityDataset(MixtureDataset):
    def __init__(self, corpus_dir=None, split="train", frames=600, seed=0, length=100000,
                 snr_db=(-5.0, 35.0), speech_dbfs=(-60.0, -6.0), speech_absent_probability=0.25,
                 silence_probability=0.15, babble_share=0.0):
        # The mixture length is counted in the noise-reduction stage's hops, twice the analyser's.
        super().__init__(corpus_dir, split, frames=frames // 2, seed=seed, length=length, snr_db=snr_db,
                         speech_dbfs=speech_dbfs, speech_absent_probability=speech_absent_probability)
        self.vad_frames = frames
        self.silence_probability = silence_probability
        self.babble_share = babble_share
        self._noise_kinds = set()

    def _noise_take(self, kind, rng, n, speaker):
        # Babble is the noise the gate finds hardest to reject; babble_share turns that share of the
        # other noise takes into babble too (each channel of a stereo noise decides on its own; no
        # extra draw at 0, so the default items stay as they were).
        if self.babble_share > 0.0 and kind != "babble" and rng.random() < self.babble_share:
            kind = "babble"
        self._noise_kinds.add(str(kind))
        return super()._noise_take(kind, rng, n, speaker)

    def __getitem__(self, index):
        x, y, _ = self.item(index)
        return x, y

    def item(self, index):
        """Features [T, 48], labels [T] and the mixture dict the item came from."""
        x, power, margin, mix = self.raw_item(index)
        return x, speech_labels(power, margin), mix

    def raw_item(self, index):
        """Features [T, 48], clean-speech frame power [T], the speech's floor margin in dB, the mixture dict.

        The mixture dict also names the kinds of noise in it ("noise_kinds").
        """
        self._noise_kinds = set()
        mix = self.mixture(index)
        mix["noise_kinds"] = sorted(self._noise_kinds)
        self._add_silence(mix, np.random.default_rng([self.seed, index, 1]))
        rate = mix["rate"]
        x, _ = vad_features.features_of(mix["mixture"], rate)
        power = frame_power(mix["speech"], rate)
        return x[:self.vad_frames], power[:self.vad_frames], mix["floor_margin_db"], mix

    def _add_silence(self, mix, rng):
        """Digital silence: the whole item now and then, else a stretch of 0.3..4 s."""
        if rng.random() >= self.silence_probability:
            return
        n = mix["mixture"].shape[1]
        if rng.random() < 0.15:
            start, stop = 0, n
        else:
            length = int(rng.uniform(0.3, 4.0) * mix["rate"])
            start = int(rng.integers(0, max(1, n - length)))
            stop = min(n, start + length)
        for key in ("mixture", "speech", "noise"):
            mix[key][:, start:stop] = 0.0


def frame_power(speech, rate):
    """Power of the clean speech in each analysed frame (bins 0..170, all channels): [frames]."""
    speech_spectra = spectra.stft(speech, vad_features.fft_size_for_rate(rate))
    return np.sum(np.abs(speech_spectra[:, :, :vad_features.NUM_BINS]) ** 2, axis=(0, 2)).astype(np.float32)


def voiced_frames(power, floor_margin_db=np.inf, threshold_db=THRESHOLD_DB):
    """True for frames whose power is within threshold_db of the active level
    (less for recordings whose own background lies close under the voice): [frames]."""
    if power.size == 0 or power.max() <= 0:
        return np.zeros(power.shape, bool)
    active = power[power > power.max() * 1e-4]
    threshold_db = min(threshold_db, floor_margin_db - 5.0)
    return power > np.mean(active) * 10.0 ** (-threshold_db / 10.0)


def speech_labels(power, floor_margin_db=np.inf, threshold_db=THRESHOLD_DB, hangover=HANGOVER_FRAMES):
    """1.0 for frames where the clean speech is active, else 0.0: [frames].

    Voiced runs (voiced_frames) shorter than MIN_SPEECH_FRAMES are dropped
    (clicks, lip noise) and every run is held `hangover` frames longer, so the
    breaks between syllables and short words belong to the utterance. The hold
    only looks back, so a causal network can follow it: filling pauses by
    whether speech comes back would ask it to foresee the future.
    """
    labels = np.zeros(power.shape, np.float32)
    for start, stop in runs(voiced_frames(power, floor_margin_db, threshold_db)):
        if stop - start >= MIN_SPEECH_FRAMES:
            labels[start:stop + hangover] = 1.0
    return labels


def runs(flags):
    """(start, stop) of the runs of True in flags."""
    edges = np.flatnonzero(np.diff(np.concatenate([[False], flags, [False]]).astype(np.int8)))
    return list(zip(edges[0::2], edges[1::2]))
