"""Test mixtures of the benchmark: held-out speech and recorded noise at fixed SNRs.

Made by the training mixture code (training.mixtures) from the corpus's
test split, so they are deterministic and never seen in training: 48 kHz
mono, one speaker's clips with pauses at -45..-10 dBFS, one recorded noise
(looped or scattered, maybe pitch-shifted, tilted) at exactly the band's SNR
(speech active level over noise power).  Speakers and noise files take turns
in a seeded order, so with N test speakers each gives about 1/N of the
mixtures (the corpus's test split holds at least 30).  Item i of every band
uses the same draws, so the bands differ only in the noise level.  Draws
whose speech recordings have their own background less than 10 dB under the
highest band's noise are replaced by other draws of the same speaker (or the
speaker's turn passes), so the clean reference carries no noise of its own
that matters.
"""

from training.mixtures import MixtureDataset, tilt

RATE = 48000
FRAMES = 300  # 6.4 s at 48 kHz
SEED = 20261216


class TestMixtures(MixtureDataset):
    """Mono 48 kHz mixtures of the test split at one SNR, with recorded noise only."""

    def __init__(self, corpus_dir, snr_db):
        super().__init__(corpus_dir, "test", frames=FRAMES, seed=SEED, rates=(RATE,),
                         stereo_probability=0.0, snr_db=(snr_db, snr_db),
                         speech_absent_probability=0.0, balanced=True)

    def _noise(self, rng, n, channels, speaker):
        take = self._noise_take("recorded", rng, n, speaker)
        return tilt(take[None], rng, 2.0)


ATTEMPTS = 8  # draws per speaker turn before the turn goes to the next speaker


def make(corpus_dir, snrs_db, count):
    """{snr: [(clean, noisy, speaker, speaker group), ...]} of count items per SNR;
    clean and noisy are float32 1-D arrays, the speaker a "source/name" text.

    Turn t goes to speaker t mod N of the seeded order; if a draw's recordings are too noisy
    for the highest SNR, other draws of the same speaker are tried (items s + N (ATTEMPTS r + j)
    for speaker s in round r, so no item is drawn twice)."""
    bands = {snr: TestMixtures(corpus_dir, snr) for snr in snrs_db}
    speakers = len(next(iter(bands.values())).corpus.speaker_keys)
    out = {snr: [] for snr in snrs_db}
    needed_margin = max(snrs_db) + 10.0
    turn = 0
    while len(out[snrs_db[0]]) < count:
        slot, round_ = turn % speakers, turn // speakers
        for attempt in range(ATTEMPTS):
            index = slot + speakers * (ATTEMPTS * round_ + attempt)
            items = {}
            for snr, band in bands.items():
                mix = band.mixture(index)
                if mix["floor_margin_db"] < needed_margin:
                    break
                speaker = mix["speaker"]
                items[snr] = (mix["speech"][0], mix["mixture"][0], "/".join(speaker),
                              band.corpus.group_of[speaker])
            else:
                for snr, item in items.items():
                    out[snr].append(item)
                break
        turn += 1
    return out
