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
for speech recordings whose own background lies close under the voice.
Features are those of the mixture, as the plug-in computes them
(vad_features.py). Item i depends on (seed, i) only.
"""

import numpy as np

import dataset
import features
import vad_features

THRESHOLD_DB = 25.0
HOP_AT_44_48 = 512


class VoiceActivityDataset(dataset.MixtureDataset):
    def __init__(self, corpus_dir=None, split="train", frames=600, seed=0, length=100000,
                 snr_db=(-5.0, 35.0), speech_dbfs=(-60.0, -6.0), speech_absent_probability=0.25,
                 silence_probability=0.15):
        # The mixture length is counted in the noise-reduction stage's hops, twice the analyser's.
        super().__init__(corpus_dir, split, frames=frames // 2, seed=seed, length=length, snr_db=snr_db,
                         speech_dbfs=speech_dbfs, speech_absent_probability=speech_absent_probability)
        self.vad_frames = frames
        self.silence_probability = silence_probability
        self._floor_margin = np.inf

    def _speech(self, rng, n):
        speech, speaker, margin = super()._speech(rng, n)
        self._floor_margin = margin
        return speech, speaker, margin

    def __getitem__(self, index):
        x, y, _ = self.item(index)
        return x, y

    def item(self, index):
        """Features [T, 48], labels [T] and the mixture dict the item came from."""
        self._floor_margin = np.inf
        mix = self.mixture(index)
        self._add_silence(mix, np.random.default_rng([self.seed, index, 1]))
        rate = mix["rate"]
        x, _ = vad_features.features_of(mix["mixture"], rate)
        y = speech_labels(mix["speech"], rate, self._floor_margin)
        return x[:self.vad_frames], y[:self.vad_frames], mix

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


def speech_labels(speech, rate, floor_margin_db=np.inf):
    """1.0 for frames where the clean speech is active, else 0.0: [frames]."""
    spectra = features.stft(speech, vad_features.fft_size_for_rate(rate))
    power = np.sum(np.abs(spectra[:, :, :vad_features.NUM_BINS]) ** 2, axis=(0, 2))
    if power.size == 0 or power.max() <= 0:
        return np.zeros(power.shape, np.float32)
    active = power[power > power.max() * 1e-4]
    threshold_db = min(THRESHOLD_DB, floor_margin_db - 5.0)
    return (power > np.mean(active) * 10.0 ** (-threshold_db / 10.0)).astype(np.float32)


def _self_check():
    import time
    ds = VoiceActivityDataset(split="valid", frames=400, seed=3)
    start = time.perf_counter()
    shares = []
    for i in range(12):
        x, y = ds[i]
        assert x.shape == (400, 48) and y.shape == (400,) and np.all(np.isfinite(x))
        shares.append(y.mean())
    seconds = time.perf_counter() - start
    again = VoiceActivityDataset(split="valid", frames=400, seed=3)[5]
    assert np.array_equal(again[0], ds[5][0]) and np.array_equal(again[1], ds[5][1])
    print(f"speech share per item {np.round(shares, 2)}; {12 * 400 / seconds:.0f} frames/s")


if __name__ == "__main__":
    _self_check()
